/*
 * Opens the non-modal scene save and open dialogs and does the file work once a path is chosen.
 * The dialog functions only show a dialog and return; its fileSelected signal later runs
 * scene_file_write or scene_file_read, which pass the bytes through the scramble hook. Both
 * directions share g_hooks, so the hooks must be installed before a dialog is requested.
 * Cancelling emits no fileSelected, so no hook runs then.
 */
#include "file_dialogs.h"

#include <QFileDialog>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "window.h"

namespace {

SceneFileHooks g_hooks;

const QStringList kFilters = {QStringLiteral("SCN Files (*.scn)"), QStringLiteral("All Files (*.*)")};

QFileDialog* make_dialog(QFileDialog::AcceptMode mode) {
    auto* d = new QFileDialog(driver_window());
    // The dialog frees itself on closing, so callers keep no pointer to it.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setWindowModality(Qt::NonModal);
    d->setAcceptMode(mode);
    d->setNameFilters(kFilters);
    d->selectNameFilter(kFilters.first());
    d->setDefaultSuffix(QStringLiteral("scn"));
    d->setOption(QFileDialog::DontConfirmOverwrite, false);
    d->setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    return d;
}

}  // namespace

SceneFileHooks& scene_file_hooks() { return g_hooks; }

bool scene_file_write(const char* path, const char* text, size_t n) {
    if (!g_hooks.scramble || !path) return false;
    // The hook scrambles in place, so it works on a copy and the caller's text stays readable.
    std::vector<uint8_t> buf(text, text + n);
    g_hooks.scramble(buf.data(), buf.size());
    // The chosen file may be one the user agreed to replace: it is replaced
    // only by a complete copy (written beside it, synced, then renamed), so
    // a failed write (a full disk) leaves it as it was.
    return file_write_atomic(path, buf.data(), buf.size());
}

bool scene_file_read(const char* path) {
    if (!g_hooks.scramble || !g_hooks.queue_text || !path) return false;
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    std::vector<uint8_t> buf;
    bool ok = fseek(f, 0, SEEK_END) == 0;
    long size = ok ? ftell(f) : -1;
    // A file of exactly 1048576 bytes is still read; one byte more is refused before any buffer is
    // allocated.
    ok = ok && size >= 0 && size <= SCENE_FILE_MAX_SIZE && fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        // The extra byte holds the terminator, so an empty file still yields a valid empty string.
        buf.resize(size_t(size) + 1);
        ok = fread(buf.data(), 1, size_t(size), f) == size_t(size);
    }
    fclose(f);
    if (!ok) return false;
    g_hooks.scramble(buf.data(), size_t(size));
    buf[size_t(size)] = 0;
    g_hooks.queue_text(reinterpret_cast<const char*>(buf.data()));
    return true;
}

bool dialog_save(const char* text) {
    if (!g_hooks.scramble || !driver_window()) return false;
    // The choice comes after this function has returned, when the caller's text may be gone, so
    // the lambda owns a copy.
    std::string copy = text ? text : "";
    QFileDialog* d = make_dialog(QFileDialog::AcceptSave);
    QObject::connect(d, &QFileDialog::fileSelected, [copy](const QString& path) {
        bool written = scene_file_write(path.toLocal8Bit().constData(), copy.data(), copy.size());
        if (g_hooks.saved) g_hooks.saved(written);
    });
    d->show();
    return true;
}

bool dialog_open() {
    if (!g_hooks.scramble || !g_hooks.queue_text || !driver_window()) {
        // Clears the pending-text slot when no dialog can be shown.
        if (g_hooks.queue_text) g_hooks.queue_text(nullptr);
        return false;
    }
    QFileDialog* d = make_dialog(QFileDialog::AcceptOpen);
    QObject::connect(d, &QFileDialog::fileSelected,
                     [](const QString& path) {
                         if (!scene_file_read(path.toLocal8Bit().constData()) && g_hooks.open_failed)
                             g_hooks.open_failed();
                     });
    d->show();
    return true;
}
