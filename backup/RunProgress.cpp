/*
 * Turns what a run reports into the texts and numbers of its progress window, without touching a
 * widget. The setters of TProgressState change FValues at once, and its text getters build the
 * labels from them when asked. The last source and action are kept beside their texts, so a
 * repeated report changes nothing. TRemainingTime works apart from it: Done stores the running
 * amounts, Total takes them as the base of a new percentage, and RemainingMs extrapolates from
 * both.
 */
#include "backup/RunProgress.h"

#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"

QString SourceLabel(TSourceSelection source)
{
  switch (source) {
  case TSourceSelection::ssFile: return _("File");
  case TSourceSelection::ssDir: return _("Directory");
  case TSourceSelection::ssZip: return _("Zip archive");
  case TSourceSelection::ssTempZip: return _("Temporary zip archive");
  default: return QString();
  }
}

QString ActionVerb(TFileAction action)
{
  switch (action) {
  case TFileAction::acCopy: return _("is being copied");
  case TFileAction::acCompress: return _("is being compressed");
  case TFileAction::acUnCompress: return _("is being decompressed");
  case TFileAction::acEncrypt: return _("is being encrypted");
  case TFileAction::acDecrypt: return _("is being decrypted");
  case TFileAction::acVerify:
  case TFileAction::acZipVerify: return _("is being verified");
  case TFileAction::acFtpWrite: return _("is being written via FTP");
  case TFileAction::acFtpRead: return _("is being read via FTP");
  case TFileAction::acScan: return _("is being scanned");
  case TFileAction::acZipCopy:
  case TFileAction::acSegmentCopy: return _("is being added to zip archive");
  case TFileAction::acPrepare: return _("is being prepared");
  default: return QString();
  }
}

QString ElapsedTimeText(qint64 ms)
{
  ms = qMax<qint64>(0, ms);
  const qint64 hours = ms / 3600000;
  const qint64 seconds = ms / 1000;
  return QStringLiteral("%1:%2:%3")
      .arg(hours, 2, 10, QLatin1Char('0'))
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// FSwapped and FUseFirstStatus survive a reset; the routing of the status lines starts afresh
// through RestartStatusRouting.
void TProgressState::Reset()
{
  FValues = TUpdateStatus();
  FAction = TFileAction::acNone;
  FSource = TSourceSelection::ssNoSrc;
  FLastTotal = 0;
}

void TProgressState::SetSourceType(TSourceSelection source)
{
  if (source == FSource)
    return;
  FSource = source;
  const QString label = SourceLabel(source);
  FValues.Subject = label.isEmpty() ? QString() : label + u' ';
}

void TProgressState::SetAction(TFileAction action)
{
  // Without this return a repeated acAddVerify would append its suffix again. The suffix builds on
  // the verb already there: acCopy, then acAddVerify gives "is being copied and verified".
  if (action == FAction)
    return;
  if (action == TFileAction::acAddVerify)
    FValues.Action += _(" and verified");
  else
    FValues.Action = ActionVerb(action);
  if (action == TFileAction::acScan)
    FValues.Single = 0;
  FAction = action;
}

void TProgressState::SetActionHint(const QString& hint)
{
  if (hint.isEmpty())
    return;
  FValues.Action = hint;
  // With acNone here the verb last set can be set again and replaces the hint; until then
  // FilePercentText stays empty.
  FAction = TFileAction::acNone;
}

void TProgressState::SetTotalProgress(int percent)
{
  FLastTotal = qMin(percent, 99);
  FValues.Total = qBound(0, FLastTotal, 100);
}

void TProgressState::SetTempTotalProgress(int percent)
{
  // FLastTotal stays as committed, so repeated calls do not add up: after a committed 40, calls
  // with 5 and then 7 show 45 and 47.
  FValues.Total = qBound(0, qMin(FLastTotal + percent, 99), 100);
}

void TProgressState::UpdateTotalProgress(int value)
{
  FLastTotal += value;
  FValues.Total = FLastTotal;
}

void TProgressState::WriteStatus(int index, const QString& text)
{
  const int first = FSwapped ? 2 : 1;
  if (index == first) {
    FValues.Status1 = text;
    FUseFirstStatus = false;
  } else if (FUseFirstStatus) {
    FValues.Status1 = text;
  } else {
    FValues.Status2 = text;
  }
}

void TProgressState::SetStatusLines(const QString& line1, const QString& line2)
{
  FValues.Status1 = line1;
  if (!line2.isEmpty())
    FValues.Status2 = line2;
}

QString TProgressState::FilePercentText() const
{
  if (FValues.FSize <= 0 || FAction == TFileAction::acNone)
    return QString();
  const QString amount = FAction == TFileAction::acZipVerify ? FileCountText(int(FValues.FSize), false)
                                                              : FileSizeToStr(FValues.FSize, true);
  return QString::number(FValues.Single) + u'%' + _(" of ") + amount;
}

QString TProgressState::TotalPercentText() const
{
  if (FValues.TotAmount.isEmpty())
    return QString();
  return QString::number(FValues.Total) + u'%' + _(" of ") + FValues.TotAmount;
}

QString TProgressState::SpeedText() const
{
  if (FValues.ElapsedTime.isEmpty())
    return FValues.Speed;
  if (FValues.Speed.isEmpty())
    return FValues.ElapsedTime;
  return FValues.Speed + QStringLiteral(" - ") + FValues.ElapsedTime;
}

// ---------------------------------------------------------------- remaining time

void TRemainingTime::Reset()
{
  *this = TRemainingTime();
}

void TRemainingTime::Total(int percent, qint64 /*elapsedMs*/)
{
  // Only a change of the percentage moves the base; a repeated value would otherwise restart the
  // step and throw away the progress within it.
  if (percent < 0 || percent == FPercent)
    return;
  FPercent = percent;
  FBytesAtStep = FBytes;
  FFilesAtStep = FFiles;
}

void TRemainingTime::Done(qint64 bytes, qint64 files)
{
  FBytes = bytes;
  FFiles = files;
}

double TRemainingTime::Fraction() const
{
  if (FPercent <= 0)
    return -1;
  const double base = FPercent / 100.0;
  // What one percent took so far, in bytes and in files; what was done since
  // the last step, measured in those units, moves the fraction on within
  // the step (never past the next one).
  double within = 0;
  int measures = 0;
  if (FBytesAtStep > 0) {
    // At 20 percent with 200 bytes and 100 files, one percent is worth 10 bytes or 5 files. 5 more
    // bytes and 1 more file give 0.5 and 0.2, on average 0.35, so the fraction is 0.2035.
    within += double(FBytes - FBytesAtStep) / (double(FBytesAtStep) / FPercent);
    ++measures;
  }
  if (FFilesAtStep > 0) {
    within += double(FFiles - FFilesAtStep) / (double(FFilesAtStep) / FPercent);
    ++measures;
  }
  if (measures > 0)
    within = qBound(0.0, within / measures, 0.99);
  return qMin(0.999, base + within / 100.0);
}

qint64 TRemainingTime::RemainingMs(qint64 elapsedMs) const
{
  const double f = Fraction();
  if (f <= 0 || elapsedMs < MinElapsedMs)
    return -1;
  return qint64(double(elapsedMs) * (1.0 - f) / f);
}

QString RemainingTimeText(qint64 ms)
{
  if (ms < 0)
    return QString();
  // Round up to whole seconds: "0:00:00" left while the run still goes looks wrong.
  return ElapsedTimeText((ms + 999) / 1000 * 1000);
}

// ---------------------------------------------------------------- placement

QPoint TiledPosition(int instance, const QRect& workArea, const QSize& window)
{
  const int rows = qMax(1, workArea.height() / (window.height() + 10));
  // Columns fill from top to bottom. With 4 rows, instance 6 has n = 5 and lands in the second
  // column, second row; instance 0 shares the place of instance 1.
  const int n = qMax(0, instance - 1);
  return {workArea.left() + n / rows * (window.width() + 10) + 10,
          workArea.top() + n % rows * (window.height() + 10) + 10};
}

QPoint KeepInWorkArea(const QPoint& pos, const QSize& window, const QRect& workArea)
{
  QPoint p = pos;
  // QRect::right() is the last pixel inside, hence the + 1. The left edge is tested after the
  // right one, so a window too wide for the area ends 50 px from the left edge.
  if (p.x() + window.width() > workArea.right() + 1)
    p.setX(workArea.right() + 1 - window.width() - 50);
  if (p.x() <= workArea.left())
    p.setX(workArea.left() + 50);
  if (p.y() + window.height() > workArea.bottom() + 1)
    p.setY(workArea.bottom() + 1 - window.height() - 50);
  if (p.y() <= workArea.top())
    p.setY(workArea.top() + 50);
  return p;
}
