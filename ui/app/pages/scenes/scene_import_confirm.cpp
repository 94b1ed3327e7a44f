#include "pages/scenes/scene_import_confirm.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>

#include "cli/scene_preview.h"
#include "core/i18n.h"
#include "pages/page_util.h"
#include "shell/busy.h"
#include "shell/style.h"
#include "widgets/button.h"

namespace {

constexpr int kPanelW = 960;
constexpr int kPanelH = 640;

struct Confirm {
    QPointer<DimPanelLayer> layer;
    PageLabel* title = nullptr;
    QPlainTextEdit* text = nullptr;
};

Confirm g_c;

void close_layer() {
    delete g_c.layer;
    g_c = Confirm{};
}

void answer(bool confirm) {
    close_layer();
    if (confirm) scene_preview_confirm();
    else scene_preview_cancel();
}

QWidget* screen_of_overlays() {
    QWidget* busy = busy_overlay();
    return busy ? busy->parentWidget() : nullptr;
}

Button* make_button(QWidget* parent, const char* caption, int variant, bool confirm) {
    auto* b = new Button(parent);
    b->set_text(QString::fromUtf8(tr(caption)));
    b->set_variant(variant);
    b->set_font_px(20);
    b->resize(200, 56);
    QObject::connect(b, &Button::clicked, b, [confirm] { answer(confirm); });
    return b;
}

void build(QWidget* screen) {
    auto* layer = new DimPanelLayer(screen, QSize(kPanelW, kPanelH));
    layer->setGeometry(screen->rect());
    const int x = (screen->width() - kPanelW) / 2, y = (screen->height() - kPanelH) / 2;
    g_c.layer = layer;
    g_c.title = new PageLabel(layer, QString(), 24);
    g_c.title->set_color(QColor(255, 255, 255));
    g_c.title->setGeometry(x + 24, y + 12, kPanelW - 48, 40);
    auto* hint = new PageLabel(layer, QString::fromUtf8(tr("Each line: now in the mixer \xE2\x86\x92 after the import")), 16);
    hint->set_color(QColor(0xB0, 0xB4, 0xBA));
    hint->setGeometry(x + 24, y + 52, kPanelW - 48, 24);
    g_c.text = new QPlainTextEdit(layer);
    g_c.text->setReadOnly(true);
    g_c.text->setFrameShape(QFrame::NoFrame);
    g_c.text->setFont(font_px(18));
    g_c.text->setStyleSheet("QPlainTextEdit { background: #101214; color: #FFFFFF; border-radius: 6px; padding: 8px; }");
    g_c.text->setGeometry(x + 24, y + 84, kPanelW - 48, kPanelH - 84 - 96);
    Button* cancel = make_button(layer, "CANCEL", BUTTON_VARIANT_DEFAULT, false);
    Button* ok = make_button(layer, "CONFIRM", BUTTON_VARIANT_GREEN, true);
    cancel->move(x + kPanelW - 24 - 200 - 24 - 200, y + kPanelH - 80);
    ok->move(x + kPanelW - 24 - 200, y + kPanelH - 80);
}

}  // namespace

void scene_import_confirm_install() { scene_preview_hooks().show = scene_import_confirm_show; }

void scene_import_confirm_show(int scene, const std::vector<SceneDiffEntry>& entries) {
    close_layer();
    QWidget* screen = screen_of_overlays();
    if (!screen) {  // no window: nothing can be asked, nothing is written
        scene_preview_cancel();
        return;
    }
    build(screen);
    char title[96];
    snprintf(title, sizeof title, tr("IMPORT TO SCENE %d: %d CHANGES"), scene, static_cast<int>(entries.size()));
    g_c.title->set_text(QString::fromUtf8(title));
    g_c.text->setPlainText(QString::fromStdString(scene_diff_text(entries)));
    g_c.layer->show();
    g_c.layer->raise();
}

QWidget* scene_import_confirm_widget() { return g_c.layer; }
QString scene_import_confirm_title() { return g_c.title ? g_c.title->text() : QString(); }
QString scene_import_confirm_text() { return g_c.text ? g_c.text->toPlainText() : QString(); }
void scene_import_confirm_answer(bool confirm) { answer(confirm); }
