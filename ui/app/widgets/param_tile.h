// One parameter of the channel editor: title row, value body, optional "P"
// badge and caption. Checked or pressed turns the tile orange.
#pragma once
#include <QString>

#include "widgets/press_widget.h"

class ParamTile : public PressWidget {
    Q_OBJECT
public:
    explicit ParamTile(QWidget* parent = nullptr);
    void set_title(const QString& t);
    void set_value(const QString& t);   // hidden when empty
    void hide_badge(bool hide);
    void set_caption(const QString& t); // hidden when empty
    void set_value_font_px(int px) { value_px_ = px; update(); }
    const QString& title() const { return title_; }
    const QString& value_text() const { return value_; }
    bool badge_visible() const { return badge_; }
    // Title and body follow the tile's checked-or-pressed state.
    bool highlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void state_changed() override;

private:
    QString title_, value_, caption_;
    bool badge_ = false;
    bool highlighted_ = false;
    int value_px_ = 20;
};

ParamTile* param_tile_create(QWidget* parent);
void param_tile_set_title(ParamTile* t, const char* text);
void param_tile_set_value(ParamTile* t, const char* text);
void param_tile_hide_badge(ParamTile* t, bool hide);
void param_tile_set_caption(ParamTile* t, const char* text);
