/*
 * Holds one global settings object; callers share it by reference, and a reset overwrites it in
 * place.
 */
#include "core/run_settings.h"

namespace {
RunSettings g_settings;
}

RunSettings& run_settings() { return g_settings; }
void run_settings_reset() { g_settings = RunSettings{}; }
