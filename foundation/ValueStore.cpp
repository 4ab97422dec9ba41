/*
 * Keeps named values in one ini file per root, loading that file anew on each call, so nothing is
 * cached here. Reads turn an exception into a logged false. Writes and deletes go through one
 * helper that loads, changes and saves, and its exceptions reach the caller.
 */
#include "foundation/ValueStore.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LogCategories.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// A value file changed in place: loaded, changed by fn, written back as UTF-8.
template <typename F>
void ChangeValueStore(TValueRoot root, F fn)
{
  const QString file = ValueStoreFileName(root);
  TMemIniFile ini(file);
  // A false from fn means nothing was changed: neither folder nor file is created then, and
  // deleting a missing value cannot fail on a read-only file.
  if (!fn(ini))
    return;
  // The folder has to be there before the save; mkpath also succeeds when it already exists.
  QDir().mkpath(QFileInfo(file).path());
  ini.SetEncoding(TTextEncoding::Ansi);  // plain UTF-8, no byte-order mark
  ini.UpdateFile();
}

}  // namespace

QString ValueStoreFileName(TValueRoot root)
{
  if (root == TValueRoot::LocalMachine)
    return QStringLiteral("/etc/xdg/Tarnwick/registry.ini");
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
         + QStringLiteral("/Tarnwick/registry.ini");
}

bool ReadStoredValue(TValueRoot root, const QString& key, const QString& name, QString* value)
{
  try {
    const TMemIniFile ini(ValueStoreFileName(root));
    // Tells a missing value from one stored as empty text, which returns true. On false *value
    // keeps what the caller put in.
    if (!ini.ValueExists(key, name))
      return false;
    *value = ini.ReadString(key, name, QString());
    return true;
  } catch (const Exception& e) {
    qCWarning(lcFoundation) << "registry:" << e.Message();
    return false;
  }
}

void WriteStoredValue(TValueRoot root, const QString& key, const QString& name, const QString& value)
{
  ChangeValueStore(root, [&](TMemIniFile& ini) {
    ini.WriteString(key, name, value);
    return true;
  });
}

void DeleteStoredValue(TValueRoot root, const QString& key, const QString& name)
{
  ChangeValueStore(root, [&](TMemIniFile& ini) {
    if (!ini.ValueExists(key, name))
      return false;
    ini.DeleteKey(key, name);
    return true;
  });
}

void DeleteStoredKey(TValueRoot root, const QString& key)
{
  ChangeValueStore(root, [&](TMemIniFile& ini) {
    if (!ini.SectionExists(key))
      return false;
    ini.EraseSection(key);
    return true;
  });
}
