// Size follower: objects that take the width and/or height of a reference.
#pragma once
#include <QWidget>

inline constexpr int FOLLOW_WIDTH = 1;
inline constexpr int FOLLOW_HEIGHT = 2;

struct Follower;
// Owned by the reference object (freed with it).
Follower* follow_create(QWidget* reference);
void follow_add(Follower* f, QWidget* obj, int mode);
