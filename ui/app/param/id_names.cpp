/*
 * Reads a C header, collects the names in its first "typedef enum" in order and hands them out by
 * position. id_names_load cuts out the text between the braces, id_names_scan splits it, and
 * collect_name gathers copies in a temporary Collect. The result moves to g_names only if the
 * count and the last name match; otherwise the table stays empty and param_name answers
 * "ID_UNDEF".
 */
#include "param/id_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Owned by the module for the rest of the run once a load succeeded.
struct IdNames {
    int count = 0;
    char** names = nullptr;
};

IdNames g_names;

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// failed stays set once memory runs out: the scan goes on, but later names are ignored and the
// load is rejected.
struct Collect {
    int count = 0;
    int capacity = 0;
    char** names = nullptr;
    bool failed = false;
};

void collect_name(const char* name, int length, void* ctx) {
    Collect* c = static_cast<Collect*>(ctx);
    if (c->failed) return;
    if (c->count == c->capacity) {
        // The capacity doubles from 1024, so the expected 4938 names fit after growing to 8192.
        int cap = c->capacity ? c->capacity * 2 : 1024;
        // The result goes to its own pointer because a failed realloc leaves the old array valid,
        // and it still has to be freed.
        char** grown = static_cast<char**>(realloc(c->names, sizeof(char*) * static_cast<size_t>(cap)));
        if (!grown) {
            c->failed = true;
            return;
        }
        c->names = grown;
        c->capacity = cap;
    }
    char* s = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!s) {
        c->failed = true;
        return;
    }
    memcpy(s, name, static_cast<size_t>(length));
    s[length] = 0;
    c->names[c->count++] = s;
}

void free_names(char** names, int count) {
    for (int i = 0; i < count; ++i) free(names[i]);
    free(names);
}

// Whole file plus a terminating zero, or null.
char* read_whole(const char* path, long* size) {
    FILE* f = fopen(path, "r");
    if (!f) return nullptr;
    char* buf = nullptr;
    long len = -1;
    if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
    if (len >= 0 && fseek(f, 0, SEEK_SET) == 0) buf = static_cast<char*>(malloc(static_cast<size_t>(len) + 1));
    if (buf) {
        // Fewer bytes than len may arrive, so the terminating zero goes after those actually read.
        size_t got = fread(buf, 1, static_cast<size_t>(len), f);
        buf[got] = 0;
        *size = static_cast<long>(got);
    }
    fclose(f);
    return buf;
}

}  // namespace

void id_names_scan(const char* body, int length, IdNameSink add, void* ctx) {
    int i = 0;
    int start = -1;  // start of the name being read, or -1
    auto close_name = [&](int end) {
        if (start >= 0) add(body + start, end - start, ctx);
        start = -1;
    };
    while (i < length) {
        char c = body[i];
        if (c == '/' && i + 1 < length && body[i + 1] == '*') {
            close_name(i);
            const char* end = nullptr;
            for (int k = i + 2; k + 1 < length; ++k) {
                if (body[k] == '*' && body[k + 1] == '/') {
                    end = body + k;
                    break;
                }
            }
            // Goes on behind the closing mark; a comment that is never closed swallows the rest of
            // the body.
            i = end ? static_cast<int>(end - body) + 2 : length;
            continue;
        }
        if (c == '/' && i + 1 < length && body[i + 1] == '/') {
            close_name(i);
            while (i < length && body[i] != '\n') ++i;
            continue;
        }
        if (is_name_char(c)) {
            if (start < 0) start = i;
        } else {
            close_name(i);
        }
        ++i;
    }
    // A name that reaches the end of the body has no separator after it and would be lost without
    // this call.
    close_name(length);
}

void id_names_load(const char* path) {
    // A load that does not succeed leaves the table empty.
    free_names(g_names.names, g_names.count);
    g_names.names = nullptr;
    g_names.count = 0;
    long size = 0;
    char* text = path ? read_whole(path, &size) : nullptr;
    if (!text) {
        fputs("Error reading file\n", stderr);
        return;
    }
    const char* td = strstr(text, "typedef enum");
    const char* open = td ? strchr(td, '{') : nullptr;
    const char* close = open ? strchr(open, '}') : nullptr;
    if (close) {
        Collect c;
        id_names_scan(open + 1, static_cast<int>(close - open - 1), collect_name, &c);
        // The count is tested before the last name, so the index is used only when that entry
        // exists.
        bool ok = !c.failed && c.count == ID_NAMES_EXPECTED &&
                  strcmp(c.names[ID_NAMES_EXPECTED - 1], "ID_M0_END") == 0;
        if (ok) {
            // Ownership of the array and its strings passes to g_names; the next load frees them.
            g_names.names = c.names;
            g_names.count = c.count;
        } else {
            free_names(c.names, c.count);
        }
    }
    free(text);
}

// With an empty table every id is undefined. A loaded name is valid only until the next
// id_names_load.
const char* param_name(uint32_t id) {
    if (id >= static_cast<uint32_t>(g_names.count)) return "ID_UNDEF";
    return g_names.names[id];
}

int id_names_count() { return g_names.count; }
