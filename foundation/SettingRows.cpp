/*
 * Carries typed setting values between an ini object and the row templates of the header. Reads go
 * through virtual source methods, so a derived source can change how a value is fetched; of the
 * sink's methods only the stored form of a password can be overridden. Source and sink keep just a
 * reference to the ini object, which must outlive them.
 */
#include "foundation/SettingRows.h"

#include "foundation/IniFileUtils.h"

QString TSettingSource::Password(const QString& section, const QString& key) const
{
  return Text(section, key, QString());
}

bool TIniSettingSource::Has(const QString& section, const QString& key) const
{
  return FIni.ValueExists(section, key);
}

QString TIniSettingSource::Text(const QString& section, const QString& key, const QString& def) const
{
  return FIni.ReadString(section, key, def);
}

int TIniSettingSource::Number(const QString& section, const QString& key, int def) const
{
  return FIni.ReadInteger(section, key, def);
}

qint64 TIniSettingSource::Int64(const QString& section, const QString& key, qint64 def) const
{
  return FIni.ReadInt64(section, key, def);
}

bool TIniSettingSource::Flag(const QString& section, const QString& key, bool def) const
{
  return FIni.ReadBool(section, key, def);
}

// The bounds apply to def too: with def 0 and bounds 1 ... 9, a missing key gives 1.
int TIniSettingSource::Clamped(const QString& section, const QString& key, int def, int min, int max) const
{
  return qBound(min, FIni.ReadInteger(section, key, def), max);
}

// def is returned unchecked, so it should lie within the bounds itself; with def 5 and bounds 1
// ... 9, a stored 12 gives 5, where Clamped gives 9.
int TIniSettingSource::InRange(const QString& section, const QString& key, int def, int min, int max) const
{
  const int value = FIni.ReadInteger(section, key, def);
  return value < min || value > max ? def : value;
}

void TSettingSink::Text(const QString& section, const QString& key, const QString& value) const
{
  Out.WriteString(section, key, value);
}

void TSettingSink::Number(const QString& section, const QString& key, int value) const
{
  Out.WriteInteger(section, key, value);
}

void TSettingSink::Int64(const QString& section, const QString& key, qint64 value) const
{
  Out.WriteInt64(section, key, value);
}

void TSettingSink::Flag(const QString& section, const QString& key, bool value) const
{
  Out.WriteBool(section, key, value);
}

// Only converts; WriteSettingRow writes the result through Text.
QString TSettingSink::StoredPassword(const QString&, const QString&, const QString& password) const
{
  return password;
}

QStringList ReadListTexts(const TSettingSource& in, const QString& section, const QString& prefix, int count)
{
  QStringList texts;
  for (int i = 0; i < count; ++i)
    texts << in.Text(section, ListKey(prefix, i), QString());
  return texts;
}

void WriteListTexts(const TSettingSink& out, const QString& section, const QString& prefix, const QStringList& texts)
{
  // No count is written, so the caller must store it for ReadListTexts.
  for (int i = 0; i < texts.size(); ++i)
    out.Text(section, ListKey(prefix, i), texts[i]);
}
