/*
 * Sets up the text viewer's arguments for a log: the first caption pair goes with the caller's
 * section marker, the second with the marker of error lines.
 */
#include "programs/common/forms/LogViewerArgs.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"

TShowTextDialog::TShowArgs LogViewerArgs(const QString& title, const QString& fileName, const QString& sectionMarker)
{
  TShowTextDialog::TShowArgs a;
  a.Title = title;
  a.FileName = fileName;
  a.PrevCap1 = _("Previous section");
  a.NextCap1 = _("Next section");
  a.SrchText1 = sectionMarker;
  a.PrevCap2 = _("Previous error");
  a.NextCap2 = _("Next error");
  // Has to match the prefix of TDeviceCopyRun::Error.
  a.SrchText2 = QStringLiteral("  *** ");
  a.Filter = SafeFormat(_("Log files|*.%s|all|*.*"), {QStringLiteral("log")});
  a.Line = 0;
  return a;
}
