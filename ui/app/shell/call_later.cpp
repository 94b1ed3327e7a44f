/*
 * Runs a plain callback once through a single-shot timer bound to the application object, whose
 * destruction cancels it.
 */
#include "shell/call_later.h"

#include <QCoreApplication>
#include <QTimer>

void call_later(LaterCall fn, void* user_data, intptr_t argument, uint32_t delay_ms) {
    if (!fn || !QCoreApplication::instance()) return;
    QTimer::singleShot(int(delay_ms), QCoreApplication::instance(),
                       [fn, user_data, argument] { fn(user_data, argument); });
}
