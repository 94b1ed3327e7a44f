/*
 * Draws a grid of tracks against sources and keeps the choices in the single array assign_. What
 * an index into it means depends on by_column(): either a column holding its row or a row holding
 * its column, and the lookups and the painting branch on that. An entry is meaningless under the
 * other reading, so a new size or mode resets to identity. A press picks a cell and shows a cross
 * through it; the release commits the cell with assign(), which emits assigned().
 */
#include "widgets/routing_matrix.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "core/i18n.h"
#include "widgets/widget_style.h"

RoutingMatrix::RoutingMatrix(QWidget* parent) : QWidget(parent) { assign(-1, -1); }

bool RoutingMatrix::set_size(int columns, int rows) {
    // A size outside 2..32 columns or 2..34 rows is refused and leaves the present size and
    // assignments untouched.
    if (columns < 2 || columns > MATRIX_MAX_COLUMNS || rows < 2 || rows > MATRIX_MAX_ROWS) return false;
    columns_ = columns;
    rows_ = rows;
    assign(-1, -1);
    return true;
}

void RoutingMatrix::set_per_column(bool on) {
    per_column_ = on;
    assign(-1, -1);
}

void RoutingMatrix::assign(int column, int row) {
    const int smaller = std::min(columns_, rows_);
    if (column == -1 && row == -1) {
        // Identity pairs index i with i, which holds in both readings of the array. With 8 columns
        // and 16 rows, entries 0..7 hold their own index and 8..33 become MATRIX_NONE. This path
        // does not emit assigned().
        for (int i = 0; i < MATRIX_MAX_ROWS; ++i) assign_[i] = i < smaller ? static_cast<uint8_t>(i) : MATRIX_NONE;
        update();
        return;
    }
    if (column < 0 || column >= columns_ || row < 0 || row >= rows_) return;
    // Just one entry is written and no earlier user of the same target is cleared, so two columns
    // can share a row, or two rows a column.
    if (by_column()) assign_[column] = static_cast<uint8_t>(row);
    else assign_[row] = static_cast<uint8_t>(column);
    update();
    emit assigned(column, row);
}

int RoutingMatrix::row_of(int column) const {
    if (column < 0 || column >= columns_) return -1;
    if (by_column()) return assign_[column] == MATRIX_NONE ? -1 : assign_[column];
    // Reverse lookup for arrays indexed by row: the lowest row wins when several hold this column.
    // MATRIX_NONE cannot match, because a valid column is below 32.
    for (int r = 0; r < rows_; ++r) {
        if (assign_[r] == column) return r;
    }
    return -1;
}

int RoutingMatrix::column_of(int row) const {
    if (row < 0 || row >= rows_) return -1;
    if (!by_column()) return assign_[row] == MATRIX_NONE ? -1 : assign_[row];
    for (int c = 0; c < columns_; ++c) {
        if (assign_[c] == row) return c;
    }
    return -1;
}

void RoutingMatrix::set_row_name(int row, const char* text) {
    // The bound is the array's and not rows_, so a row can be named before the matrix grows to
    // show it.
    if (row < 0 || row >= MATRIX_MAX_ROWS) return;
    // At most seven bytes are kept, counted in UTF-8 bytes and not in characters. A null text
    // clears the name, and row_name() then falls back to the one-based row number.
    std::strncpy(names_[row], text ? text : "", 7);
    names_[row][7] = '\0';
    update();
}

QString RoutingMatrix::row_name(int row) const {
    if (row < 0 || row >= rows_) return QString();
    return names_[row][0] ? QString::fromUtf8(names_[row]) : QString::number(row + 1);
}

int RoutingMatrix::header_h() const { return QFontMetrics(widget_font(14)).height() + 8; }
int RoutingMatrix::label_w() const { return QFontMetrics(widget_font(14)).horizontalAdvance(QStringLiteral("MMMMMM")) + 8; }
// The pixel taken off leaves room for the closing grid line. With a width of 389, labels of 68 and
// 8 columns the step is 40, and the last line falls on x = 388, still inside the widget.
double RoutingMatrix::col_step() const { return static_cast<double>(width() - 1 - label_w()) / columns_; }
double RoutingMatrix::row_step() const { return rows_ > 1 ? static_cast<double>(height() - 1 - header_h()) / rows_ : 48.0; }

int RoutingMatrix::column_at(int x) const {
    const int c = static_cast<int>((x - label_w()) / col_step());
    // The left edge is tested on x itself because the cast truncates toward zero: a point just
    // left of the grid would otherwise count as column 0.
    return x >= label_w() && c < columns_ ? c : -1;
}

int RoutingMatrix::row_at(int y) const {
    const int r = static_cast<int>((y - header_h()) / row_step());
    return y >= header_h() && r < rows_ ? r : -1;
}

QPoint RoutingMatrix::cell_center(int column, int row) const {
    return QPoint(static_cast<int>(label_w() + (column + 0.5) * col_step()),
                  static_cast<int>(header_h() + (row + 0.5) * row_step()));
}

void RoutingMatrix::mousePressEvent(QMouseEvent* e) {
    pressed_col_ = column_at(static_cast<int>(e->position().x()));
    pressed_row_ = row_at(static_cast<int>(e->position().y()));
    update();
}

// The cell taken at the press is assigned by a release anywhere on the
// matrix: moving the pointer after the press does not change the target.
void RoutingMatrix::mouseReleaseEvent(QMouseEvent* e) {
    const bool inside = rect().contains(e->position().toPoint());
    if (inside && pressed_col_ >= 0 && pressed_row_ >= 0) assign(pressed_col_, pressed_row_);
    pressed_col_ = pressed_row_ = -1;
    update();
}

void RoutingMatrix::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont f = widget_font(14);
    p.setFont(f);
    const int lw = label_w(), hh = header_h();
    const double cs = col_step(), rs = row_step();
    const QColor grid = rgb565(0xCE59);
    for (int c = 0; c <= columns_; ++c) p.fillRect(QRectF(lw + c * cs, hh, 1, rows_ * rs), grid);
    for (int r = 0; r <= rows_; ++r) p.fillRect(QRectF(lw, hh + r * rs, columns_ * cs, 1), grid);
    p.setPen(Qt::white);
    // The columns are the recorder's tracks: the corner says so once, and each
    // column has its number in the matrix's own font (a "REC32" per column
    // had to shrink to a few pixels).
    p.drawText(QRectF(0, 0, lw - 6, hh), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8(::tr("REC")));
    for (int c = 0; c < columns_; ++c) p.drawText(QRectF(lw + c * cs, 0, cs, hh), Qt::AlignCenter, QString::number(c + 1));
    for (int r = 0; r < rows_; ++r) {
        p.drawText(QRectF(0, hh + r * rs, lw - 6, rs), Qt::AlignRight | Qt::AlignVCenter, row_name(r));
    }
    if (pressed_col_ >= 0 && pressed_row_ >= 0) {
        const QColor cross = rgb565(0xFFE0);
        const QPoint c = cell_center(pressed_col_, pressed_row_);
        p.fillRect(QRectF(lw, c.y(), columns_ * cs, 1), cross);
        p.fillRect(QRectF(c.x(), hh, 1, rows_ * rs), cross);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    // A marker takes 60% of the shorter cell side but at least 6 pixels: cells of 40 by 20 give a
    // diameter of 12.
    const double d = std::max(6.0, std::min(cs, rs) * 0.6);
    p.setBrush(rgb565(0xF800));
    p.setPen(QPen(rgb565(0x001F, 178), 2));
    const int entries = by_column() ? columns_ : rows_;
    for (int i = 0; i < entries; ++i) {
        // In per-column mode with more columns than rows, the surplus columns start without a
        // choice and get no marker.
        if (assign_[i] == MATRIX_NONE) continue;
        const int col = by_column() ? i : assign_[i];
        const int row = by_column() ? assign_[i] : i;
        const QPoint c = cell_center(col, row);
        p.drawEllipse(QPointF(c), d / 2, d / 2);
    }
}

RoutingMatrix* matrix_create(QWidget* parent) { return new RoutingMatrix(parent); }
bool matrix_set_size(RoutingMatrix* m, int columns, int rows) { return m->set_size(columns, rows); }
void matrix_assign(RoutingMatrix* m, int column, int row) { m->assign(column, row); }
int matrix_row_of(RoutingMatrix* m, int column) { return m->row_of(column); }
int matrix_column_of(RoutingMatrix* m, int row) { return m->column_of(row); }
QSize matrix_size(RoutingMatrix* m) { return QSize(m->columns(), m->rows()); }
void matrix_set_row_name(RoutingMatrix* m, int row, const char* text) { m->set_row_name(row, text); }
