// A clickable box of the strip with a caption over a picture (the EQ and
// compressor thumbnails, the phase image).
#pragma once
#include <QWidget>
#include <functional>

class PageLabel;

class EditThumb : public QWidget {
public:
    EditThumb(QWidget* parent, const char* caption, std::function<void()> on_click);
    void set_content(QWidget* w);
    PageLabel* caption() const { return caption_; }

protected:
    void mousePressEvent(class QMouseEvent*) override;
    void mouseReleaseEvent(class QMouseEvent*) override;
    void paintEvent(class QPaintEvent*) override;

private:
    PageLabel* caption_;
    std::function<void()> on_click_;
    bool down_ = false;
};

