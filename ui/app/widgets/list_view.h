// Scrolling text list with paging, selection and drag scrolling.
#pragma once
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

struct ListItem {
    char text[64];  // at most 63 characters
    void* user;
    int flag;
};

class ListView : public QWidget {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);

    ListItem* insert(int position, const char* text, void* user);
    ListItem* item(int index) const;
    ListItem* next(const ListItem* it) const;
    void clear();
    // Marks a row as selected without telling anyone: the program's own
    // selection (following playback, restoring a view) is not a choice.
    void select(int index);
    // The user's choice of a row (a tap, or the same thing driven by a test):
    // selects it and emits chosen.
    void choose(int index);
    void scroll_to(int index);
    void page_up();
    void page_down();
    int selected() const { return selected_; }
    int count() const { return static_cast<int>(items_.size()); }
    void set_row_height(int px);
    int row_height() const { return row_h_; }
    int scroll_offset() const { return offset_; }  // 0 or negative
    int first_visible() const { return row_h_ > 0 ? -offset_ / row_h_ : 0; }
    int row_at(int y) const;  // -1 outside the rows
    void set_font_px(int px) { font_px_ = px; update(); }

signals:
    // Only the user's choice; select() is silent.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    int min_offset() const;
    void page_to(int first);
    void scroll_by(int dy);

    std::vector<std::unique_ptr<ListItem>> items_;
    int row_h_ = 48;
    int offset_ = 0;
    int selected_ = -1;
    int font_px_ = 20;
    int press_y_ = 0, last_y_ = 0;
    bool dragged_ = false, pressed_ = false;
};

ListView* list_create(QWidget* parent);
ListItem* list_insert(ListView* l, int position, const char* text, void* user);
ListItem* list_item(ListView* l, int index);
ListItem* list_next(ListView* l, const ListItem* item);
void list_clear(ListView* l);
void list_select(ListView* l, int index);
void list_scroll_to(ListView* l, int index);
void list_page_up(ListView* l);
void list_page_down(ListView* l);
int list_selected(ListView* l);
int list_count(ListView* l);
void list_set_row_height(ListView* l, int px);
