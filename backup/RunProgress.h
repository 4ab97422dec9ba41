#pragma once
// The widget-free half of the progress window: the values the next redraw
// puts on the screen, the routing of the two status lines, the caps of the
// total percentage, the texts of the labels, the estimate of the remaining
// time and the placement rules. The window (backup/forms/ProgressWindow.h)
// only stores what the run reports here and draws it from its timer.
//
// Run-thread only, like the observer.

#include "backup/RunObserver.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The values of the next redraw.
struct TUpdateStatus {
  QString Subject;   // source label ("File ")
  QString Action;    // verb text
  QString Notice;   // the prompt (item name)
  QString Status1, Status2;
  QString Speed;
  QString ElapsedTime;
  QString TotAmount;
  qint64 FSize = 0;  // amount of the current item
  int Single = 0;    // file percentage
  int Total = 0;     // total percentage
};

// "File", "Directory", "Zip archive", "Temporary zip archive"; empty for ssNoSrc.
QString SourceLabel(TSourceSelection source);
// The verb text of an action ("is being copied"); empty for acNone and acAddVerify.
QString ActionVerb(TFileAction action);
// Whole hours (at least two digits) + ":nn:ss".
QString ElapsedTimeText(qint64 ms);

class TProgressState {
public:
  const TUpdateStatus& Values() const { return FValues; }
  TFileAction Action() const { return FAction; }

  // Before each progress view and after each status view.
  void Reset();
  void SetSwapped(bool swapped) { FSwapped = swapped; }
  void SetSourceType(TSourceSelection source);
  void SetAction(TFileAction action);
  // A non-empty hint replaces the verb text (and the next SetAction always takes effect).
  void SetActionHint(const QString& hint);
  void SetPrompt(const QString& prompt) { FValues.Notice = prompt; }
  void SetStepAmount(qint64 amount) { FValues.FSize = amount; }
  void SetStepProgress(int percent) { FValues.Single = qBound(0, percent, 100); }
  void SetSpeed(const QString& speed) { FValues.Speed = speed; }
  void SetElapsed(qint64 ms) { FValues.ElapsedTime = ms < 0 ? QString() : ElapsedTimeText(ms); }
  void SetTotalAmount(const QString& text) { FValues.TotAmount = text; }
  // Values above 98 become 99; committed as the base of TempTotalProgress.
  void SetTotalProgress(int percent);
  void SetTempTotalProgress(int percent);
  // Adds to the committed total without cap (the status view's 100).
  void UpdateTotalProgress(int value);
  void SetFinalTotal(int percent) { FValues.Total = percent; }

  // The first index is 1, or 2 when swapped: it always writes line 1. The
  // other index writes line 1 until the first one reported, then line 2.
  void WriteStatus(int index, const QString& text);
  void SetStatusLines(const QString& line1, const QString& line2);
  void RestartStatusRouting() { FUseFirstStatus = true; }

  // The percentage labels: "42% of 1.5 MB" (or "of 3 files" for acZipVerify).
  QString FilePercentText() const;
  QString TotalPercentText() const;
  // Speed and elapsed time as the second line shows them.
  QString SpeedText() const;

private:
  TUpdateStatus FValues;
  TFileAction FAction = TFileAction::acNone;
  TSourceSelection FSource = TSourceSelection::ssNoSrc;
  int FLastTotal = 0;
  bool FSwapped = false;
  bool FUseFirstStatus = true;
};

// The remaining time of a run, from the total percentage of the run
// together with the bytes and files the window saw done: between two steps
// of the percentage the bytes and files done since the last step carry the
// fraction on, so the estimate moves smoothly from the first percent on.
class TRemainingTime {
public:
  void Reset();
  // The run reported its total percentage (0-99; negative: unknown).
  void Total(int percent, qint64 elapsedMs);
  // An item finished or advanced: bytes and files done so far.
  void Done(qint64 bytes, qint64 files);
  // The estimate in ms; -1 while there is none (no total yet, or too early).
  qint64 RemainingMs(qint64 elapsedMs) const;
  // The fraction of the run done, 0 to 1 (-1 unknown).
  double Fraction() const;

  static constexpr qint64 MinElapsedMs = 1000;

private:
  int FPercent = -1;
  qint64 FBytes = 0, FFiles = 0;
  qint64 FBytesAtStep = 0, FFilesAtStep = 0;
};

// "about 1:02:03" style text of a remaining time; empty for < 0.
QString RemainingTimeText(qint64 ms);

// The place of parallel instance n >= 1 in a work area: rows of windows
// 10 px apart, at least one row however low the work area is.
QPoint TiledPosition(int instance, const QRect& workArea, const QSize& window);
// Keeps a window inside the work area: 50 px in from an edge it would cross.
QPoint KeepInWorkArea(const QPoint& pos, const QSize& window, const QRect& workArea);
