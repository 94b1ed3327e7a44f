// Recording routing (which channel feeds each record track, which channel
// each playback track returns to) and headphone PRE/POST monitoring.
#include <QPointer>
#include <QTimer>
#include <cstring>
#include <vector>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "param/param_desc.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "shell/page.h"
#include "shell/stack.h"
#include "shell/toast.h"
#include "widgets/routing_matrix.h"

namespace {

// One constant bounds the matrix columns, the parameter offsets and the input channel list, since
// there are 32 of each. Mixer values enter the matrices through rec_refresh, the user's choices go
// back through rec_apply, and the touched flags between them decide which columns are written. The
// headphone half keeps no such pending state: a click sets the flag at once and phones_refresh
// redraws the toggles from the parameters.
constexpr int kTracks = 32;
// Track t sits at base + t. These 32 run from 2533 to 2564 and the REC OUT block starts right
// behind at 2565, so rec_param_changed can test both blocks as one range.
constexpr ParamId kRecIn = 2533;
constexpr ParamId kRecOut = 2565;
constexpr ParamId kPlaySwitch = 2661;

// Instances count from 0, so an odd one is the second half of a possible pair: with channels 1 and
// 2 linked, instance 1 is hidden and instance 0 stands for both.
bool hidden_second(int block, int instance) { return (instance & 1) && link_of(block, instance); }

// Input channels 1..32 that have a row, in display order.
int visible_channels(int* numbers) {
    int n = 0;
    // Hidden halves leave no gap: with only 1 and 2 linked the list reads 1, 3, 4 and so on, and
    // the index in it is the matrix row. The caller provides room for 32 numbers.
    for (int i = 0; i < kTracks; ++i)
        if (!hidden_second(BLOCK_INPUT, i)) numbers[n++] = i + 1;
    return n;
}

// ---- recording ----

struct RecordPage {
    // Turns null when the page is deleted, which makes rec_refresh return before it uses the raw
    // widget pointers below.
    QPointer<QWidget> page;
    SysButton* tabs[2] = {};
    QWidget* stack = nullptr;
    Box* panels[2] = {};
    RoutingMatrix* matrix[2] = {};
    SysButton* apply[2] = {};
    SysButton* recover[2] = {};
    // Maps a matrix row to its channel number, 1 to 32; the first count entries are valid.
    int numbers[kTracks] = {};
    // No real row count is -1, so the first rec_resize after a reset always builds the rows.
    int count = -1;
    // Columns the user changed since the last APPLY or report: only these
    // are written, so a patch nobody touched stays as the mixer has it.
    bool touched[2][kTracks] = {};
    // Set around the assign calls the code itself makes, so that the assigned handler does not
    // take them for edits by the user.
    bool refreshing = false;
    QPointer<QTimer> timer;
};
RecordPage g_rec;

// Uses both tab buttons and both panels, so rec_create can call it only after its loops have
// filled them.
void rec_tab(int tab) {
    for (int i = 0; i < 2; ++i) g_rec.tabs[i]->set_checked(i == tab);
    stack_show(g_rec.stack, g_rec.panels[tab]);
}

// A row is named by its channel; a linked pair's row by both ("1/2").
QByteArray row_label(int channel) {
    QByteArray t = QByteArray::number(channel);
    // The caller passes numbers from visible_channels, which skips second halves, so the partner
    // is the next channel up.
    if (link_of(BLOCK_INPUT, channel - 1)) t += '/' + QByteArray::number(channel + 1);
    return t;
}

// Matrix rows follow the visible channels (and "L", "R" on REC IN).
void rec_resize() {
    int numbers[kTracks];
    int n = visible_channels(numbers);
    if (n == g_rec.count && memcmp(numbers, g_rec.numbers, sizeof numbers) == 0) return;
    memcpy(g_rec.numbers, numbers, sizeof numbers);
    g_rec.count = n;
    for (int tab = 0; tab < 2; ++tab) {
        RoutingMatrix* m = g_rec.matrix[tab];
        // REC IN has two rows behind the channels: with 30 visible channels, row 30 is L and row
        // 31 is R. REC OUT has the channel rows alone.
        int rows = n + (tab == 0 ? 2 : 0);
        m->set_size(kTracks, rows < 2 ? 2 : rows);
        for (int r = 0; r < n; ++r) m->set_row_name(r, row_label(numbers[r]).constData());
        if (tab == 0) {
            m->set_row_name(n, "L");
            m->set_row_name(n + 1, "R");
        }
        g_rec.refreshing = true;
        m->assign(-1, -1);
        g_rec.refreshing = false;
        // A row may now stand for another channel, so edits made against the old rows must not be
        // written by a later APPLY.
        for (bool& t : g_rec.touched[tab]) t = false;
    }
}

// Works in three passes: check the whole matrix, note the sources held by untouched tracks, then
// write the touched tracks. The check comes first so that a refused patch is not half written.
void rec_apply(int tab) {
    RoutingMatrix* m = g_rec.matrix[tab];
    const ParamId first = tab == 0 ? kRecIn : kRecOut;
    // One channel on two tracks, or two channels on one track (the matrix
    // keeps one choice per column or per row, whichever are fewer). A linked
    // pair's row takes two tracks, one for each half.
    int per_row[MATRIX_MAX_ROWS] = {};
    int per_col[MATRIX_MAX_COLUMNS] = {};
    bool multiplexed = false;
    for (int t = 0; t < m->columns(); ++t) {
        int r = m->row_of(t);
        if (r < 0) continue;
        // The comparison with count has to come first: the rows from count on are L and R and have
        // no entry in numbers.
        bool pair = r < g_rec.count && link_of(BLOCK_INPUT, g_rec.numbers[r] - 1);
        // The increment counts the current track too, so the flag is raised by the second track on
        // a plain row and by the third on a linked pair's row.
        multiplexed |= ++per_row[r] > (pair ? 2 : 1);
    }
    // The same test from the other side: it finds a track that two rows claim.
    for (int r = 0; r < m->rows(); ++r) {
        int c = m->column_of(r);
        if (c >= 0) multiplexed |= ++per_col[c] > 1;
    }
    // Returning here leaves the touched flags set, so the user can correct the matrix and press
    // APPLY again without losing any edit.
    if (multiplexed) {
        toast_show(tr("ERROR! Channel multiplexing not supported."), 0xF800, 2000, nullptr, true);
        return;
    }
    // Sources already taken by the tracks that keep the mixer's patch.
    bool taken[35] = {};
    for (int t = 0; t < kTracks; ++t) {
        int v = param_get(static_cast<ParamId>(first + t));
        // The range test keeps the index inside the 35 entries, and 0, which names no source, is
        // not marked.
        if (!g_rec.touched[tab][t] && v >= 1 && v <= 34) taken[v] = true;
    }
    for (int t = 0; t < kTracks; ++t) {
        if (!g_rec.touched[tab][t]) continue;  // the mixer's patch stays
        int r = m->row_of(t);
        // A touched track without a row is written as 0.
        int v = 0;
        // With 1 and 2 linked and tracks 5 and 6 both newly set to row "1/2", track 5 gets 1 and
        // track 6 finds 1 taken and gets 2. If track 5 was untouched and already holds 2, track 6
        // gets 1.
        if (r >= 0 && r < g_rec.count) {
            v = g_rec.numbers[r];
            if (link_of(BLOCK_INPUT, v - 1) && taken[v]) ++v;  // the pair's other half
        } else if (tab == 0 && r == g_rec.count) v = 33;
        else if (tab == 0 && r == g_rec.count + 1) v = 34;
        // Marked inside the loop, so that the next track on the same pair's row sees this half as
        // used.
        taken[v] = true;
        param_set(static_cast<ParamId>(first + t), static_cast<uint16_t>(v));
        // Now equal to what was sent, so the next APPLY does not write this track again.
        g_rec.touched[tab][t] = false;
    }
    toast_show(tr("Recording settings are active!"), 0x07E0, 2000, nullptr, false);
}

// The row a reported value names, or -1 when it names none (out of range,
// L/R on the playback side): such values are ignored. The hidden second of
// a linked pair is on the pair's row.
int row_of_value(int tab, int v) {
    // With 1 and 2 linked, value 2 is looked up as channel 1 and lands on row 0; without the step
    // back it would have no row.
    if (v >= 1 && v <= kTracks) return record_row_of_channel(hidden_second(BLOCK_INPUT, v - 1) ? v - 1 : v);
    // 33 gives row count and 34 gives row count + 1, matching the order in which rec_resize names
    // L and R.
    if (tab == 0 && (v == 33 || v == 34)) return g_rec.count + (v - 33);
    return -1;
}

// Brings the rows up to date before it reads any value, because record_row_of_channel works from
// the current links and its result must fit the rows the matrix has.
void rec_refresh() {
    if (!g_rec.page) return;
    rec_resize();
    for (int tab = 0; tab < 2; ++tab) {
        for (int t = 0; t < kTracks; ++t) {
            int v = param_get(static_cast<ParamId>((tab == 0 ? kRecIn : kRecOut) + t));
            if (v == 0) continue;  // keeps the column's current choice
            int r = row_of_value(tab, v);
            if (r < 0 || r >= g_rec.matrix[tab]->rows()) continue;
            g_rec.refreshing = true;
            g_rec.matrix[tab]->assign(t, r);
            g_rec.refreshing = false;
            g_rec.touched[tab][t] = false;
        }
    }
}

// A running timer is not restarted. A burst of changes therefore gives one refresh about 50 ms
// after the first of them, and a steady stream cannot keep putting it off.
void rec_refresh_later() {
    if (g_rec.timer && !g_rec.timer->isActive()) g_rec.timer->start();
}

void rec_create(QWidget* page, int) {
    page_fill(page);
    // Starts from an empty record, so no pointer or flag of an earlier page survives into this
    // one.
    g_rec = RecordPage{};
    g_rec.page = page;
    obj_flex(page, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 8);
    Box* tabs = sys_box(page, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 8);
    static const char* kTabs[2] = {"REC IN", "REC OUT"};
    static const char* kTitle[2] = {"CHANNEL TO REC IN", "REC OUT TO CHANNEL"};
    for (int i = 0; i < 2; ++i) {
        g_rec.tabs[i] = sys_button(tabs, kTabs[i], 160, 44);
        sys_on_click(g_rec.tabs[i], [i] { rec_tab(i); });
    }
    g_rec.stack = stack_create(page);
    obj_set_height(g_rec.stack, -1);
    for (int i = 0; i < 2; ++i) {
        Box* p = sys_box(g_rec.stack, SIZE_FULL, SIZE_FULL, FLEX_COLUMN, FLEX_START, FLEX_START, 8);
        Box* head = sys_box(p, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 8);
        auto* title = sys_label(head, kTitle[i], 22);
        obj_set_width(title, -1);
        g_rec.apply[i] = sys_button(head, "APPLY", 140, 44);
        g_rec.recover[i] = sys_button(head, "RECOVER", 140, 44);
        g_rec.matrix[i] = matrix_create(p);
        // Every track chooses its channel; two tracks may share a pair's row.
        g_rec.matrix[i]->set_per_column(true);
        obj_attach(g_rec.matrix[i]);
        obj_set_width(g_rec.matrix[i], SIZE_FULL);
        obj_set_height(g_rec.matrix[i], -1);
        g_rec.matrix[i]->setMinimumHeight(560);  // 34 rows stay readable
        sys_on_click(g_rec.apply[i], [i] { rec_apply(i); });
        sys_on_click(g_rec.recover[i], [i] {
            g_rec.matrix[i]->assign(-1, -1);
            for (bool& t : g_rec.touched[i]) t = true;  // the default is the user's choice now
        });
        // Catches the matrix's own changes. The column test drops signals that name no single
        // track, such as a column of -1, before they index touched.
        QObject::connect(g_rec.matrix[i], &RoutingMatrix::assigned, [i](int column, int) {
            if (!g_rec.refreshing && column >= 0 && column < kTracks) g_rec.touched[i][column] = true;
        });
        g_rec.panels[i] = p;
        stack_add(g_rec.stack, p);
    }
    g_rec.timer = new QTimer(page);
    g_rec.timer->setSingleShot(true);
    g_rec.timer->setInterval(50);
    QObject::connect(g_rec.timer, &QTimer::timeout, [] { rec_refresh(); });
    // The widgets go with the page, so the raw pointers to them are dropped here.
    QObject::connect(page, &QObject::destroyed, [] { g_rec = RecordPage{}; });
    // Both matrices must exist by now, as rec_resize sets the size and row names of each.
    rec_resize();
    rec_tab(0);
}

void rec_enter(QWidget*) { rec_refresh(); }

// Raises a notification for all 96 parameters of the three blocks, whatever argument is passed.
void rec_set_argument(QWidget*, int32_t) {
    for (int t = 0; t < kTracks; ++t) {
        param_notify(static_cast<ParamId>(kPlaySwitch + t));
        param_notify(static_cast<ParamId>(kRecIn + t));
        param_notify(static_cast<ParamId>(kRecOut + t));
    }
}

// A link change matters as much as a patch change, because it alters which channels have a row.
// Refreshing is put off through the timer, since such parameters can change many at a time.
void rec_param_changed(QWidget*, ParamId id, uint16_t, int) {
    if ((id >= kRecIn && id < kRecOut + kTracks) || (id >= kPlaySwitch && id < kPlaySwitch + kTracks) ||
        id == ID_INPUT_LINKS)
        rec_refresh_later();
}

const PageOps kSetRecord = {PAGE_SET_RECORD, "set_record", rec_create, nullptr, rec_enter, rec_set_argument,
                            nullptr, nullptr, nullptr, rec_param_changed, nullptr, nullptr};

// ---- headphones ----

struct PhonesRow {
    // Identifies the strip a row controls. For buses, instances 16 and 17 are the main left and
    // right.
    uint8_t block, instance;
    SysButton* pre;
    SysButton* post;
};

struct PhonesPage {
    QPointer<QWidget> page;
    std::vector<PhonesRow> rows;  // bank entries and the two main buses
    SysButton* headers[4][2] = {};
    // Bank number behind each of the four columns, kept so that header_clicked can look the strips
    // up again at click time.
    int bank_of_group[4] = {};
    QPointer<QTimer> timer;
};
PhonesPage g_ph;

// Finds the parameter that holds a strip's PRE/POST flag. The two main buses have identifiers of
// their own and must be caught before the general lookup.
ParamId flag_id(int block, int instance) {
    if (block == BLOCK_BUS && instance == 16) return ID_LEFT_MAIN_SEND;
    if (block == BLOCK_BUS && instance == 17) return ID_RIGHT_MAIN_SEND + 1;
    // The second half of a linked input pair shows the flag of the first: with channels 5 and 6
    // linked, instance 5 reads instance 4.
    if (block == BLOCK_INPUT && hidden_second(block, instance)) --instance;
    return param_id_of(block, instance, PARAM_MAIN_SEND);
}

// Takes the state from the parameters and not from the buttons, so a click, a header and a change
// from the mixer all end in the same display. Exactly one toggle of a row is checked.
void phones_refresh() {
    for (PhonesRow& r : g_ph.rows) {
        bool pre = flag15_of(param_get(flag_id(r.block, r.instance)));
        r.pre->set_checked(pre);
        r.post->set_checked(!pre);
        // The checked toggle reads in black on its light colour.
        r.pre->label()->set_color(pre ? QColor(0, 0, 0) : QColor(255, 255, 255));
        r.post->label()->set_color(pre ? QColor(255, 255, 255) : QColor(0, 0, 0));
    }
}

// Gathers a burst of changes into one redraw, as a timer that already runs is left alone.
void phones_refresh_later() {
    if (g_ph.timer && !g_ph.timer->isActive()) g_ph.timer->start();
}

SysButton* pre_post(QWidget* row, bool pre) {
    SysButton* b = sys_button(row, pre ? "PRE" : "POST", 64, 34, 16);
    b->set_variant(SYS_VARIANT_GREEN);
    return b;
}

// The row is recorded even when it is hidden, so phones_refresh keeps its toggles current and
// phones_toggle can still find it.
void add_row(QWidget* col, int block, int instance, const QString& name, bool hidden) {
    Box* row = sys_box(col, SIZE_FULL, 36, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 4);
    auto* l = new Label(row, name);
    l->set_font_px(16);
    l->set_color(QColor(255, 255, 255));
    obj_set_width(l, -1);
    PhonesRow r{static_cast<uint8_t>(block), static_cast<uint8_t>(instance), pre_post(row, true), pre_post(row, false)};
    sys_on_click(r.pre, [block, instance] {
        // The flag is set before the redraw, because phones_refresh reads it back from the
        // parameters.
        set_main_send_flag(block, instance, true);
        phones_refresh();
    });
    sys_on_click(r.post, [block, instance] {
        set_main_send_flag(block, instance, false);
        phones_refresh();
    });
    g_ph.rows.push_back(r);
    row->setVisible(!hidden);
}

// Sets one state for a whole column and redraws once at the end instead of once per strip.
void header_clicked(int group, bool pre) {
    const FaderBank* b = bank_get(g_ph.bank_of_group[group]);
    if (!b) return;
    for (int i = 0; i < b->count; ++i) {
        const StripRef& s = b->strips[i];
        // The same block range as in phones_create, so a header acts on the kinds of strip that
        // have rows and passes over the others.
        if (s.block >= BLOCK_INPUT && s.block <= BLOCK_BUS) set_main_send_flag(s.block, s.instance, pre);
    }
    phones_refresh();
}

void phones_create(QWidget* page, int) {
    page_fill(page);
    // add_row appends, so entries of an earlier page must be gone before the first row is built.
    g_ph.rows.clear();
    g_ph.page = page;
    obj_flex(page, FLEX_ROW, FLEX_START, FLEX_START, FLEX_START, 10);
    int bus_bank = slot_bank(slot_of(BLOCK_BUS, 0));
    // The first three columns are banks 0 to 2. The fourth is the bank that holds the first bus,
    // or bank 3 when that lookup gives a negative number.
    const int banks[4] = {0, 1, 2, bus_bank < 0 ? 3 : bus_bank};
    for (int g = 0; g < 4; ++g) {
        g_ph.bank_of_group[g] = banks[g];
        Box* col = sys_panel(page, -1, SIZE_CONTENT, FLEX_COLUMN, 2);
        obj_style_box(col, -1, SIZE_CONTENT, 6, 255, 0x2104, 8, 1);
        Box* head = sys_box(col, SIZE_FULL, 40, FLEX_ROW, FLEX_SPACE_BETWEEN, FLEX_CENTER, 4);
        auto* t = new Label(head, QString::fromUtf8(bank_title(banks[g])));
        t->set_font_px(18);
        t->set_color(color_565(0xFFE0));
        obj_set_width(t, -1);
        for (int k = 0; k < 2; ++k) {
            SysButton* hb = pre_post(head, k == 0);
            sys_on_click(hb, [g, k] { header_clicked(g, k == 0); });
            g_ph.headers[g][k] = hb;
        }
        const FaderBank* b = bank_get(banks[g]);
        // A bank that cannot be found leaves its column with a header and no strip rows.
        for (int i = 0; b && i < b->count; ++i) {
            const StripRef& s = b->strips[i];
            if (s.block < BLOCK_INPUT || s.block > BLOCK_BUS) continue;  // DCAs have no headphone feed
            add_row(col, s.block, s.instance, QString::fromUtf8(short_name(s.block, s.instance)),
                    hidden_second(s.block, s.instance));
        }
        if (g == 3) {
            // Each main bus on a row of its own, each row named.
            const QString main = sys_tr("MAIN");
            add_row(col, BLOCK_BUS, 16, main + QStringLiteral(" L"), false);
            add_row(col, BLOCK_BUS, 17, main + QStringLiteral(" R"), false);
        }
    }
    g_ph.timer = new QTimer(page);
    g_ph.timer->setSingleShot(true);
    g_ph.timer->setInterval(50);
    QObject::connect(g_ph.timer, &QTimer::timeout, [] { phones_refresh(); });
    // Empties the row list along with the page, so that no refresh reaches deleted buttons.
    QObject::connect(page, &QObject::destroyed, [] { g_ph = PhonesPage{}; });
}

void phones_enter(QWidget*) { phones_refresh(); }
void phones_set_argument(QWidget*, int32_t) { phones_refresh(); }

void phones_param_changed(QWidget*, ParamId id, uint16_t, int) {
    int block = param_block(id);
    if (param_kind(id) == 16 && block >= BLOCK_INPUT && block <= BLOCK_BUS) phones_refresh_later();
}

const PageOps kSetPhones = {PAGE_SET_PHONES, "set_phones", phones_create, nullptr, phones_enter,
                            phones_set_argument, nullptr, nullptr, nullptr, phones_param_changed, nullptr, nullptr};

}  // namespace

const PageOps* set_record_ops() { return &kSetRecord; }
const PageOps* set_phones_ops() { return &kSetPhones; }

// Gives null for a tab other than 0 or 1, and also while no page exists.
RoutingMatrix* record_matrix(int tab) { return tab == 0 || tab == 1 ? g_rec.matrix[tab] : nullptr; }

// Which 0 is APPLY, 1 is RECOVER, and any other value gives the tab button itself.
SysButton* record_button(int tab, int which) {
    if (tab < 0 || tab > 1) return nullptr;
    return which == 0 ? g_rec.apply[tab] : which == 1 ? g_rec.recover[tab] : g_rec.tabs[tab];
}

void record_refresh_now() { rec_refresh(); }

int record_row_of_channel(int channel) {
    // Channel numbers start at 1 here while instances start at 0, hence the - 1. A hidden second
    // half gives -1, so callers that want the pair's row must pass its first channel.
    if (channel < 1 || channel > kTracks || hidden_second(BLOCK_INPUT, channel - 1)) return -1;
    int row = -1;
    // Counts the visible channels up to this one: with 1 and 2 linked, channel 1 gives row 0,
    // channel 2 is skipped and channel 3 gives row 1. The order is that of visible_channels.
    for (int c = 1; c <= channel; ++c)
        if (!hidden_second(BLOCK_INPUT, c - 1)) ++row;
    return row;
}

SysButton* phones_toggle(int block, int instance, bool pre) {
    // Compares with the instance as it was added, so the second half of a pair has its own entry.
    // Null means that the strip has no row.
    for (PhonesRow& r : g_ph.rows)
        if (r.block == block && r.instance == instance) return pre ? r.pre : r.post;
    return nullptr;
}

// Column 0 of headers is PRE and column 1 is POST, as phones_create stores them.
SysButton* phones_header(int group, bool pre) { return group >= 0 && group < 4 ? g_ph.headers[group][pre ? 0 : 1] : nullptr; }
void phones_refresh_now() { phones_refresh(); }
