#pragma once
// Reading the values of a task file that came from outside: typed reads with
// the defaults of the stored form, a note for every value that is not of its
// kind (the default is then taken), and an error naming file, section and key
// for what no default can mend (a count beyond its bound, a value too long).
//
// Look-ups go through a small table of each section's keys over the lines of
// the file as loaded, without copying them.

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"

#include <QString>
#include <QStringList>

#include <vector>

class TTaskCipher;

// A task file that cannot be read as a task; the message names the file, and
// the section and key where one is to blame.
TN_DECLARE_EXCEPTION(ETaskFileError, Exception);

// A task file opened for reading, with direct look-ups of its values.
class TTaskIniFile : public TUnicodeIniFile {
public:
  explicit TTaskIniFile(const QString& fileName) : TUnicodeIniFile(fileName, TIniOpen::ForRead) {}
  // The value of the first key of that name in the section (names compare
  // without regard to case); null when there is none.
  const QString* FindValue(const QString& section, const QString& key) const;
  bool HasSection(const QString& section) const { return Table(section) != nullptr; }

private:
  // A section with an open-addressing table of its keys (line positions + 1,
  // 0 = free), built on its first look-up; a section the file does not hold
  // is kept by its name with no table, so asking again costs nothing.
  struct TKeyTable {
    QString Name;
    const TSection* Section = nullptr;
    std::vector<int> Slots;
  };
  const TKeyTable* Table(const QString& section) const;
  mutable std::vector<TKeyTable> FTables;
  mutable int FLast = -1;
};

class TTaskIniReader {
public:
  TTaskIniReader(const TTaskIniFile& ini, const QString& fileName);

  const QString& FileName() const { return FFileName; }
  const QStringList& Warnings() const { return FWarnings; }

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  // The value; def when the key is missing. A value longer than the bound of
  // a value raises ETaskFileError.
  QString String(const QString& section, const QString& key, const QString& def = QString()) const;
  // Decimal or "0x" hexadecimal; a value of another kind gives def and a warning.
  int Integer(const QString& section, const QString& key, int def) const;
  qint64 Int64(const QString& section, const QString& key, qint64 def) const;
  // A number, non-zero = true.
  bool Bool(const QString& section, const QString& key, bool def) const;
  // A count in 0 ... max; anything else raises ETaskFileError.
  int Count(const QString& section, const QString& key, int max) const;
  // A value in 0 ... max; another gives def and a warning.
  int Ranged(const QString& section, const QString& key, int def, int max) const;
  // A number in min ... max: one outside takes the nearer bound, one of
  // another kind def, each with a warning; def when the key is missing.
  qint64 Bounded(const QString& section, const QString& key, qint64 def, qint64 min, qint64 max) const;
  int Bounded(const QString& section, const QString& key, int def, int min, int max) const
  {
    return int(Bounded(section, key, qint64(def), qint64(min), qint64(max)));
  }
  template <typename E>
  E Enum(const QString& section, const QString& key, E def, E last) const
  {
    return static_cast<E>(Ranged(section, key, int(def), int(last)));
  }
  // A stored password deciphered (TaskSecrets.h); one that does not
  // decipher reads as empty, with a warning.
  QString Password(const QString& section, const QString& key, const TTaskCipher& cipher) const;

  void Warn(const QString& section, const QString& key, const QString& problem) const;
  [[noreturn]] void Fail(const QString& section, const QString& key, const QString& problem) const;
  // "Task file "f", section [s], key k: problem".
  QString Describe(const QString& section, const QString& key, const QString& problem) const;

private:
  const QString* Find(const QString& section, const QString& key) const;

  const TTaskIniFile& FIni;
  QString FFileName;
  mutable QStringList FWarnings;
};
