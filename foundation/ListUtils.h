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
QString SwapQuotesForIni(const QString& Entry);
QString SwapQuotesFromIni(const QString& Stored);
// Removes the keys Prefix + N (decimal) with N >= First from the section.
void DeleteListKeysFrom(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, int First);

// When Section exists: List is cleared and gets the non-empty values of the
// keys 0 ... Count - 1 that it does not hold yet (missing keys are skipped).
// When it does not exist, List stays as it is.
void LoadHistoryList(const TMemIniFile& IniFile, const QString& Section, const QString& Prefix, TStringList& List,
                     int Count, bool SwapQuotes);
void LoadHistory(const TMemIniFile& IniFile, const QString& Section, const QString& Prefix, TStringList& List,
                 bool SwapQuotes);
// The same from a file read whole; a file that cannot be read leaves List
// as it is (the failure is logged).
void LoadHistoryListFromFile(const QString& FileName, const QString& Section, const QString& Prefix,
                             TStringList& List, int Count, bool SwapQuotes);
void LoadHistoryFromFile(const QString& FileName, const QString& Section, const QString& Prefix, TStringList& List,
                         bool SwapQuotes);

// Writes at most Count entries; with Erase the section is removed first.
void SaveHistoryList(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                     const TStringList& List, int Count, bool SwapQuotes);
void SaveHistory(TMemIniFile& IniFile, const QString& Section, const QString& Prefix, bool Erase,
                 const TStringList& List, bool SwapQuotes);
// The same into a file (its other content kept; a new file is UTF-16 LE).
// Raises EFOpenError when the file exists but cannot be read and EWriteError
// when it cannot be written; the old file then stays as it was.
void SaveHistoryListToFile(const QString& FileName, const QString& Section, const QString& Prefix, bool Erase,
                           const TStringList& List, int Count, bool SwapQuotes);
void SaveHistoryToFile(const QString& FileName, const QString& Section, const QString& Prefix, bool Erase,
                       const TStringList& List, bool SwapQuotes);

// Puts Entry at the top: a new one is inserted (the last entry dropped when
// the list has MaxCount or more); one already there moves up and takes the
// letter case of Entry. Nothing for an empty Entry.
void AddToMruList(TStringList& List, const QString& Entry, int MaxCount);
void AddToHistory(TStringList& List, const QString& Entry);
// Deletes the first entry equal to Entry; nothing for an empty Entry.
void RemoveFromList(TStringList& List, const QString& Entry);
// Drops the object of every entry (shared objects are released).
void FreeListObjects(TStringList& List);

// Empty for an empty Name; else Name with its path placeholders expanded,
// made absolute against the task folder and ending in Ext.
QString ExpandTaskFileName(const QString& Name, const QString& Ext);
// Removes FileName, then puts its name relative to the task folder at the
// top; returns that name.
QString AddTaskToHistory(THistoryList& List, const QString& FileName);
// List gets the entries of Strings that carry no object, the first on top.
void FillHistoryList(const TStringList& Strings, THistoryList& List);
// Inserts the task (relative to the task folder) with its tag at Index (0
// when Index < 0) unless the list holds it; with Index < 0 a held entry
// moves to the top with the new tag.
void InsertRecentTask(TStringList& List, const QString& FileName, int Index, const QVariant& Tag);
// "TN-Zip-%date%".
QString GetDefaultZipName();
