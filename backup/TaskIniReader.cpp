/*
 * Reads typed values from a loaded ini file by section and key, and answers bad ones with a
 * warning and a substitute or with an exception. Look-ups run from the typed methods through Find
 * and FindValue to Table, which indexes a section's keys on first use and keeps the index for
 * later calls. Bool and Ranged build on Integer, and Bounded on Int64, so their warnings for text
 * that is no number come from there. Const reads still change the cached tables and the warning
 * list, so threads must not share these objects without a lock.
 */
#include "backup/TaskIniReader.h"

#include "backup/TaskSecrets.h"

#include "foundation/InputLimits.h"
#include "foundation/Translation.h"

namespace {

char16_t FoldAscii(char16_t c)
{
  return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// Case folding keeps the length, so names of another length never match.
// ASCII letters are compared here; a name with other characters goes to the
// full comparison.
bool SameName(const QString& a, const QString& b)
{
  if (a.size() != b.size())
    return false;
  const char16_t* pa = reinterpret_cast<const char16_t*>(a.constData());
  const char16_t* pb = reinterpret_cast<const char16_t*>(b.constData());
  for (qsizetype i = 0; i < a.size(); ++i) {
    const char16_t ca = pa[i], cb = pb[i];
    if (ca == cb)
      continue;
    if (ca >= 0x80 || cb >= 0x80)
      return a.compare(b, Qt::CaseInsensitive) == 0;
    if (FoldAscii(ca) != FoldAscii(cb))
      return false;
  }
  return true;
}

}  // namespace

namespace {

// Names that SameName takes as equal must hash alike, or a probe would start at another slot and
// miss the key. Characters are therefore folded before they are mixed in: "Key" and "KEY" give the
// same hash.
size_t NameHash(const QString& s)
{
  size_t h = 1469598103934665603ull;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    h = (h ^ (u < 0x80 ? FoldAscii(u) : char16_t(QChar::toCaseFolded(u)))) * 1099511628211ull;
  }
  return h;
}

}  // namespace

// The result points into FTables, so a later call that appends another section may move it: use it
// before asking for the next section. The slots hold line positions, so the section's lines must
// not change once its table is built.
const TTaskIniFile::TKeyTable* TTaskIniFile::Table(const QString& section) const
{
  const auto found = [this](size_t i) { return FTables[i].Section ? &FTables[i] : nullptr; };
  if (FLast >= 0 && SameName(FTables[FLast].Name, section))
    return found(FLast);
  for (size_t i = 0; i < FTables.size(); ++i)
    if (SameName(FTables[i].Name, section)) {
      FLast = int(i);
      return found(i);
    }
  const TSection* s = FindSection(section);
  TKeyTable table{section, s, {}};
  if (s) {
    // The size is a power of two, so that size - 1 works as a mask, and at least twice the line
    // count, so that free slots remain and every probe ends. 20 lines need 40 slots and get 64.
    size_t size = 16;
    while (size < 2 * size_t(s->Lines.size()))
      size *= 2;
    table.Slots.assign(size, 0);
    for (int i = 0; i < int(s->Lines.size()); ++i) {
      const TLine& line = s->Lines[i];
      if (!line.IsPair)
        continue;
      for (size_t slot = NameHash(line.Key) & (size - 1);; slot = (slot + 1) & (size - 1)) {
        if (table.Slots[slot] == 0) {
          table.Slots[slot] = i + 1;
          break;
        }
        if (SameName(s->Lines[table.Slots[slot] - 1].Key, line.Key))
          break;  // the first of repeated keys counts, as in the ini file
      }
    }
  }
  FTables.push_back(std::move(table));
  FLast = int(FTables.size()) - 1;
  return found(FLast);
}

// The probe retraces the path on which Table placed the key: from the hash slot onward, wrapping
// at the end, until the name matches or a free slot shows that the key is absent. The result
// points at the value in the loaded line, not at a copy.
const QString* TTaskIniFile::FindValue(const QString& section, const QString& key) const
{
  const TKeyTable* table = Table(section);
  if (!table)
    return nullptr;
  // A section that exists has at least 16 slots, so the subtraction cannot wrap.
  const size_t mask = table->Slots.size() - 1;
  for (size_t slot = NameHash(key) & mask; table->Slots[slot] != 0; slot = (slot + 1) & mask) {
    const TLine& line = table->Section->Lines[table->Slots[slot] - 1];
    if (SameName(line.Key, key))
      return &line.Value;
  }
  return nullptr;
}

// Only a reference to ini is kept, so it must outlive the reader.
TTaskIniReader::TTaskIniReader(const TTaskIniFile& ini, const QString& fileName) : FIni(ini), FFileName(fileName)
{
}

const QString* TTaskIniReader::Find(const QString& section, const QString& key) const
{
  return FIni.FindValue(section, key);
}

bool TTaskIniReader::SectionExists(const QString& section) const
{
  return FIni.HasSection(section);
}

bool TTaskIniReader::ValueExists(const QString& section, const QString& key) const
{
  return Find(section, key) != nullptr;
}

QString TTaskIniReader::String(const QString& section, const QString& key, const QString& def) const
{
  const QString* value = Find(section, key);
  if (!value)
    return def;
  if (value->size() > TInputLimits::MaxTaskValueChars)
    Fail(section, key, _("the value is longer than %1 characters").arg(TInputLimits::MaxTaskValueChars));
  return *value;
}

qint64 TTaskIniReader::Int64(const QString& section, const QString& key, qint64 def) const
{
  const QString* value = Find(section, key);
  if (!value)
    return def;
  qint64 n = 0;
  if (TryIniTextToInt64(*value, &n))
    return n;
  // At most 40 characters of the bad text are quoted, which keeps the message short however long
  // the value is.
  Warn(section, key, _("\"%1\" is no number, %2 is taken").arg(value->left(40)).arg(def));
  return def;
}

int TTaskIniReader::Integer(const QString& section, const QString& key, int def) const
{
  const QString* value = Find(section, key);
  if (!value)
    return def;
  qint64 n = 0;
  // The range spans both signed and unsigned 32-bit numbers: 4294967295 comes back as -1 and -5
  // stays -5, while 4294967296 is out of range and takes def.
  if (TryIniTextToInt64(*value, &n) && n >= INT_MIN && n <= qint64(UINT_MAX))
    return int(quint32(n));  // counters that older writers stored unsigned wrap as they did
  Warn(section, key, _("\"%1\" is no number, %2 is taken").arg(value->left(40)).arg(def));
  return def;
}

bool TTaskIniReader::Bool(const QString& section, const QString& key, bool def) const
{
  return Integer(section, key, def ? 1 : 0) != 0;
}

int TTaskIniReader::Count(const QString& section, const QString& key, int max) const
{
  const QString* value = Find(section, key);
  if (!value)
    return 0;
  qint64 n = 0;
  // Read in 64 bits and not through Integer, so that 4294967295 is reported as it stands instead
  // of as a wrapped -1.
  if (!TryIniTextToInt64(*value, &n))
    Fail(section, key, _("\"%1\" is no number").arg(value->left(40)));
  if (n < 0 || n > max)
    Fail(section, key, _("%1 is outside 0 to %2").arg(n).arg(max));
  return int(n);
}

// A missing key's def passes the same check as a stored value, so def itself should lie in 0 to
// max.
int TTaskIniReader::Ranged(const QString& section, const QString& key, int def, int max) const
{
  const int value = Integer(section, key, def);
  if (value >= 0 && value <= max)
    return value;
  Warn(section, key, _("%1 is no known value, %2 is taken").arg(value).arg(def));
  return def;
}

qint64 TTaskIniReader::Bounded(const QString& section, const QString& key, qint64 def, qint64 min,
                               qint64 max) const
{
  if (!Find(section, key))
    return def;  // the default is the caller's, in its bounds or not
  // Text that is no number comes back as def and then meets the bounds too. With bounds 0 to 100,
  // a stored 250 gives 100 and -3 gives 0.
  const qint64 value = Int64(section, key, def);
  if (value >= min && value <= max)
    return value;
  const qint64 bound = value < min ? min : max;
  Warn(section, key, _("%1 is outside %2 to %3, %4 is taken").arg(value).arg(min).arg(max).arg(bound));
  return bound;
}

QString TTaskIniReader::Password(const QString& section, const QString& key, const TTaskCipher& cipher) const
{
  QString password;
  // The place "section/key" must be spelled as it is when the password is written, since
  // remembered stored forms are found by it.
  if (!cipher.TryDecryptPassword(section + u'/' + key, String(section, key), &password))
    Warn(section, key, _("the password cannot be deciphered; it is asked for when needed"));
  return password;
}

QString TTaskIniReader::Describe(const QString& section, const QString& key, const QString& problem) const
{
  if (key.isEmpty())
    return _("Task file \"%1\", section [%2]: %3").arg(FFileName, section, problem);
  // One call fills all the markers at once, so a "%2" inside a file name or key is not replaced in
  // turn.
  return _("Task file \"%1\", section [%2], key %3: %4").arg(FFileName, section, key, problem);
}

void TTaskIniReader::Warn(const QString& section, const QString& key, const QString& problem) const
{
  FWarnings << Describe(section, key, problem);
}

void TTaskIniReader::Fail(const QString& section, const QString& key, const QString& problem) const
{
  throw ETaskFileError(Describe(section, key, problem));
}
