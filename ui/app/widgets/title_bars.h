// Header with a centred title and a row of small level bars.
#pragma once
#include <QString>
#include <QWidget>
#include <vector>

class TitleBars : public QWidget {
    Q_OBJECT
public:
    explicit TitleBars(QWidget* parent = nullptr);
    void set_title(const QString& t);
    void set_count(int n);
    void set_value(int i, int value);  // 0..100; ignored outside the count
    void hide_bar(int i, bool hidden);
    int count() const { return static_cast<int>(bars_.size()); }
    int value(int i) const { return i >= 0 && i < count() ? bars_[i].value : -1; }
    // x of bar i (after the even spacing), or -1 when hidden.
    int bar_x(int i) const;
    const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void space_bars();
    struct Bar {
        int value = 50;
        bool hidden = false;
        int x = 0;
    };
    QString title_ = QStringLiteral("TITLE");
    std::vector<Bar> bars_;
    int pad_ = 4;
};

TitleBars* title_bars_create(QWidget* parent);
void title_bars_set_title(TitleBars* t, const char* text);
void title_bars_set_count(TitleBars* t, int n);
void title_bars_set_value(TitleBars* t, int i, int value);
void title_bars_hide(TitleBars* t, int i, bool hidden);
