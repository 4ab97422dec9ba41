#pragma once
// Settings declared as rows: one row per key, with its key, its section,
// its default, its bounds, the member that holds it and the object name of
// the control that shows it. A table of rows is read and written by
// ReadSettingRows and WriteSettingRows, in its order, so no key of a file
// is spelt twice and every file's keys stand in one place.
//
// The rows read through a TSettingSource and write through a TSettingSink:
// over a plain ini file (TIniSettingSource, which mends what it cannot use
// silently), or over a task file, whose reader names each mended value with
// a warning. A table may take its own source and sink classes (derived from
// these) for what its custom rows need beside the values: a cipher, the
// program's preferences.
//
// A row of kind TextList stands for a list of texts: its count under the
// row's key, its items under numbered keys. A fixed row writes a value the
// format fixes (a template's keys) and reads nothing.
//
// A row of kind Custom reads and writes its keys itself; it may stand for a
// group of keys that hang together or for a list of records. The rules between
// values that hold once all are read stay with the table's owner.

#include <QString>
#include <QStringList>

#include <type_traits>
#include <vector>

class TMemIniFile;

class TSettingSource {
public:
  virtual ~TSettingSource() = default;
  virtual bool Has(const QString& section, const QString& key) const = 0;
  // def when the key is missing.
  virtual QString Text(const QString& section, const QString& key, const QString& def) const = 0;
  virtual int Number(const QString& section, const QString& key, int def) const = 0;
  virtual qint64 Int64(const QString& section, const QString& key, qint64 def) const = 0;
  virtual bool Flag(const QString& section, const QString& key, bool def) const = 0;
  // A number in min ... max; one outside takes the nearer bound.
  virtual int Clamped(const QString& section, const QString& key, int def, int min, int max) const = 0;
  // A number in min ... max; another takes def.
  virtual int InRange(const QString& section, const QString& key, int def, int min, int max) const = 0;
  // A password as stored; by default the stored text as it stands.
  virtual QString Password(const QString& section, const QString& key) const;
};

// The values of an ini file; what cannot be used is mended without a word.
class TIniSettingSource : public TSettingSource {
public:
  explicit TIniSettingSource(const TMemIniFile& ini) : FIni(ini) {}
  const TMemIniFile& Ini() const { return FIni; }
  bool Has(const QString& section, const QString& key) const override;
  QString Text(const QString& section, const QString& key, const QString& def) const override;
  int Number(const QString& section, const QString& key, int def) const override;
  qint64 Int64(const QString& section, const QString& key, qint64 def) const override;
  bool Flag(const QString& section, const QString& key, bool def) const override;
  int Clamped(const QString& section, const QString& key, int def, int min, int max) const override;
  int InRange(const QString& section, const QString& key, int def, int min, int max) const override;

private:
  const TMemIniFile& FIni;
};

class TSettingSink {
public:
  explicit TSettingSink(TMemIniFile& out) : Out(out) {}
  virtual ~TSettingSink() = default;
  void Text(const QString& section, const QString& key, const QString& value) const;
  void Number(const QString& section, const QString& key, int value) const;
  void Int64(const QString& section, const QString& key, qint64 value) const;
  void Flag(const QString& section, const QString& key, bool value) const;
  // The stored form of a password; by default the password as it stands.
  virtual QString StoredPassword(const QString& section, const QString& key, const QString& password) const;

  TMemIniFile& Out;
};

enum class TRowKind {
  Flag,      // a Boolean member
  NotFlag,   // a Boolean member stored inverted
  Number,    // a number as it stands
  Clamped,   // a number; one outside Min ... Max takes the nearer bound
  InRange,   // a number; one outside Min ... Max takes the default
  Text,      // a string member
  Password,  // a string member, stored through the sink's cipher
  TextList,  // a string list member: the count under Key, the items under ItemKey + 0, 1, ...
  Custom,    // read and written by the row's own functions
};

// Where a row stands: what its custom functions read and write.
struct TRowPlace {
  const QString& Section;
  const QString& Key;
};

template <class Owner, class In = TSettingSource, class Out = TSettingSink>
struct TSettingRow {
  using TOwner = Owner;
  using TIn = In;
  using TOut = Out;

  QString Key = {};
  TRowKind Kind = TRowKind::Custom;
  QString Section = {};  // empty: the section the table is read from
  bool Owner::*Flag = nullptr;      // Flag, NotFlag; also the Boolean a custom row's check box shows
  QString Owner::*Text = nullptr;   // Text, Password
  QStringList Owner::*List = nullptr;  // TextList
  QString ItemKey = {};                // TextList: the items' keys before their number
  int ItemDigits = 0;                  // TextList: the number's digits, padded with zeros; 0: as it stands
  int (*Get)(const Owner&) = nullptr;  // Number, Clamped, InRange
  void (*Set)(Owner&, int) = nullptr;
  int Default = 0;  // Flag: 0 or 1
  int Min = 0;
  int Max = 0;
  QString TextDefault = {};
  // A missing key keeps the member's value (the default the owner was made with).
  bool KeepsValue = false;
  // A Flag's key as older files spell it; where it stands it counts.
  QString OldKey = {};
  // What a Flag stores when it is more than the member.
  bool (*Stored)(const Owner&) = nullptr;
  // The key is read only when this holds; else the member takes its default.
  bool (*ReadWhen)(const Owner&) = nullptr;
  // The key is read and written only when this holds.
  bool (*Present)(const Owner&) = nullptr;
  bool Written = true;       // false: only older files hold the key
  // Written with its default always, read into nothing: a key this program
  // sets the same in every file it writes for another one.
  bool Fixed = false;
  bool EmptyWritten = true;  // Password: false, written only when set
  // The object name of the control that shows the row; empty: none.
  QString Control = {};
  void (*Read)(const In&, const TRowPlace&, Owner&) = nullptr;
  void (*Write)(const Out&, const TRowPlace&, const Owner&) = nullptr;
  // A custom row's default; none: the member keeps its value.
  void (*Reset)(Owner&) = nullptr;
};

namespace SettingRows {

// The member at the end of a path of members (&A::b, &B::c, ...).
template <auto... Path, class Owner>
auto& At(Owner& owner)
{
  return (owner.*....*Path);
}

template <auto... Path, class Owner>
int GetNumber(const Owner& owner)
{
  return int(At<Path...>(owner));
}

template <auto... Path, class Owner>
void SetNumber(Owner& owner, int value)
{
  auto& member = At<Path...>(owner);
  member = static_cast<std::remove_cvref_t<decltype(member)>>(value);
}

// ---- the rows' makers; Row is the table's row type.

template <class Row>
Row Flag(const QString& key, bool Row::TOwner::*member, bool def)
{
  return {.Key = key, .Kind = TRowKind::Flag, .Flag = member, .Default = def ? 1 : 0};
}

template <class Row>
Row NotFlag(const QString& key, bool Row::TOwner::*member, bool def)
{
  return {.Key = key, .Kind = TRowKind::NotFlag, .Flag = member, .Default = def ? 1 : 0};
}

// Member: the path of members to the number (&A::b or &A::b, &B::c).
template <class Row, auto... Member, class T>
Row Numeric(TRowKind kind, const QString& key, T def, T min, T max)
{
  return {.Key = key, .Kind = kind, .Get = GetNumber<Member...>, .Set = SetNumber<Member...>,
          .Default = int(def), .Min = int(min), .Max = int(max)};
}

template <class Row, auto... Member>
Row Number(const QString& key, int def)
{
  return Numeric<Row, Member...>(TRowKind::Number, key, def, 0, 0);
}

template <class Row, auto... Member, class T>
Row Clamped(const QString& key, T def, T min, T max)
{
  return Numeric<Row, Member...>(TRowKind::Clamped, key, def, min, max);
}

template <class Row, auto... Member, class T>
Row InRange(const QString& key, T def, T min, T max)
{
  return Numeric<Row, Member...>(TRowKind::InRange, key, def, min, max);
}

template <class Row>
Row Text(const QString& key, QString Row::TOwner::*member, const QString& def = QString())
{
  return {.Key = key, .Kind = TRowKind::Text, .Text = member, .TextDefault = def};
}

template <class Row>
Row Password(const QString& key, QString Row::TOwner::*member)
{
  return {.Key = key, .Kind = TRowKind::Password, .Text = member};
}

// A list of texts: its count under countKey, the items under itemKey and
// their number (0, 1, ... or, with digits, 000, 001, ...).
template <class Row>
Row TextList(const QString& countKey, const QString& itemKey, QStringList Row::TOwner::*member, int digits = 0)
{
  return {.Key = countKey, .Kind = TRowKind::TextList, .List = member, .ItemKey = itemKey, .ItemDigits = digits};
}

template <class Row>
Row Custom(const QString& key, decltype(Row::Read) read, decltype(Row::Write) write,
           decltype(Row::Reset) reset = nullptr)
{
  return {.Key = key, .Read = read, .Write = write, .Reset = reset};
}

// A key always written with the same value (a Flag, Number or Text row
// without a member); reading passes it by.
template <class Row>
Row FixedFlag(const QString& key, bool value)
{
  return {.Key = key, .Kind = TRowKind::Flag, .Default = value ? 1 : 0, .Fixed = true};
}

template <class Row>
Row FixedNumber(const QString& key, int value)
{
  return {.Key = key, .Kind = TRowKind::Number, .Default = value, .Fixed = true};
}

template <class Row>
Row FixedText(const QString& key, const QString& value)
{
  return {.Key = key, .Kind = TRowKind::Text, .TextDefault = value, .Fixed = true};
}

// A key whose value the format fixes, written as it stands.
template <class Row>
Row Fixed(const QString& key, const QString& value)
{
  return FixedText<Row>(key, value);
}

template <class Row>
Row Fixed(const QString& key, int value)
{
  return FixedText<Row>(key, QString::number(value));
}

// ---- what a row holds besides

template <class Row>
Row InSection(Row row, const QString& section)
{
  row.Section = section;
  return row;
}

// A missing key keeps the member's value.
template <class Row>
Row Kept(Row row)
{
  row.KeepsValue = true;
  return row;
}

template <class Row>
Row ShownBy(Row row, const QString& control)
{
  row.Control = control;
  return row;
}

// The key is read and written only when when holds.
template <class Row>
Row Present(Row row, decltype(Row::Present) when)
{
  row.Present = when;
  return row;
}

// A key older files hold and the writer leaves out.
template <class Row>
Row OnlyRead(Row row)
{
  row.Written = false;
  return row;
}

}  // namespace SettingRows

// ---- reading and writing rows

// The key of a list's item number index.
template <class Row>
QString RowItemKey(const Row& row, int index)
{
  return row.ItemKey + QStringLiteral("%1").arg(index, row.ItemDigits, 10, QLatin1Char('0'));
}

template <class Row>
const QString& RowSection(const Row& row, const QString& section)
{
  return row.Section.isEmpty() ? section : row.Section;
}

template <class Row>
bool RowFlagDefault(const Row& row, const typename Row::TOwner& owner)
{
  return row.KeepsValue ? owner.*row.Flag : row.Default != 0;
}

// The member back to the row's default (Custom rows keep theirs).
template <class Row>
void SetRowDefault(const Row& row, typename Row::TOwner& owner, int def)
{
  if (row.Fixed)
    return;
  switch (row.Kind) {
  case TRowKind::Flag:
  case TRowKind::NotFlag: owner.*row.Flag = def != 0; break;
  case TRowKind::Number:
  case TRowKind::Clamped:
  case TRowKind::InRange: row.Set(owner, def); break;
  case TRowKind::Text:
  case TRowKind::Password: owner.*row.Text = row.TextDefault; break;
  case TRowKind::TextList: (owner.*row.List).clear(); break;
  case TRowKind::Custom:
    if (row.Reset)
      row.Reset(owner);
    break;
  }
}

template <class Row>
void SetRowDefault(const Row& row, typename Row::TOwner& owner)
{
  SetRowDefault(row, owner, row.Default);
}

// The default of a number or a Boolean: the row's, or the member's value
// where a missing key keeps it.
template <class Row>
int RowDefault(const Row& row, const typename Row::TOwner& owner)
{
  if (!row.KeepsValue)
    return row.Default;
  switch (row.Kind) {
  case TRowKind::Flag: return owner.*row.Flag ? 1 : 0;
  case TRowKind::NotFlag: return owner.*row.Flag ? 0 : 1;
  case TRowKind::Number:
  case TRowKind::Clamped:
  case TRowKind::InRange: return row.Get(owner);
  default: return row.Default;
  }
}

// Reads one row from table's section; def is the default of a number or a
// Boolean.
template <class Row>
void ReadSettingRow(const Row& row, const typename Row::TIn& in, const QString& table, typename Row::TOwner& owner,
                    int def)
{
  if (row.Fixed || (row.Present && !row.Present(owner)))
    return;
  if (row.ReadWhen && !row.ReadWhen(owner)) {
    SetRowDefault(row, owner, def);
    return;
  }
  const TSettingSource& src = in;
  const QString& section = RowSection(row, table);
  switch (row.Kind) {
  case TRowKind::Flag: {
    const bool old = !row.OldKey.isEmpty() && src.Has(section, row.OldKey);
    owner.*row.Flag = src.Flag(section, old ? row.OldKey : row.Key, def != 0);
    break;
  }
  case TRowKind::NotFlag: owner.*row.Flag = !src.Flag(section, row.Key, def != 0); break;
  case TRowKind::Number: row.Set(owner, src.Number(section, row.Key, def)); break;
  case TRowKind::Clamped:
    // A default outside the bounds is brought into them too.
    row.Set(owner, qBound(row.Min, src.Clamped(section, row.Key, def, row.Min, row.Max), row.Max));
    break;
  case TRowKind::InRange:
    if (row.KeepsValue) {
      // Missing: the member's value; outside: the row's default.
      const int value = src.Number(section, row.Key, def);
      row.Set(owner, value < row.Min || value > row.Max ? row.Default : value);
    } else {
      row.Set(owner, src.InRange(section, row.Key, def, row.Min, row.Max));
    }
    break;
  case TRowKind::Text:
    owner.*row.Text = src.Text(section, row.Key, row.KeepsValue ? owner.*row.Text : row.TextDefault);
    break;
  case TRowKind::Password: owner.*row.Text = src.Password(section, row.Key); break;
  case TRowKind::TextList: {
    QStringList& list = owner.*row.List;
    list.clear();
    const int count = src.Number(section, row.Key, 0);
    for (int i = 0; i < count; ++i)
      list << src.Text(section, RowItemKey(row, i), QString());
    break;
  }
  case TRowKind::Custom:
    if (row.Read)  // none: the row is only written
      row.Read(in, {section, row.Key}, owner);
    break;
  }
}

template <class Row>
void ReadSettingRow(const Row& row, const typename Row::TIn& in, const QString& table, typename Row::TOwner& owner)
{
  ReadSettingRow(row, in, table, owner, RowDefault(row, owner));
}

template <class Row>
void WriteSettingRow(const Row& row, const typename Row::TOut& out, const QString& table,
                     const typename Row::TOwner& owner)
{
  if (row.Present && !row.Present(owner))
    return;
  const TSettingSink& sink = out;
  const QString& section = RowSection(row, table);
  if (row.Fixed) {
    if (row.Kind == TRowKind::Text)
      sink.Text(section, row.Key, row.TextDefault);
    else if (row.Kind == TRowKind::Flag)
      sink.Flag(section, row.Key, row.Default != 0);
    else
      sink.Number(section, row.Key, row.Default);
    return;
  }
  switch (row.Kind) {
  case TRowKind::Flag: sink.Flag(section, row.Key, row.Stored ? row.Stored(owner) : owner.*row.Flag); break;
  case TRowKind::NotFlag: sink.Flag(section, row.Key, !(owner.*row.Flag)); break;
  case TRowKind::Number:
  case TRowKind::Clamped:
  case TRowKind::InRange: sink.Number(section, row.Key, row.Get(owner)); break;
  case TRowKind::Text: sink.Text(section, row.Key, owner.*row.Text); break;
  case TRowKind::Password:
    if (row.EmptyWritten || !(owner.*row.Text).isEmpty())
      sink.Text(section, row.Key, sink.StoredPassword(section, row.Key, owner.*row.Text));
    break;
  case TRowKind::TextList: {
    const QStringList& list = owner.*row.List;
    sink.Number(section, row.Key, int(list.size()));
    for (int i = 0; i < list.size(); ++i)
      sink.Text(section, RowItemKey(row, i), list[i]);
    break;
  }
  case TRowKind::Custom: row.Write(out, {section, row.Key}, owner); break;
  }
}

// Every row of the table, in its order; rows without a section of their own
// stand in section.
template <class Row>
void ReadSettingRows(const std::vector<Row>& rows, const typename Row::TIn& in, const QString& section,
                     typename Row::TOwner& owner)
{
  for (const Row& row : rows)
    ReadSettingRow(row, in, section, owner);
}

template <class Row>
void WriteSettingRows(const std::vector<Row>& rows, const typename Row::TOut& out, const QString& section,
                      const typename Row::TOwner& owner)
{
  for (const Row& row : rows)
    if (row.Written)
      WriteSettingRow(row, out, section, owner);
}

// The defaults of every row that has one.
template <class Row>
void SetSettingRowDefaults(const std::vector<Row>& rows, typename Row::TOwner& owner)
{
  for (const Row& row : rows)
    SetRowDefault(row, owner);
}

// The row of a key (compared without regard to case); null when none.
template <class Row>
const Row* FindSettingRow(const std::vector<Row>& rows, const QString& key)
{
  for (const Row& row : rows)
    if (row.Key.compare(key, Qt::CaseInsensitive) == 0)
      return &row;
  return nullptr;
}

// The rows of a, then those of b.
template <class Row>
std::vector<Row> JoinedRows(std::vector<Row> a, const std::vector<Row>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// ---- lists of texts under numbered keys: prefix + "0", prefix + "1", ...

inline QString ListKey(const QString& prefix, int index)
{
  return prefix + QString::number(index);
}

// The stored texts of entries 0 ... count - 1; a missing one is empty.
QStringList ReadListTexts(const TSettingSource& in, const QString& section, const QString& prefix, int count);
// texts as entries 0 ...; keys beyond them are the caller's.
void WriteListTexts(const TSettingSink& out, const QString& section, const QString& prefix, const QStringList& texts);
