// Meter bridge: one meter per input, FX return and bus with a short label,
// built once and moved into the bottom area of whichever mixing page is shown.
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "core/clock.h"
#include "display/value_format.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/link.h"
#include "widgets/level_meter.h"
#include "widgets/widget_style.h"
#include "shell/page.h"

namespace {

constexpr int kMeterWidth = 12;
constexpr int kRowPad = 4;
constexpr int kLabelFontPx = 10;
constexpr uint32_t kRequestGapMs = 50;

// One meter with its label. Block and instance identify the source; row picks which of the two
// label rows holds the text.
struct BridgeEntry {
    char label[8];
    uint8_t block;
    uint8_t instance;
    uint8_t row;
    PageLabel* text;
    LevelMeter* meter;
};

struct Bridge {
    QWidget* root = nullptr;
    QWidget* rows[2] = {};
    QWidget* meter_row = nullptr;
    BridgeEntry entries[BRIDGE_ENTRIES] = {};
    QTimer* timer = nullptr;
    uint32_t last_request = 0;
    bool requested_once = false;
    uint16_t links_in = 0, links_bus = 0;
    bool links_known = false;
};
Bridge g_br;

// Fills the table in display order: 33 inputs, 4 FX, 14 buses and buses 16 and 17, 53 entries in
// all. Nothing checks n against the array, so BRIDGE_ENTRIES has to agree with these loops.
void entries_fill() {
    int n = 0;
    auto add = [&](int block, int instance) {
        BridgeEntry& e = g_br.entries[n];
        // Names longer than 7 bytes are cut to leave room for the terminator.
        snprintf(e.label, sizeof e.label, "%s", short_name(block, instance));
        e.block = uint8_t(block);
        e.instance = uint8_t(instance);
        // Neighbours alternate between the two label rows, since a label may be wider than its 12
        // px meter. The row is fixed by table position and does not change when entries are
        // hidden.
        e.row = uint8_t(n % 2);
        ++n;
    };
    for (int i = 0; i <= 32; ++i) add(BLOCK_INPUT, i);
    for (int i = 0; i < 4; ++i) add(BLOCK_FX, i);
    for (int i = 0; i < 14; ++i) add(BLOCK_BUS, i);
    add(BLOCK_BUS, 16);
    add(BLOCK_BUS, 17);
}

// The second of a linked pair is shown through the first one.
bool entry_hidden(const BridgeEntry& e) {
    // Only odd instances can be hidden: input 5 disappears when linked with 4, while input 32
    // stays on screen.
    if (e.block == BLOCK_INPUT && e.instance < 32) return (e.instance & 1) && link_of(BLOCK_INPUT, e.instance);
    if (e.block == BLOCK_BUS) return (e.instance & 1) && link_of(BLOCK_BUS, e.instance);
    return false;
}

void labels_place() {
    for (auto& e : g_br.entries) {
        // isHidden reports the entry's own flag, so this also works while the whole bridge is off
        // screen.
        if (e.meter->isHidden()) continue;
        const int tw = e.text->sizeHint().width();
        // Centres the label on its meter: a 30 px label for a meter at x = 100 starts at 100 - 18
        // / 2 = 91.
        const int x = e.meter->x() - (tw - e.meter->width()) / 2;
        e.text->setGeometry(x, 0, tw, g_br.rows[e.row]->height());
    }
}

// Spreads the visible meters evenly, with equal gaps between them and at both ends. With 53 meters
// in a 1000 px row, 356 px remain free, giving 54 gaps of about 6.59 px.
void meters_place() {
    QWidget* row = g_br.meter_row;
    int visible = 0, sum = 0;
    for (auto& e : g_br.entries)
        if (!e.meter->isHidden()) ++visible, sum += kMeterWidth;
    const double free = row->width() - 2 * kRowPad - sum;
    const double gap = free / (visible + 1);
    // The position stays fractional and is cut to whole pixels per meter, so rounding errors do
    // not add up along the row.
    double x = kRowPad + gap;
    for (auto& e : g_br.entries) {
        if (e.meter->isHidden()) continue;
        e.meter->setGeometry(int(x), kRowPad, kMeterWidth, std::max(0, row->height() - 2 * kRowPad));
        x += kMeterWidth + gap;
    }
    // Labels follow once the meters have their places (the next GUI pass).
    QTimer::singleShot(0, g_br.root, labels_place);
}

void visibility_apply() {
    for (auto& e : g_br.entries) {
        const bool hide = entry_hidden(e);
        e.meter->setVisible(!hide);
        e.text->setVisible(!hide);
    }
    meters_place();
}

// Runs on every tick but lays the bridge out again only when a link word has changed. Clearing
// links_known forces the next call through.
void links_check() {
    const uint16_t in = param_get(ID_INPUT_LINKS), bus = param_get(ID_BUS_LINKS);
    if (g_br.links_known && in == g_br.links_in && bus == g_br.links_bus) return;
    g_br.links_known = true;
    g_br.links_in = in;
    g_br.links_bus = bus;
    visibility_apply();
}

class MeterRow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent*) override { meters_place(); }
};

class BridgeRoot : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 1 px pen is centred on its path, so the rectangle is inset by half a pixel to keep the
        // outline inside the widget.
        p.setPen(QPen(rgb565(0x5DFD), 1));
        p.setBrush(rgb565(0x1988));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }
};

QWidget* label_row(QWidget* parent, uint16_t bg) {
    auto* r = new PageBox(parent, bg, 255, 0);
    r->setFixedHeight(12);
    r->setContentsMargins(4, 0, 4, 0);
    return r;
}

// Two neighbouring inputs or buses share one parameter word, so inputs 6 and 7 both map to offset
// 3. Each FX return has its own word.
ParamId meter_word(const BridgeEntry& e) {
    if (e.block == BLOCK_INPUT) return ParamId(ID_METER_INPUTS + e.instance / 2);
    if (e.block == BLOCK_FX) return ParamId(ID_METER_FX + e.instance);
    return ParamId(ID_METER_BUSES + e.instance / 2);
}

int entry_level(const BridgeEntry& e) {
    if (e.block == BLOCK_FX) return meter_level_fx(e.instance);
    if (e.block == BLOCK_BUS) return meter_level_bus(e.instance);
    int level = meter_level_input(e.instance);
    // A linked input pair shows the louder side. Flipping the lowest bit finds the partner, 6 to 7
    // and 7 to 6; input 32 has none.
    if (e.instance < 32 && link_of(BLOCK_INPUT, e.instance))
        level = std::max(level, meter_level_input(e.instance ^ 1));
    return level;
}

}  // namespace

// Builds the single bridge. Later calls return the existing one and ignore their parent argument;
// bridge_move_to changes its place.
QWidget* bridge_create(QWidget* parent) {
    if (g_br.root) return g_br.root;
    entries_fill();
    auto* root = new BridgeRoot(parent);
    g_br.root = root;
    root->setFixedHeight(180);
    auto* col = new QVBoxLayout(root);
    col->setContentsMargins(1, 1, 1, 1);
    col->setSpacing(0);
    g_br.rows[0] = label_row(root, 0x43F4);
    auto* sep = new PageBox(root, 0x4476, 255, 0);
    sep->setFixedHeight(1);
    g_br.rows[1] = label_row(root, 0x3B71);
    g_br.meter_row = new MeterRow(root);
    col->addWidget(g_br.rows[0]);
    col->addWidget(sep);
    col->addWidget(g_br.rows[1]);
    col->addWidget(g_br.meter_row, 1);
    for (auto& e : g_br.entries) {
        e.text = new PageLabel(g_br.rows[e.row], QString::fromUtf8(e.label), kLabelFontPx);
        e.meter = meter_create(g_br.meter_row);
        e.meter->set_range(0, 120);
        e.meter->set_value(0);
        e.meter->set_frame(178, kMeterWidth / 2);
    }
    g_br.links_known = false;
    // Needs all meters and labels to exist, because it sets their visibility and positions.
    links_check();
    g_br.timer = new QTimer(root);
    g_br.timer->setInterval(100);
    QObject::connect(g_br.timer, &QTimer::timeout, root, bridge_tick);
    g_br.timer->start();
    // The widgets die with their Qt parent. Resetting the state then clears the stale pointers and
    // lets bridge_create build a new bridge.
    QObject::connect(root, &QObject::destroyed, [] { g_br = Bridge{}; });
    return root;
}

QWidget* bridge_root() { return g_br.root; }

void bridge_move_to(QWidget* bottom) {
    if (!g_br.root || !bottom) return;
    if (g_br.root->parentWidget() != bottom) g_br.root->setParent(bottom);
    if (bottom->layout() && bottom->layout()->indexOf(g_br.root) < 0) bottom->layout()->addWidget(g_br.root);
    // Qt hides a widget when its parent changes, so it must be shown again.
    g_br.root->show();
}

void bridge_tick() {
    if (!g_br.root) return;
    links_check();
    const uint32_t now = clock_ms();
    // Unsigned subtraction keeps the gap right when the millisecond counter wraps: from 0xFFFFFFF0
    // to 10 counts as 26 ms.
    const bool due = !g_br.requested_once || now - g_br.last_request >= kRequestGapMs;
    if (due) g_br.last_request = now, g_br.requested_once = true;
    const bool online = link_state().online != 0;
    const bool request = due && online && pages_mixing_shown();
    // Hidden entries are updated too, so the second of a pair already has a current level when the
    // link is removed.
    for (auto& e : g_br.entries) {
        if (request) param_request(meter_word(e));
        // Offline, or without meter reports, the bridge falls to zero rather
        // than freeze on old levels.
        e.meter->set_value(meter_next(e.meter->value(), online ? entry_level(e) : -128));
    }
}

LevelMeter* bridge_meter(int i) { return i >= 0 && i < BRIDGE_ENTRIES ? g_br.entries[i].meter : nullptr; }
QWidget* bridge_label(int i) { return i >= 0 && i < BRIDGE_ENTRIES ? g_br.entries[i].text : nullptr; }
QString bridge_label_text(int i) {
    return i >= 0 && i < BRIDGE_ENTRIES ? QString::fromUtf8(g_br.entries[i].label) : QString();
}
int bridge_entry_of(int block, int instance) {
    for (int i = 0; i < BRIDGE_ENTRIES; ++i)
        if (g_br.entries[i].block == block && g_br.entries[i].instance == instance) return i;
    return -1;
}

// Makes the next tick count as due for a request and applies the links afresh.
void bridge_reset_for_tests() {
    g_br.requested_once = false;
    g_br.links_known = false;
    if (g_br.root) links_check();
}
