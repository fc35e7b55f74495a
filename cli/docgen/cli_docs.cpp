/*
 * Builds documentation text from the command table and the string table: a man page filled into a
 * template, bash and zsh completion scripts, and the README's tables. Each public generator walks
 * the table's commands, options or exit statuses, passes every piece through a helper that escapes
 * it for its target, and returns or edits a string; no file is read or written here. No state is
 * kept between calls, so they can come in any order. What does depend on order is the nesting of
 * the escapes, and the order of the arms in the generated shell code.
 */
#include "cli/docgen/cli_docs.h"

#include <algorithm>
#include <cctype>

#include "cli/command_table.h"
#include "resources/string_table.h"

namespace qb::cli::docs {
namespace {

// Both markers are searched for as exact text, line feed included. Changing one here means a
// README that still holds the old marker is no longer matched and has to be edited by hand once.
const char* const kReadmeBegin = "<!-- The command table is generated from cli/commands.def: build/quillaby-cli-docs readme README.md -->\n";
const char* const kReadmeEnd = "<!-- end of the generated command table -->\n";

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text, so a replacement that contains what it replaces
    // (":" to "\:") is not found again and the loop ends. from must not be empty: it would match
    // at every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Text for troff: backslashes and hyphens escaped, no line starting with a control character.
std::string Troff(const std::string& text) {
    std::string out;
    for (char c : text) {
        // One pass over the characters, so the backslash put before a hyphen is not itself escaped
        // afterwards.
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // "\&" prints nothing but keeps the dot or quote from being first on the line, where troff
    // would read a request and drop the text. Only the start is looked at, so the text is taken to
    // be a single line.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

// A synopsis in troff: option names and literal words bold, placeholders italic, the
// punctuation ([ ] | ...) roman.
std::string TroffSynopsis(const std::string& synopsis) {
    std::string out;
    size_t i = 0;
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes above 127.
    auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '=' || c == '.'; };
    while (i < synopsis.size()) {
        if (!wordChar(synopsis[i])) {
            out += synopsis[i++];
            continue;
        }
        size_t end = i;
        while (end < synopsis.size() && wordChar(synopsis[end])) ++end;
        std::string word = synopsis.substr(i, end - i), tail;
        // Dots count as word characters, so a dotted name stays whole, but those at the end mark
        // repetition: "URL..." becomes URL in italics followed by three roman dots. The size check
        // leaves at least one character for word[0] below.
        while (word.size() > 1 && word.back() == '.') {
            tail += '.';
            word.pop_back();
        }
        // The first character decides the font of the whole word. As '=' is a word character,
        // "--name=TEXT" comes out bold throughout, while "TEXT" alone is italic.
        const bool literal = word[0] == '-' || std::islower(static_cast<unsigned char>(word[0]));
        out += (literal ? "\\fB" : "\\fI") + Troff(word) + "\\fR" + tail;
        i = end;
    }
    return out;
}

// A help line as a sentence: its first letter capital, a full stop after it.
std::string Sentence(uint32_t help) {
    std::string text = LoadString(help);
    // Only ASCII letters are raised, whatever the locale, and other bytes stay as they are. The
    // full stop is added unconditionally, so help texts in the string table must not end in one.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text + ".";
}

std::string TroffOption(const CliOption& o) {
    std::string s = "\\fB" + Troff(o.name) + "\\fR";
    if (!o.value.empty()) s += " " + TroffSynopsis(o.value);
    return s;
}

std::string ManCommands() {
    std::string out;
    for (const auto& f : CliCommandForms()) {
        // .TP takes the next line as the tag and what follows as its indented body, so the name
        // and synopsis have to stay on one line. A command with several forms gets an entry for
        // each.
        out += ".TP\n\\fB" + Troff(f.name) + "\\fR" + (f.synopsis.empty() ? "" : " " + TroffSynopsis(f.synopsis)) + "\n";
        out += Troff(Sentence(f.help)) + "\n";
        // Leaving here skips both .RS and .RE, which keeps the indentation pair balanced.
        if (f.options.empty()) continue;
        out += ".RS\n";
        for (const auto& o : f.options) out += ".TP\n" + TroffOption(o) + "\n" + Troff(Sentence(o.help)) + "\n";
        out += ".RE\n";
    }
    return out;
}

std::string ManGlobalOptions() {
    std::string out;
    for (const auto& o : CliGlobalOptions()) {
        out += ".TP\n" + TroffOption(o) + "\n" + Troff(Sentence(o.help)) + "\n";
    }
    return out;
}

std::string ManExitStatus() {
    std::string out;
    for (const auto& e : CliExitStatuses()) out += ".TP\n.B " + std::to_string(e.status) + "\n" + Troff(Sentence(e.help)) + "\n";
    return out;
}

// A help line shortened to its first clause, for the completions' descriptions.
std::string Brief(uint32_t help) {
    std::string text = LoadString(help);
    // npos is the largest size_t, so min passes over marks that were not found and gives npos only
    // when all three are missing. "list jobs (newest first); more" is cut at " (" to "list jobs".
    const size_t cut = std::min({text.find(';'), text.find(" ("), text.find(':')});
    if (cut != std::string::npos) text.resize(cut);
    return text;
}

std::string Join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// The arguments of a command's words: the first non-empty of its forms.
std::string WordArguments(const std::string& command) {
    // An empty result means no form names a kind of argument; bash then gets no action for the
    // command and zsh its general fallback.
    for (const auto& f : CliCommandForms())
        if (f.name == command && !f.arguments.empty()) return f.arguments;
    return "";
}

// "words:on off" gives "on off"; any other kind gives an empty string, which the callers use as
// the test for a fixed word list.
std::string WordsOf(const std::string& arguments) { return arguments.rfind("words:", 0) == 0 ? arguments.substr(6) : ""; }

// Inside single quotes in a shell script.
std::string ShellQuoted(const std::string& text) { return ReplaceAll(text, "'", "'\\''"); }

// A description for zsh's [...] and name:description.
std::string ZshDescription(uint32_t help) {
    std::string text = Brief(help);
    // Square brackets would end the [...] field early. They are changed only after Brief has run:
    // done before, "x [y]" would turn into "x (y)" and be cut at the parenthesis.
    std::replace(text.begin(), text.end(), '[', '(');
    std::replace(text.begin(), text.end(), ']', ')');
    return ShellQuoted(ReplaceAll(text, ":", "\\:"));
}

std::string BashValueAction(const std::string& arguments) {
    // The returned text runs inside the generated function and uses its locals cur and settings.
    // Each action ends in return, so an option's value is never also completed as an option or a
    // command word; an unknown kind just returns and offers nothing.
    if (arguments == "dir") return "_filedir -d; return";
    if (arguments == "file") return "_filedir; return";
    if (arguments == "input") return "_filedir; COMPREPLY+=($(compgen -W \"-\" -- \"$cur\")); return";
    if (arguments == "digest") return "COMPREPLY=($(compgen -W \"md5= sha1= sha256= sha512=\" -- \"$cur\")); compopt -o nospace; return";
    if (arguments == "setting") return "COMPREPLY=($(compgen -W \"$settings\" -- \"$cur\")); return";
    return "return";
}

// Declared ahead because ZshOption calls it before its definition.
std::string ZshValueAction(const std::string& arguments);

// A field of an _arguments description (the value's message, its action) inside single quotes: a colon
// would end the field.
std::string ZshField(const std::string& text) { return ShellQuoted(ReplaceAll(text, ":", "\\:")); }

// One option as _arguments takes it: a long option's value may follow in the same word after '='
// (--comment=TEXT) or as the next word; one the synopsis repeats ([--header ...]...) may be given
// again.
std::string ZshOption(const CliOption& o, const std::string& synopsis) {
    // This spelling has to match the synopsis exactly. For a name --header with value TEXT,
    // "[--header TEXT]..." in the synopsis puts "*" in front, giving
    // '*--header=[description]:TEXT:action'. Without the match zsh stops offering the option once
    // it has been given.
    const std::string spelled = o.value.empty() ? o.name : o.name + " " + o.value;
    std::string out = synopsis.find("[" + spelled + "]...") != std::string::npos ? "*" : "";
    out += o.name;
    if (!o.value.empty() && o.name.rfind("--", 0) == 0) out += "=";
    out += "[" + ZshDescription(o.help) + "]";
    // The message and the action are escaped separately, and the colons between them are added
    // afterwards, so only those divide the fields. An empty action still makes zsh expect a value.
    if (!o.value.empty()) out += ":" + ZshField(o.value) + ":" + ZshField(ZshValueAction(o.arguments));
    return "'" + out + "'";
}

std::string ZshValueAction(const std::string& arguments) {
    // These are _arguments actions: a bare name is called as a function, braces hold code to
    // evaluate, parentheses list words. $settings is the array that ZshCompletion's script
    // declares.
    if (arguments == "dir") return "_files -/";
    if (arguments == "file") return "_files";
    if (arguments == "input") return "{_files; compadd -- -}";
    if (arguments == "url") return "_urls";
    // No blank after ALG=: the digest follows in the same word.
    if (arguments == "digest") return "{compadd -S '' -- md5= sha1= sha256= sha512=}";
    if (arguments == "setting") return "($settings)";
    return "";
}

}  // namespace

std::vector<std::string> SettingNames() {
    std::vector<std::string> names;
// The settings table is a list of QB_SETTING lines; defined this way, each becomes a push_back of
// its key's spelling, in table order. The #undef leaves the name free for another use of the
// table.
#define QB_SETTING(key, type, integer, text, low, high, taken) names.push_back(#key);
#include "engine/settings.def"
#undef QB_SETTING
    return names;
}

std::string ManPage(const std::string& manTemplate) {
    // Each placeholder is matched together with its line feed, since the generated text brings its
    // own. One that is missing from the template, or followed by something else on its line,
    // leaves that section out without an error.
    std::string page = ReplaceAll(manTemplate, "@COMMANDS@\n", ManCommands());
    page = ReplaceAll(page, "@GLOBAL_OPTIONS@\n", ManGlobalOptions());
    return ReplaceAll(page, "@EXIT_STATUS@\n", ManExitStatus());
}

std::string BashCompletion() {
    std::vector<std::string> globals;
    for (const auto& o : CliGlobalOptions()) globals.push_back(o.name);
    globals.push_back("-h");
    std::string s =
        "# bash completion for quillaby-cli, generated from its command table (cli/commands.def)\n"
        "_quillaby_cli() {\n"
        "    local cur prev words cword split\n"
        "    # -s: in --name=value the value is completed as the word after --name.\n"
        "    _init_completion -s || return\n"
        "    local commands=\"" + Join(CliCommandNames()) + "\"\n"
        "    local global=\"" + Join(globals) + "\"\n"
        "    local settings=\"" + Join(SettingNames()) + "\"\n"
        "    local i cmd=\"\"\n"
        "    for ((i = 1; i < cword; i++)); do\n"
        "        case ${words[i]} in\n";
    // A global option with a value steps over that value, so in "--opt a list" the command found
    // is list and not a. These arms must precede "-*)", as case takes the first match.
    for (const auto& o : CliGlobalOptions())
        if (!o.value.empty()) s += "            " + o.name + ") ((i++)) ;;\n";
    s += "            -*) ;;\n"
         "            *) cmd=${words[i]}; break ;;\n"
         "        esac\n"
         "    done\n"
         "    # The value of the option before the word.\n"
         "    case \"$cmd $prev\" in\n";
    // Before the command is known cmd is empty, so the pattern starts with a blank: " --opt". The
    // command's own options below use "name --opt", which lets one option name take different
    // kinds of value in different commands.
    for (const auto& o : CliGlobalOptions())
        if (!o.value.empty()) s += "        \" " + o.name + "\") " + BashValueAction(o.arguments) + " ;;\n";
    for (const auto& name : CliCommandNames())
        for (const auto& o : CliCommandOptions(name))
            if (!o.value.empty()) s += "        \"" + name + " " + o.name + "\") " + BashValueAction(o.arguments) + " ;;\n";
    s += "    esac\n"
         "    if [[ -z $cmd ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$commands $global\" -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    local opts=\"\" valued=\"\"\n"
         "    case $cmd in\n";
    // valued is the subset of opts followed by a value; the word count further down needs it to
    // skip those values.
    for (const auto& name : CliCommandNames()) {
        std::vector<std::string> opts, valued;
        for (const auto& o : CliCommandOptions(name)) {
            opts.push_back(o.name);
            if (!o.value.empty()) valued.push_back(o.name);
        }
        s += "        " + name + ") opts=\"" + Join(opts) + " --help\" valued=\"" + Join(valued) + "\" ;;\n";
    }
    // Counting starts after i, where the earlier loop stopped at the command. With "--opt v KEY"
    // before the cursor and --opt in valued, --opt and v are skipped and pos becomes 1. The blanks
    // around $valued make whole names match, so "--a" is not found inside "--all".
    s += "    esac\n"
         "    if [[ $cur == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
         "        return\n"
         "    fi\n"
         "    # Which of the command's words this is: options and their values do not count.\n"
         "    local j pos=0\n"
         "    for ((j = i + 1; j < cword; j++)); do\n"
         "        if [[ ${words[j]} == -* ]]; then\n"
         "            [[ \" $valued \" == *\" ${words[j]} \"* ]] && ((j++))\n"
         "        else\n"
         "            ((pos++))\n"
         "        fi\n"
         "    done\n"
         "    case $cmd in\n";
    // A command whose argument kind has no action here gets no arm, and COMPREPLY stays empty.
    // "((pos == 0))" limits an offer to the command's first word, while a plain file name is
    // completed at every position.
    for (const auto& name : CliCommandNames()) {
        const std::string a = WordArguments(name);
        std::string action;
        if (a == "setting") action = "((pos == 0)) && COMPREPLY=($(compgen -W \"$settings\" -- \"$cur\"))";
        else if (a == "command") action = "((pos == 0)) && COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))";
        else if (!WordsOf(a).empty()) action = "((pos == 0)) && COMPREPLY=($(compgen -W \"" + WordsOf(a) + "\" -- \"$cur\"))";
        else if (a == "file") action = "_filedir";
        else if (a == "input") action = "_filedir; ((pos == 0)) && COMPREPLY+=($(compgen -W \"-\" -- \"$cur\"))";
        if (!action.empty()) s += "        " + name + ") " + action + " ;;\n";
    }
    s += "    esac\n"
         "}\n"
         "complete -F _quillaby_cli quillaby-cli\n";
    return s;
}

std::string ZshCompletion() {
    std::string s =
        "#compdef quillaby-cli\n"
        "# zsh completion for quillaby-cli, generated from its command table (cli/commands.def)\n"
        "\n"
        "_quillaby_cli() {\n"
        "    local -a commands settings\n"
        "    commands=(\n";
    for (const auto& name : CliCommandNames()) {
        // A command with several forms is listed once, described by the help of its first form.
        uint32_t help = 0;
        for (const auto& f : CliCommandForms())
            if (f.name == name) { help = f.help; break; }
        s += "        '" + name + ":" + ZshDescription(help) + "'\n";
    }
    s += "    )\n"
         "    settings=(" + Join(SettingNames()) + ")\n"
         "    _arguments -C \\\n";
    for (const auto& o : CliGlobalOptions()) {
        // Written by hand because ZshOption makes one spelling only. The braces stand outside the
        // quotes, so the shell expands them into one entry for -h and one for --help, and the list
        // in parentheses stops zsh offering either after the other.
        if (o.name == "--help") {
            s += "        '(-h --help)'{-h,--help}'[" + ZshDescription(o.help) + "]' \\\n";
            continue;
        }
        s += "        " + ZshOption(o, "") + " \\\n";
    }
    // With two colons after the star, _arguments narrows words to the remaining arguments, so
    // $words[1] in the args state is the command, and positions count from it.
    s += "        '1:command:->command' \\\n"
         "        '*::arg:->args'\n"
         "    case $state in\n"
         "        command) _describe -t commands 'quillaby-cli command' commands ;;\n"
         "        args)\n"
         "            case $words[1] in\n";
    for (const auto& name : CliCommandNames()) {
        s += "                " + name + ") _arguments";
        // The synopses of all forms are joined, so an option that any form repeats is marked as
        // repeatable.
        std::string synopsis;
        for (const auto& f : CliCommandForms())
            if (f.name == name) synopsis += f.synopsis + " ";
        for (const auto& o : CliCommandOptions(name)) s += " " + ZshOption(o, synopsis);
        const std::string a = WordArguments(name);
        // "1:" covers only the first word after the command and "*:" all the remaining ones. set
        // gets a second position with a message but no candidates, since its value is free text.
        if (a == "url") s += " '*:URL:_urls'";
        else if (a == "file" || a == "input") s += " '1:FILE:" + ZshField(ZshValueAction(a)) + "'";
        else if (a == "setting") s += " '1:KEY:($settings)'" + std::string(name == "set" ? " '2:VALUE:'" : "");
        else if (a == "command") s += " '1:command:(" + Join(CliCommandNames()) + ")'";
        else if (!WordsOf(a).empty()) s += " '1:word:(" + WordsOf(a) + ")' '*:argument:'";
        else s += " '*:ROW or URL:'";
        s += " ;;\n";
    }
    s += "            esac ;;\n"
         "    esac\n"
         "}\n"
         "\n"
         "_quillaby_cli \"$@\"\n";
    return s;
}

std::string ReadmeTable() {
    // A bare "|" would end the table cell, even between backticks.
    auto cell = [](const std::string& text) { return ReplaceAll(ReplaceAll(text, "|", "\\|"), "*", "\\*"); };
    std::string s = kReadmeBegin;
    s += "\n| command | what it does |\n|---|---|\n";
    for (const auto& f : CliCommandForms()) {
        std::string what = Sentence(f.help);
        for (const auto& o : f.options) {
            const std::string spelled = o.value.empty() ? o.name : o.name + " " + o.value;
            // The help text follows a colon here, so it keeps its small first letter, unlike the
            // command's own sentence, and only gains the full stop.
            what += " `" + spelled + "`: " + LoadString(o.help) + ".";
        }
        s += "| `" + cell(f.name + (f.synopsis.empty() ? "" : " " + f.synopsis)) + "` | " + cell(what) + " |\n";
    }
    s += "\n| global option | what it does |\n|---|---|\n";
    for (const auto& o : CliGlobalOptions())
        s += "| `" + cell(o.value.empty() ? o.name : o.name + " " + o.value) + "` | " + cell(Sentence(o.help)) + " |\n";
    s += "\n| exit status | meaning |\n|---|---|\n";
    for (const auto& e : CliExitStatuses()) s += "| " + std::to_string(e.status) + " | " + cell(LoadString(e.help)) + " |\n";
    s += "\n";
    return s + kReadmeEnd;
}

std::string ReadmeTableIn(const std::string& readme) {
    const size_t begin = readme.find(kReadmeBegin);
    if (begin == std::string::npos) return "";
    // Searched from the opening marker on, so a closing marker standing earlier in the text is
    // ignored.
    const size_t end = readme.find(kReadmeEnd, begin);
    if (end == std::string::npos) return "";
    // The result includes both markers, so it is never empty when the table was found; an empty
    // string can therefore stand for a missing marker.
    return readme.substr(begin, end + std::string(kReadmeEnd).size() - begin);
}

bool ReplaceReadmeTable(std::string& readme) {
    const std::string old = ReadmeTableIn(readme);
    if (old.empty()) return false;
    // ReadmeTable writes both markers again, so the next run finds the block, and a second run
    // over the same tables changes nothing. When no block is found the function has already
    // returned with readme untouched.
    readme.replace(readme.find(old), old.size(), ReadmeTable());
    return true;
}

}  // namespace qb::cli::docs
