// What a sound engineer sees on narrow strips: the pan's whole range, names
// that keep their beginning, DIGI's buttons, fader labels and dB texts clear
// of the knob.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "widgets/bank_strip.h"
#include "widgets/button.h"
#include "widgets/channel_strip.h"
#include "widgets/fader.h"
#include "widgets/pan_indicator.h"
#include "widgets/widget_style.h"

namespace {

// Draws the widget over a black image without its window background, so a pixel it does not paint
// stays black. Each call builds a new image in one format, so two grabs of a widget compare pixel
// by pixel.
QImage grab(QWidget* w) {
    QImage img(w->size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    w->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

TEST(PanIndicator, WholeRangeShowsOnANarrowStrip) {
    PanIndicator pan;
    pan.resize(40, 12);  // far narrower than the track picture
    pan.set_value(-50);
    // Both values lie on the left side: an indicator that ran out of room before -100 would give
    // the same picture twice.
    const QImage half = grab(&pan);
    pan.set_value(-100);
    const QImage full = grab(&pan);
    EXPECT_NE(half, full) << "L50 and L100 look the same";
    pan.set_value(100);
    const QImage right = grab(&pan);
    EXPECT_NE(full, right);
}

TEST(Names, CutKeepsTheBeginningWithAnEllipsis) {
    QImage img(120, 24, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setFont(widget_font(16));
    p.setPen(Qt::white);
    // The box covers columns 30 to 89 of 120, so text that ran out on either side would still land
    // in the image and be measured.
    const QRect r(30, 0, 60, 24);
    draw_text_fit(p, r, Qt::AlignCenter, QStringLiteral("Lead Vocal Wireless 1"));
    p.end();
    int left = -1, right = -1;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qGray(img.pixel(x, y)) > 60) {
                // Columns are scanned from left to right, so left keeps the first lit column while
                // right is overwritten until the last one.
                if (left < 0) left = x;
                right = x;
            }
    // With nothing drawn left is still -1, and the comparisons below would mean nothing.
    ASSERT_GE(left, 0);
    EXPECT_GE(left, r.left()) << "the beginning is cut";
    EXPECT_LE(left, r.left() + 3) << "the beginning is not shown";
    EXPECT_LE(right, r.right()) << "the end runs out of the box";
}

TEST(Names, Utf8CutInsideACharacterIsDropped) {
    struct Case {
        const char* bytes;
        QString shown;
    } cases[] = {
        {"Kick", QStringLiteral("Kick")},
        {"\xe4\xb8\xbb\xe5\x94", QString::fromUtf8("\xe4\xb8\xbb")},  // 3-byte character cut after 2
        {"\xe4\xb8\xbb\xe5", QString::fromUtf8("\xe4\xb8\xbb")},
        {"ab\xc3", QStringLiteral("ab")},
        {"\xc3\xa9t\xc3\xa9", QString::fromUtf8("\xc3\xa9t\xc3\xa9")},
        {"", QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_name(c.bytes), c.shown) << c.bytes;
    EXPECT_EQ(utf8_name(nullptr), QString());
}

TEST(ChannelStrip, DigiPutsMuteAndSoloInTheGainBox) {
    ChannelStrip s;
    s.resize(130, 260);
    s.show();
    s.set_buttons_in_gain_box(true);
    // The parent tells where a button lives, so switching the mode off again must hand both
    // buttons back to the strip itself.
    EXPECT_EQ(s.mute_button()->parentWidget(), s.gain_box());
    EXPECT_EQ(s.main_button()->parentWidget(), s.gain_box());
    s.set_buttons_in_gain_box(false);
    EXPECT_EQ(s.mute_button()->parentWidget(), &s);
    EXPECT_EQ(s.main_button()->parentWidget(), &s);
}

TEST(Fader, ScaleLabelsStayLeftOfTheKnobAndOffTheBorder) {
    Fader f;
    f.set_knob("res/common/img_slider_small.png");
    f.set_font_px(14);
    f.set_tick_len(5);
    f.set_tick_gap(3);
    f.set_centered(true);
    f.resize(70, 300);
    f.show();
    // A minus and two digits stand for the widest label; 4 pixels of border are added to it below.
    const int label_w = QFontMetrics(widget_font(14)).horizontalAdvance(QStringLiteral("-00"));
    EXPECT_GE(f.knob_rect().left(), 4 + label_w) << "the knob covers the labels";
    // The last column of a 70-pixel fader is 69, hence width() - 1.
    EXPECT_LE(f.knob_rect().right(), f.width() - 1) << "label " << label_w << " knob " << f.knob_rect().left() << ".." << f.knob_rect().right();
}

TEST(BankStrip, DbTextNeverCoversTheFader) {
    BankStrip s;
    s.resize(70, 270);
    s.show();
    for (double db : {10.0, 0.0, -120.0}) {
        s.set_level(db);
        const QRect fader = s.fader()->geometry();
        // knob_rect() is in the fader's own coordinates. Moving it by the fader's corner puts it
        // in those of the strip, the same ones mapTo() gives for the other widgets at whatever
        // depth they are nested.
        QRect knob = s.fader()->knob_rect().translated(fader.topLeft());
        for (QWidget* w : s.findChildren<QWidget*>()) {
            // The knob lies inside the fader by design, and a hidden widget covers nothing.
            if (w == s.fader() || !w->isVisible()) continue;
            const QRect at(w->mapTo(&s, QPoint(0, 0)), w->size());
            EXPECT_FALSE(at.intersects(knob)) << db;
        }
        // The knob stays inside the fader at both ends.
        EXPECT_GE(knob.top(), fader.top());
        EXPECT_LE(knob.bottom(), fader.bottom());
    }
}

}  // namespace
