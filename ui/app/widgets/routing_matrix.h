// Assignment of recording tracks (columns "REC1".."RECn") to sources (rows).
// One assignment per position of the smaller dimension; 0xFF = none.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>

inline constexpr int MATRIX_MAX_COLUMNS = 32;
inline constexpr int MATRIX_MAX_ROWS = 34;
inline constexpr uint8_t MATRIX_NONE = 0xFF;

class RoutingMatrix : public QWidget {
    Q_OBJECT
public:
    explicit RoutingMatrix(QWidget* parent = nullptr);

    bool set_size(int columns, int rows);
    // Each column keeps its own choice even when there are more columns than
    // rows (several columns may then choose one row).
    void set_per_column(bool on);
    void assign(int column, int row);  // both -1: identity
    int row_of(int column) const;      // -1 when none
    int column_of(int row) const;      // -1 when none
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    void set_row_name(int row, const char* text);
    QString row_name(int row) const;
    // Cell under a point, from the even column and row spacing.
    int column_at(int x) const;
    int row_at(int y) const;
    QPoint cell_center(int column, int row) const;

signals:
    void assigned(int column, int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    int header_h() const;
    int label_w() const;
    double col_step() const;
    double row_step() const;
    bool by_column() const { return per_column_ || columns_ < rows_; }

    int columns_ = 8, rows_ = 16;
    bool per_column_ = false;
    uint8_t assign_[MATRIX_MAX_ROWS];
    char names_[MATRIX_MAX_ROWS][8] = {};
    int pressed_col_ = -1, pressed_row_ = -1;
};

RoutingMatrix* matrix_create(QWidget* parent);
bool matrix_set_size(RoutingMatrix* m, int columns, int rows);
void matrix_assign(RoutingMatrix* m, int column, int row);
int matrix_row_of(RoutingMatrix* m, int column);
int matrix_column_of(RoutingMatrix* m, int row);
QSize matrix_size(RoutingMatrix* m);  // columns x rows
void matrix_set_row_name(RoutingMatrix* m, int row, const char* text);
