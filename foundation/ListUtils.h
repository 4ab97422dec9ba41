#pragma once
// Short lists kept between sessions (recent destinations, sources, servers,
// filters, task files) in one section of an ini file, and the recent-task
// lists of the main window.
//
// Stored form: in section S the keys Prefix + "0", Prefix + "1", ... hold the
// entries, newest first (Prefix "History" when empty). Saving removes the
// keys of the prefix beyond the entries written, so a deleted entry never
// comes back; other keys of the section stay.
//
// With quote swapping each double quote of an entry is stored as "#", so
// that entries in quotes survive the ini file. The swapping can be undone:
// a "#" of the entry itself is stored as "%0023" (and a "%" that stands
// before four hexadecimal digits as "%0025"), so every entry reads back as
// it was written. Lists stored by earlier versions read as before.
//
// The combo-box and list-box forms are in ui/ListControls.h. Main thread
// only (the task folder is program-wide state).

#include "foundation/HistoryList.h"
#include "foundation/StringList.h"

#include <QString>

class TMemIniFile;

inline constexpr int DefHistoryCount = 50;
inline const QString DefHistoryPrefix = QStringLiteral("History");

// The stored form of an entry with quote swapping, and back.
QString SwapQuotesForIni(const QString& entry);
QString SwapQuotesFromIni(const QString& stored);
// Removes the keys prefix + N (decimal) with N >= first from the section.
void DeleteListKeysFrom(TMemIniFile& iniFile, const QString& section, const QString& prefix, int first);

// When section exists: list is cleared and gets the non-empty values of the
// keys 0 ... count - 1 that it does not hold yet (missing keys are skipped).
// When it does not exist, list stays as it is.
void LoadHistoryList(const TMemIniFile& iniFile, const QString& section, const QString& givenPrefix, TStringList& list,
                     int count, bool swapQuotes);
void LoadHistory(const TMemIniFile& iniFile, const QString& section, const QString& prefix, TStringList& list,
                 bool swapQuotes);
// The same from a file read whole; a file that cannot be read leaves list
// as it is (the failure is logged).
void LoadHistoryListFromFile(const QString& fileName, const QString& section, const QString& prefix,
                             TStringList& list, int count, bool swapQuotes);
void LoadHistoryFromFile(const QString& fileName, const QString& section, const QString& prefix, TStringList& list,
                         bool swapQuotes);

// Writes at most count entries; with erase the section is removed first.
void SaveHistoryList(TMemIniFile& iniFile, const QString& section, const QString& givenPrefix, bool erase,
                     const TStringList& list, int count, bool swapQuotes);
void SaveHistory(TMemIniFile& iniFile, const QString& section, const QString& prefix, bool erase,
                 const TStringList& list, bool swapQuotes);
// The same into a file (its other content kept; a new file is UTF-16 LE).
// Raises EFOpenError when the file exists but cannot be read and EWriteError
// when it cannot be written; the old file then stays as it was.
void SaveHistoryListToFile(const QString& fileName, const QString& section, const QString& prefix, bool erase,
                           const TStringList& list, int count, bool swapQuotes);
void SaveHistoryToFile(const QString& fileName, const QString& section, const QString& prefix, bool erase,
                       const TStringList& list, bool swapQuotes);

// Puts entry at the top: a new one is inserted (the last entry dropped when
// the list has maxCount or more); one already there moves up and takes the
// letter case of entry. Nothing for an empty entry.
void AddToMruList(TStringList& list, const QString& entry, int maxCount);
void AddToHistory(TStringList& list, const QString& entry);
// Deletes the first entry equal to entry; nothing for an empty entry.
void RemoveFromList(TStringList& list, const QString& entry);
// Drops the object of every entry (shared objects are released).
void FreeListObjects(TStringList& list);

// Empty for an empty givenName; else givenName with its path placeholders expanded,
// made absolute against the task folder and ending in givenExt.
QString ExpandTaskFileName(const QString& givenName, const QString& givenExt);
// Removes fileName, then puts its name relative to the task folder at the
// top; returns that name.
QString AddTaskToHistory(THistoryList& list, const QString& fileName);
// list gets the entries of strings that carry no object, the first on top.
void FillHistoryList(const TStringList& strings, THistoryList& list);
// Inserts the task (relative to the task folder) with its tag at index (0
// when index < 0) unless the list holds it; with index < 0 a held entry
// moves to the top with the new tag.
void InsertRecentTask(TStringList& list, const QString& fileName, int index, const QVariant& tag);
// "TN-Zip-%date%".
QString GetDefaultZipName();
