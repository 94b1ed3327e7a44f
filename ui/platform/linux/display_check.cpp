#include "display_check.h"

#include <QtGlobal>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* g_program = "quvar32";
QtMessageHandler g_previous = nullptr;

void say_no_display(const char* why) {
    fprintf(stderr,
            "%s: %s; use '%s --headless COMMAND' without a window, or "
            "'%s -platform offscreen --screenshot FILE' for a picture of it\n",
            g_program, why, g_program, g_program);
    fflush(stderr);
}

void guard_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        say_no_display("cannot open a window (no usable display)");
        _exit(DISPLAY_CHECK_EXIT);
    }
    // Qt's own warning ("could not connect to display") stays on stderr.
    if (g_previous) g_previous(type, context, text);
    else fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

bool display_check(int argc, char** argv, const char* program) {
    g_program = program;
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "-platform") || !strncmp(argv[i], "-platform=", 10)) return true;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    say_no_display("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    return false;
}

void display_guard(bool on, const char* program) {
    if (program) g_program = program;
    if (on) g_previous = qInstallMessageHandler(guard_handler);
    else qInstallMessageHandler(g_previous);
}
