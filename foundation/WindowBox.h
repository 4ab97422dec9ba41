#pragma once
// A window's place and size as the settings files keep them, and its rows
// (foundation/SettingRows.h): "Top", "Left", "Height" and "Width", in the
// order they are written. A missing key keeps the value the box has, so a
// box filled from the window first keeps the window's own where the file
// holds none.

#include "foundation/SettingRows.h"

#include <vector>

struct TWindowBox {
  int Top = 0;
  int Left = 0;
  int Height = 0;
  int Width = 0;
  bool operator==(const TWindowBox&) const = default;
};

// The four rows of the box at the member path Box (&Owner::Place).
template <class Row, auto... Box>
std::vector<Row> WindowBoxRows()
{
  namespace R = SettingRows;
  return {
      R::Kept(R::Number<Row, Box..., &TWindowBox::Top>(QStringLiteral("Top"), 0)),
      R::Kept(R::Number<Row, Box..., &TWindowBox::Left>(QStringLiteral("Left"), 0)),
      R::Kept(R::Number<Row, Box..., &TWindowBox::Height>(QStringLiteral("Height"), 0)),
      R::Kept(R::Number<Row, Box..., &TWindowBox::Width>(QStringLiteral("Width"), 0)),
  };
}
