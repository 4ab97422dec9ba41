/*
 * Finds the folders, the main program and the settings file a companion program works with, and
 * builds its about text. GetMainProgramPath gathers the two candidate places and FindMainProgram
 * chooses between them, so the choice can be made without reading the registry value. No state is
 * kept between calls.
 */
#include "programs/common/ProgramHelpers.h"

#include "foundation/DriveUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/ValueStore.h"
#include "foundation/Translation.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcPrograms, "tarnwick.programs")

const QString MainProgramValue = QStringLiteral("Program");
constexpr qint64 MigrateBufferSize = 262144;

bool IsProgramFile(const QString& path)
{
  // Folders usually carry the execute bit too, so isFile is what keeps a folder of that name out.
  const QFileInfo info(path);
  return info.isFile() && info.isExecutable();
}

QString DefaultSettingsDir()
{
  return GetAppDataSubDir(SettingsSubDir, false);
}

}  // namespace

QString MainProgramIniName(const QString& settingsFolder)
{
  return AddPathDelimiter(settingsFolder) + MainProgramName + QStringLiteral(".ini");
}

void GetIniAndDocumentsDirs(QString& iniDir, QString& documentsDir)
{
  QString programsDir;
  GetStandardDirs(iniDir, documentsDir, programsDir);
}

QString GetProgramSettingsFolder(const QString& appPath)
{
  const QString folder = !appPath.isEmpty() && !IsUsbDrive(ProgPath()) ? GetIniPath(appPath) : ProgPath();
  // mkpath also succeeds for a folder that already exists, so appPath is used only when the folder
  // can't be made.
  return QDir().mkpath(folder) ? AddPathDelimiter(folder) : appPath;
}

bool DisplayAvailable()
{
  // A variable that is set but empty counts as unset. No connection to a display is tried.
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

QString GetMainProgramPath()
{
  QString stored;
  ReadStoredValue(TValueRoot::LocalMachine, SuiteValueKey, MainProgramValue, &stored);
  return FindMainProgram(ProgPath(), stored);
}

QString FindMainProgram(const QString& programFolder, const QString& storedPath)
{
  // Never a bare name, which would be looked up in the current folder.
  const QString beside = AddPathDelimiter(programFolder) + MainProgramName;
  // The program beside the caller wins even when the stored path names another one.
  if (QDir::isAbsolutePath(beside) && IsProgramFile(beside))
    return beside;
  if (!storedPath.isEmpty() && IsProgramFile(storedPath))
    return storedPath;
  return QString();
}

bool MigrateIniFile(const QString& fileName)
{
  const QString defaultName = DefaultSettingsDir() + ExtractFileName(fileName);
  // Both names are made absolute and cleaned, so "/a/./x.ini" equals "/a/x.ini". This test must
  // come before the next one, which would answer false for the default file itself once it exists.
  if (QDir::cleanPath(QFileInfo(defaultName).absoluteFilePath()) == QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()))
    return true;
  // A settings file already in place is never overwritten.
  if (QFileInfo::exists(fileName) || !QFileInfo::exists(defaultName))
    return false;
  try {
    CopyFileChecked(defaultName, fileName, -1, MigrateBufferSize);
  } catch (const Exception& e) {
    qCWarning(lcPrograms).noquote() << "settings file not brought over:" << e.Message();
  }
  return true;
}

QString GetProgramInfoText(const QString& mainPath, const QString& extra, int parts)
{
  QString text = GetProgramVersionText(extra);
  // The programs of the suite are built and installed together, so the main
  // program found is the package this program belongs to.
  if (!mainPath.isEmpty() && IsProgramFile(mainPath)) {
    QString package = QStringLiteral("Tarnwick") + GetBitnessText();
    if (parts > 0)
      package += QStringLiteral(" (") + FormatVersionText(QStringLiteral(TN_VERSION), parts) + u')';
    text += QStringLiteral("\r\n") + _("Part of program package:") + QStringLiteral("\r\n") + package;
  }
  return text;
}

QString StrDelete(const QString& s, int index, int count)
{
  // The index is 1-based while QString::remove counts from 0: "abcdef" with index 2 and count 3
  // gives "aef", and with index 5 and count 9 gives "abcd".
  if (index < 1 || index > s.size() || count <= 0)
    return s;
  QString result = s;
  result.remove(index - 1, count);
  return result;
}
