#pragma once
// A flat progress bar drawn by the suite itself: a position bar and two
// marquee modes for work of unknown total, advanced by a timer (10 ms,
// 2 pixels per advance: about 200 pixels per second) or by nudges.

#include "StyleUtils.h"

#include <QRect>
#include <QWidget>

class QTimer;

enum class TProgressStatus { psOn, psOff, psNudge };
enum class TNewProgressBarStyle { npsNormal, npsReverse, npsContinuous };

// The marquee state that painting moves on.
struct TMarqueeState {
  int Current = 0;   // offset in pixels
  bool Forward = true;
};

// The filled rectangle of a progress bar of w × h pixels; wraps the
// marquee state where the block has reached its end.
int ProgressBarInset(int border, int h);
QRect ProgressBarRect(TNewProgressBarStyle style, int w, int h, int border, int position, int minValue,
                      int maxValue, int barWidth, TMarqueeState& marquee);

// Striped marquee with a timer; the base of TNewProgressBar.
class TCustomProgress : public QWidget {
  Q_OBJECT
public:
  explicit TCustomProgress(QWidget* parent = nullptr);

  TProgressStatus Status() const { return FProgressStatus; }
  void SetStatus(TProgressStatus status);
  void Start() { SetStatus(TProgressStatus::psOn); }
  void Stop() { SetStatus(TProgressStatus::psOff); }
  // Suspends or resumes the timer; the status stays.
  void Pause(bool paused);
  // In psNudge one advance per Interval + 1 nudges.
  void Nudge();

  int Interval() const { return FProgressInterval; }
  void SetInterval(int ms);
  int Increment() const { return FIncr; }
  void SetIncrement(int pixels) { FIncr = pixels; }
  bool TimerActive() const;
  int Current() const { return FMarquee.Current; }

signals:
  // After each advance.
  void incremented();

protected:
  void paintEvent(QPaintEvent* event) override;
  void Advance();

  TMarqueeState FMarquee;
  TColor FProgressForeColor = 0xFF0000;
  TColor FProgressBackColor = 0x0000FF;

private:
  QTimer* FProgressTimer;
  TProgressStatus FProgressStatus = TProgressStatus::psOff;
  int FProgressInterval = 10;
  int FIncr = 2;
  int FNudgeCounter = 0;
};

class TNewProgressBar : public TCustomProgress {
  Q_OBJECT
public:
  explicit TNewProgressBar(QWidget* parent = nullptr);

  int Position() const { return FPos; }
  void SetPosition(int v);
  int Min() const { return FMin; }
  void SetMin(int v);
  int Max() const { return FMax; }
  void SetMax(int v);
  int BarWidth() const { return FBarWidth; }
  void SetBarWidth(int v);
  int Border() const { return FBorder; }
  void SetBorder(int v);
  TNewProgressBarStyle Style() const { return FStyle; }
  void SetStyle(TNewProgressBarStyle style);
  bool Flat() const { return FFlat; }
  void SetFlat(bool flat);
  bool Transparent() const { return FTrans; }
  void SetTransparent(bool on);
  TColor BarColor() const { return FProgressForeColor; }
  void SetBarColor(TColor c);
  TColor BackColor() const { return FProgressBackColor; }
  void SetBackColor(TColor c);

  void Reset();
  // The filled rectangle as the next paint draws it.
  QRect BarRect();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  int FPos = 0, FMin = 0, FMax = 100, FBarWidth = 50, FBorder = 1;
  TNewProgressBarStyle FStyle = TNewProgressBarStyle::npsNormal;
  bool FFlat = true;
  bool FTrans = true;
};
