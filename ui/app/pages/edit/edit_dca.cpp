/*
 * Builds the DCA page as two stacked panels, one with names, ON switches and member buttons and
 * one with faders, and keeps both in step with the stored DCA state. Taps write through the dca_*
 * functions. Reported changes come in through edit_dca_param_changed, which moves a fader directly
 * for number 236 and otherwise leaves the work to one shared, delayed refresh(). The widgets and
 * the open DCA sit in the single global g_ed, so edit_dca_create has to run before the functions
 * that touch widgets.
 */
#include "pages/edit/edit_dca.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/edit/edit_cont.h"
#include "pages/page_util.h"
#include "param/dca_edit.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "shell/page.h"
#include "shell/text_entry.h"
#include "shell/toast.h"
#include "widgets/button.h"
#include "widgets/fader.h"
#include "widgets/mini_strip.h"

namespace {

// Ties a member button to the block and instance that dca_has, dca_assign and channel_name expect,
// so loops over the members need no index arithmetic.
struct Member {
    Button* button;
    int block, instance;
};

// The pointers do not own their widgets; Qt parents do. dca selects whose members the buttons show
// and which DCA a member tap or CLEAR changes.
struct EditDca {
    QWidget* page = nullptr;
    int dca = 0;
    Button* dcas[DCA_COUNT] = {};
    Button* ons[DCA_COUNT] = {};
    MiniStrip* strips[DCA_COUNT] = {};
    Member members[EDIT_DCA_MEMBERS] = {};
    Button* clear = nullptr;
    Button* param_btn = nullptr;
    Button* fader_btn = nullptr;
    QStackedLayout* stack = nullptr;
    // Non-null exactly while a refresh is pending; refresh_later() and edit_dca_refresh_now() use
    // it as that flag.
    QTimer* refresh_timer = nullptr;
};
EditDca g_ed;

QString qtr(const char* text) { return QString::fromUtf8(tr(text)); }

Button* make_button(QWidget* parent, const QString& text, int w, int h) {
    auto* b = new Button(parent);
    b->set_text(text);
    if (w) b->setFixedWidth(w);
    b->setFixedHeight(h);
    return b;
}

// A DCA's ON state is visible on both panels, so both widgets are set together and agree whichever
// one was tapped.
void show_on(int d, bool on) {
    g_ed.ons[d]->set_checked(on);
    g_ed.ons[d]->set_text(qtr(on ? "ON" : "OFF"));
    g_ed.strips[d]->set_off(on);
    g_ed.strips[d]->off_button()->set_text(qtr(on ? "ON" : "OFF"));
}

// One DCA button is checked: the open DCA.
void select_shown() {
    for (int d = 0; d < DCA_COUNT; ++d) g_ed.dcas[d]->set_checked(d == g_ed.dca);
}

// Rereads the state through dca_on and dca_has instead of taking changed values, so one call
// covers any number of earlier changes. Fader levels are not part of it.
void refresh() {
    select_shown();
    for (int d = 0; d < DCA_COUNT; ++d) show_on(d, dca_on(d));
    for (const Member& m : g_ed.members) m.button->set_checked(dca_has(g_ed.dca, m.block, m.instance));
}

// The first change starts the timer and later ones return early without restarting it. A burst
// therefore costs one refresh, 50 ms after its first change, and a steady stream of changes cannot
// postpone it forever.
void refresh_later() {
    if (g_ed.refresh_timer) return;
    g_ed.refresh_timer = new QTimer(g_ed.page);
    g_ed.refresh_timer->setSingleShot(true);
    QObject::connect(g_ed.refresh_timer, &QTimer::timeout, [] {
        refresh();
        // This runs inside the timer's own timeout signal, so the timer must not be deleted
        // directly. Clearing the pointer lets the next change start a new one.
        g_ed.refresh_timer->deleteLater();
        g_ed.refresh_timer = nullptr;
    });
    g_ed.refresh_timer->start(EDIT_DCA_REFRESH_MS);
}

// Replaces the build-time captions such as "DCA1" with the current names on both panels and on the
// member buttons.
void names_show() {
    for (int d = 0; d < DCA_COUNT; ++d) {
        const QString name = QString::fromUtf8(dca_name(d));
        g_ed.dcas[d]->set_text(name);
        g_ed.strips[d]->set_name(name);
    }
    for (const Member& m : g_ed.members) m.button->set_text(QString::fromUtf8(channel_name(m.block, m.instance)));
}

void show_faders(bool faders) {
    g_ed.stack->setCurrentIndex(faders ? 1 : 0);
    g_ed.param_btn->set_checked(!faders);
    g_ed.fader_btn->set_checked(faders);
}

// The long press passes 0x100 | d as the id; the mask recovers the DCA, so 0x103 gives 3.
void rename_entered(QWidget*, int id, uint8_t, void*, const char* text) { edit_dca_rename_done(id & 0xFF, text); }

QWidget* build_assign(QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(6, 6, 6, 6);
    col->setSpacing(6);
    auto* dca_row = new QHBoxLayout();
    auto* on_row = new QHBoxLayout();
    for (int d = 0; d < DCA_COUNT; ++d) {
        g_ed.dcas[d] = make_button(panel, QStringLiteral("DCA%1").arg(d + 1), 120, 44);
        g_ed.dcas[d]->set_variant(BUTTON_VARIANT_GREEN);
        QObject::connect(g_ed.dcas[d], &PressWidget::longPressed, [d] {
            text_entry_open(rename_entered, nullptr, g_ed.dcas[d], 0x100 | d,
                            TEXT_ENTRY_OUTSIDE_ACCEPTS | TEXT_ENTRY_EMPTY_OK, nullptr, dca_name(d));
        });
        // The tap does not set g_ed.dca itself; the open DCA changes in edit_dca_set_argument.
        QObject::connect(g_ed.dcas[d], &PressWidget::clicked, [d] { edit_channel(BLOCK_DCA, d); });
        dca_row->addWidget(g_ed.dcas[d]);
        g_ed.ons[d] = make_button(panel, qtr("OFF"), 120, 44);
        g_ed.ons[d]->set_variant(BUTTON_VARIANT_GREEN);
        // dca_toggle_on returns the new state, which is shown at once without waiting for the
        // delayed refresh.
        QObject::connect(g_ed.ons[d], &PressWidget::clicked, [d] { show_on(d, dca_toggle_on(d)); });
        on_row->addWidget(g_ed.ons[d]);
    }
    col->addLayout(dca_row);
    col->addLayout(on_row);

    auto* grid = new QGridLayout();
    grid->setSpacing(4);
    constexpr int kColumns = 13;
    int i = 0;
    // i is shared by reference and gives both the slot in members and the grid cell: i = 32 lands
    // in row 2, column 6. The slot is not range-checked, so the calls below must add up to
    // EDIT_DCA_MEMBERS (33 + 4 + 14 = 51).
    auto add = [&](int block, int instance) {
        Button* b = make_button(panel, QString::fromUtf8(default_name(block, instance)), 0, 44);
        b->set_checkable(true);
        b->set_font_px(14);
        g_ed.members[i] = Member{b, block, instance};
        QObject::connect(b, &PressWidget::clicked, [block, instance, b] {
            // g_ed.dca is read at the moment of the tap, so the same button serves whichever DCA
            // is open.
            dca_assign(g_ed.dca, block, instance, b->is_checked());
        });
        grid->addWidget(b, i / kColumns, i % kColumns);
        ++i;
    };
    // The order of these loops fixes the indices of edit_dca_member: 0..31 inputs, 32 DIGI, 33..36
    // FX, 37..50 buses.
    for (int ch = 0; ch < 32; ++ch) add(BLOCK_INPUT, ch);
    add(BLOCK_INPUT, 32);  // DIGI: both halves
    for (int fx = 0; fx < 4; ++fx) add(BLOCK_FX, fx);
    for (int aux = 0; aux < 14; ++aux) add(BLOCK_BUS, aux);
    col->addLayout(grid);
    col->addStretch(1);
    g_ed.clear = make_button(panel, qtr("CLEAR"), 180, 44);
    QObject::connect(g_ed.clear, &PressWidget::clicked, [] {
        dca_clear(g_ed.dca);
        refresh();
    });
    col->addWidget(g_ed.clear, 0, Qt::AlignRight);
    return panel;
}

QWidget* build_faders(QWidget* parent) {
    auto* panel = new QWidget(parent);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(4);
    for (int d = 0; d < DCA_COUNT; ++d) {
        auto* s = new MiniStrip(panel);
        s->add_off();
        s->add_db_label();  // the level in dB under the fader, as on the bank page
        s->solo_button()->hide();
        s->mute_button()->hide();
        s->set_name(QStringLiteral("DCA%1").arg(d + 1));
        s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The handler captures nothing and finds its DCA by comparing the strip pointer with
        // g_ed.strips. It matches nothing until the strip is stored there at the end of the loop
        // body.
        s->set_handler(
            [](StripBase* strip, int element, void*) {
                for (int k = 0; k < DCA_COUNT; ++k) {
                    if (g_ed.strips[k] != strip) continue;
                    if (element == MINI_STRIP_OFF) show_on(k, dca_toggle_on(k));
                    else if (element == MINI_STRIP_FADER) dca_fader_write(k, g_ed.strips[k]->fader()->value());
                }
            },
            nullptr);
        g_ed.strips[d] = s;
        row->addWidget(s, 1);
    }
    return panel;
}

}  // namespace

void edit_dca_create(QWidget* page, int) {
    page_fill(page);  // the whole host down to the meter bridge, as the other edit pages
    // Drops the pointers and the open DCA of an earlier page; the build functions below then fill
    // the fresh struct.
    g_ed = EditDca{};
    g_ed.page = page;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* host = new QWidget(page);
    g_ed.stack = new QStackedLayout(host);
    // The order matters: index 0 is the assign panel and 1 the fader panel, as show_faders() and
    // edit_dca_faders_shown() assume.
    g_ed.stack->addWidget(build_assign(host));
    g_ed.stack->addWidget(build_faders(host));
    col->addWidget(host, 1);

    auto* bottom = new PageBox(page, 0x1106, 255, 4);
    bottom->setFixedHeight(48);
    auto* bar = new QHBoxLayout(bottom);
    bar->setContentsMargins(6, 2, 6, 2);
    bar->addStretch(1);
    g_ed.param_btn = make_button(bottom, qtr("PARAM"), 120, 40);
    g_ed.fader_btn = make_button(bottom, qtr("FADER"), 120, 40);
    QObject::connect(g_ed.param_btn, &PressWidget::clicked, [] { show_faders(false); });
    QObject::connect(g_ed.fader_btn, &PressWidget::clicked, [] { show_faders(true); });
    bar->addWidget(g_ed.param_btn);
    bar->addWidget(g_ed.fader_btn);
    col->addWidget(bottom);
    // Has to come last, because it uses the stack and both toggle buttons.
    show_faders(false);
}

void edit_dca_enter(QWidget*) { names_show(); }

// An argument out of range is ignored and the DCA already open stays. g_ed.dca is set first
// because refresh() reads the members of that DCA.
void edit_dca_set_argument(QWidget*, int32_t dca) {
    if (dca < 0 || dca >= DCA_COUNT) return;
    g_ed.dca = dca;
    names_show();
    refresh();
    // refresh() leaves the faders alone, and their level is set from a change of number 236, so
    // that number must stay within the range notified here.
    for (int d = 0; d < DCA_COUNT; ++d)
        for (int n = 235; n <= 243; ++n) param_notify(param_id_of(BLOCK_DCA, d, n));
}

void edit_dca_param_changed(QWidget*, ParamId id, uint16_t value, int) {
    if (param_block(id) != BLOCK_DCA) return;
    const int d = param_instance(id);
    if (d >= DCA_COUNT) return;
    // The level goes straight to the strip so the fader follows without the 50 ms delay. For other
    // numbers the value is unused, since refresh() rereads the state.
    if (param_number(id) == 236) g_ed.strips[d]->set_level(raw_to_display(15, value));
    else refresh_later();
}

void edit_dca_name_changed(QWidget*, int, const char*) { names_show(); }

int edit_dca_current() { return g_ed.dca; }

void edit_dca_rename_done(int dca, const char* text) {
    if (dca < 0 || dca >= DCA_COUNT) return;
    if (dca_rename(dca, text) == DCA_RENAME_NO_SLOT) toast_show(dca_rename_refused_text(), 0xF800, 2000, nullptr, false);
    // Runs after a refused rename too, so the buttons and strips show what dca_name now returns
    // and not the rejected text.
    names_show();
    edit_cont_header_refresh();
    select_shown();
}

// The indexed getters return null for an index out of range, and also before the page is created.
Button* edit_dca_button(int d) { return d >= 0 && d < DCA_COUNT ? g_ed.dcas[d] : nullptr; }
Button* edit_dca_on(int d) { return d >= 0 && d < DCA_COUNT ? g_ed.ons[d] : nullptr; }
Button* edit_dca_member(int i) { return i >= 0 && i < EDIT_DCA_MEMBERS ? g_ed.members[i].button : nullptr; }
Button* edit_dca_clear() { return g_ed.clear; }
Button* edit_dca_param_toggle() { return g_ed.param_btn; }
Button* edit_dca_fader_toggle() { return g_ed.fader_btn; }
MiniStrip* edit_dca_strip(int d) { return d >= 0 && d < DCA_COUNT ? g_ed.strips[d] : nullptr; }
bool edit_dca_faders_shown() { return g_ed.stack && g_ed.stack->currentIndex() == 1; }
void edit_dca_refresh_now() {
    if (!g_ed.refresh_timer) return;
    // Stopping the timer first keeps it from firing a second refresh before deleteLater takes
    // effect.
    g_ed.refresh_timer->stop();
    g_ed.refresh_timer->deleteLater();
    g_ed.refresh_timer = nullptr;
    refresh();
}
