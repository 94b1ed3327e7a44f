// Previous/next arrows around a channel name. The handler gets 0 for the left
// arrow and 1 for the right arrow (short click).
#pragma once
#include <QString>

#include "widgets/press_widget.h"

class ChannelSelector : public PressWidget {
    Q_OBJECT
public:
    explicit ChannelSelector(QWidget* parent = nullptr);
    void set_name(const QString& t);
    const QString& name() const { return name_; }
    void set_font_px(int px) { font_px_ = px; update(); }
    QRect arrow_rect(int which) const;  // 0 left, 1 right

signals:
    void arrowClicked(int which);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString name_ = QStringLiteral("CH1");
    int font_px_ = 20;
    int pressed_arrow_ = -1;
};

ChannelSelector* channel_selector_create(QWidget* parent);
void channel_selector_set_name(ChannelSelector* s, const char* text);
