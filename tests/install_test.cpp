// The installed product: `cmake --install` to a scratch prefix and the Debian package unpacked
// into a scratch root, each checked for its files and run from where it landed.
#include <sys/stat.h>

#include <filesystem>
#include <random>

#include "fixture.h"
#include "quillaby_version.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

// The text of a man page without troff's escaped hyphens.
std::string ManText(const std::string& path) {
    std::string text = ReadFile(path), out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') continue;
        out += text[i];
    }
    return out;
}

class InstallTest : public ::testing::Test {
protected:
    // Runs a program with a private runtime folder; its exit code, stdout in *out.
    int Run(std::vector<std::string> argv, std::string* out = nullptr, std::chrono::seconds timeout = std::chrono::seconds(120)) {
        argv.insert(argv.begin(), {"/usr/bin/env", "XDG_RUNTIME_DIR=" + sandbox.file("run")});
        std::string ignored;
        if (out) out->clear();
        return RunProgram(argv, "", out ? out : &ignored, timeout);
    }
    // A loopback download by the quillaby-cli at `cli`, checked byte for byte.
    void DownloadWith(const std::string& cli) {
        std::mt19937 gen(17);
        std::string content(2 * 1024 * 1024 + 5, '\0');
        for (auto& c : content) c = static_cast<char>(gen());
        ::mkdir(sandbox.file("www").c_str(), 0755);
        WriteFile(sandbox.file("www/f.bin"), content);
        auto nginx = NginxServer::Start(sandbox);
        QB_REQUIRE_SERVER(nginx);
        std::string out;
        const std::string target = sandbox.file("got.bin");
        EXPECT_EQ(Run({cli, "--profile", sandbox.file("profile"), "get", nginx->url("/files/f.bin"), "-n", "4", "-o", target}, &out), 0) << out;
        EXPECT_TRUE(ReadFile(target) == content);
    }
    void SetUp() override { ::mkdir(sandbox.file("run").c_str(), 0700); }
    Sandbox sandbox;
};

TEST_F(InstallTest, InstallToAPrefixLaysOutTheProductAndItRunsFromThere) {
    const std::string p = sandbox.file("prefix");
    std::string out;
    ASSERT_EQ(Run({QUILLABY_CMAKE_COMMAND, "--install", QUILLABY_BUILD_DIR, "--prefix", p}, &out), 0) << out;
    std::vector<std::string> files = {
        "bin/quillaby-cli", "share/applications/quillaby.desktop", "share/metainfo/org.example.quillaby.metainfo.xml",
        "share/icons/hicolor/scalable/apps/quillaby.svg", "share/man/man1/quillaby.1", "share/man/man1/quillaby-cli.1",
        "share/bash-completion/completions/quillaby-cli", "share/zsh/vendor-completions/_quillaby-cli",
        "share/quillaby/tip/Tips_eng.txt", "share/quillaby/manual/manual_eng.html", "share/quillaby/sounds/finish.wav",
    };
    if (QUILLABY_GUI_BUILT) {
        for (const char* f : {"bin/quillaby", "share/quillaby/language/quillaby_de.qm"}) files.push_back(f);
        for (int size : {16, 32, 48, 256}) files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/quillaby.png");
    }
    for (const auto& f : files) EXPECT_TRUE(FileExists(p + "/" + f)) << f;
    if (QUILLABY_GUI_BUILT) {
        EXPECT_EQ(ReadFile(p + "/share/icons/hicolor/48x48/apps/quillaby.png").substr(1, 3), "PNG");
    }

    // The man page of quillaby-cli names every command and option.
    const std::string man = ManText(p + "/share/man/man1/quillaby-cli.1");
    for (const char* word : {"add", "list", "delete", "start", "stop", "run", "get", "show", "set", "--profile",
                             "--reset-profile", "--version", "--help", "--comment", "--replace", "--keep", "--json",
                             "--yes", "--all", "--follow", "--no-follow", "--insecure", "-o", "-n", "--limit-rate",
                             "--checksum", "--reveal", "LIMITRATE", "CONTENTDISPOSITION"})
        EXPECT_NE(man.find(word), std::string::npos) << word;

    const std::string desktop = ReadFile(p + "/share/applications/quillaby.desktop");
    EXPECT_NE(desktop.find("\nExec=quillaby %U\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nCategories=Network;FileTransfer;\n"), std::string::npos);
    EXPECT_NE(ReadFile(p + "/share/metainfo/org.example.quillaby.metainfo.xml").find("version=\"" QUILLABY_VERSION "\""),
              std::string::npos);
    if (ProgramExists("/usr/bin/desktop-file-validate")) {
        EXPECT_EQ(Run({"/usr/bin/desktop-file-validate", p + "/share/applications/quillaby.desktop"}, &out), 0) << out;
    } else if (RunningInCi()) {
        ADD_FAILURE() << "desktop-file-validate is missing (tools/install-deps installs desktop-file-utils)";
    }
    if (ProgramExists("/usr/bin/appstreamcli")) {
        EXPECT_EQ(Run({"/usr/bin/appstreamcli", "validate", "--no-net", p + "/share/metainfo/org.example.quillaby.metainfo.xml"}, &out), 0) << out;
    } else if (RunningInCi()) {
        ADD_FAILURE() << "appstreamcli is missing (tools/install-deps installs appstream)";
    }
    DownloadWith(p + "/bin/quillaby-cli");
}

TEST_F(InstallTest, TheDebianPackageUnpacksAndRunsFromAScratchRoot) {
    for (const char* tool : {"/usr/bin/dpkg-deb", "/usr/bin/dpkg-shlibdeps"}) {
        if (!ProgramExists(tool)) {
            if (RunningInCi()) FAIL() << tool << " is missing (tools/install-deps installs dpkg-dev)";
            GTEST_SKIP() << tool << " is missing";
        }
    }
    const std::string pkg = sandbox.file("pkg");
    std::string out;
    ASSERT_EQ(Run({QUILLABY_CPACK_COMMAND, "-G", "DEB", "-B", pkg, "--config", std::string(QUILLABY_BUILD_DIR) + "/CPackConfig.cmake"}, &out,
                  std::chrono::seconds(240)), 0) << out;
    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(pkg))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_NE(deb.find("/quillaby_" QUILLABY_VERSION "_"), std::string::npos) << out;
    ASSERT_EQ(Run({"/usr/bin/dpkg-deb", "-f", deb, "Version"}, &out), 0);
    EXPECT_EQ(out, QUILLABY_VERSION "\n");
    ASSERT_EQ(Run({"/usr/bin/dpkg-deb", "-f", deb, "Depends"}, &out), 0);
    for (const char* lib : {"libsqlite3", "libsodium", "libssl"}) EXPECT_NE(out.find(lib), std::string::npos) << out;
    const std::string root = sandbox.file("root");
    ASSERT_EQ(Run({"/usr/bin/dpkg-deb", "-x", deb, root}, &out), 0);
    const std::string cli = root + "/usr/bin/quillaby-cli";
    ASSERT_TRUE(ProgramExists(cli));
    EXPECT_EQ(Run({cli, "--version"}, &out), 0);
    EXPECT_EQ(out, "quillaby-cli " QUILLABY_VERSION "\n");
    EXPECT_TRUE(FileExists(root + "/usr/share/man/man1/quillaby-cli.1"));
    DownloadWith(cli);
}

}  // namespace
}  // namespace qb::test
