#include "main/AppList.h"

#include "foundation/IniFileUtils.h"

#include <QFileInfo>

namespace {

const QString CountKey = QStringLiteral("Count");
const QString ItemPrefix = QStringLiteral("miApp");

QString AppKey(int index)
{
  return QStringLiteral("App%1").arg(index, 2, 10, QLatin1Char('0'));
}

}  // namespace

int TAppList::AddApp(const QString& caption, const QString& appPath)
{
  FItems.append({caption, appPath});
  return Count() - 1;
}

void TAppList::LoadFromIni(const TMemIniFile& ini, const QString& section)
{
  const int count = ini.ReadInteger(section, CountKey, 0);
  for (int i = 0; i < count; ++i) {
    QString value = ini.ReadString(section, AppKey(i), QString());
    if (value.isEmpty())
      continue;
    const qsizetype bar = value.indexOf(u'|');
    const QString caption = bar < 0 ? value : value.left(bar);
    const QString path = bar < 0 ? QString() : value.mid(bar + 1);
    if (!caption.isEmpty() && !path.isEmpty() && QFileInfo(path).isFile())
      AddApp(caption, path);
  }
}

bool TAppList::LoadFromIni(const QString& fileName, const QString& section)
{
  if (!QFileInfo::exists(fileName))
    return false;
  LoadFromIni(TMemIniFile(fileName), section);
  return true;
}

void TAppList::SaveToIni(TMemIniFile& ini, const QString& section) const
{
  ini.WriteInteger(section, CountKey, Count());
  for (int i = 0; i < Count(); ++i)
    ini.WriteString(section, AppKey(i), FItems[i].Caption + u'|' + FItems[i].AppPath);
}

void TAppList::SaveToIni(const QString& fileName, const QString& section) const
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
  SaveToIni(ini, section);
  ini.Save();
}

QString AppItemName(int index)
{
  return ItemPrefix + QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

int AppIndexOfItemName(const QString& name)
{
  if (!name.startsWith(ItemPrefix))
    return -1;
  bool ok = false;
  const int index = name.mid(ItemPrefix.size()).toInt(&ok);
  return ok && index >= 0 ? index : -1;
}

QString CompareOptionsFor(const QString& program)
{
  if (QFileInfo(program).fileName().contains(QStringLiteral("winmerge"), Qt::CaseInsensitive))
    return QStringLiteral("/e /x /s /u /wl /wr");
  return QString();
}
