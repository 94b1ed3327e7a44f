// UTF-8 text of names and of what the program prints: the one character
// check, the cut to a byte limit, the cleaning of names and the escaping of
// text for a terminal.
#pragma once
#include <cstddef>
#include <string>

// Number of bytes of s (at most len bytes, stopping at a zero byte) that fit
// in limit bytes and end on a character boundary. A broken sequence at the
// end is dropped as a whole.
int utf8_cut(const char* s, int len, int limit);
// Copies src into dst of cap bytes (cap - 1 bytes of text and a zero),
// cut with utf8_cut; returns the bytes copied. Nothing happens for cap 0.
int utf8_copy(char* dst, size_t cap, const char* src);

// Length (1..4) of the well-formed character at s, avail bytes readable; 0
// for a malformed one: a stray or missing continuation byte, an overlong
// form, a surrogate (U+D800..U+DFFF) or a value above U+10FFFF.
int utf8_char_len(const char* s, size_t avail);
// Code point of the well-formed character of n bytes at s.
unsigned utf8_code_point(const char* s, int n);
// C0 controls (line breaks, tab, ESC, NUL), DEL and the C1 controls.
bool code_point_is_control(unsigned cp);

// A name the mixer may be given as it stands: well-formed UTF-8 without
// control characters (len bytes, a zero byte counts as a control).
bool name_text_ok(const char* s, size_t len);
// Copies a name into dst (cap bytes with the zero): a character cut off at
// the end of src is dropped, each other malformed byte and each control
// character becomes '?', then the text is cut with utf8_cut.
// Stops at a zero byte. Returns the length. Every path into and out of the
// name table goes through here, so a name is always printable UTF-8.
int name_copy(char* dst, size_t cap, const char* src, size_t len);

// Text for a terminal: control characters, malformed bytes, the line and
// paragraph separators and the bidirectional controls become visible
// escapes (\n, \t, \r, \e, \xNN for bytes, \u{XXXX} for characters) and a
// backslash is doubled; everything else is kept.
std::string term_escape(const char* s, size_t len);
inline std::string term_escape(const std::string& s) { return term_escape(s.data(), s.size()); }
