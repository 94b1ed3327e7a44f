// A channel's send levels as bars in three sections: "AUX", "FX" and "MAIN".
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "param/param_types.h"

inline constexpr int SENDS_AUX = 0;
inline constexpr int SENDS_FX = 1;
inline constexpr int SENDS_MAIN = 2;
inline constexpr uint16_t SENDS_BAR_COLOR = 0xFCC0;
inline constexpr uint16_t SENDS_BAR_ROUTED = 0x56E8;

class SendsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SendsPanel(QWidget* parent = nullptr);

    void build(int aux_rows, int fx_rows);
    void set_compact(bool on = true);
    void set_title(const QString& text);
    void set_font_px(int px) { font_px_ = px; update(); }
    void set_background(uint16_t c, int opa) { bg_ = c; bg_opa_ = opa; update(); }
    void show_channel(int block, int instance);
    void param_changed(ParamId id, uint16_t value);
    // Row access: value 0..100 and colour of a bar, row names. A row shows
    // an empty bar and no number until a value is set.
    void set_bar(int section, int row, int value, bool routed);
    int bar_value(int section, int row) const;
    // The level of a row in decibels, without the unit (the sections' "dB"
    // heading carries it); empty while the row has no value.
    void set_bar_text(int section, int row, const QString& text);
    QString bar_text(int section, int row) const;
    bool bar_known(int section, int row) const;
    // Forget every row's value: no mixer values yet.
    void clear_values();
    uint16_t bar_color(int section, int row) const;
    void set_row_name(int section, int row, const QString& name);
    int row_count(int section) const;
    bool section_visible(int section) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    struct Row {
        QString name;
        QString text;
        int value = 0;
        bool known = false;
        uint16_t color = SENDS_BAR_COLOR;
    };
    struct Section {
        const char* title;
        std::vector<Row> rows;
        bool visible = true;
    };
    Section sections_[3];
    QString title_;
    int block_ = BLOCK_INPUT, instance_ = 0;
    bool compact_ = false;
    int font_px_ = 14;
    uint16_t bg_ = 0x0000;
    int bg_opa_ = 0;
};

SendsPanel* sends_panel_create(QWidget* parent);
void sends_panel_build(SendsPanel* p, int aux_rows, int fx_rows);
void sends_panel_set_compact(SendsPanel* p);
void sends_panel_set_title(SendsPanel* p, const char* text);
void sends_panel_show(SendsPanel* p, int block, int instance);
void sends_panel_param_changed(SendsPanel* p, ParamId id, uint16_t value);
