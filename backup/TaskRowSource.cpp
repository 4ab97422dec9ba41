/*
 * Passes the reads of settings rows on to the task file reader, and passwords to the cipher on
 * both the reading and the writing side. Neither class owns the reader or cipher it is given, so
 * these must outlive it.
 */
#include "backup/TaskRowSource.h"

#include "backup/TaskIniReader.h"
#include "backup/TaskSecrets.h"

bool TTaskRowSource::Has(const QString& section, const QString& key) const
{
  return In.ValueExists(section, key);
}

QString TTaskRowSource::Text(const QString& section, const QString& key, const QString& def) const
{
  return In.String(section, key, def);
}

int TTaskRowSource::Number(const QString& section, const QString& key, int def) const
{
  return In.Integer(section, key, def);
}

qint64 TTaskRowSource::Int64(const QString& section, const QString& key, qint64 def) const
{
  return In.Int64(section, key, def);
}

bool TTaskRowSource::Flag(const QString& section, const QString& key, bool def) const
{
  return In.Bool(section, key, def);
}

int TTaskRowSource::Clamped(const QString& section, const QString& key, int def, int min, int max) const
{
  return In.Bounded(section, key, def, min, max);
}

int TTaskRowSource::InRange(const QString& section, const QString& key, int def, int min, int max) const
{
  // Ranged turns away what is below 0 or above max, and the next line what is below min. With 1 to
  // 5 and def 3, a 9 becomes 3 in Ranged and a 0 becomes 3 here.
  const int value = In.Ranged(section, key, def, max);
  return value < min ? def : value;
}

QString TTaskRowSource::Password(const QString& section, const QString& key) const
{
  // Cipher is dereferenced unchecked, so it must not be null here.
  return In.Password(section, key, *Cipher);
}

QString TTaskRowSink::StoredPassword(const QString& section, const QString& key, const QString& password) const
{
  return Cipher->EncryptPassword(section + u'/' + key, password);
}
