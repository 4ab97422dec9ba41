#pragma once
// The source entries of a backup task in its task file: section "DirFilter"
// (the task's predefined directory filter masks) and one section per entry,
// "Dir000", "Dir001" ..., counted by "DirCount" of section "Global".
//
// Reading goes on past an entry that cannot be read or resolved: that entry
// is marked not available (with the reason in Problem) and keeps what could
// be read, so the next write stores it again. Only a cancelled prompt ends
// the read.

#include "backup/SourceDirs.h"
#include "backup/SourceEntries.h"
#include "foundation/Interaction.h"
#include "foundation/TimePeriod.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class TMemIniFile;
class TSettingSink;
class TTaskIniReader;

// Resolves dir in place (a volume-name path to its mount, for example); the
// volume label of a removable drive is given. Prompts only when prompt is
// set. Results as ResolveSourceDir (TSourceDirResult).
using TSourceDirResolver = std::function<int(QString& dir, const QString& volume, bool prompt)>;

struct TEntryReadOptions {
  TInteraction Interaction = TInteraction::iaNone;
  // Replaces the source of the first entry; only "Dir000" is then read.
  QString ReplSourceDir;
  // The time slot of new entries (the editor's default).
  TTimePeriod NewPeriod;
  // Empty: ResolveSourceDir with DirOptions (ReadTaskFile fills them from
  // the task: NoVolCheck, SkipDir, DestMode, the account).
  TSourceDirResolver Resolver;
  TSourceDirOptions DirOptions;
};

// The section name of entry n: "Dir" and n with at least three digits.
QString EntrySectionName(int n);

// "DirFilter": Count masks "Mask000" ..., each unquoted and taken from behind
// its first "|" when text follows it.
QStringList ReadDirFilter(const TTaskIniReader& in);
void WriteDirFilter(TMemIniFile& ini, const QStringList& masks);

// Reads the entries 0 ... dirCount - 1 that exist and name a source, and
// appends them. False when the user cancelled a prompt (the entry being read
// is appended as it stands).
bool ReadSourceEntries(const TTaskIniReader& in, int dirCount, const TEntryReadOptions& options,
                       TSourceEntryList& entries);
// One entry section into entry (already created with its FileMode); no
// directory is touched.
void ReadSourceEntryKeys(const TTaskIniReader& in, const QString& section, TExtensionList& entry);
// The counts a run writes into an entry section: files and bytes (-1 when
// unknown) and the synchronisation count.
void ReadEntryCounts(const TTaskIniReader& in, const QString& section, int& files, qint64& bytes, quint32& sync);
// The counts a run writes back into the entry's section, in their order.
void WriteEntryCounts(const TSettingSink& out, const QString& section, const TExtensionList& entry);

// Writes "DirCount" into "Global" and the entries in the order given (all in
// list order when it is empty) as "Dir000" ...; an order index out of range
// is skipped.
void WriteSourceEntries(TMemIniFile& ini, const TSourceEntryList& entries, const QVector<int>& order = {});
void WriteSourceEntry(TMemIniFile& ini, const QString& section, const TExtensionList& entry);
