// Symbolic parameter names for the debug print of writes, read from the
// firmware's id_32ch.h: the n-th name of its "typedef enum" is ParamId n.
#pragma once
#include <cstdint>

inline constexpr int ID_NAMES_EXPECTED = 4938;  // last one is "ID_M0_END"

// Loads the names; on any mismatch the table stays empty. "Error reading
// file\n" goes to standard error when the file cannot be read.
void id_names_load(const char* path);
// "ID_UNDEF" for ids without a loaded name.
const char* param_name(uint32_t id);
int id_names_count();

// Splits an enum body into names, skipping comments (exposed for tests).
// Calls add(name, length, ctx) for every name in order.
using IdNameSink = void (*)(const char* name, int length, void* ctx);
void id_names_scan(const char* body, int length, IdNameSink add, void* ctx);
