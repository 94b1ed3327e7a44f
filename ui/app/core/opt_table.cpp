/*
 * Turns the option tables into three texts: help, manual page source and a bash completion script.
 * The first two walk the sections in order. The script generator first gathers the entries of
 * every mode, because the script has to scan the line for its mode and command before it knows
 * which mode's words to offer. The tables are only read, and the results are built as strings.
 */
#include "core/opt_table.h"

#include <cctype>
#include <cstring>
#include <set>
#include <vector>

namespace {

std::string left_part(const OptDoc& d) {
    std::string s = "  ";
    s += d.name;
    if (d.value) s += std::string(" ") + d.value;
    return s;
}

// Words of all entries of a mode, options or commands.
std::vector<const OptDoc*> entries(const OptMode& m, bool commands) {
    // The pointers lead into the caller's tables, which have to outlive the list.
    std::vector<const OptDoc*> out;
    for (size_t s = 0; s < m.count; ++s) {
        if (m.sections[s].commands != commands) continue;
        for (size_t i = 0; i < m.sections[s].count; ++i) out.push_back(&m.sections[s].docs[i]);
    }
    return out;
}

// Joins the names that keep accepts, or every name when keep is null. A name that several modes
// share appears once, at its first place.
std::string joined(const std::vector<const OptDoc*>& docs, const char* sep, bool (*keep)(const OptDoc&)) {
    std::string s;
    std::set<std::string> seen;
    for (const OptDoc* d : docs) {
        if (keep && !keep(*d)) continue;
        if (!seen.insert(d->name).second) continue;
        if (!s.empty()) s += sep;
        s += d->name;
    }
    return s;
}

bool takes_value(const OptDoc& d) { return d.kind != OPT_FLAG; }
bool file_args(const OptDoc& d) { return d.kind == OPT_FILE; }

// The completion of an option's value, by kind: a bash case branch.
void value_branches(std::string* out, const std::vector<const OptDoc*>& opts, const char* indent) {
    // File options share one case pattern such as "-a|-b", and so do text options; an OPT_WORDS
    // option needs its own branch because its choices differ. Its words must not be null and must
    // hold no single quote, since they stand between single quotes in the script.
    std::string files, text;
    for (const OptDoc* d : opts) {
        if (d->kind == OPT_FILE) files += (files.empty() ? "" : "|") + std::string(d->name);
        if (d->kind == OPT_TEXT) text += (text.empty() ? "" : "|") + std::string(d->name);
        if (d->kind == OPT_WORDS) {
            *out += std::string(indent) + d->name + ") COMPREPLY=($(compgen -W '" + d->words +
                    "' -- \"$cur\")); return ;;\n";
        }
    }
    if (!files.empty()) *out += std::string(indent) + files + ") _qv_files; return ;;\n";
    // A text value cannot be guessed, so the branch returns without offering anything; without it
    // the option names would be offered as the value.
    if (!text.empty()) *out += std::string(indent) + text + ") return ;;\n";
}

}  // namespace

std::string opt_usage(const char* head, const OptSection* sections, size_t count, const char* tail,
                      int column) {
    std::string out = head ? head : "";
    for (size_t s = 0; s < count; ++s) {
        const OptSection& sec = sections[s];
        // Blank lines around paragraphs and headings.
        if (sec.title) {
            // Adds a newline only where no blank line is there yet, so a head that already ends in
            // one does not get a second.
            const bool blank = out.empty() || (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0);
            out += (blank ? "" : "\n") + std::string(sec.title) + "\n";
        }
        for (size_t i = 0; i < sec.count; ++i) {
            const OptDoc& d = sec.docs[i];
            // At least one space has to separate the name from its help. With column 24, a left
            // part of 23 characters still fits, while one of 24 moves the help to the next line.
            std::string line = left_part(d);
            // Too long for the column: the help starts on the next line.
            if (static_cast<int>(line.size()) >= column) line += "\n" + std::string(column, ' ');
            else line.resize(column, ' ');
            // Lines after the first are indented to the same column. A newline at the very end
            // gets no indent, which would only leave trailing spaces.
            for (const char* h = d.help; *h; ++h) {
                line += *h;
                if (*h == '\n' && h[1]) line += std::string(column, ' ');
            }
            out += line + "\n";
        }
    }
    if (tail) out += "\n" + std::string(tail);
    return out;
}

namespace {

// Text for roff: backslashes and minus signs escaped, a line never starting
// with a control character.
std::string roff_escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    // "\&" is an empty character in roff: it prints nothing, but stops a leading dot or quote from
    // being read as a request.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

void roff_help(std::string* out, const char* help) {
    // Plain lines collect in paragraph until an indented line or the end of the help; literal is
    // true between .nf and .fi, where lines are written one by one. The paragraph is empty while
    // literal is true.
    std::string paragraph;
    bool literal = false;
    const char* p = help;
    while (*p) {
        const char* nl = strchr(p, '\n');
        std::string line = nl ? std::string(p, size_t(nl - p)) : std::string(p);
        p = nl ? nl + 1 : p + strlen(p);
        const bool indented = !line.empty() && line[0] == ' ';
        // The text collected so far has to go out before the literal block opens, or it would land
        // after the table.
        if (indented && !literal) {
            if (!paragraph.empty()) *out += roff_escape(paragraph) + "\n", paragraph.clear();
            *out += ".RS\n.nf\n";
            literal = true;
        } else if (!indented && literal) {
            *out += ".fi\n.RE\n";
            literal = false;
        }
        if (literal) {
            // .RS already indents the block, so the line's own leading spaces are dropped. A line
            // of spaces only becomes an empty one.
            size_t b = line.find_first_not_of(' ');
            *out += roff_escape(line.substr(b == std::string::npos ? line.size() : b)) + "\n";
        } else {
            paragraph += (paragraph.empty() ? "" : " ") + line;
        }
    }
    // Closes a block that runs to the end of the help, so that the next entry is not set
    // literally.
    if (literal) *out += ".fi\n.RE\n";
    if (!paragraph.empty()) *out += roff_escape(paragraph) + "\n";
}

}  // namespace

std::string opt_roff(const OptSection* sections, size_t count) {
    std::string out;
    for (size_t s = 0; s < count; ++s) {
        const OptSection& sec = sections[s];
        if (sec.title) {
            std::string t = sec.title;
            if (!t.empty() && t.back() == ':') t.pop_back();
            out += ".SS \"" + roff_escape(t) + "\"\n";
        }
        for (size_t i = 0; i < sec.count; ++i) {
            const OptDoc& d = sec.docs[i];
            out += ".TP\n\\fB" + roff_escape(d.name) + "\\fR";
            if (d.value) out += " \\fI" + roff_escape(d.value) + "\\fR";
            out += "\n";
            roff_help(&out, d.help);
        }
    }
    return out;
}

std::string opt_bash_completion(const char* program, const OptMode* modes, size_t count) {
    // Characters that are not letters or digits become '_' to give a plain function name: "my-app"
    // gives "_my_app".
    std::string fn = "_";
    for (const char* p = program; *p; ++p) fn += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';

    std::vector<const OptDoc*> all_opts, all_cmds;
    for (size_t m = 0; m < count; ++m) {
        for (const OptDoc* d : entries(modes[m], false)) all_opts.push_back(d);
        for (const OptDoc* d : entries(modes[m], true)) all_cmds.push_back(d);
    }
    std::string s;
    s += "# bash completion for " + std::string(program) + "; generated from the table of its --help\n";
    s += "# (" + std::string(program) + " --bash-completion).\n\n";
    // _filedir exists only where the bash-completion package is loaded; compgen is the fallback.
    s += "_qv_files()\n{\n";
    s += "    if declare -F _filedir >/dev/null 2>&1; then _filedir; "
         "else COMPREPLY=($(compgen -f -- \"$cur\")); fi\n}\n\n";
    // Parameter keys come from the program itself ("$@" lists them), so
    // that they never differ from what it accepts.
    s += "_qv_keys()\n{\n";
    // Runs the program under the name typed on the line, with the arguments from OptDoc::words and
    // then the current word. cut takes the second tab-separated field, the key.
    s += "    local keys\n";
    s += "    keys=$(\"${words[0]}\" \"$@\" \"$cur\" 2>/dev/null | cut -f2)\n";
    s += "    COMPREPLY=($(compgen -W \"$keys\" -- \"$cur\"))\n}\n\n";
    s += "_qv_assignments()\n{\n";
    // Past the '=' a value is being typed, so no keys are offered. Bash by default splits words at
    // '=', so it can turn up as the previous word too.
    s += "    [[ $cur == *=* || $prev == = ]] && return\n";
    s += "    _qv_keys \"$@\"\n";
    // Appends '=' to each match, so "gain" becomes "gain=".
    s += "    COMPREPLY=(\"${COMPREPLY[@]/%/=}\")\n";
    // Without nospace bash would put a space between the '=' and the value.
    s += "    compopt -o nospace 2>/dev/null\n}\n\n";
    s += fn + "()\n{\n";
    s += "    local cur prev words cword\n";
    s += "    if declare -F _init_completion >/dev/null 2>&1; then\n";
    s += "        _init_completion || return\n";
    s += "    else\n";
    // Sets by hand the four variables that _init_completion would otherwise fill.
    s += "        words=(\"${COMP_WORDS[@]}\") cword=$COMP_CWORD\n";
    s += "        cur=${words[cword]} prev=${words[cword - 1]}\n";
    s += "    fi\n";
    // Which mode, and the command given so far (a word after an option that
    // takes a value is that value, not a command).
    s += "    local mode=0 command= i\n";
    // Stops before the word being typed, so a half-typed word sets neither mode nor command.
    s += "    for ((i = 1; i < cword; i++)); do\n";
    std::string valued = joined(all_opts, "|", takes_value);
    if (!valued.empty()) s += "        case ${words[i - 1]} in " + valued + ") continue ;; esac\n";
    s += "        case ${words[i]} in\n";
    // The script starts in mode 0, so a mode without a trigger can be reached only as the first of
    // the array. If several triggers are on the line, the last one decides.
    for (size_t m = 0; m < count; ++m) {
        if (modes[m].trigger) s += "            " + std::string(modes[m].trigger) + ") mode=" +
                                   std::to_string(m) + " ;;\n";
    }
    // These patterns come after the triggers, and case takes the first match: a word that is both
    // sets only the mode. The -z test keeps the first command, so later arguments that look like
    // commands do not replace it.
    std::string cmds = joined(all_cmds, "|", nullptr);
    if (!cmds.empty()) s += "            " + cmds + ") [[ -z $command ]] && command=${words[i]} ;;\n";
    s += "        esac\n";
    s += "    done\n";
    s += "    case $mode in\n";
    for (size_t m = 0; m < count; ++m) {
        std::vector<const OptDoc*> opts = entries(modes[m], false), mcmds = entries(modes[m], true);
        s += "    " + std::to_string(m) + ")\n";
        // Values come first: a matching branch returns before any option or command names are
        // offered.
        s += "        case $prev in\n";
        value_branches(&s, opts, "            ");
        s += "        esac\n";
        std::string words = joined(opts, " ", nullptr);
        if (mcmds.empty()) {
            s += "        COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))\n";
        } else {
            // An empty current word does not start with '-', so it lists the commands rather than
            // the options.
            s += "        if [[ $cur == -* ]]; then\n";
            s += "            COMPREPLY=($(compgen -W '" + words + "' -- \"$cur\"))\n";
            s += "        elif [[ -z $command ]]; then\n";
            s += "            COMPREPLY=($(compgen -W '" + joined(mcmds, " ", nullptr) + "' -- \"$cur\"))\n";
            // Collected first, because the else part is written only when some command has
            // arguments to complete.
            std::string fcmds = joined(mcmds, "|", file_args);
            std::string branches;
            if (!fcmds.empty()) branches += " " + fcmds + ") _qv_files ;;";
            for (const OptDoc* d : mcmds) {
                // The words go in without quotes, so that bash splits them into the separate
                // arguments that _qv_keys passes on as "$@". They must not be null for the two key
                // kinds.
                if (d->kind == OPT_KEYS) branches += " " + std::string(d->name) + ") _qv_keys " + d->words + " ;;";
                if (d->kind == OPT_KEY_VALUES)
                    branches += " " + std::string(d->name) + ") _qv_assignments " + d->words + " ;;";
            }
            if (!branches.empty()) {
                s += "        else\n";
                s += "            case $command in" + branches + " esac\n";
            }
            s += "        fi\n";
        }
        s += "        ;;\n";
    }
    s += "    esac\n";
    s += "}\n";
    s += "complete -F " + fn + " " + program + "\n";
    return s;
}
