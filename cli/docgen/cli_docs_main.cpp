// quillaby-cli-docs: writes the documents generated from quillaby-cli's command table.
//   quillaby-cli-docs man TEMPLATE OUT     the man page, from its template
//   quillaby-cli-docs bash OUT | zsh OUT   the completions
//   quillaby-cli-docs readme README.md     the README's command table, rewritten in place
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/docgen/cli_docs.h"

namespace {

bool Read(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return true;
}

// Written beside and renamed, so a build stopped half-way never leaves half a file.
bool Write(const std::string& path, const std::string& text) {
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!(out << text) || !out.flush()) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "quillaby-cli-docs: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qb::cli::docs;
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "man" && argc == 4) {
        std::string manTemplate;
        if (!Read(argv[2], manTemplate)) return Fail(std::string("cannot read ") + argv[2]);
        return Write(argv[3], ManPage(manTemplate)) ? 0 : Fail(std::string("cannot write ") + argv[3]);
    }
    if ((what == "bash" || what == "zsh") && argc == 3)
        return Write(argv[2], what == "bash" ? BashCompletion() : ZshCompletion()) ? 0 : Fail(std::string("cannot write ") + argv[2]);
    if (what == "readme" && argc == 3) {
        std::string readme;
        if (!Read(argv[2], readme)) return Fail(std::string("cannot read ") + argv[2]);
        if (!ReplaceReadmeTable(readme)) return Fail(std::string("no command table markers in ") + argv[2]);
        return Write(argv[2], readme) ? 0 : Fail(std::string("cannot write ") + argv[2]);
    }
    std::fprintf(stderr, "usage: quillaby-cli-docs man TEMPLATE OUT | bash OUT | zsh OUT | readme README.md\n");
    return 2;
}
