/*
 * Shows the send levels of one mixer channel as bars in three sections, held in an array indexed
 * by the SENDS_ constants. build() creates the rows, and show_channel() selects the channel to
 * follow and the sections to show. param_changed() ignores other channels, turns a parameter
 * number into a section and row, and stores level, colour and text there; paintEvent() lays
 * everything out from these stored rows. Switching the channel does not reset the rows, so old
 * levels stay until clear_values() or new parameters replace them.
 */
#include "widgets/sends_panel.h"

#include <QPainter>
#include <algorithm>

#include "core/i18n.h"
#include "display/value_format.h"
#include "param/param_desc.h"
#include "widgets/widget_style.h"

SendsPanel::SendsPanel(QWidget* parent) : QWidget(parent) {
    // A section title is kept as a bare pointer, so its text has to live as long as the panel.
    sections_[SENDS_AUX].title = "AUX";
    sections_[SENDS_FX].title = "FX";
    sections_[SENDS_MAIN].title = ::tr("MAIN");  // fixed captions in the user's language
    build(8, 2);
}

void SendsPanel::build(int aux_rows, int fx_rows) {
    const int counts[3] = {std::max(0, aux_rows), std::max(0, fx_rows), 2};
    for (int s = 0; s < 3; ++s) {
        // assign() replaces the rows, so a rebuild also drops values, texts and names set earlier.
        // Negative counts have become zero rows by now.
        sections_[s].rows.assign(counts[s], Row{});
        for (int r = 0; r < counts[s]; ++r) {
            sections_[s].rows[r].name = s == SENDS_MAIN ? QString::fromLatin1(r == 0 ? "L" : "R") : QString::number(r + 1);
        }
    }
    update();
}

void SendsPanel::set_compact(bool on) {
    compact_ = on;
    update();
}

void SendsPanel::set_title(const QString& text) {
    title_ = text;
    update();
}

void SendsPanel::show_channel(int block, int instance) {
    block_ = block;
    instance_ = instance;
    const bool bus = block == BLOCK_BUS, fx = block == BLOCK_FX;
    // A bus shows no section at all, an FX channel shows AUX and MAIN, and other blocks show all
    // three.
    sections_[SENDS_AUX].visible = !bus;
    sections_[SENDS_FX].visible = !bus && !fx;
    sections_[SENDS_MAIN].visible = !bus;
    update();
}

void SendsPanel::set_bar(int section, int row, int value, bool routed) {
    if (section < 0 || section > 2 || row < 0 || row >= row_count(section)) return;
    Row& r = sections_[section].rows[row];
    r.value = std::clamp(value, 0, 100);
    r.color = routed ? SENDS_BAR_ROUTED : SENDS_BAR_COLOR;
    // Tells a real level of 0 from a row that has no level yet, as both have the value 0.
    r.known = true;
    update();
}

void SendsPanel::set_bar_text(int section, int row, const QString& text) {
    if (section < 0 || section > 2 || row < 0 || row >= row_count(section)) return;
    sections_[section].rows[row].text = text;
    update();
}

QString SendsPanel::bar_text(int section, int row) const {
    if (section < 0 || section > 2 || row < 0 || row >= row_count(section)) return QString();
    return sections_[section].rows[row].text;
}

bool SendsPanel::bar_known(int section, int row) const {
    return section >= 0 && section <= 2 && row >= 0 && row < row_count(section) &&
           sections_[section].rows[row].known;
}

// Row names and section visibility survive this.
void SendsPanel::clear_values() {
    for (Section& s : sections_) {
        for (Row& r : s.rows) {
            r.value = 0;
            r.known = false;
            r.text.clear();
            r.color = SENDS_BAR_COLOR;
        }
    }
    update();
}

int SendsPanel::bar_value(int section, int row) const {
    // -1 lies outside the stored range 0..100, so a caller can tell a missing row from an empty
    // bar.
    if (section < 0 || section > 2 || row < 0 || row >= row_count(section)) return -1;
    return sections_[section].rows[row].value;
}

uint16_t SendsPanel::bar_color(int section, int row) const {
    if (section < 0 || section > 2 || row < 0 || row >= row_count(section)) return 0;
    return sections_[section].rows[row].color;
}

void SendsPanel::set_row_name(int section, int row, const QString& name) {
    if (section < 0 || section > 2 || row < 0 || row >= row_count(section)) return;
    sections_[section].rows[row].name = name;
    update();
}

int SendsPanel::row_count(int section) const {
    return section >= 0 && section <= 2 ? static_cast<int>(sections_[section].rows.size()) : 0;
}

bool SendsPanel::section_visible(int section) const {
    return section >= 0 && section <= 2 && sections_[section].visible;
}

void SendsPanel::param_changed(ParamId id, uint16_t value) {
    // The id is range-checked before the param_ lookups use it. Kind 16 is the one passed to
    // value_position() and format_value_bare() below, so other kinds must not get through.
    if (id > PARAM_ID_LAST || param_kind(id) != 16) return;
    const int block = param_block(id);
    const int instance = param_instance(id);
    // Input 33, the second half of the digital pair, also feeds a panel showing input 32.
    const bool match = block == block_ && (instance == instance_ || (block == BLOCK_INPUT && instance == 33 && instance_ == 32));
    if (!match) return;
    const int n = param_number(id);
    const int aux = row_count(SENDS_AUX), fx = row_count(SENDS_FX);
    int section = -1, row = -1;
    if (block == BLOCK_INPUT) {
        // The row is the number minus the start of its range: 15 is AUX row 2, 30 is the right
        // MAIN row and 33 is FX row 0. The AUX test comes first, so the panel must be built with
        // at most 16 AUX rows; a 17th would claim number 29 from MAIN.
        if (n >= 13 && n < 13 + aux) section = SENDS_AUX, row = n - 13;
        else if (n == 29 || n == 30) section = SENDS_MAIN, row = n - 29;
        else if (n >= 33 && n < 33 + fx) section = SENDS_FX, row = n - 33;
    } else if (block == BLOCK_FX) {
        // FX channels have the same layout starting at 183, without an FX range: 185 is AUX row 2
        // and 199 is the left MAIN row.
        if (n >= 183 && n < 183 + aux) section = SENDS_AUX, row = n - 183;
        else if (n == 199 || n == 200) section = SENDS_MAIN, row = n - 199;
    }
    // Other numbers, and blocks other than the two above, change nothing.
    if (section < 0) return;
    // A send at -inf is an empty bar, whatever the ladder's lowest notch.
    const bool off = (value & LEVEL_MASK) == 0;
    // Bit 15 of the value picks the bar's colour, SENDS_BAR_ROUTED when set.
    set_bar(section, row, off ? 0 : value_position(16, value), (value & 0x8000) != 0);
    set_bar_text(section, row, QString::fromUtf8(format_value_bare(16, value)));
}

void SendsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (bg_opa_ > 0) {
        BoxStyle bg;
        bg.bg = bg_;
        bg.bg_opa = bg_opa_;
        bg.radius = 4;
        draw_box(p, rect(), bg);
    }
    const QFont font = widget_font(font_px_);
    const QFontMetrics fm(font);
    const int title_h = fm.height();
    int y = 0;
    if (!title_.isEmpty()) {
        const QFont tf = widget_font(font_px_ + 6);
        p.setFont(tf);
        p.setPen(Qt::white);
        const int th = QFontMetrics(tf).height() + 4;
        draw_text_fit(p, QRect(4, 0, width() - 8, th), Qt::AlignCenter, title_);
        y = th;
    }
    // Sections stack with a 4-pixel gap; rows share the height evenly, the
    // AUX section takes what is left when compact.
    const int bar_h = compact_ ? 12 : 8;
    const int pad = 4;
    int visible_rows = 0, visible_sections = 0;
    for (const Section& s : sections_) {
        if (!s.visible) continue;
        visible_rows += static_cast<int>(s.rows.size());
        ++visible_sections;
    }
    if (visible_sections == 0) return;
    // Height left for rows after the title, the gaps and each section's padding and heading. With
    // 240 pixels, no title, three sections and 17-pixel headings this is 240 - 8 - 75 = 157, so 12
    // rows get 13 pixels each.
    const int free_h = height() - y - (visible_sections - 1) * 4 - visible_sections * (2 * pad + title_h);
    const int min_row = bar_h + 2;
    // The floor keeps room for a bar plus 2 pixels however low the widget is. The test avoids
    // dividing by zero when the visible sections have no rows.
    const int row_h = visible_rows > 0 ? std::max(min_row, free_h / visible_rows) : min_row;
    for (int si = 0; si < 3; ++si) {
        const Section& s = sections_[si];
        if (!s.visible) continue;
        int h = 2 * pad + title_h + row_h * static_cast<int>(s.rows.size());
        if (si == SENDS_AUX && compact_) {
            // AUX is drawn first, so the heights of the sections below it, each with its gap, are
            // subtracted in advance. The larger of the two heights wins, so AUX never shrinks
            // below its normal size.
            int rest = height() - y;
            for (int k = 1; k < 3; ++k) {
                if (sections_[k].visible) rest -= 4 + 2 * pad + title_h + row_h * static_cast<int>(sections_[k].rows.size());
            }
            h = std::max(h, rest);
        }
        BoxStyle box;
        box.bg = 0x4A49;
        box.bg_grad = 0x2945;
        box.has_grad = true;
        box.radius = 4;
        box.border = 0xFFFF;
        box.border_opa = 102;
        box.border_width = 1;
        const QRect r(0, y, width(), h);
        draw_box(p, r, box);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(8, y + pad, width() - 16, title_h), Qt::AlignLeft | Qt::AlignVCenter, QString::fromUtf8(s.title));
        // The numbers' column is headed by their unit.
        p.setPen(rgb565(0xD6DB));
        p.drawText(QRect(8, y + pad, width() - 16, title_h), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("dB"));
        // Sample texts fix the widths of the name and number columns, so bars line up across all
        // sections whatever the rows contain.
        const int name_w = fm.horizontalAdvance(QStringLiteral("AUX16")) + 4;
        const int num_w = fm.horizontalAdvance(QStringLiteral("-119.9")) + 4;
        int ry = y + pad + title_h;
        const int rows_h = h - 2 * pad - title_h;
        // Recomputed from the section's final height, so a stretched AUX section gets taller rows
        // and not a blank foot.
        const int each = s.rows.empty() ? 0 : rows_h / static_cast<int>(s.rows.size());
        for (const Row& row : s.rows) {
            p.setPen(Qt::white);
            p.drawText(QRect(8, ry, name_w, each), Qt::AlignLeft | Qt::AlignVCenter,
                       fm.elidedText(row.name, Qt::ElideRight, name_w));
            // The bar keeps its height and is centred in the row: 8 pixels in a 13-pixel row start
            // 2.5 below its top.
            const QRectF bar(8 + name_w, ry + (each - bar_h) / 2.0, width() - 16 - name_w - num_w, bar_h);
            // The track stays dark so that an empty bar (-inf, or no value
            // yet) never reads as a level.
            draw_hbar(p, bar, row.known ? row.value : 0, QColor(0, 0, 0, 90), rgb565(row.color), 2);
            p.setPen(Qt::white);
            p.drawText(QRect(width() - 8 - num_w, ry, num_w, each), Qt::AlignRight | Qt::AlignVCenter, row.text);
            p.setPen(QPen(rgb565(0xD6DB, 76), 1));
            p.setBrush(Qt::NoBrush);
            p.setRenderHint(QPainter::Antialiasing, true);
            // Grown by half the pen's width, the outline runs just outside the bar and leaves the
            // fill uncovered.
            p.drawRoundedRect(bar.adjusted(-0.5, -0.5, 0.5, 0.5), 2, 2);
            ry += each;
        }
        y += h + 4;
    }
}

SendsPanel* sends_panel_create(QWidget* parent) { return new SendsPanel(parent); }
void sends_panel_build(SendsPanel* p, int aux_rows, int fx_rows) { p->build(aux_rows, fx_rows); }
void sends_panel_set_compact(SendsPanel* p) { p->set_compact(true); }
void sends_panel_set_title(SendsPanel* p, const char* text) { p->set_title(QString::fromUtf8(text ? text : "")); }
void sends_panel_show(SendsPanel* p, int block, int instance) { p->show_channel(block, instance); }
void sends_panel_param_changed(SendsPanel* p, ParamId id, uint16_t value) { p->param_changed(id, value); }
