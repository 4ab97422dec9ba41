/*
 * Looks up three fixed file names, each in the settings folder first and then in the program's,
 * and returns full paths or empty strings.
 */
#include "foundation/TlsFiles.h"

#include "foundation/InitProg.h"

#include <QFileInfo>

namespace {

// The user's settings folder, with "/".
QString SettingsFolder()
{
  const QString cfg = CfgFileName();
  return cfg.isEmpty() ? GetAppDataSubDir(SettingsSubDir, false) : QFileInfo(cfg).absolutePath() + u'/';
}

QString Find(const QString& name)
{
  for (const QString& folder : {SettingsFolder(), ProgPath()})
    if (!folder.isEmpty() && QFileInfo(folder + name).isFile())
      return folder + name;
  return {};
}

}  // namespace

TTlsFiles FindTlsFiles()
{
  TTlsFiles files;
  files.RootCertFile = Find(QStringLiteral("tarnwickroot.pem"));
  files.CertFile = Find(QStringLiteral("tarnwick.crt"));
  files.KeyFile = Find(QStringLiteral("tarnwick.key"));
  // A certificate without a key, or the reverse, clears both paths, which keeps the pair whole.
  if (files.CertFile.isEmpty() || files.KeyFile.isEmpty())
    files.CertFile = files.KeyFile = QString();
  return files;
}
