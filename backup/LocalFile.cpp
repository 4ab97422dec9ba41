// The packed form and compression of a file at a local destination.
#include "backup/LocalFile.h"

#include "backup/BackupTask.h"
#include "backup/FileSelection.h"
#include "foundation/PathUtils.h"

#include <QFileInfo>

bool ExtensionNeverCompressed(const TBackupTask& t, const QString& name)
{
  if (t.AktNoComp.isEmpty())
    return false;
  return t.AktNoComp.contains(FileTypeName(name), Qt::CaseInsensitive);
}

bool StoresPacked(const TBackupTask& t, const QString& srcDir, const QString& name, bool encrypt)
{
  if (!t.Compress)
    return false;
  if (!ExtensionNeverCompressed(t, name))
    return true;
  // Single-file zip copies get ".zip" and encrypted ones ".enc" whether they
  // are packed or not: only a plain ".gz" can meet a packed copy's name.
  if (t.ZipCompress || encrypt)
    return false;
  const QLatin1String ending(".gz");
  if (!name.endsWith(ending) || name.size() == ending.size())
    return false;
  const QString twin = name.left(name.size() - ending.size());
  return !ExtensionNeverCompressed(t, twin) && QFileInfo(srcDir + twin).isFile();
}
