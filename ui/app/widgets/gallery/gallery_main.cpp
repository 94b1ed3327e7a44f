// Shows the widget gallery, or with --png FILE renders it offscreen to FILE.
#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstring>

#include "gallery/gallery.h"

// The QApplication must exist before any widget is built, and both exits delete the parentless
// page while it is still alive. A --png without a file name after it opens the window; a failed
// save returns 1.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget* page = gallery_build();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--png") == 0) {
            const QImage img = gallery_render(page);
            const bool ok = img.save(QString::fromLocal8Bit(argv[i + 1]));
            std::printf("%s %s\n", ok ? "wrote" : "could not write", argv[i + 1]);
            delete page;
            return ok ? 0 : 1;
        }
    }
    page->setWindowTitle(QStringLiteral("QUVAR32 widgets"));
    page->show();
    const int rc = app.exec();
    delete page;
    return rc;
}
