// Command-line option tables. One table gives both the --help text and the
// bash completion script, so the two cannot disagree.
#pragma once
#include <cstddef>
#include <string>

// What follows an option on the line (or, for a command, its arguments).
enum OptValue {
    OPT_FLAG,   // nothing
    OPT_TEXT,   // something typed by hand: a number, an address, a name
    OPT_FILE,   // a file name
    OPT_WORDS,  // one of OptDoc::words
    // Commands only: arguments that are parameter keys, which the program
    // lists itself (OptDoc::words: the arguments that print them, one
    // "ID<TAB>KEY<TAB>..." line each, followed by the text typed so far).
    OPT_KEYS,         // KEY ...
    OPT_KEY_VALUES,   // KEY=VALUE ...
};

struct OptDoc {
    const char* name;   // "--connect", "-ps", or a command word such as "get"
    const char* value;  // placeholder in the help ("ADDR"), nullptr for none
    OptValue kind;
    const char* words;  // OPT_WORDS: the choices, separated by spaces
    const char* help;   // one or more lines separated by '\n'
};

struct OptSection {
    const char* title;  // "Options:", "Commands:"; nullptr: no heading line
    const OptDoc* docs;
    size_t count;
    bool commands;      // command words rather than options
};

// A way the program is run: its sections, chosen by a word on the line
// (nullptr: the default way, when no other trigger is present).
struct OptMode {
    const char* trigger;
    const OptSection* sections;
    size_t count;
};

// The help text: head, each section with its entries (help text starting in
// the given column), then tail; a blank line before each heading and the tail.
std::string opt_usage(const char* head, const OptSection* sections, size_t count, const char* tail,
                      int column);

// The entries as manual page source (roff): a .SS heading per titled
// section (its colon dropped), a .TP paragraph per entry with the name in
// bold and the value in italics; the help's lines are one paragraph, lines
// that start with spaces are kept as they are (a small table).
std::string opt_roff(const OptSection* sections, size_t count);

// A bash completion script for program, one mode per trigger word: options
// after '-', commands (then their file arguments) otherwise, and the values
// of OPT_FILE and OPT_WORDS options.
std::string opt_bash_completion(const char* program, const OptMode* modes, size_t count);
