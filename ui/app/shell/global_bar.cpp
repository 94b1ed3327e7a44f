/*
 * Builds the bar across the top: four fader groups and two icon buttons that form one radio group,
 * a separate LR fader group, the undo buttons and the link icon. Levels come in by block and
 * instance, are mapped to a group and a fader, and are turned into the index of the nearest ladder
 * step, which is what the faders store and draw. The functions that take the bar as a plain widget
 * ignore null or a widget of another type.
 */
#include "shell/global_bar.h"

#include <QPainter>
#include <QPointer>
#include <vector>

#include "param/param_desc.h"
#include "shell/device_list.h"
#include "shell/layout.h"
#include "shell/obj.h"
#include "shell/page.h"
#include "shell/radio_group.h"
#include "shell/res_image.h"
#include "shell/undo_ui.h"

namespace {

// group_button sizes the faders by this ladder and set_fader looks levels up in it; both have to
// use the same kind for an index to fit a fader's range.
constexpr int kLevelKind = 15;

// Slider 4 pixels wide: a dark track and a knob at the ladder index.
class MiniFader : public Box {
public:
    explicit MiniFader(QWidget* parent) : Box(parent) {}
    int value = 0;
    int max = 1;
    void set_value(int v) {
        v = qBound(0, v, max);
        if (v == value) return;
        value = v;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QRect r = rect();
        p.fillRect(r, color_565(0x2104));
        int knob = 4;
        // With height 44, max 10 and value 5, r.bottom() is 43, so y is 40 - 40 * 5 / 10 = 20 and
        // the knob covers rows 20 to 23. Value 0 puts it on the bottom four rows, value max on the
        // top four.
        int y = r.bottom() - knob + 1 - (r.height() - knob) * value / qMax(1, max);
        p.fillRect(QRect(r.left(), r.top() + qMax(0, y - r.top()), r.width(), r.bottom() - y + 1),
                   color_565(0x07E0, 160));
        p.fillRect(QRect(r.left(), y, r.width(), knob), QColor(255, 255, 255));
    }
};

class GlobalBar : public Box {
public:
    explicit GlobalBar(QWidget* parent) : Box(parent) {}
    std::vector<MiniFader*> groups[5];
    QPointer<Image> link_icon;
    RadioGroup* radio = nullptr;
    // The bar owns its radio group and releases it here; the faders are child widgets and go with
    // Qt's parent tree.
    ~GlobalBar() override { radio_group_delete(radio); }
};

QPointer<GlobalBar> g_bar;

Box* group_button(QWidget* parent, const char* title, int faders, int width, bool border,
                  std::vector<MiniFader*>& out) {
    auto* b = new Box(parent);
    obj_style_box(b, width, SIZE_FULL, 0, 0, 0, 4, border ? 1 : 0);
    b->style.border = color_565(0xA514);
    b->checked_style = b->style;
    b->checked_style.bg = palette_main(PALETTE_PINK);
    b->checked_style.bg.setAlpha(127);
    b->has_checked_style = true;
    obj_flex(b, FLEX_COLUMN, FLEX_START, FLEX_CENTER, FLEX_CENTER, 0);
    auto* t = new Label(b, QString::fromLatin1(title));
    t->set_color(QColor(255, 255, 255));
    t->set_font_px(14);
    auto* row = new Box(b);
    obj_style_box(row, SIZE_FULL, -1, 4, 0, 0, 0, 0);
    obj_flex(row, FLEX_ROW, FLEX_SPACE_EVENLY, FLEX_CENTER, FLEX_CENTER, 0);
    Ladder lad = ladder_of(kLevelKind);
    for (int i = 0; i < faders; ++i) {
        auto* f = new MiniFader(row);
        f->max = lad.count > 0 ? lad.count - 1 : 1;
        obj_set_width(f, 4);
        obj_set_height(f, SIZE_FULL);
        out.push_back(f);
    }
    return b;
}

Box* icon_button(QWidget* parent, const char* title, const char* icon) {
    auto* b = new Box(parent);
    obj_style_box(b, 96, SIZE_FULL, 0, 0, 0, 4, 0);
    b->checked_style = b->style;
    b->checked_style.bg = palette_main(PALETTE_PINK);
    b->checked_style.bg.setAlpha(127);
    b->has_checked_style = true;
    obj_flex(b, FLEX_ROW, FLEX_CENTER, FLEX_CENTER, FLEX_CENTER, 6);
    auto* img = new Image(b);
    img->set_image(res_image(icon));
    img->set_recolor(QColor(255, 255, 255));
    auto* l = new Label(b, QString::fromLatin1(title));
    l->set_color(QColor(255, 255, 255));
    l->set_font_px(16);
    return b;
}

void set_fader(GlobalBar* bar, int group, int index, float db) {
    if (group < 0 || group > 4 || index < 0 || index >= int(bar->groups[group].size())) return;
    Ladder lad = ladder_of(kLevelKind);
    if (lad.count <= 0) return;
    bar->groups[group][index]->set_value(ladder_nearest(lad.entries, lad.count, db));
}

void radio_clicked(RadioGroup* g, QWidget* obj) {
    // Stays -1 for an object outside the group, and then no page is requested. Members 0 to 3 are
    // the fader groups, 4 is MEDIA and 5 is SYSTEM, in the order global_bar_create lists them.
    int index = -1;
    for (int i = 0; i < radio_group_count(g); ++i)
        if (radio_group_member(g, i) == obj) index = i;
    // The root host lists only the home page, so these requests change nothing.
    if (index >= 0 && index < 4) navigate(10, index);
    else if (index == 4) navigate(PAGE_PLAYER, PAGE_NO_ARG);
    else if (index == 5) navigate(PAGE_SETTING, PAGE_NO_ARG);
}

}  // namespace

QWidget* global_bar_create(QWidget* parent) {
    auto* bar = new GlobalBar(parent);
    obj_style_box(bar, SIZE_FULL, 64, 2, 255, 0x4208, 0, 0);
    bar->setContentsMargins(4, 2, 2, 2);
    obj_flex(bar, FLEX_ROW, FLEX_START, FLEX_CENTER, FLEX_CENTER, 4);
    QWidget* members[6];
    members[0] = group_button(bar, "IN1-8", 8, 112, true, bar->groups[0]);
    members[1] = group_button(bar, "IN9-16", 8, 112, true, bar->groups[1]);
    members[2] = group_button(bar, "ST-FX", 5, 112, true, bar->groups[2]);
    members[3] = group_button(bar, "AUX1-8", 8, 112, true, bar->groups[3]);
    // Left out of members, so LR shows levels but is no choice in the radio group.
    group_button(bar, "LR", 2, 32, false, bar->groups[4]);
    auto* sep = new Box(bar);
    obj_style_box(sep, 1, SIZE_FULL, 0, 255, 0x630C, 0, 0);
    members[4] = icon_button(bar, "MEDIA", "res/media/img_usb_music.png");
    members[5] = icon_button(bar, "SYSTEM", "res/setting/png_icon_setting.png");
    // A width of -1 makes this empty box take the free space, which pushes the undo buttons and
    // the link icon to the right end.
    auto* spacer = new Box(bar);
    obj_style_box(spacer, -1, 1, 0, 0, 0, 0, 0);
    obj_attach(undo_buttons_create(bar));  // joins the bar's row before the link icon
    auto* link = new Image(bar);
    // device_list_open also sets the link's peer to 0, so a click on the icon gives up the current
    // mixer.
    obj_add_click(link, CLICK_CLICKED, [](QWidget*) {
        navigate(10, 0);
        device_list_open();
    });
    bar->link_icon = link;
    bar->radio = radio_group_create(members, 6);
    radio_group_set_handler(bar->radio, radio_clicked);
    g_bar = bar;
    // Needs link_icon set above, or the call would return without giving the icon its offline
    // picture.
    global_bar_set_online(bar, false);
    return bar;
}

QWidget* global_bar() { return g_bar; }

void global_bar_set_level(QWidget* w, int block, int instance, float db) {
    auto* bar = dynamic_cast<GlobalBar*>(w);
    if (!bar) return;
    if (block == BLOCK_INPUT) {
        // Input 11, for example, goes to group 1, fader 3. A negative instance falls into the
        // second branch and is dropped by set_fader's range check; 17, 19 and numbers above 20
        // match no branch.
        if (instance >= 0 && instance < 8) set_fader(bar, 0, instance, db);
        else if (instance < 16) set_fader(bar, 1, instance - 8, db);
        else if (instance == 16) set_fader(bar, 2, 0, db);
        else if (instance == 18) set_fader(bar, 2, 1, db);
        else if (instance == 20) set_fader(bar, 2, 4, db);
    } else if (block == BLOCK_FX) {
        // These two fill slots 2 and 3 of ST-FX; inputs 16 and 18 have slots 0 and 1, and input 20
        // has slot 4.
        if (instance == 0 || instance == 1) set_fader(bar, 2, 2 + instance, db);
    } else if (block == BLOCK_BUS) {
        if (instance >= 0 && instance < 8) set_fader(bar, 3, instance, db);
        else if (instance == 8 || instance == 9) set_fader(bar, 4, instance - 8, db);
    }
}

void global_bar_set_online(QWidget* w, bool online) {
    auto* bar = dynamic_cast<GlobalBar*>(w);
    if (!bar || !bar->link_icon) return;
    bar->link_icon->set_image(res_image(online ? "res/common/img_online.png" : "res/common/img_offline.png"));
    bar->link_icon->set_recolor(color_565(online ? 0x07E0 : 0xF800));
}

int global_bar_level_index(QWidget* w, int group, int index) {
    auto* bar = dynamic_cast<GlobalBar*>(w);
    if (!bar || group < 0 || group > 4 || index < 0 || index >= int(bar->groups[group].size())) return -1;
    return bar->groups[group][index]->value;
}
