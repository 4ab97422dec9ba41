/*
 * Parses ini text into ordered sections and lines, answers look-ups from them and writes the whole
 * model back as one file. Between loading and saving, the readers and writers work in memory only.
 * One hash leads from a folded name to a section's position, and another, built when a larger
 * section is first searched, leads to a key's line; both hold positions, so removals must renew
 * them. A change counter lets the destructor of the writable form tell whether a save is still
 * due.
 */
#include "foundation/IniFileUtils.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <algorithm>

namespace {

constexpr QChar kCrPicture(0x240D);
constexpr QChar kLfPicture(0x240A);

// A raw break in a name or value would end its line when the file is read back, and the rest would
// be taken for a new key or section.
QString EscapeBreaks(QString s)
{
  if (s.contains(u'\r') || s.contains(u'\n'))
    s.replace(u'\r', kCrPicture).replace(u'\n', kLfPicture);
  return s;
}

QString UnescapeBreaks(QString s)
{
  if (s.contains(kCrPicture) || s.contains(kLfPicture))
    s.replace(kCrPicture, u'\r').replace(kLfPicture, u'\n');
  return s;
}

// False when the text surely holds no stored line break: no character as
// high as the control pictures (a loop the compiler vectorises).
bool MayHoldBreaks(QStringView s)
{
  // The LF picture, U+240A, is the lower of the two, so one comparison covers both. Other high
  // text, such as U+4E2D, also gives true and merely takes the slower copy.
  char16_t high = 0;
  for (const QChar c : s)
    high = std::max(high, c.unicode());
  return high >= kLfPicture.unicode();
}

// Short texts (keys, and values such as "0" and "1") come again and again
// across the files a thread reads: each is kept once and shared, so most
// lines allocate nothing.
QString SharedText(QStringView v)
{
  constexpr qsizetype kMaxShared = 32;
  constexpr size_t kSlots = 1024;
  if (v.size() > kMaxShared)
    return v.toString();
  size_t h = 2166136261u;
  for (const QChar c : v)
    h = (h ^ c.unicode()) * 16777619u;
  // One cache per thread needs no lock. The slot count must stay a power of two for the mask
  // below; a text that meets another in its slot replaces it, and strings handed out before keep
  // their data by Qt's implicit sharing.
  thread_local QString cache[kSlots];
  QString& slot = cache[h & (kSlots - 1)];
  if (slot.size() != v.size() || QStringView(slot) != v)
    slot = v.toString();
  return slot;
}

// The index key of a section name or key: equal for names that compare
// equal without regard to case.
QString Folded(const QString& name)
{
  return name.toCaseFolded();
}

// Sections of up to this many lines are scanned for a key, not indexed.
constexpr qsizetype kScannedLines = 8;

// A key that comes again in its section: the first one counts, as readers
// of the file find it.
void AddKey(QHash<QString, qsizetype>& keys, const QString& key, qsizetype line)
{
  const QString folded = Folded(key);
  if (!keys.contains(folded))
    keys.insert(folded, line);
}

}  // namespace

// A bare "0x" is too short for the hexadecimal branch and fails as decimal, as does "-0x10".
// Sixteen digits may set the sign bit: "0xFFFFFFFFFFFFFFFF" gives -1. An empty text passes the
// loop but not the conversion. The result is written only on success.
bool TryIniTextToInt64(const QString& text, qint64* value)
{
  bool ok = false;
  qint64 v = 0;
  if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
    const QStringView digits = QStringView(text).mid(2);
    // Only hexadecimal digits: toULongLong would also take a sign or blanks.
    for (const QChar c : digits)
      if (!c.isDigit() && !(c.toLower() >= u'a' && c.toLower() <= u'f'))
        return false;
    v = static_cast<qint64>(digits.toULongLong(&ok, 16));
  } else {
    for (qsizetype i = 0; i < text.size(); ++i)
      if (!text[i].isDigit() && !(i == 0 && (text[i] == u'-' || text[i] == u'+')))
        return false;
    v = text.toLongLong(&ok, 10);
  }
  if (ok)
    *value = v;
  return ok;
}

// ---------------------------------------------------------------- TMemIniFile

TMemIniFile::TMemIniFile(const QString& fileName) : FFileName(fileName)
{
  QByteArray data;
  const int code = ReadWholeFile(fileName, &data);
  // A missing file leaves an empty model in the default encoding; any other failure raises, so a
  // later save cannot replace a file that was never read.
  if (code == SysErr::FileNotFound || code == SysErr::PathNotFound)
    return;
  if (code != SysErr::Success)
    throw EFOpenError(SafeFormat(_("Cannot open file \"%s\". %s"), {fileName, SystemErrorText(code)}), code);
  Load(data);
}

void TMemIniFile::Load(const QByteArray& data)
{
  const QString text = DecodeText(data, &FEncoding);
  if (text.contains(u'\n'))
    FLoadedBreak = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
  TSection* current = nullptr;
  // Comments wait for what follows them: a key keeps them in its section,
  // a header takes them above itself.
  QStringList comments;
  // FPreamble is reached only from the last call, after the loop, when the text had no section
  // header; comments above a first header go to its Leading.
  const auto placeComments = [&](TSection* section) {
    for (QString& c : comments)
      if (section)
        AppendLine(*section, TLine{std::move(c), QString(), false, true});
      else
        FPreamble << std::move(c);
    comments.clear();
  };
  // Lines as views into the text: only keys and values are copied out.
  const QStringView all(text);
  qsizetype start = 0;
  while (start < all.size()) {
    qsizetype end = all.indexOf(u'\n', start);
    if (end < 0)
      end = all.size();
    const QStringView line = all.mid(start, end - start).trimmed();  // also drops the CR of CR LF
    start = end + 1;
    if (line.isEmpty())
      continue;
    if (line.front() == u';' || line.front() == u'#') {
      comments << line.toString();
      continue;
    }
    if (line.front() == u'[' && line.back() == u']') {
      const QString name = UnescapeBreaks(line.mid(1, line.size() - 2).trimmed().toString());
      // A header that repeats a name, in whatever case, continues the earlier section, and the
      // comments above it join that section's lines.
      current = FindSection(name);
      if (!current) {
        current = &AddSection(name);
        current->Leading = std::exchange(comments, {});
      }
      placeComments(current);
      continue;
    }
    if (!current)
      continue;  // lines before the first section
    placeComments(current);
    // Split at the first "=": "a=b=c" is key "a" with value "b=c". A line without one keeps its
    // whole text as Key and is never found by a look-up.
    const qsizetype eq = line.indexOf(u'=');
    const bool breaks = MayHoldBreaks(line);
    const auto copy = [breaks](QStringView v) { return breaks ? UnescapeBreaks(v.toString()) : SharedText(v); };
    TLine l;
    if (eq < 0) {
      l.Key = copy(line);
      l.IsPair = false;
    } else {
      l.Key = copy(line.left(eq).trimmed());
      l.Value = copy(line.mid(eq + 1).trimmed());
    }
    AppendLine(*current, std::move(l));
  }
  placeComments(current);
  // AddSection counted each new section as a change; loading is none.
  FGeneration = 0;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section)
{
  const auto it = FSectionIndex.constFind(Folded(section));
  return it == FSectionIndex.cend() ? nullptr : &FSections[*it];
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& section) const
{
  return const_cast<TMemIniFile*>(this)->FindSection(section);
}

// For a name not in the index yet: an equal one would lose its entry to the new section. The index
// takes the size before the append, which is the new position.
TMemIniFile::TSection& TMemIniFile::AddSection(const QString& section)
{
  FSectionIndex.insert(Folded(section), FSections.size());
  FSections.append(TSection{section, {}, {}});
  ++FGeneration;
  return FSections.back();
}

void TMemIniFile::ReindexSectionsFrom(qsizetype first)
{
  for (qsizetype i = first; i < FSections.size(); ++i)
    FSectionIndex[Folded(FSections[i].Name)] = i;
}

void TMemIniFile::ClearSection(TSection& s)
{
  s.Lines.clear();
  s.Keys.clear();
  s.Indexed = false;
}

// Eight lines or fewer are scanned; a ninth makes the next look-up build the index. Both ways
// return the first pair of equal keys, and -1 for none.
qsizetype TMemIniFile::LineOf(const TSection& s, const QString& ident)
{
  if (!s.Indexed && s.Lines.size() > kScannedLines)
    ReindexKeys(s);
  if (s.Indexed)
    return s.Keys.value(Folded(ident), -1);
  for (qsizetype i = 0; i < s.Lines.size(); ++i)
    if (s.Lines[i].IsPair && s.Lines[i].Key.compare(ident, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

const TMemIniFile::TLine* TMemIniFile::FindLine(const TSection& s, const QString& ident)
{
  const qsizetype i = LineOf(s, ident);
  return i < 0 ? nullptr : &s.Lines[i];
}

// Keeps a built index in step; an unindexed section waits for its first look-up. Lines that are no
// pair take up a position but get no index entry.
void TMemIniFile::AppendLine(TSection& s, TLine line)
{
  s.Lines.append(std::move(line));
  if (s.Indexed && s.Lines.back().IsPair)
    AddKey(s.Keys, s.Lines.back().Key, s.Lines.size() - 1);
}

void TMemIniFile::ReindexKeys(const TSection& s)
{
  s.Keys.clear();
  s.Indexed = s.Lines.size() > kScannedLines;
  if (!s.Indexed)
    return;
  // Backwards, so that the first of two equal keys is the one kept.
  for (qsizetype i = s.Lines.size() - 1; i >= 0; --i)
    if (s.Lines[i].IsPair)
      s.Keys.insert(Folded(s.Lines[i].Key), i);
}

// The default stands in only for a missing key: "Key=" gives an empty text.
QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
  const TSection* s = FindSection(section);
  const TLine* l = s ? FindLine(*s, ident) : nullptr;
  return l ? l->Value : def;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
  TSection* s = FindSection(section);
  if (!s)
    s = &AddSection(section);
  ++FGeneration;
  // An existing key keeps its place and spelling, and only the first of equal keys is changed; a
  // new one goes to the end of the section.
  if (auto* l = const_cast<TLine*>(FindLine(*s, ident))) {
    l->Value = value;
    return;
  }
  AppendLine(*s, TLine{ident, value, true});
}

qint64 TMemIniFile::ReadInt64(const QString& section, const QString& ident, qint64 def) const
{
  qint64 v = 0;
  return TryIniTextToInt64(ReadString(section, ident, QString()), &v) ? v : def;
}

void TMemIniFile::WriteInt64(const QString& section, const QString& ident, qint64 value)
{
  WriteString(section, ident, QString::number(value));
}

int TMemIniFile::ReadInteger(const QString& section, const QString& ident, int def) const
{
  const QString text = ReadString(section, ident, QString());
  qint64 v = 0;
  if (!TryIniTextToInt64(text, &v))
    return def;
  const bool hex = text.size() > 2 && text[1].toLower() == u'x';
  // Hexadecimal covers the unsigned 32-bit range, so "0x80000000" is -2147483648, while the
  // decimal 2147483648 is out of range and gives the default.
  if (hex && v >= 0 && v <= 0xFFFFFFFFLL)
    return static_cast<qint32>(static_cast<quint32>(v));  // "0xFFFFFFFF" is -1, as 32-bit hex
  if (v < INT_MIN || v > INT_MAX)
    return def;
  return static_cast<int>(v);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
  WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
  return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
  WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString& section, const QString& ident, double def) const
{
  QString text = ReadString(section, ident, QString());
  bool ok = false;
  // "1,5" reads as 1.5, but "1,234.5" turns into "1.234.5", which is no number, and gives the
  // default.
  const double v = text.replace(u',', u'.').toDouble(&ok);
  return ok ? v : def;
}

void TMemIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
  // Seventeen significant digits are enough for a double to read back as the same value.
  WriteString(section, ident, QString::number(value, 'g', 17));
}

bool TMemIniFile::SectionExists(const QString& section) const
{
  return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString& section, const QString& ident) const
{
  const TSection* s = FindSection(section);
  return s && FindLine(*s, ident);
}

QStringList TMemIniFile::ReadSections() const
{
  QStringList names;
  for (const TSection& s : FSections)
    names << s.Name;
  return names;
}

QStringList TMemIniFile::ReadSection(const QString& section) const
{
  QStringList keys;
  if (const TSection* s = FindSection(section))
    for (const TLine& l : s->Lines)
      if (l.IsPair)
        keys << l.Key;
  return keys;
}

QStringList TMemIniFile::ReadSectionValues(const QString& section) const
{
  QStringList lines;
  if (const TSection* s = FindSection(section))
    for (const TLine& l : s->Lines)
      if (!l.IsComment)
        lines << (l.IsPair ? l.Key + u'=' + l.Value : l.Key);
  return lines;
}

void TMemIniFile::EraseSection(const QString& section)
{
  const auto it = FSectionIndex.constFind(Folded(section));
  if (it == FSectionIndex.cend())
    return;
  const qsizetype i = *it;
  FSectionIndex.erase(it);
  FSections.removeAt(i);
  ReindexSectionsFrom(i);
  ++FGeneration;
}

void TMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
  TSection* s = FindSection(section);
  const qsizetype i = s ? LineOf(*s, ident) : -1;
  if (i < 0)
    return;
  s->Lines.removeAt(i);
  // The lines after the removed one moved up, so a kept index would point one too far. An equal
  // key further down becomes the one found.
  ReindexKeys(*s);
  ++FGeneration;
}

void TMemIniFile::Clear()
{
  FPreamble.clear();
  FSections.clear();
  FSectionIndex.clear();
  ++FGeneration;
}

QByteArray TMemIniFile::ToBytes(TTextEncoding encoding) const
{
  QString text;
  for (const QString& c : FPreamble)
    text += c + FLineBreak;
  for (const TSection& s : FSections) {
    for (const QString& c : s.Leading)
      text += c + FLineBreak;
    text += u'[' + EscapeBreaks(s.Name) + u']' + FLineBreak;
    for (const TLine& l : s.Lines) {
      // Comments were kept as read, never unescaped, so they go out as they are.
      text += l.IsComment ? l.Key : EscapeBreaks(l.Key);
      if (l.IsPair)
        text += u'=' + EscapeBreaks(l.Value);
      text += FLineBreak;
    }
    text += FLineBreak;
  }
  return EncodeText(text, encoding, encoding != TTextEncoding::Ansi);
}

void TMemIniFile::WriteFile(TTextEncoding encoding)
{
  const QByteArray bytes = ToBytes(encoding);
  try {
    TSafeFile f(FFileName);
    f.Write(bytes);
    f.Commit();
  } catch (const EStreamError& e) {
    throw EWriteError(SafeFormat(_("Error writing to \"%s\""), {FFileName}), e.ErrorCode());
  }
}

void TMemIniFile::UpdateFile()
{
  WriteFile(FEncoding);
}

// ------------------------------------------------------------ TUnicodeIniFile

TUnicodeIniFile::TUnicodeIniFile(const QString& fileName, TIniOpen how)
    : TMemIniFile(fileName), FReadOnly(how == TIniOpen::ForRead)
{
  if (FReadOnly)
    return;
  // The base constructor has read the file by now, so an unreadable one raises even when its
  // content is to be dropped.
  if (how == TIniOpen::ForWriteCleared)
    Clear();
  // The load may have set another encoding; this makes UpdateFile write the same form as Save.
  SetEncoding(TTextEncoding::Utf16LE);
  if (!ValueExists(QStringLiteral("Unicode"), QStringLiteral("Encoding")))
    WriteString(QStringLiteral("Unicode"), QStringLiteral("Encoding"), QStringLiteral("UTF-16LE"));
}

TUnicodeIniFile TUnicodeIniFile::CreateForRead(const QString& fileName)
{
  return TUnicodeIniFile(fileName, TIniOpen::ForRead);
}

TUnicodeIniFile TUnicodeIniFile::CreateForWrite(const QString& fileName, bool clearEntries)
{
  // Built directly in the caller's object: the class cannot be copied, and no temporary is left
  // whose destructor would save.
  return TUnicodeIniFile(fileName, clearEntries ? TIniOpen::ForWriteCleared : TIniOpen::ForWrite);
}

TUnicodeIniFile::~TUnicodeIniFile()
{
  // An object opened for writing is saved even without any change, unless Save was called and
  // nothing has changed since.
  if (FReadOnly || (FSaveCalled && Generation() == FSavedGeneration))
    return;
  try {
    Save();
  } catch (const ECodedError& e) {
    qCWarning(lcFoundation).noquote() << e.Message() << SystemErrorText(e.ErrorCode());
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << e.Message();
  }
}

void TUnicodeIniFile::Save()
{
  Q_ASSERT_X(!FReadOnly, "TUnicodeIniFile::Save", "file was opened for reading");
  if (FReadOnly)
    return;
  // Set before the write, so a failed Save is not repeated by the destructor unless the model
  // changes again.
  FSaveCalled = true;
  FSavedGeneration = Generation();
  WriteFile(TTextEncoding::Utf16LE);
}

void TUnicodeIniFile::WriteProgramInfo(const QString& ident, const QString& value)
{
  WriteString(QStringLiteral("Unicode"), ident, value);
}

void TUnicodeIniFile::EraseSectionValues(const QString& section)
{
  // A missing section is not created. Comments above the header stay, those among the keys go.
  if (TSection* s = FindSection(section)) {
    ClearSection(*s);
    MarkChanged();
  }
}

// ---------------------------------------------------------- one-shot helpers

QString ReadIniString(const QString& fileName, const QString& section, const QString& ident, const QString& def)
{
  // Each call reads and parses the whole file, so several values are cheaper from one TMemIniFile.
  return TMemIniFile(fileName).ReadString(section, ident, def);
}

int ReadIniInteger(const QString& fileName, const QString& section, const QString& ident, int def)
{
  return TMemIniFile(fileName).ReadInteger(section, ident, def);
}

bool ReadIniBool(const QString& fileName, const QString& section, const QString& ident, bool def)
{
  return TMemIniFile(fileName).ReadBool(section, ident, def);
}

void WriteIniString(const QString& fileName, const QString& section, const QString& ident, const QString& value)
{
  // Loading first keeps the other sections and keys, since saving writes the whole model.
  TMemIniFile ini(fileName);
  ini.WriteString(section, ident, value);
  ini.UpdateFile();
}

void WriteIniInteger(const QString& fileName, const QString& section, const QString& ident, int value)
{
  WriteIniString(fileName, section, ident, QString::number(value));
}

void WriteIniBool(const QString& fileName, const QString& section, const QString& ident, bool value)
{
  WriteIniString(fileName, section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}
