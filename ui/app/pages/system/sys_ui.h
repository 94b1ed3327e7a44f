// Building blocks shared by the system pages: panels, texts, buttons, the
// editable value fields, the centred popup and the refusal of user text.
#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "protocol/kv_text.h"
#include "shell/layout.h"
#include "shell/obj.h"

inline constexpr int SYS_VARIANT_DEFAULT = 0;
inline constexpr int SYS_VARIANT_GREEN = 3;

// Gradient push button of the system pages (the shell's box with a label):
// grey gradient, blue (or green) when checked or held.
class SysButton : public Box {
public:
    explicit SysButton(QWidget* parent);
    void set_text(const QString& text);
    QString text() const;
    void set_font_px(int px);
    void set_variant(int variant);
    bool is_checked() const { return checked(); }
    Label* label() const { return label_; }

private:
    Label* label_;
};
void sys_on_click(QWidget* obj, std::function<void()> fn);

// Translated text of an English caption.
QString sys_tr(const char* text);

// A plain box in a flex layout: width/height as obj_style_box encodes them.
Box* sys_box(QWidget* parent, int w, int h, FlexFlow flow, FlexPlace main, FlexPlace cross, int gap);
// A panel with a dark background, a thin border and round corners.
Box* sys_panel(QWidget* parent, int w, int h, FlexFlow flow, int gap);
Label* sys_label(QWidget* parent, const char* text, int px = 20, uint16_t color = 0xFFFF);
// Gradient button placed in its parent's flex layout.
SysButton* sys_button(QWidget* parent, const char* text, int w, int h, int px = 20);
// Clickable value field (an editable label): a framed box with its text.
Label* sys_field(QWidget* parent, const QString& text, int w, int h = 40);
void sys_field_set_enabled(Label* field, bool on);

// Full-screen layer that swallows touches, with a centred panel in colour
// (border and text); it deletes itself after 2000 ms.
QWidget* sys_popup(const char* text, uint16_t color);
QWidget* sys_popup_current();  // the popup shown now, or null

// Red toast for a refused user text; true when e is an error.
bool sys_text_refused(KvTextError e, KvField field);
// The same with the caption of the field in front ("DNS: ..."), for a
// button that sends several fields at once.
bool sys_text_refused_in(const char* caption, KvTextError e, KvField field);
// Checks a text for a field and shows the refusal; true when it may be used.
bool sys_text_ok(KvField field, const char* text);

// The second of a linked pair (input or bus 1..14), which has no entry of
// its own in the lists of these pages.
bool sys_hidden_second(int block, int instance);
// Name of a list entry: the strip's name, or both names of a linked pair
// ("OH L/OH R"), on two lines when one line is wider than width at px.
QString sys_strip_name(int block, int instance, int px = 0, int width = 0);

// Full-screen opaque (or dimmed) layer on the active screen, hidden.
Box* sys_layer(int opa);
