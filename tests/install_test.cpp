// The installed product: `cmake --install` to a scratch prefix and the Debian package unpacked
// into a scratch root, each checked for its files and run from where it landed.
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "browserhelper/extension_ids.h"
#include "browserhelper/native_message.h"
#include "fixture.h"
#include "servers/child_process.h"
#include "quillaby_version.h"
#include "servers/servers.h"

namespace qb::test {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The text of a compressed man page without troff's escaped hyphens.
std::string ManText(const std::string& path) {
    std::string text, out;
    EXPECT_EQ(RunProgram({"/bin/gzip", "-dc", path}, "", &text), 0) << path;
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
    // The manifest's "path", and that the program it names answers as the browsers' host: started
    // as Chromium starts it, it sends the extension its settings first.
    void ExpectHostManifestRuns(const std::string& manifest, const std::string& program) {
        const std::string text = ReadFile(manifest);
        ASSERT_FALSE(text.empty()) << manifest;
        EXPECT_NE(text.find("\"path\": \"" + program + "\""), std::string::npos) << manifest << ": " << text;
        std::string out;
        ASSERT_EQ(Run({program, "--profile", sandbox.file("profile"), std::string("chrome-extension://") + pelloch::kChromiumExtensionId + "/"},
                      &out), 0) << program;
        auto frame = pelloch::DecodeNativeFrame(out);
        ASSERT_EQ(frame.status, pelloch::NativeFrame::Complete) << out;
        EXPECT_NE(frame.json.find("catchClicks"), std::string::npos) << frame.json;
    }
    // Every file under `dir`, relative to it.
    std::vector<std::string> FilesUnder(const std::string& dir) {
        std::vector<std::string> files;
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(dir, ec); !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            if (!it->is_directory()) files.push_back(std::filesystem::relative(it->path(), dir).string());
        return files;
    }
    void SetUp() override {
        ::mkdir(sandbox.file("run").c_str(), 0700);
        // cmake --install and cpack both write the build folder's install_manifest.txt, which the
        // prefix test reads back: the tests of this fixture take turns (ctest runs them at once).
        turn_ = ::open((std::string(QUILLABY_BUILD_DIR) + "/install-tests.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (turn_ >= 0) ::flock(turn_, LOCK_EX);
    }
    void TearDown() override {
        if (turn_ >= 0) ::close(turn_);
    }
    Sandbox sandbox;
    int turn_ = -1;
};

// As a user who is not root: everything lands under the prefix and nothing in the home folder
// (the browsers' manifests are a command of their own); the tree still runs once moved.
TEST_F(InstallTest, InstallToAPrefixLaysOutTheProductAndItRunsFromThere) {
    // Root runs the install as nobody: a write outside the prefix then fails it, as for a user.
    std::vector<std::string> asUser;
    const std::string home = sandbox.file("home"), area = sandbox.file("area");
    ::mkdir(home.c_str(), 0755);
    ::mkdir(area.c_str(), 0755);
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_TRUE(ProgramExists("/usr/bin/setpriv"));
        ASSERT_EQ(::chmod(sandbox.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(home.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chown(area.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        // cmake writes its list of installed files into the build folder.
        const std::string manifest = std::string(QUILLABY_BUILD_DIR) + "/install_manifest.txt";
        WriteFile(manifest, "");
        ASSERT_EQ(::chmod(manifest.c_str(), 0666), 0);
        asUser = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid), "--regid=" + std::to_string(nobody->pw_gid),
                  "--clear-groups", "--"};
        // A tree that nobody may not read (a checkout in /root) is installed as root instead;
        // the home folder and the list of installed files still show where it wrote.
        std::vector<std::string> probe = asUser;
        for (const std::string& a : {std::string("/usr/bin/test"), std::string("-r"), std::string(QUILLABY_SOURCE_DIR) + "/README.md", std::string("-a"),
                                     std::string("-r"), std::string(QUILLABY_BUILD_DIR) + "/cmake_install.cmake", std::string("-a"), std::string("-w"), area})
            probe.push_back(a);
        if (Run(probe) != 0) asUser.clear();
    }
    const std::string p = area + "/prefix";
    std::string out;
    std::vector<std::string> install = asUser;
    for (const std::string& a : {std::string("/usr/bin/env"), "HOME=" + home, std::string(QUILLABY_CMAKE_COMMAND), std::string("--install"),
                                 std::string(QUILLABY_BUILD_DIR), std::string("--prefix"), p})
        install.push_back(a);
    ASSERT_EQ(Run(install, &out), 0) << out;
    EXPECT_EQ(FilesUnder(home), std::vector<std::string>{});
    for (const auto& line : Lines(ReadFile(std::string(QUILLABY_BUILD_DIR) + "/install_manifest.txt")))
        EXPECT_EQ(line.rfind(p + "/", 0), 0u) << line;
    EXPECT_EQ(out.find("Installing: /etc"), std::string::npos) << out;
    EXPECT_EQ(out.find("Installing: /usr"), std::string::npos) << out;

    std::vector<std::string> files = {
        "bin/quillaby-cli", "bin/pelloch", "share/applications/quillaby.desktop", "share/metainfo/org.quillaby.Quillaby.metainfo.xml",
        "share/icons/hicolor/scalable/apps/quillaby.svg", "share/man/man1/quillaby.1.gz", "share/man/man1/quillaby-cli.1.gz",
        "share/man/man1/pelloch.1.gz", "share/bash-completion/completions/quillaby-cli", "share/zsh/vendor-completions/_quillaby-cli",
        "share/quillaby/tip/Tips_eng.txt", "share/quillaby/manual/manual_eng.html", "share/quillaby/sounds/finish.wav",
        "share/quillaby/extension/manifest.json", "share/doc/quillaby/copyright",
        "share/quillaby/web/index.html", "share/quillaby/web/app.js", "lib/systemd/user/quillaby-serve.service",
    };
    if (QUILLABY_GUI_BUILT) {
        for (const char* f : {"bin/quillaby", "share/quillaby/language/quillaby_de.qm"}) files.push_back(f);
        for (int size : {16, 32, 48, 256}) files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/quillaby.png");
    }
    for (const auto& f : files) EXPECT_TRUE(FileExists(p + "/" + f)) << f;
    // libpelloch is private: beside no header and no development link.
    bool privateLibrary = false;
    for (const auto& f : FilesUnder(p)) {
        if (f.find("/quillaby/libpelloch.so.1") != std::string::npos) privateLibrary = true;
        EXPECT_EQ(f.find("include/"), std::string::npos) << f;
        EXPECT_FALSE(f.size() > 11 && f.compare(f.size() - 11, 11, "libpelloch.so") == 0) << f;
    }
    EXPECT_TRUE(privateLibrary);
    if (QUILLABY_GUI_BUILT) {
        EXPECT_EQ(ReadFile(p + "/share/icons/hicolor/48x48/apps/quillaby.png").substr(1, 3), "PNG");
    }

    // The generated man page of quillaby-cli names every command; the completions are there.
    const std::string man = ManText(p + "/share/man/man1/quillaby-cli.1.gz");
    for (const char* word : {"add", "list", "delete", "start", "stop", "run", "get", "show", "set", "batch", "import", "modify",
                             "bookmark", "--no-follow", "-q", "LIMITRATE", "CONTENTDISPOSITION"})
        EXPECT_NE(man.find(word), std::string::npos) << word;
    EXPECT_NE(ManText(p + "/share/man/man1/quillaby.1.gz").find("per profile"), std::string::npos);
    EXPECT_NE(ReadFile(p + "/share/bash-completion/completions/quillaby-cli").find("complete -F _quillaby_cli quillaby-cli"), std::string::npos);

    const std::string desktop = ReadFile(p + "/share/applications/quillaby.desktop");
    EXPECT_NE(desktop.find("\nExec=quillaby %U\n"), std::string::npos);
    EXPECT_NE(desktop.find("\nCategories=Network;FileTransfer;\n"), std::string::npos);
    const std::string metainfo = ReadFile(p + "/share/metainfo/org.quillaby.Quillaby.metainfo.xml");
    EXPECT_NE(metainfo.find("version=\"" QUILLABY_VERSION "\""), std::string::npos);
    EXPECT_NE(metainfo.find("<id>org.quillaby.Quillaby</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<project_license>GPL-3.0-or-later</project_license>"), std::string::npos);
    if (ProgramExists("/usr/bin/desktop-file-validate")) {
        EXPECT_EQ(Run({"/usr/bin/desktop-file-validate", p + "/share/applications/quillaby.desktop"}, &out), 0) << out;
    } else if (RunningInCi()) {
        ADD_FAILURE() << "desktop-file-validate is missing (tools/install-deps --test installs desktop-file-utils)";
    }
    if (ProgramExists("/usr/bin/appstreamcli")) {
        EXPECT_EQ(Run({"/usr/bin/appstreamcli", "validate", "--no-net", p + "/share/metainfo/org.quillaby.Quillaby.metainfo.xml"}, &out), 0) << out;
    } else if (RunningInCi()) {
        ADD_FAILURE() << "appstreamcli is missing (tools/install-deps --test installs appstream)";
    }

    // Moved: the programs find their data and libpelloch from where they are now, and pelloch
    // writes the user's host manifests naming itself there.
    const std::string moved = sandbox.file("moved");
    ASSERT_EQ(::rename(p.c_str(), moved.c_str()), 0);
    DownloadWith(moved + "/bin/quillaby-cli");
    const std::string userHome = sandbox.file("user");
    ::mkdir(userHome.c_str(), 0700);
    ASSERT_EQ(Run({"/usr/bin/env", "-u", "XDG_CONFIG_HOME", "HOME=" + userHome, moved + "/bin/pelloch", "--install-user-hosts"}, &out), 0) << out;
    const std::string name = std::string("/") + pelloch::kNativeHostName + ".json";
    ExpectHostManifestRuns(userHome + "/.config/chromium/NativeMessagingHosts" + name, moved + "/bin/pelloch");
    ExpectHostManifestRuns(userHome + "/.mozilla/native-messaging-hosts" + name, moved + "/bin/pelloch");
    EXPECT_NE(ReadFile(userHome + "/.mozilla/native-messaging-hosts" + name).find(pelloch::kFirefoxExtensionId), std::string::npos);
    ASSERT_EQ(Run({"/usr/bin/env", "-u", "XDG_CONFIG_HOME", "HOME=" + userHome, moved + "/bin/pelloch", "--remove-user-hosts"}, &out), 0) << out;
    EXPECT_FALSE(FileExists(userHome + "/.config/chromium/NativeMessagingHosts" + name));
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
    for (const char* f : {"/usr/share/man/man1/quillaby-cli.1.gz", "/usr/share/man/man1/pelloch.1.gz", "/usr/share/doc/quillaby/copyright",
                          "/usr/share/doc/quillaby/changelog.gz"})
        EXPECT_TRUE(FileExists(root + f)) << f;
    DownloadWith(cli);

    // The system-wide host manifests name the pelloch the package installs, and the one under
    // /etc is a conffile.
    const std::string name = std::string("/") + pelloch::kNativeHostName + ".json";
    for (const std::string dir : {"/etc/chromium/native-messaging-hosts", "/usr/lib/mozilla/native-messaging-hosts"})
        EXPECT_NE(ReadFile(root + dir + name).find("\"path\": \"/usr/bin/pelloch\""), std::string::npos) << dir;
    ASSERT_EQ(Run({"/usr/bin/dpkg-deb", "--info", deb, "conffiles"}, &out), 0);
    EXPECT_EQ(out, "/etc/chromium/native-messaging-hosts" + name + "\n");
    // Unpacked elsewhere, pelloch still finds its private library.
    std::string answer;
    EXPECT_EQ(Run({root + "/usr/bin/pelloch", "about"}, &answer), 0);

    if (ProgramExists("/usr/bin/lintian")) {
        EXPECT_EQ(Run({"/usr/bin/lintian", "--fail-on", "error", "--tag-display-limit", "0", deb}, &out, std::chrono::seconds(240)), 0) << out;
    } else if (RunningInCi()) {
        ADD_FAILURE() << "lintian is missing (tools/install-deps installs it)";
    }
}

}  // namespace
}  // namespace qb::test
