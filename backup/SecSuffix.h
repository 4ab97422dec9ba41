#pragma once
// Names of old versions (security copies kept when a backup replaces a file)
// and of synchronisation copies (kept when a synchronisation deletes or
// replaces one), built from the task's suffix patterns.
//
// Pattern language: plain text with the placeholders %fdate% (the time of the
// file, "yyyy-mm-dd-hh-nn"), %bdate% (today, "yyyy-mm-dd"), %btime% (now,
// "hh-nn-ss"), matched in any case, and "#", the history counter that the copy
// of one file replaces by the version number. A backup pattern is stored with
// its history numbers: FileSuffix, then MaxHist when it is 2 or more, then
// "/" AgeInWeeks "/" MinHist when AgeInWeeks is above 0 ("old-#3/4/2").
//
// Plain functions without state. The default suffixes come from the
// preferences passed in.

#include "backup/SecurityCopies.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/PreferencesFwd.h"

#include <QDateTime>
#include <QString>

// ---- names from outside

// Whether a suffix, prefix or folder name of security copies can stand in
// one file-name component: not empty, no "/" or other character a file name
// cannot hold, and not "." or "..". A task file from elsewhere could
// otherwise move old versions out of the destination.
bool IsSecNameComponent(const QString& part);

// ---- old versions

// Pattern before its first "%"; without one, before its first "#"; else all.
QString GetSuffixStem(const QString& pattern);
// The placeholders replaced by their masks ("????-??-??" and so on).
QString SuffixToMask(const QString& pattern);
// Whether "." + stem occurs in fileName (without its extension when
// stripExt). A pattern without a stem ("#", "%fdate%") needs a name part of
// its own form: "." + digits where the counter or the dates stand.
bool HasCopySuffix(const QString& fileName, const QString& pattern, bool stripExt);
// fileName without the first "." + stem and the rest of that name part (for
// a pattern without a stem, without the first name part of its form).
QString RemoveCopySuffix(const QString& fileName, const QString& pattern);
// %bdate% and %btime% expanded (%fdate% and "#" kept); the default backup
// suffix, unexpanded, for an empty pattern.
QString ExpandBakSuffix(const QString& pattern, const TTnSecCopySettings& defaults, const QDateTime& now);
// As ExpandBakSuffix with %fdate% from fileTime (the current time when invalid).
QString ExpandBakFileSuffix(const QString& pattern, const QDateTime& fileTime, const TTnSecCopySettings& defaults,
                            const QDateTime& now);
// The date "yyyy?mm?dd" at index (1-based) of name; false and 0 when the
// parts are no numbers or no valid date.
bool TryGetCopyDateTime(const QString& name, int index, TDateTime& date);
// The same as seconds since 1970-01-01 (0 on failure).
bool TryGetCopyDate(const QString& name, int index, quint32& unixTime);

// The stored form of a backup pattern with its history numbers, and back.
// SplitSecSuffix leaves the pattern itself in suffix; MinHist is read in the
// form without "#" as well, so a limit the user set is never lost.
void SplitSecSuffix(QString& suffix, int& maxHist, int& minHist, int& ageInWeeks);
QString JoinSecSuffix(const QString& suffix, int maxHist, int minHist, int ageInWeeks);

void SetDefaultBakSettings(TSecSettings& settings, const TTnSettings& program);
void SetDefaultSyncSettings(TSecSettings& settings, const TTnSettings& program);

// ---- synchronisation copies

// The default sync suffix as it stands for an empty pattern, else SuffixToMask.
QString SyncSuffixToMask(const QString& pattern, const TTnSecCopySettings& defaults);
// "." + pattern expanded; empty for an empty pattern.
QString ExpandSyncSuffix(const QString& pattern, const QDateTime& fileTime, const QDateTime& now);
// A leading "+" puts the suffix after the whole name, else it goes before the
// extension. An empty pattern (or "+" alone) leaves the name as it is.
QString MakeSyncCopyName(const QString& fileName, const QString& pattern, const QDateTime& fileTime,
                         const QDateTime& now);
QString MakeSyncCopyName(const QString& fileName, const QString& pattern, const QDateTime& fileTime);
// True when fileName is not a synchronisation copy under pattern; the flags
// name the packed form of the destination copies.
bool IsNotSyncCopy(const QString& fileName, const QString& pattern, bool isZip, bool isGz, bool isEnc,
                   const TTnSecCopySettings& defaults);
// "-" + pattern expanded (dirTime for %fdate%, or only the current date and
// time); empty for an empty pattern.
QString ExpandSyncDirSuffix(const QString& pattern, const QDateTime& dirTime, const QDateTime& now);
QString ExpandSyncDirSuffixNow(const QString& pattern, const QDateTime& now);
