// The player page's door to the shell (stacked views, toast, its page
// record), in plain types: the shell's headers and the widgets' do not mix.
#pragma once
#include <QWidget>
#include <cstdint>

#include "param/param_types.h"

QWidget* player_stack_create(QWidget* parent);
void player_stack_add(QWidget* stack, QWidget* view);
void player_stack_show(QWidget* stack, QWidget* view);
void player_toast_hide();
inline constexpr int PLAYER_PAGE_TYPE = 14;

struct PlayerHooks {
    void (*create)(QWidget* page, int type);
    void (*enter)(QWidget* page);
    void (*set_argument)(QWidget* page, int32_t argument);
    void (*param_changed)(QWidget* page, ParamId id, uint16_t value, int flag);
};
void player_register_record(const PlayerHooks& hooks);
