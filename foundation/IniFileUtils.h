#pragma once
// Settings, task and job files in ini syntax.
//
// TMemIniFile holds a whole ini file in memory: an ordered list of sections,
// each an ordered list of lines "key=value" (or other text, kept as it is).
// Comment lines (beginning with ";" or "#") are kept where they stand, so a
// hand-written file keeps them when it is written back: those above the
// first section, those above a section header, and those among its keys.
// Empty lines are not kept; one follows every section when it is written.
// Section names and keys compare without regard to case; both are indexed
// by their case-folded form, so loading and every lookup take constant time
// however many sections a file has. Values that hold
// line breaks are stored with the breaks as the control pictures U+240D and
// U+240A, so reading them back never creates new keys or sections.
//
// TUnicodeIniFile is the suite's form: UTF-16 LE with a byte-order mark and
// the section [Unicode] naming the encoding. One opened for reading is never
// written; one opened for writing is written by Save(), or by its destructor
// when Save() was not called. Saving replaces the file atomically: on failure
// the old file stays as it was.

#include "foundation/TextCodec.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

class TMemIniFile {
public:
  // Loads the file (a missing file gives an empty model). Raises EFOpenError
  // when the file exists but cannot be read.
  explicit TMemIniFile(const QString& fileName);
  virtual ~TMemIniFile() = default;
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const QString& FileName() const { return FFileName; }
  // The encoding UpdateFile() writes: the one the file was read in, UTF-16 LE
  // for a new file.
  TTextEncoding Encoding() const { return FEncoding; }
  void SetEncoding(TTextEncoding encoding) { FEncoding = encoding; }
  // Lines are written with CR LF; this makes them end as in the file read
  // (LF when it held no CR LF), or with fallback when it held no line at all.
  // For files of other programs, which keep their own form.
  void KeepLineBreaks(const QString& fallback = QStringLiteral("\r\n"))
  {
    FLineBreak = FLoadedBreak.isEmpty() ? fallback : FLoadedBreak;
  }

  QString ReadString(const QString& section, const QString& ident, const QString& def) const;
  void WriteString(const QString& section, const QString& ident, const QString& value);
  // Decimal, or hexadecimal after "0x"; Default when the text is no number of
  // its kind or does not fit 32 bits.
  int ReadInteger(const QString& section, const QString& ident, int def) const;
  void WriteInteger(const QString& section, const QString& ident, int value);
  qint64 ReadInt64(const QString& section, const QString& ident, qint64 def) const;
  void WriteInt64(const QString& section, const QString& ident, qint64 value);
  // Read as an integer: true for any value but 0. Written as "1" or "0".
  bool ReadBool(const QString& section, const QString& ident, bool def) const;
  void WriteBool(const QString& section, const QString& ident, bool value);
  // Written with "." as decimal separator; "," is accepted on reading.
  double ReadFloat(const QString& section, const QString& ident, double def) const;
  void WriteFloat(const QString& section, const QString& ident, double value);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& ident) const;
  QStringList ReadSections() const;
  // The keys of a section, in order.
  QStringList ReadSection(const QString& section) const;
  // The lines of a section as "key=value", in order.
  QStringList ReadSectionValues(const QString& section) const;
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& ident);
  void Clear();

  // The stored form of the model in the given encoding (with byte-order mark
  // for the Unicode encodings).
  QByteArray ToBytes(TTextEncoding encoding) const;
  // Writes the model to the file in Encoding(); raises EWriteError.
  void UpdateFile();

protected:
  struct TLine {
    QString Key;    // the whole line when IsPair is false
    QString Value;
    bool IsPair = true;
    bool IsComment = false;
  };
  struct TSection {
    QString Name;
    QStringList Leading;  // comment lines above its header
    QVector<TLine> Lines;
    // Folded key -> its first pair line; only sections of more than a few
    // lines are indexed, smaller ones are faster scanned. Built at the first
    // look-up, so files that are loaded and walked line by line (task files)
    // never pay for it; a const look-up may build it, so one model is not
    // read from several threads at once.
    mutable QHash<QString, qsizetype> Keys;
    mutable bool Indexed = false;
  };

  TSection* FindSection(const QString& section);
  const TSection* FindSection(const QString& section) const;
  TSection& AddSection(const QString& section);
  static void ClearSection(TSection& s);
  void WriteFile(TTextEncoding encoding);
  // Counts changes of the model.
  quint64 Generation() const { return FGeneration; }
  void MarkChanged() { ++FGeneration; }

private:
  void Load(const QByteArray& data);
  static qsizetype LineOf(const TSection& s, const QString& ident);
  static const TLine* FindLine(const TSection& s, const QString& ident);
  static void AppendLine(TSection& s, TLine line);
  static void ReindexKeys(const TSection& s);
  void ReindexSectionsFrom(qsizetype first);

  QString FFileName;
  TTextEncoding FEncoding = TTextEncoding::Utf16LE;
  QString FLineBreak = QStringLiteral("\r\n");
  QString FLoadedBreak;  // empty until a file with a line break was read
  QStringList FPreamble;  // comment lines above the first section
  QVector<TSection> FSections;
  QHash<QString, qsizetype> FSectionIndex;  // folded name -> position in FSections
  quint64 FGeneration = 0;
};

// ReadInt64's rule on a text: "0x"/"0X" and hexadecimal digits when longer
// than two characters, else a decimal number; false for anything else.
bool TryIniTextToInt64(const QString& text, qint64* value);

enum class TIniOpen { ForRead, ForWrite, ForWriteCleared };

class TUnicodeIniFile : public TMemIniFile {
public:
  // ForRead: loaded, never written back. ForWrite: loaded, then [Unicode]
  // gets "Encoding=UTF-16LE" unless it holds an Encoding already.
  // ForWriteCleared: every section removed first.
  TUnicodeIniFile(const QString& fileName, TIniOpen how);
  static TUnicodeIniFile CreateForRead(const QString& fileName);
  static TUnicodeIniFile CreateForWrite(const QString& fileName, bool clearEntries);
  // A writable object that was not saved is saved here; a failure is logged,
  // since a destructor cannot raise. Call Save() to learn of failures.
  ~TUnicodeIniFile() override;

  bool ReadOnly() const { return FReadOnly; }
  // Writes the whole model in the stored form; raises EWriteError with
  // "Error writing to "<file>"" and the system error number. Writes after
  // Save() make the object unsaved again.
  void Save();

  void WriteProgramInfo(const QString& ident, const QString& value);
  // Removes every line of the section, keeping the section, empty, in its place.
  void EraseSectionValues(const QString& section);

private:
  bool FReadOnly;
  quint64 FSavedGeneration = 0;
  bool FSaveCalled = false;
};

// One-shot access to a single value: open, read or write, save, close. A
// file keeps the encoding it was read in; a new file is UTF-16 LE.
QString ReadIniString(const QString& fileName, const QString& section, const QString& ident, const QString& def);
int ReadIniInteger(const QString& fileName, const QString& section, const QString& ident, int def);
bool ReadIniBool(const QString& fileName, const QString& section, const QString& ident, bool def);
// The writers raise EWriteError (or EFOpenError) when the file cannot be read or written.
void WriteIniString(const QString& fileName, const QString& section, const QString& ident, const QString& value);
void WriteIniInteger(const QString& fileName, const QString& section, const QString& ident, int value);
void WriteIniBool(const QString& fileName, const QString& section, const QString& ident, bool value);
