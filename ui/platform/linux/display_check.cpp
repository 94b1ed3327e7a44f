/*
 * Turns a missing or unreachable display into one line on stderr. display_check() looks only at
 * arguments and environment variables, before Qt starts. display_guard() covers the start itself
 * by installing a message handler that collects platform messages, and puts the earlier handler
 * back when switched off.
 */
#include "display_check.h"

#include <QStringList>
#include <QtGlobal>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Only the pointer is kept, so a name passed in must outlive its use here.
const char* g_program = "quvar32";
QtMessageHandler g_previous = nullptr;

void say_no_display(const char* why) {
    fprintf(stderr,
            "%s: %s; use '%s --headless COMMAND' without a window, or "
            "'%s -platform offscreen --screenshot FILE' for a picture of it\n",
            g_program, why, g_program, g_program);
    fflush(stderr);
}

// Qt's own words about the platform, held back while the guard is on: on
// failure they become part of the one line, else they are printed after.
QStringList g_held;

void guard_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool platform = context.category && !strncmp(context.category, "qt.qpa", 6);
    // Qt aborts once a handler returns from a fatal message, so _exit() must come first. The first
    // held message serves as the reason.
    if (type == QtFatalMsg) {
        const QString why = g_held.isEmpty() ? QStringLiteral("no usable display") : g_held.first();
        say_no_display(("cannot open a window (" + why + ")").toLocal8Bit().constData());
        _exit(DISPLAY_CHECK_EXIT);
    }
    if (platform) {
        g_held << text;
        return;
    }
    if (g_previous) g_previous(type, context, text);
    else fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

bool display_check(int argc, char** argv, const char* program) {
    g_program = program;
    for (int i = 1; i < argc; ++i)
        if (!strcmp(argv[i], "-platform") || !strncmp(argv[i], "-platform=", 10)) return true;
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return true;
    // Tells only that a display is named; whether it can be reached shows up under the guard.
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) return true;
    say_no_display("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    return false;
}

void display_guard(bool on, const char* program) {
    if (program) g_program = program;
    if (on) {
        g_held.clear();
        g_previous = qInstallMessageHandler(guard_handler);
        return;
    }
    // Restored before the replay, so the held lines go straight to the earlier handler. They come
    // out as warnings, whatever their first type.
    qInstallMessageHandler(g_previous);
    for (const QString& t : g_held) qWarning("%s", qPrintable(t));
    g_held.clear();
}
