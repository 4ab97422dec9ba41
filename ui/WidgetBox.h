#pragma once
// The stored box (foundation/WindowBox.h) of a widget as it stands.

#include "foundation/WindowBox.h"

#include <QWidget>

inline TWindowBox WindowBoxOf(const QWidget& w)
{
  return {.Top = w.y(), .Left = w.x(), .Height = w.height(), .Width = w.width()};
}
