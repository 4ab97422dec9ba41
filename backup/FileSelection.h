#pragma once
// Whether a file of a source entry is backed up: its type against the
// entry's type lists, its name against the name filter, its attributes, its
// size and its times against the time slot.
//
// The tests are pure: a name and a file record in, a decision out. The free
// functions read an entry as it is (the editor's preview); a run compiles
// each entry once into a TFileSelection, whose tests allocate nothing, since
// they run for every file of every run. Times are local TDateTime values,
// as TFileInfo carries them; "today" comes from the context, which a run
// fills from its clock when it starts.
//
// Any thread may call the tests; a TFileSelection does not change after it
// is made and may be shared by threads.

#include "backup/SourceEntries.h"
#include "backup/TaskEnums.h"
#include "foundation/FileUtils.h"
#include "foundation/TimePeriod.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

// What the tests take from the run: the time slot of the command line
// (tmOff: none, tmError: an invalid one, which selects nothing), today's
// date and the time of the last backup.
struct TSelectionContext {
  TTimePeriod CmdTmPeriod{TTimeMode::tmOff};
  TDateTime Heute = 0;           // today, the date only
  TDateTime LastBackupTime = 0;  // 0: never
};

// Today's date (no time of day) from a clock; the system's local time
// when no clock is given.
TDateTime TodayFromClock(const std::function<QDateTime()>& clock = {});

// The type name of a file: its extension without the dot in upper case, or
// "<ohne>" when it has none.
QString FileTypeName(QStringView fileName);

bool MatchFileType(const QString& fileName, const TExtensionList& entry, QString& typeName);
bool MatchFile(const TSelectionContext& form, QStringView name, const TFileInfo& info, const TExtensionList& entry);
bool MatchSearchRec(const TSelectionContext& form, const TFileInfo& info, const TExtensionList& entry);
// Every attribute set to amInclude present, every one set to amExclude
// absent (values above amExclude act as amExclude).
bool MatchAttributes(const TAttributes& attributes, quint32 fileAttr);
bool MatchSize(const TSizeLimits& limits, qint64 size);
bool MatchTimeSlot(const TSelectionContext& form, const TFileInfo& info, const TTimePeriod& period);
bool MatchTime(const TSelectionContext& form, const TTimePeriod& period, TDateTime time);
// The slot that applies to an entry: the command line's, else the entry's
// own; nullptr when the command line's slot is invalid (nothing passes).
const TTimePeriod* EffectiveTimePeriod(const TSelectionContext& form, const TExtensionList& entry);

// One entry's selection, compiled for a run: the type list sorted for
// binary search, the filter with its masks and expression compiled, the
// time slot chosen. Copies what it needs: later changes to the entry do
// not reach it.
class TFileSelection {
public:
  TFileSelection(const TExtensionList& entry, const TSelectionContext& context);

  bool MatchFileType(QStringView fileName) const;
  // Name filter, attributes, size and time slot (MatchSearchRec).
  bool MatchFile(QStringView name, const TFileInfo& info) const;
  bool MatchSearchRec(const TFileInfo& info) const { return MatchFile(info.Name, info); }
  // What the walk of a run asks: type and the rest.
  bool Selects(const TFileInfo& info) const { return MatchFileType(info.Name) && MatchSearchRec(info); }

private:
  bool TypeListed(QStringView typeName) const;

  TIncludeMode FInclMode;
  bool FValidInclMode;
  std::vector<QString> FTypes;  // sorted without regard to case
  TTextFilter FFilter;
  TAttributes FAttributes;
  TSizeLimits FSizeLimits;
  TSelectionContext FContext;
  bool FTimeValid;              // false: an invalid command-line slot
  TTimePeriod FPeriod;
};
