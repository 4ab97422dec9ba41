/*
 * Holds the list of utility programs and converts it to and from "caption|path" lines, which one
 * setting row reads and writes for both directions. Loading filters the lines and appends the
 * rest, so a caller that wants a fresh list clears it first. The helpers below tie a list index to
 * a menu item's name.
 */
#include "main/AppList.h"

#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"

#include <QFileInfo>

namespace {

// The programs as stored: "caption|path" each.
struct TStoredApps {
  QStringList Lines;
};
using TAppsRow = TSettingRow<TStoredApps>;
const TAppsRow AppsRow =
    SettingRows::TextList<TAppsRow>(QStringLiteral("Count"), QStringLiteral("App"), &TStoredApps::Lines, 2);
const QString ItemPrefix = QStringLiteral("miApp");


}  // namespace

int TAppList::AddApp(const QString& caption, const QString& appPath)
{
  FItems.append({caption, appPath});
  return Count() - 1;
}

void TAppList::LoadFromIni(const TMemIniFile& ini, const QString& section)
{
  TStoredApps stored;
  ReadSettingRow(AppsRow, TIniSettingSource(ini), section, stored, 0);
  for (const QString& value : stored.Lines) {
    if (value.isEmpty())
      continue;
    // The first bar splits, so a path may contain bars but a caption must not: "Edit|/opt/a|b"
    // gives "Edit" and "/opt/a|b". A line without a bar gets an empty path and is dropped below.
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
  TStoredApps stored;
  for (const TAppDesc& item : FItems)
    stored.Lines << item.Caption + u'|' + item.AppPath;
  WriteSettingRow(AppsRow, TSettingSink(ini), section, stored);
}

void TAppList::SaveToIni(const QString& fileName, const QString& section) const
{
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(fileName, false);
  SaveToIni(ini, section);
  ini.Save();
}

QString AppItemName(int index)
{
  // Pads to two digits without cutting: 3 gives "miApp03", 100 gives "miApp100".
  return ItemPrefix + QStringLiteral("%1").arg(index, 2, 10, QLatin1Char('0'));
}

int AppIndexOfItemName(const QString& name)
{
  if (!name.startsWith(ItemPrefix))
    return -1;
  bool ok = false;
  // The bare prefix or a non-numeric rest fails the conversion and gives -1.
  const int index = name.mid(ItemPrefix.size()).toInt(&ok);
  return ok && index >= 0 ? index : -1;
}

QString CompareOptionsFor(const QString& program)
{
  // Looks at the file name alone, so a matching folder name does not count.
  if (QFileInfo(program).fileName().contains(QStringLiteral("winmerge"), Qt::CaseInsensitive))
    return QStringLiteral("/e /x /s /u /wl /wr");
  return QString();
}
