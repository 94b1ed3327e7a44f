// Home page: a host with the bank view (brief_cont) and the channel editor
// (edit_cont); everything but create is passed on to the page it shows.
#include <QVBoxLayout>

#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "shell/page.h"

namespace {
QWidget* g_container = nullptr;
}

void home_create(QWidget* page, int) {
    page_fill(page);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    static constexpr int kTypes[] = {PAGE_BRIEF_CONT, PAGE_EDIT_CONT};
    g_container = host_container_create(page, kTypes, 2);
    QObject::connect(g_container, &QObject::destroyed, [] { g_container = nullptr; });
    col->addWidget(g_container, 1);
    container_show(g_container, 0, PAGE_BRIEF_CONT, PAGE_NO_ARG);
}

QWidget* home_container() { return g_container; }

void home_set_argument(QWidget*, int32_t a) { container_forward_set_argument(g_container, a); }
void home_panel_key(QWidget*, uint16_t k) { container_forward_panel_key(g_container, k); }
void home_panel_encoder(QWidget*, int e, int d) { container_forward_panel_encoder(g_container, e, d); }
void home_param_changed(QWidget*, ParamId id, uint16_t v, int f) {
    // The veil goes once every value and every name came from the mixer.
    no_values_veils_update();
    container_forward_param_changed(g_container, id, v, f);
}
void home_name_changed(QWidget*, int slot, const char* t) {
    no_values_veils_update();
    container_forward_name_changed(g_container, slot, t);
}
void home_scene_name_changed(QWidget*, int scene, const char* t) {
    container_forward_scene_name_changed(g_container, scene, t);
}
