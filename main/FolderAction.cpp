/*
 * Installs, removes and detects the desktop entry through which a file manager starts the program
 * for a folder. FolderActionPath and SystemFolderActionPaths derive the locations from the XDG
 * variables, FolderActionText composes the entry, and SetFolderContextMenu writes or deletes the
 * user's copy only. The environment is read again on each call, so no location is cached.
 */
#include "main/FolderAction.h"

#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "main/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString ServiceMenuFolder = QStringLiteral("/kio/servicemenus/");

QString DataHome()
{
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative value is ignored, as the XDG rules ask, and falls back to the home folder just like
  // an unset one.
  return data.startsWith(u'/') ? data : QDir::homePath() + QStringLiteral("/.local/share");
}

void SetError(QString* error, const QString& text)
{
  if (error)
    *error = text;
}

}  // namespace

QString FolderActionPath()
{
  return DataHome() + ServiceMenuFolder + FolderActionFileName;
}

QStringList SystemFolderActionPaths()
{
  QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
  if (dirs.isEmpty())
    dirs = QStringLiteral("/usr/local/share:/usr/share");
  QStringList paths;
  // Empty and relative parts are skipped: "/opt/share::rel" yields a single path, the one below
  // /opt/share.
  for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
    if (dir.startsWith(u'/'))
      paths << dir + ServiceMenuFolder + FolderActionFileName;
  return paths;
}

QString FolderActionText(const QString& program, const QString& caption)
{
  // "%f" stands alone after the option's colon: the file manager hands the
  // folder over as part of that one argument.
  const QStringList exec{DesktopExecArgument(program), DesktopExecArgument(CmdOption(QStringLiteral("hide"))),
                         CmdOption(QStringLiteral("dir")) + QStringLiteral(":%f")};
  // The name in Actions must equal the one in the [Desktop Action] heading, or the file manager
  // cannot find the action. The caption is inserted as it is, so a line break in it would start a
  // new line of the entry.
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Service\n"
                        "MimeType=inode/directory;\n"
                        "Actions=tarnwickBackupFolder;\n"
                        "X-KDE-Priority=TopLevel\n"
                        "\n"
                        "[Desktop Action tarnwickBackupFolder]\n"
                        "Name=") +
         caption +
         QStringLiteral("\n"
                        "Icon=document-save\n"
                        "Exec=") +
         exec.join(u' ') + u'\n';
}

bool SetFolderContextMenu(bool remove, const QString& program, QString* error)
{
  const QString path = FolderActionPath();
  if (remove) {
    // A missing entry counts as removed, so removing twice succeeds.
    if (!QFileInfo::exists(path) || QFile::remove(path))
      return true;
    SetError(error, _("Cannot delete %1").arg(path));
    return false;
  }
  // QSaveFile collects the text in a temporary file and puts it in place of path only on commit(),
  // so a failed write leaves an existing entry as it was. The folder has to exist before open(),
  // hence mkpath comes first.
  QSaveFile file(path);
  if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly)) {
    SetError(error, file.errorString());
    return false;
  }
  const QString caption = _("Backup this folder using Tarnwick ..");
  file.write(FolderActionText(program, caption).toUtf8());
  // Done before commit(), so the entry gets its final name with mode 0755 already applied.
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther);
  // The result of write() needs no check of its own, because commit() fails after a write error.
  if (!file.commit()) {
    SetError(error, file.errorString());
    return false;
  }
  return true;
}

bool FolderMenuInstalled()
{
  return QFileInfo::exists(FolderActionPath());
}

bool FolderMenuInstalledForAll()
{
  for (const QString& path : SystemFolderActionPaths())
    if (QFileInfo::exists(path))
      return true;
  return false;
}
