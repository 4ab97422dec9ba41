/*
 * Works out the paths the restore program uses and prepares two of them: the settings file,
 * brought over from an earlier place when needed, and the folder for unpacked files. The result is
 * a plain TRavelinFiles that the other functions take as input.
 */
#include "programs/ravelin/RavelinFiles.h"

#include "foundation/Exceptions.h"
#include "foundation/FileLinkUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "programs/common/ProgramHelpers.h"

#include <QDir>
#include <QFileInfo>

namespace ravelin {

namespace {

constexpr int DefaultBufferSize = 4194304;

// A folder only its owner may enter: the program's own temporary folder.
bool IsPrivateDir(const QString& dir)
{
  const QFileInfo info(dir);
  // Mode 0700 passes; 0750 fails on the group's bits. The owner's own bits are not tested.
  const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  return info.isDir() && !info.isSymLink() && (info.permissions() & others) == 0;
}

QString MakeTempDir()
{
  const QString base = GetProgramTempDir();
  if (!IsPrivateDir(base))
    return QString();
  const QString dir = base + QStringLiteral("TnRest/");
  // mkpath also succeeds when the folder is already there, so a repeated call returns the same
  // path.
  return QDir().mkpath(dir) ? dir : QString();
}

}  // namespace

TRavelinFiles LocateRavelinFiles()
{
  TRavelinFiles f;
  GetIniAndDocumentsDirs(f.AppPath, f.UserPath);
  f.TnPath = GetMainProgramPath();
  f.SettingsFolder = GetProgramSettingsFolder(f.AppPath);
  // The settings folder ends in "/", so names are simply appended.
  f.IniName = f.SettingsFolder + RavelinIniName;
  if (!MigrateIniFile(f.IniName))
    CopyFromPreviousVersion(GetAppDataDir(), f.IniName);
  f.LogName = ExtractFilePath(f.IniName) + RavelinLogName;
  f.MainIniName = MainProgramIniName(f.SettingsFolder);
  f.TempDir = MakeTempDir();
  return f;
}

int ReadCopyBufferSize(const QString& mainIniName)
{
  try {
    return TnLimits::BufferSize.Clamp(
        ReadIniInteger(mainIniName, QStringLiteral("Config"), QStringLiteral("BufferSize"), DefaultBufferSize));
  } catch (const Exception&) {
    return DefaultBufferSize;  // an unreadable file counts as missing
  }
}

void ClearTempDir(const TRavelinFiles& files)
{
  // An empty name means no folder was made, and nothing may be deleted then.
  if (!files.TempDir.isEmpty())
    DeleteDirTree(files.TempDir, false);
}

}  // namespace ravelin
