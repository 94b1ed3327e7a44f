// Opening a page by its registry name the way a user reaches it (start
// option --page NAME[:ARG], support and screenshots).
#pragma once
#include <cstdint>
#include <string>

// Splits "NAME[:ARG]"; false for an empty name or an argument that is not
// a whole number. A missing argument reads as 0.
bool page_spec_parse(const char* text, std::string* name, int32_t* argument);
// Page type of a registry name, or 0.
int page_type_of_name(const char* name);
// 0 when the page can be opened; otherwise an error text for the user
// (unknown name, or a page that is not built into this program).
const char* page_open_check(const char* name);
// Opens it through the pages that lead to it: edit pages through the
// channel editor (argument: edit_cont a strip slot, the others an
// instance), the bank pages through the tab row, the settings pages
// through "SYSTEM". False when the page did not become current.
bool page_open_by_name(const char* name, int32_t argument);

// A page that leads to others (the settings menu, the system page) tells
// how a user opens one of them there: choosing the menu entry, so that the
// menu shows what is open. True when the page of `type` became current.
using PageOpenRoute = bool (*)(int type, int32_t argument);
void page_open_set_route(int via_type, PageOpenRoute route);
