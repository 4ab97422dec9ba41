/*
 * Keeps the restore task's state consistent when it is created, edited, or swapped against a
 * snapshot. The setters change a field together with its history, while SaveOptions and
 * RestoreOptions copy fields to and from ROptions. The part shared with other tools goes through
 * the header's templates, the rest is copied here. A field added to one direction must be added to
 * the other, or putting the snapshot back gives it a stale or default value.
 */
#include "restore/RestoreTask.h"

#include "backup/SecSuffix.h"
#include "foundation/DriveUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"

#include <QDate>

#include <cmath>

namespace {

TDateTime Today()
{
  // The fraction of a TDateTime is the time of day, so rounding down leaves the bare date:
  // 45000.75 becomes 45000.
  return std::floor(NowDateTime());
}

}  // namespace

void PutFirstInHistory(QStringList& list, const QString& entry, int maxCount)
{
  if (entry.isEmpty())
    return;
  // Removing first turns a repeated entry into a move: A, B, C with C entered again gives C, A, B.
  list.removeAll(entry);
  list.prepend(entry);
  while (list.size() > maxCount)
    list.removeLast();
}

bool SetRestoreFilter(TTextFilter& filter, TFilterMode mode, bool regular, const QString& text)
{
  filter.SetRegular(regular);
  filter.SetMode(mode);
  try {
    filter.SetFilter(text);
  } catch (const EFilterError&) {
    return false;
  }
  return true;
}

TRestoreTask::TRestoreTask(const TTnSettings& settings) : Date(Today()), DriveIdent(GetDriveFolderMask()), LastSource(DocFolder)
{
  SetToolTaskDefaults(*this, settings);
}

void TRestoreTask::SetSource(const QString& source)
{
  // An empty source leaves the history alone but still empties Source.
  PutFirstInHistory(SourceHistory, source, RestoreHistoryCount);
  Source = source;
}

void TRestoreTask::SetDest(const QString& dest)
{
  PutFirstInHistory(DestHistory, dest, RestoreHistoryCount);
  Dest = dest;
}

void TRestoreTask::SetUnpackMode(int kind)
{
  // The kinds exclude each other here, and a kind other than 1 or 2 clears both boxes;
  // SetUnpackBits(3) can set both.
  GzUnPack = kind == 1;
  ZipUnpack = kind == 2;
}

void TRestoreTask::SetUnpackBits(int bits)
{
  GzUnPack = (bits & 1) != 0;
  ZipUnpack = (bits & 2) != 0;
}

void TRestoreTask::ClearRestoreOptions()
{
  CreationTime = false;
  CopyPerms = false;
  CopySummary = false;
  Xattrs = false;
  Junctions = false;
  EmptyDirs = false;
  SyncMode = false;
}

void TRestoreTask::SaveOptions()
{
  TROptions& o = ROptions;
  SaveToolOptions(*this, o);
  o.Overwrite = Overwrite;
  o.DTime = DeltaTime;
  o.RMode = RestMode;
  o.DIgnore = DstIgnore;
  o.SecEnabled = SecurityCopies;
  o.GzPack = GzUnPack;
  o.ZipPack = ZipUnpack;
  o.ResArc = ResetChanged;
}

void TRestoreTask::RestoreOptions()
{
  const TROptions& o = ROptions;
  RestoreToolOptions(o, *this);
  Overwrite = o.Overwrite;
  DeltaTime = o.DTime;
  RestMode = o.RMode;
  DstIgnore = o.DIgnore;
  SecurityCopies = o.SecEnabled;
  GzUnPack = o.GzPack;
  ZipUnpack = o.ZipPack;
  ResetChanged = o.ResArc;
  // The snapshot has no fields for these boxes, so they are cleared instead of put back.
  // ResetChanged is not among them and keeps its saved value.
  ClearRestoreOptions();
}
