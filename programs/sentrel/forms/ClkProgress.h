#pragma once
// A small round control that shows progress as a clock face: a disc in one
// colour over which a sector in the other grows clockwise from 12 o'clock;
// after a full turn the colours change places and the sweep starts again.
// The watchdog shows with it how much of the backup interval has passed.
//
// Interval is the value of a full turn (and the base's timer interval in
// ms); Position maps onto the angle, which the base's timer also advances
// in psOn.

#include "ui/ProgressBar.h"

#include <QRect>

// The box of the disc and the sector in a control of height h: a square
// from (1, 1) whose size keeps the centre on a whole pixel.
QRect ClockFaceBox(int h);

class TClkProgress : public TCustomProgress {
  Q_OBJECT
public:
  explicit TClkProgress(QWidget* parent = nullptr);

  int Position() const;
  void SetPosition(int value);
  // The value of a full turn; below 1 taken as 1.
  void SetInterval(int value);
  TColor ForeColor() const { return FProgressForeColor; }
  void SetForeColor(TColor color);
  TColor BackColor() const { return FProgressBackColor; }
  void SetBackColor(TColor color);
  bool Flat() const { return FFlat; }
  void SetFlat(bool flat);
  // The disc is ForeColor and the remaining sector BackColor.
  bool Toggled() const { return FToggle; }
  int Angle() const { return FMarquee.Current; }
  // Back to 12 o'clock with the colours in their first roles.
  void Reset();

  QSize sizeHint() const override { return {26, 26}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool FToggle = true;
  bool FFlat = true;
};
