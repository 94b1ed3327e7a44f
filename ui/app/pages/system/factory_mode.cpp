/*
 * Sets a long list of faders and sends to one level from two buttons. factory_levels_set copies
 * the parameter table, sends its writes through put, which stores quietly and marks the ids it
 * touched, and notifies for the marked ids in one pass at the end. A listener that reads other
 * parameters during that pass therefore finds the final values, not a half-written table.
 */
#include "pages/system/factory_mode.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <bitset>
#include <cstring>
#include <memory>

#include "core/i18n.h"
#include "pages/pages_internal.h"
#include "shell/page.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "widgets/button.h"

namespace {

constexpr uint16_t kRoutingFlag = 0x8000;
constexpr int kInputs = 34;
constexpr int kFxReturns = 4;
constexpr int kAuxBuses = 14;
constexpr int kDcas = 8;
constexpr int kBusLeft = 16;
constexpr int kBusRight = 17;
// Both ends are included in these ranges: 13 to 26 makes 14 sends.
constexpr int kAuxSendFirst = 13, kAuxSendLast = 26;
constexpr int kFxSendFirst = 33, kFxSendLast = 36;
constexpr int kFxReturnSendFirst = 183, kFxReturnSendLast = 196;

QPointer<Button> g_buttons[2];

struct FactoryWrite {
    uint16_t level;
    // Routing flags must come from this copy, not from the live table: writing the first of a
    // linked pair also overwrites its partner, flag included, before the partner's own turn comes.
    std::unique_ptr<uint16_t[]> before;  // values before the first write
    std::bitset<PARAM_COUNT> written;
};

// The right half of a linked input or aux-bus pair (hidden on the banks).
bool hidden_second(int block, int instance) {
    // The second half is the odd instance. The limits leave out inputs 32 and 33 and the main
    // buses 16 and 17, which are then written by the ordinary route.
    if (!(instance & 1) || !link_of(block, instance)) return false;
    return block == BLOCK_INPUT ? instance < 32 : instance < kAuxBuses;
}

void put(FactoryWrite& w, int block, int instance, int number, bool send) {
    ParamId id = param_id_of(block, instance, number);
    // Ids past the last one are dropped here, since the id indexes both the copy and the bit set
    // below.
    if (id > PARAM_ID_LAST) return;
    uint16_t v = w.level;
    // With a stored send of 0x8320 and level 1200 (0x04B0) this gives 0x84B0; with level 0 it
    // gives 0x8000. The level must stay below 0x8000 or it would set the flag itself.
    if (send) v = static_cast<uint16_t>((w.before[id] & kRoutingFlag) | v);
    // The second of a pair is written as itself: through the link rule it
    // would overwrite its partner as well.
    if (hidden_second(block, instance)) param_write(id, v);
    else param_set_quiet(id, v);
    w.written.set(id);
    // The link rule writes the partner too: it must be told as well.
    if ((block == BLOCK_INPUT || block == BLOCK_BUS) && link_of(block, instance))
        w.written.set(param_id_of(block, instance ^ 1, number));
}

void put_range(FactoryWrite& w, int block, int instance, int first, int last) {
    for (int n = first; n <= last; ++n) put(w, block, instance, n, true);
}

void all_to_0db() { factory_levels_set(FACTORY_LEVEL_0DB); }
void all_off() { factory_levels_set(FACTORY_LEVEL_OFF); }

Button* make_button(QWidget* page, const char* text, void (*fn)()) {
    auto* b = new Button(page);
    b->set_text(QString::fromUtf8(tr(text)));
    b->set_font_px(24);
    b->setFixedSize(360, 96);
    QObject::connect(b, &Button::clicked, b, [fn] { fn(); });
    return b;
}

}  // namespace

void factory_levels_set(uint16_t level) {
    FactoryWrite w;
    w.level = level;
    w.before = std::make_unique<uint16_t[]>(PARAM_COUNT);
    memcpy(w.before.get(), param_table().values, PARAM_COUNT * sizeof(uint16_t));
    // Ascending order matters: the even half goes first and spills onto its partner, then the odd
    // half is written directly and gets its own flags back.
    for (int i = 0; i < kInputs; ++i) {
        put(w, BLOCK_INPUT, i, PARAM_FADER, false);
        put_range(w, BLOCK_INPUT, i, kAuxSendFirst, kAuxSendLast);
        put_range(w, BLOCK_INPUT, i, kFxSendFirst, kFxSendLast);
    }
    for (int i = 0; i < kFxReturns; ++i) {
        put(w, BLOCK_FX, i, PARAM_FADER, false);
        put_range(w, BLOCK_FX, i, kFxReturnSendFirst, kFxReturnSendLast);
    }
    // Covers buses 0 to 13; 16 and 17 follow below, while 14 and 15 are not written.
    for (int i = 0; i < kAuxBuses; ++i) put(w, BLOCK_BUS, i, PARAM_FADER, false);
    for (int i = 0; i < kDcas; ++i) put(w, BLOCK_DCA, i, PARAM_FADER, false);
    put(w, BLOCK_BUS, kBusLeft, PARAM_FADER, false);
    put(w, BLOCK_BUS, kBusRight, PARAM_FADER, false);
    // Quiet writes told nobody: the pages shown (and the global bar) follow now.
    for (int id = 0; id < PARAM_COUNT; ++id)
        if (w.written.test(static_cast<size_t>(id))) param_notify(static_cast<ParamId>(id));
}

void factory_mode_create(QWidget* page, int) {
    page_fill(page);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 24, 24, 24);
    col->addStretch(1);
    auto* row = new QHBoxLayout();
    row->setSpacing(48);
    row->addStretch(1);
    g_buttons[0] = make_button(page, "ALL LEVELS TO 0dB", all_to_0db);
    g_buttons[1] = make_button(page, "ALL LEVELS OFF", all_off);
    row->addWidget(g_buttons[0]);
    row->addWidget(g_buttons[1]);
    row->addStretch(1);
    col->addLayout(row);
    // One part of stretch above and two below put the buttons at a third of the free height.
    col->addStretch(2);
}

Button* factory_mode_button(int which) { return which == 0 || which == 1 ? g_buttons[which].data() : nullptr; }
