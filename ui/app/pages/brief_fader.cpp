// Overview page: every channel as a compact strip on two panels (inputs
// 1-28; inputs 29-32 with FX and DIGI, and the aux buses), LEFT and RIGHT on
// the right, and the meter bridge at the bottom.
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cstring>
#include <vector>

#include "widgets/widget_style.h"
#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/page_util.h"
#include "pages/pages_internal.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/repair.h"
#include "widgets/bank_strip.h"
#include "widgets/button.h"
#include "widgets/fader.h"
#include "shell/page.h"

namespace {

// Builds the overview page and keeps its strips in step with the parameter table. Creation fills
// the global g_fp with one entry per strip plus a map from name slot to strip index, so the page
// can exist only once at a time. A touch runs from the strip through strip_touched into the
// parameter calls, and a parameter change comes back through brief_fader_param_changed, which
// finds the strip by its slot. brief_fader_create has to run first; when the page is destroyed,
// g_fp is reset.
constexpr int kSlots = NAME_SLOT_COUNT;  // 60: the LEFT and RIGHT slots included
// Marks a slot without a strip. Strip indexes are stored as uint8_t, so 0xFF must never be a real
// index and the page can map at most 255 strips.
constexpr uint8_t kNone = 0xFF;
constexpr int kBottomHeight = 180;
constexpr const char* kNextIcon = "res/common/img_next_page.png";
constexpr const char* kPrevIcon = "res/common/img_prev_page.png";

struct FaderStrip {
    BankStrip* strip;
    // Example: block 2, instance 17 packs to 0x0211; tag_block shifts that back to 2 and
    // tag_instance masks out 17. The instance must fit in eight bits or it would spill into the
    // block.
    uint16_t tag;  // block << 8 | instance
};

struct FaderPage {
    QWidget* page = nullptr;
    std::vector<FaderStrip> strips;
    // Maps a name slot to an index into strips, or kNone. It has no initializer of its own, so
    // brief_fader_create fills it.
    uint8_t slot_map[kSlots];
    QWidget* panels[2] = {};
    int panel = 0;
    PageBox* paging = nullptr;
    PageLabel* paging_label = nullptr;
    PageIcon* paging_icon = nullptr;
    QWidget* bottom = nullptr;
    QWidget* no_values = nullptr;  // veil until the first full read
};
FaderPage g_fp;

int tag_block(uint16_t tag) { return tag >> 8; }
int tag_instance(uint16_t tag) { return tag & 0xFF; }

// The main-send identifier a strip shows: RIGHT uses the pair's second word.
ParamId main_send_id(int block, int instance) {
    // Number 85 here must agree with case 85 in brief_fader_param_changed, the only one of the two
    // pair numbers that RIGHT's strip listens to.
    if (block == BLOCK_BUS && instance == 17) return param_id_of(BLOCK_BUS, 17, 85);
    return param_id_of(block, instance, PARAM_MAIN_SEND);
}

// Linear search by widget pointer, giving -1 for a strip this page did not register.
int strip_index(StripBase* s) {
    for (size_t i = 0; i < g_fp.strips.size(); ++i)
        if (g_fp.strips[i].strip == s) return int(i);
    return -1;
}

void strip_touched(StripBase* s, int element, void*) {
    const int i = strip_index(s);
    if (i < 0) return;
    const int block = tag_block(g_fp.strips[i].tag), instance = tag_instance(g_fp.strips[i].tag);
    BankStrip* b = g_fp.strips[i].strip;
    switch (element) {
    case BANK_STRIP_NAME: edit_channel(block, instance); break;
    case BANK_STRIP_MUTE: {
        const ParamId id = param_id_of(block, instance, PARAM_ON);
        // Mute flips the stored ON value instead of reading the button: 0 (muted) becomes 1, any
        // other value becomes 0. Solo below works the other way and passes on the button's checked
        // state.
        param_set(id, param_get(id) == 0 ? 1 : 0);
        break;
    }
    case BANK_STRIP_SOLO: set_main_send_on(block, instance, b->solo_button()->is_checked()); break;
    case BANK_STRIP_FADER:
        // The fader holds a display value, while the table stores raw ones, so it is converted
        // here and turned back with raw_to_display when the change returns.
        param_set(param_id_of(block, instance, PARAM_FADER), uint16_t(display_to_raw(15, b->fader()->value())));
        break;
    default: break;
    }
}

// Creates a strip and registers it for both directions: the handler for touches, the slot map for
// incoming changes. A null row leaves the placing to the caller.
BankStrip* add_strip(QWidget* parent, QHBoxLayout* row, int block, int instance) {
    BankStrip* s = bank_strip_create(parent);
    s->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    s->setMinimumWidth(20);
    strip_set_handler(s, strip_touched, nullptr);
    const int slot = slot_of(block, instance);
    // Must come before the push_back: the size at this point is the index the new strip is about
    // to get.
    if (slot >= 0 && slot < kSlots) g_fp.slot_map[slot] = uint8_t(g_fp.strips.size());
    g_fp.strips.push_back({s, uint16_t(block << 8 | instance)});
    if (row) row->addWidget(s, 1);
    return s;
}

// One row of strips from the given banks, padded with empty places so that
// strips keep the same width on every row.
void add_row(QWidget* panel, QVBoxLayout* col, const int* banks, int bank_count) {
    auto* row = new QHBoxLayout();
    row->setSpacing(3);
    int places = 0;
    for (int k = 0; k < bank_count; ++k) {
        const FaderBank* b = bank_get(banks[k]);
        // places counts strips across all the given banks, and a null bank adds none. With a width
        // of 8, a bank of 4 strips leaves places at 4 and the next loop adds 4 pads.
        for (int j = 0; b && j < b->count; ++j, ++places) add_strip(panel, row, b->strips[j].block, b->strips[j].instance);
    }
    const int width = std::max(8, BANK_AUX_STRIPS);
    for (; places < width; ++places) {
        auto* pad = new QWidget(panel);
        // Same size policy, minimum width and stretch as in add_strip; a difference here would
        // make the strips of a short row wider or narrower than the others.
        pad->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        pad->setMinimumWidth(20);
        row->addWidget(pad, 1);
    }
    col->addLayout(row, 1);
}

// Stacks two rows, first_bank and the one after it, so the calls with 0 and 2 cover banks 0 to 3.
QWidget* build_panel(QWidget* parent, int first_bank) {
    auto* panel = new QWidget(parent);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    add_row(panel, col, &first_bank, 1);
    const int second = first_bank + 1;
    add_row(panel, col, &second, 1);
    return panel;
}

// Needs both panels, the label and the icon to exist already, which is why brief_fader_create
// calls it after build_right.
void paging_show(int panel) {
    g_fp.panel = panel;
    g_fp.panels[0]->setVisible(panel == 0);
    g_fp.panels[1]->setVisible(panel == 1);
    if (panel == 1) {
        // The label names the panel a press leads to, not the one on screen: with panel 1 visible
        // it offers CH1-CH28.
        g_fp.paging_label->set_text(QStringLiteral("CH1-CH28"));
        g_fp.paging_icon->set_image(kPrevIcon, QColor());
    } else {
        g_fp.paging_label->set_text(QStringLiteral("CH29-FX-AUX%1").arg(BANK_AUX_STRIPS));
        g_fp.paging_icon->set_image(kNextIcon, QColor());
    }
}

class PagingBox : public PageBox {
public:
    using PageBox::PageBox;

protected:
    // The empty override keeps the press accepted. The QWidget default ignores it, and the release
    // would then go to a parent instead of this box.
    void mousePressEvent(QMouseEvent*) override {}
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Sliding off the box before letting go cancels the flip. 1 - panel swaps 0 and 1.
        if (rect().contains(e->position().toPoint())) paging_show(1 - g_fp.panel);
    }
};

void build_right(QWidget* page, QHBoxLayout* row) {
    auto* right = new QWidget(page);
    right->setFixedWidth(160);
    auto* col = new QVBoxLayout(right);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(3);
    g_fp.paging = new PagingBox(right, 0x1106, 255, 4);
    auto* pc = new QVBoxLayout(g_fp.paging);
    pc->setContentsMargins(6, 6, 6, 6);
    pc->setSpacing(12);
    g_fp.paging_label = new PageLabel(g_fp.paging, QString(), 16);
    g_fp.paging_icon = new PageIcon(g_fp.paging);
    pc->addWidget(g_fp.paging_label, 0, Qt::AlignHCenter);
    pc->addWidget(g_fp.paging_icon, 0, Qt::AlignHCenter);
    col->addWidget(g_fp.paging);
    auto* lr = new PageBox(right, 0x1106, 255, 4);
    auto* lrow = new QHBoxLayout(lr);
    lrow->setContentsMargins(0, 0, 0, 0);
    lrow->setSpacing(4);
    // These captions are set only here, because names_set and brief_fader_name_changed skip bus
    // instances 16 and up.
    add_strip(lr, lrow, BLOCK_BUS, 16)->set_name(QString::fromUtf8(tr("L")));
    add_strip(lr, lrow, BLOCK_BUS, 17)->set_name(QString::fromUtf8(tr("R")));
    col->addWidget(lr, 1);
    row->addWidget(right);
}

void names_set() {
    for (auto& s : g_fp.strips) {
        const int block = tag_block(s.tag), instance = tag_instance(s.tag);
        if (block == BLOCK_BUS && instance >= 16) continue;  // "L" and "R" keep their captions
        s.strip->set_name(utf8_name(channel_name(block, instance)));
    }
}

}  // namespace

void brief_fader_create(QWidget* page, int) {
    page_fill(page);
    g_fp = FaderPage{};
    // Zero is a valid strip index, so a zeroed map would send unmapped slots to the first strip.
    // The fill has to precede build_panel and build_right, whose add_strip calls write into it.
    memset(g_fp.slot_map, kNone, sizeof g_fp.slot_map);
    g_fp.page = page;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    auto* stack = new QWidget(page);
    auto* sl = new QVBoxLayout(stack);
    sl->setContentsMargins(0, 0, 0, 0);
    g_fp.panels[0] = build_panel(stack, 0);
    g_fp.panels[1] = build_panel(stack, 2);
    sl->addWidget(g_fp.panels[0], 1);
    sl->addWidget(g_fp.panels[1], 1);
    row->addWidget(stack, 1);
    build_right(page, row);
    col->addLayout(row, 1);
    // Holds no meters yet; brief_fader_set_argument hands this widget to bridge_move_to.
    g_fp.bottom = new QWidget(page);
    g_fp.bottom->setFixedHeight(kBottomHeight);
    auto* bl = new QVBoxLayout(g_fp.bottom);
    bl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(g_fp.bottom);
    paging_show(0);
    names_set();
    g_fp.no_values = no_values_veil_create(page);
    QObject::connect(page, &QObject::destroyed, [] { g_fp = FaderPage{}; });
}

// Refreshes the page whatever the argument is: names first, then a notification for the three
// parameters a strip displays, namely level, mute and solo.
void brief_fader_set_argument(QWidget*, int32_t) {
    if (!g_fp.page) return;
    names_set();
    bridge_move_to(g_fp.bottom);
    no_values_veils_refresh();
    for (auto& s : g_fp.strips) {
        const int block = tag_block(s.tag), instance = tag_instance(s.tag);
        param_notify(param_id_of(block, instance, PARAM_FADER));
        param_notify(param_id_of(block, instance, PARAM_ON));
        param_notify(main_send_id(block, instance));
    }
}

void brief_fader_param_changed(QWidget*, ParamId id, uint16_t value, int) {
    // The identifier is range-checked before it is taken apart, and the block before slot_of is
    // asked for a slot.
    if (!g_fp.page || id > PARAM_ID_LAST) return;
    const int block = param_block(id), instance = param_instance(id), number = param_number(id);
    if (block < BLOCK_INPUT || block > BLOCK_BUS) return;
    const int slot = slot_of(block, instance);
    if (slot < 0 || slot >= kSlots || g_fp.slot_map[slot] == kNone) return;
    BankStrip* s = g_fp.strips[g_fp.slot_map[slot]].strip;
    const bool right = block == BLOCK_BUS && instance == 17;
    // Runs for any parameter of the strip, even one the switch below ignores.
    s->set_unconfirmed(param_unconfirmed_strip(block, instance));
    switch (number) {
    // The stored value means "on", so 0 shows as muted.
    case 10: case 74: case 182: s->set_mute(value == 0); break;
    case 12: case 72: case 181: s->set_level(raw_to_display(param_kind(id), value)); break;
    case 31: case 201: s->set_solo(level_is_live(value)); break;
    case 84:
        // Both words of the pair can arrive for RIGHT. Without this test, a change of 84 would
        // overwrite the solo state that 85 sets.
        if (!right) s->set_solo(level_is_live(value));
        break;
    case 85:
        if (right) s->set_solo(level_is_live(value));
        break;
    default: break;
    }
}

// The passed text is not used; the name is read again through channel_name, the same way names_set
// does it.
void brief_fader_name_changed(QWidget*, int slot, const char*) {
    if (!g_fp.page || slot < 0 || slot >= kSlots || g_fp.slot_map[slot] == kNone) return;
    FaderStrip& s = g_fp.strips[g_fp.slot_map[slot]];
    const int block = tag_block(s.tag), instance = tag_instance(s.tag);
    if (block == BLOCK_BUS && instance >= 16) return;
    s.strip->set_name(utf8_name(channel_name(block, instance)));
}

BankStrip* brief_fader_strip_of_slot(int slot) {
    if (slot < 0 || slot >= kSlots || g_fp.slot_map[slot] == kNone) return nullptr;
    return g_fp.strips[g_fp.slot_map[slot]].strip;
}
int brief_fader_panel() { return g_fp.panel; }
void brief_fader_page_flip() {
    // Without a page the panel pointers are null, and paging_show would dereference them.
    if (g_fp.page) paging_show(1 - g_fp.panel);
}
QWidget* brief_fader_paging_box() { return g_fp.paging; }
QString brief_fader_paging_text() { return g_fp.paging_label ? g_fp.paging_label->text() : QString(); }
QWidget* brief_fader_bottom() { return g_fp.bottom; }
QWidget* brief_fader_no_values_veil() { return g_fp.no_values; }
