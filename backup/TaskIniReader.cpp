#include "backup/TaskIniReader.h"

#include "foundation/IniFileUtils.h"
#include "foundation/InputLimits.h"
#include "foundation/Translation.h"

TTaskIniReader::TTaskIniReader(const TMemIniFile& ini, const QString& fileName) : FIni(ini), FFileName(fileName)
{
}

const TTaskIniReader::TIndex* TTaskIniReader::Section(const QString& section) const
{
  const QString name = section.toLower();
  auto it = FSections.find(name);
  if (it != FSections.end())
    return &it.value();
  if (!FIni.SectionExists(section))
    return nullptr;
  TIndex index;
  for (const QString& line : FIni.ReadSectionValues(section)) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
      continue;
    const QString key = line.left(eq).toLower();
    if (!index.contains(key))  // the first of repeated keys counts, as in the ini file
      index.insert(key, line.mid(eq + 1));
  }
  return &FSections.insert(name, index).value();
}

const QString* TTaskIniReader::Find(const QString& section, const QString& key) const
{
  const TIndex* index = Section(section);
  if (!index)
    return nullptr;
  auto it = index->find(key.toLower());
  return it == index->end() ? nullptr : &it.value();
}

bool TTaskIniReader::SectionExists(const QString& section) const
{
  return Section(section) != nullptr;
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
  Warn(section, key, _("\"%1\" is no number, %2 is taken").arg(value->left(40)).arg(def));
  return def;
}

int TTaskIniReader::Integer(const QString& section, const QString& key, int def) const
{
  const QString* value = Find(section, key);
  if (!value)
    return def;
  qint64 n = 0;
  if (TryIniTextToInt64(*value, &n) && n >= INT_MIN && n <= INT_MAX)
    return int(n);
  // Counters stored as unsigned 32-bit numbers by older writers.
  if (TryIniTextToInt64(*value, &n) && n > INT_MAX && n <= qint64(UINT_MAX))
    return int(quint32(n));
  Warn(section, key, _("\"%1\" is no number, %2 is taken").arg(value->left(40)).arg(def));
  return def;
}

bool TTaskIniReader::Bool(const QString& section, const QString& key, bool def) const
{
  if (!ValueExists(section, key))
    return def;
  return Integer(section, key, def ? 1 : 0) != 0;
}

int TTaskIniReader::Count(const QString& section, const QString& key, int max) const
{
  const QString* value = Find(section, key);
  if (!value)
    return 0;
  qint64 n = 0;
  if (!TryIniTextToInt64(*value, &n))
    Fail(section, key, _("\"%1\" is no number").arg(value->left(40)));
  if (n < 0 || n > max)
    Fail(section, key, _("%1 is outside 0 to %2").arg(n).arg(max));
  return int(n);
}

QString TTaskIniReader::Describe(const QString& section, const QString& key, const QString& problem) const
{
  if (key.isEmpty())
    return _("Task file \"%1\", section [%2]: %3").arg(FFileName, section, problem);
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
