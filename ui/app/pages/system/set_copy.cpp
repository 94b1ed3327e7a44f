// Channel copy page: all settings of one input onto several inputs, or of
// one bus onto several buses. "COPY FINISHED!" only when the mixer
// acknowledged every write; otherwise the page says the copy failed.
#include <QComboBox>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <vector>

#include "core/i18n.h"
#include "display/value_format.h"
#include "pages/system/sys_ui.h"
#include "pages/system/system_pages.h"
#include "param/channel_copy.h"
#include "param/param_table.h"
#include "param/strips.h"
#include "protocol/write_watch.h"
#include "shell/page.h"

namespace {

// These counts fix how many target buttons each section builds, and rebuild runs over the same
// range, so button i always belongs to instance i. A copy runs from copy_clicked, which issues the
// writes and starts the poll timer, to copy_page_tick, which turns the outcome into a status text.
constexpr int kInputs = 32;
constexpr int kBuses = 14;
constexpr int kTargetW = 140, kTargetPx = 18;

// Two numberings live side by side: targets is indexed by instance and has no gaps, while the
// combo box leaves out second halves and needs source_instances to get back. With inputs 1 and 2
// linked, combo index 1 is instance 2.
struct Section {
    bool input = true;
    QComboBox* source = nullptr;
    std::vector<int> source_instances{};  // combo index -> instance
    std::vector<SysButton*> targets{};
    SysButton* copy = nullptr;
    Label* status = nullptr;
};

struct CopyPage {
    QPointer<QWidget> page;
    // Index 0 is the input section and index 1 the bus section; the accessors at the end of the
    // file rely on this order.
    Section sections[2] = {{true}, {false}};
    QPointer<QTimer> timer;
    QPointer<QTimer> clear_timer;
};
CopyPage g_copy;

int block_of(const Section& s) { return s.input ? BLOCK_INPUT : BLOCK_BUS; }

// Refills the source list and relabels the targets after names or links may have changed. It needs
// the widgets from build_section, since it writes to targets[i] without a check.
void rebuild(Section& s) {
    int block = block_of(s);
    int count = s.input ? kInputs : kBuses;
    // The selection is remembered as an instance, because its combo index shifts when a pair is
    // linked or split. With nothing selected, instance 0 is used.
    int keep = s.source->currentIndex() >= 0 && s.source->currentIndex() < int(s.source_instances.size())
                   ? s.source_instances[s.source->currentIndex()]
                   : 0;
    // Clearing and refilling would otherwise emit index changes for states that last only for a
    // moment.
    s.source->blockSignals(true);
    s.source->clear();
    s.source_instances.clear();
    for (int i = 0; i < count; ++i) {
        // A linked pair is one entry that names both halves.
        s.targets[i]->set_text(sys_strip_name(block, i, kTargetPx, kTargetW - 8));
        s.targets[i]->setVisible(!sys_hidden_second(block, i));
        if (sys_hidden_second(block, i)) continue;
        s.source->addItem(sys_strip_name(block, i));
        s.source_instances.push_back(i);
    }
    // If the kept instance has become a hidden second half, nothing matches and the combo box
    // stays on its first entry.
    for (size_t k = 0; k < s.source_instances.size(); ++k)
        if (s.source_instances[k] == keep) s.source->setCurrentIndex(int(k));
    s.source->blockSignals(false);
}

void status_set(Section& s, const char* text, uint16_t color) {
    s.status->set_text(sys_tr(text));
    s.status->set_color(color_565(color));
}

// Refuses to start while any copy is running, so the two sections cannot overlap and one outcome
// belongs to one click.
void copy_clicked(Section& s) {
    if (copy_busy()) return;
    int idx = s.source->currentIndex();
    if (idx < 0 || idx >= int(s.source_instances.size())) return;
    int source = s.source_instances[idx];
    std::vector<int> targets;
    // A hidden second half may still be checked, and the visibility test leaves it out, so a
    // linked pair appears once in the list. isVisibleTo asks relative to the page, so it does not
    // depend on the page itself being on screen.
    for (size_t i = 0; i < s.targets.size(); ++i)
        if (s.targets[i]->is_checked() && s.targets[i]->isVisibleTo(g_copy.page)) targets.push_back(int(i));
    // Copying a channel onto itself alone would change nothing, so no writes and no status follow.
    if (targets.empty() || (targets.size() == 1 && targets[0] == source)) return;
    for (int t : targets) {
        if (s.input) copy_input(t, source);
        else copy_bus(t, source);
    }
    write_watch_start();
    status_set(s, "COPYING...", 0xFFFF);
    if (!g_copy.timer->isActive()) g_copy.timer->start();
}

// The button does not toggle itself here; the new state is worked out first so that both halves of
// a pair get the same value, even if they differed before.
void target_clicked(Section& s, int i) {
    bool on = !s.targets[i]->is_checked();
    s.targets[i]->set_checked(on);
    // A linked pair is copied onto as one.
    if (s.input && link_of(BLOCK_INPUT, i)) s.targets[i ^ 1]->set_checked(on);
}

void build_section(Section& s, QWidget* page) {
    Box* panel = sys_panel(page, SIZE_FULL, SIZE_CONTENT, FLEX_COLUMN, 10);
    Box* head = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW, FLEX_START, FLEX_CENTER, 16);
    sys_label(head, s.input ? "INPUT CHANNELS" : "OUTPUT CHANNELS", 24, 0xFFE0);
    sys_label(head, "SOURCE", 20);
    s.source = new QComboBox(head);
    s.source->setFont(font_px(20));
    s.source->setFixedSize(200, 44);
    QPalette pal = s.source->palette();  // dark like the rest of the page
    for (auto role : {QPalette::Button, QPalette::Base, QPalette::Window}) pal.setColor(role, color_565(0x3186));
    for (auto role : {QPalette::ButtonText, QPalette::Text, QPalette::WindowText}) pal.setColor(role, QColor(255, 255, 255));
    s.source->setPalette(pal);
    obj_attach(s.source);
    s.copy = sys_button(head, "COPY", 160, 48);
    s.status = sys_label(head, "", 22);
    obj_set_width(s.status, -1);
    sys_label(panel, "TARGET", 20);
    Box* grid = sys_box(panel, SIZE_FULL, SIZE_CONTENT, FLEX_ROW_WRAP, FLEX_START, FLEX_START, 6);
    int count = s.input ? kInputs : kBuses;
    // The click handlers keep this pointer. It stays valid because the sections are part of the
    // global g_copy, and resetting them replaces their contents but not their address.
    Section* sp = &s;
    for (int i = 0; i < count; ++i) {
        SysButton* b = sys_button(grid, "", kTargetW, 48, kTargetPx);
        sys_on_click(b, [sp, i] { target_clicked(*sp, i); });
        s.targets.push_back(b);
    }
    sys_on_click(s.copy, [sp] { copy_clicked(*sp); });
}

void copy_create(QWidget* page, int) {
    page_fill(page);
    g_copy.page = page;
    // Drops the old buttons and lists but keeps which kind of section it is. Without this,
    // build_section would append a second set of targets behind the first.
    for (Section& s : g_copy.sections) s = Section{s.input};
    obj_flex(page, FLEX_COLUMN, FLEX_START, FLEX_START, FLEX_START, 12);
    for (Section& s : g_copy.sections) build_section(s, page);
    // Repeats once a second until copy_page_tick finds the copy done and stops it.
    g_copy.timer = new QTimer(page);
    g_copy.timer->setInterval(1000);
    QObject::connect(g_copy.timer, &QTimer::timeout, [] { copy_page_tick(); });
    // Runs once after a result is shown and then blanks both status texts.
    g_copy.clear_timer = new QTimer(page);
    g_copy.clear_timer->setSingleShot(true);
    g_copy.clear_timer->setInterval(1000);
    QObject::connect(g_copy.clear_timer, &QTimer::timeout, [] {
        for (Section& s : g_copy.sections) s.status->set_text(QString());
    });
    QObject::connect(page, &QObject::destroyed, [] { g_copy = CopyPage{}; });
}

// copy_create leaves the combo boxes empty and the buttons without text, so the lists get their
// contents here.
void copy_enter(QWidget*) {
    param_request(4927);
    for (Section& s : g_copy.sections) rebuild(s);
}

// Names and links change under the open page: its lists follow.
void copy_name_changed(QWidget*, int, const char*) {
    if (g_copy.page)
        for (Section& s : g_copy.sections) rebuild(s);
}

// A link change decides which second halves are hidden, so the source lists and target buttons of
// both sections are rebuilt.
void copy_param_changed(QWidget*, ParamId id, uint16_t, int) {
    if (g_copy.page && (id == ID_INPUT_LINKS || id == ID_BUS_LINKS))
        for (Section& s : g_copy.sections) rebuild(s);
}

const PageOps kSetCopy = {PAGE_SET_COPY, "set_copy", copy_create, nullptr, copy_enter, nullptr, nullptr,
                          nullptr, nullptr, copy_param_changed, copy_name_changed, nullptr};

}  // namespace

const PageOps* set_copy_ops() { return &kSetCopy; }

// Does nothing until the copy is no longer busy, so calling it early is harmless. After that it
// ends the polling and reports once.
void copy_page_tick() {
    if (!g_copy.page || copy_busy()) return;
    g_copy.timer->stop();
    // Read before the watch is stopped. One write still without an answer is enough to report a
    // failure.
    bool ok = write_watch_outstanding() == 0;
    write_watch_stop();
    for (Section& s : g_copy.sections) {
        // An empty status means that this section started no copy, so it gets no result text.
        if (s.status->text().isEmpty()) continue;
        if (ok) status_set(s, "COPY FINISHED!", 0x07E0);
        else status_set(s, "COPY FAILED!", 0xF800);
    }
    g_copy.clear_timer->start();
}

QString copy_page_status(bool input) { return g_copy.page ? g_copy.sections[input ? 0 : 1].status->text() : QString(); }
SysButton* copy_page_target(bool input, int instance) {
    Section& s = g_copy.sections[input ? 0 : 1];
    return instance >= 0 && instance < int(s.targets.size()) ? s.targets[instance] : nullptr;
}
SysButton* copy_page_button(bool input) { return g_copy.sections[input ? 0 : 1].copy; }
// An instance that is not in the list, such as the second half of a linked pair, leaves the
// selection as it is.
void copy_page_set_source(bool input, int instance) {
    Section& s = g_copy.sections[input ? 0 : 1];
    for (size_t k = 0; k < s.source_instances.size(); ++k)
        if (s.source_instances[k] == instance) s.source->setCurrentIndex(int(k));
}
// The combo box is null until the page has been built, which gives an empty list.
QStringList copy_page_sources(bool input) {
    QStringList out;
    QComboBox* c = g_copy.sections[input ? 0 : 1].source;
    for (int i = 0; c && i < c->count(); ++i) out << c->itemText(i);
    return out;
}
