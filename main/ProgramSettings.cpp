#include "main/ProgramSettings.h"

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/SettingRows.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "main/CommandLine.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace {

const QString IniExt = QStringLiteral(".ini");
const QString ConfigSection = QStringLiteral("Config");

QString WithIniExt(const QString& name)
{
  return name.endsWith(IniExt, Qt::CaseInsensitive) ? name : name + IniExt;
}

bool MakeFolder(const QString& dir)
{
  return !dir.isEmpty() && QDir().mkpath(dir);
}

// A folder from the command line: absolute as it is, relative below base.
QString CommandFolder(const QString& dir, const QString& base)
{
  const QString expanded = ExpandPathPlaceholders(dir);
  return AddPathDelimiter(QDir::cleanPath(MakeAbsolutePath(base, expanded)));
}

// The task folder: the command line's, else the stored one, else
// "Tarnwick" below the documents folder. One that cannot be made gives the
// default.
QString ChooseTaskFolder(const TCmdLineState& cmd, TTnDirectories& dirs)
{
  const QString defaultDir = AddPathDelimiter(DocFolder) + QStringLiteral("Tarnwick/");
  QString dir = cmd.DirName.isEmpty() ? dirs.TaskDir : CommandFolder(cmd.DirName, QDir::currentPath());
  if (!dir.isEmpty())
    dir = AddPathDelimiter(dir);
  if (dir.isEmpty() || dir == defaultDir || !MakeFolder(dir)) {
    if (cmd.DirName.isEmpty())
      dirs.TaskDir.clear();
    MakeFolder(defaultDir);
    return defaultDir;
  }
  return dir;
}

// The log or temporary folder: the command line's (relative ones below the
// task folder), else the stored one; empty when neither is set or usable.
QString ChooseRunFolder(const QString& cmdDir, const QString& storedDir, const QString& taskFolder)
{
  const QString dir = cmdDir.isEmpty() ? storedDir : CommandFolder(cmdDir, taskFolder);
  if (dir.isEmpty())
    return QString();
  return MakeFolder(dir) ? AddPathDelimiter(dir) : QString();
}

using TMainRow = TSettingRow<TMainSettings>;
namespace R = SettingRows;
using M = TMainSettings;

// The program's own keys of [Config], beside the preferences; the folder of
// the last export keeps what the reader starts with (the documents folder).
const TMainRow ErrorCountRow = R::Number<TMainRow, &M::ErrorCount>(QStringLiteral("ErrorCount"), 0);
const TMainRow LastErrorRow = R::Number<TMainRow, &M::LastError>(QStringLiteral("LastError"), 0);
const TMainRow LastExportRow = R::Kept(R::Text<TMainRow>(QStringLiteral("LastExport"), &M::LastExportDir));

// The keys the main window writes with its settings, in their order.
const std::vector<TMainRow>& MainRows()
{
  static const std::vector<TMainRow> rows{ErrorCountRow, R::OnlyRead(LastErrorRow), LastExportRow};
  return rows;
}


}  // namespace

QString ChooseSettingsFileName(const QString& option, const QString& settingsFolder, const QString& progName)
{
  const QString folder = AddPathDelimiter(settingsFolder);
  if (option.isEmpty())
    return folder + progName + IniExt;
  const QString name = ExpandPathPlaceholders(option);
  if (name.startsWith(u'/'))
    return name.endsWith(u'/') ? name + progName + IniExt : WithIniExt(name);
  if (!name.contains(u'/'))
    return folder + (name.contains(u'.') ? name : name + IniExt);
  return WithIniExt(QDir::cleanPath(QDir::current().absoluteFilePath(name)));
}

TMainSettings LoadMainSettings(const TCmdLineState& cmd, const QString& settingsFolder, TIniLoc folderLoc)
{
  TMainSettings s;
  s.SettingsFolder = AddPathDelimiter(settingsFolder);
  s.IniLoc = cmd.IniName.isEmpty() ? folderLoc : TIniLoc::ilCommand;
  if (cmd.IniName.isEmpty() && !MakeFolder(s.SettingsFolder))
    s.SettingsFolder = GetAppDataSubDir(SettingsSubDir, true);
  s.IniName = ChooseSettingsFileName(cmd.IniName, s.SettingsFolder, ProgName());
  if (!QFileInfo::exists(s.IniName)) {
    if (cmd.IniName.isEmpty())
      CopyFromPreviousVersion(GetAppDataDir(), s.IniName);
    else if (!MakeFolder(ExtractFilePath(s.IniName)))
      s.IniName = s.SettingsFolder + ProgName() + IniExt;
  }
  const QString standBy = ProgPath() + ProgName() + IniExt;
  s.ReadName = !QFileInfo::exists(s.IniName) && QFileInfo::exists(standBy) ? standBy : s.IniName;

  // Every stored folder is read; those the command line overrides are
  // marked so that a later save leaves them alone.
  s.Existed = LoadTnSettings(s.ReadName, TnSettings);
  TTnDirectories& dirs = TnSettings.Directories;
  dirs.UseTaskDir = cmd.DirName.isEmpty();
  dirs.UseLogDir = cmd.LDir.isEmpty();
  dirs.UseTempDir = cmd.TDir.isEmpty();
  dirs.IniLoc = s.IniLoc;
  // Dark mode is shared by all programs: it lives in the configuration file.
  try {
    if (!CfgFileName().isEmpty())
      TnSettings.ViewSettings.DarkMode = ReadIniBool(CfgFileName(), ConfigSection, QStringLiteral("DarkMode"), false);
  } catch (const Exception&) {
    // An unreadable configuration file keeps the default, light.
  }
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(s.ReadName);
  s.LastExportDir = DocFolder;
  ReadSettingRows(MainRows(), TIniSettingSource(ini), ConfigSection, s);

  s.TaskFolder = ChooseTaskFolder(cmd, dirs);
  s.LogFolder = ChooseRunFolder(cmd.LDir, dirs.LogDir, s.TaskFolder);
  s.DefLogName = ReplaceFileExt(s.IniName, QStringLiteral(".log"));
  if (!s.LogFolder.isEmpty())
    s.DefLogName = s.LogFolder + ExtractFileName(s.DefLogName);
  const QString temp = ChooseRunFolder(cmd.TDir, dirs.TempDir, s.TaskFolder);
  s.TempFolder = temp.isEmpty() ? GetProgramTempDir() : temp;

  IniFolder = ExtractFilePath(s.IniName);
  IniName = s.IniName;
  CmdLogDir = cmd.LDir.isEmpty() ? QString() : s.LogFolder;
  TaskFolder = s.TaskFolder;
  DefLogName = s.DefLogName;
  TempFolder = s.TempFolder;
  ErrorCount = s.ErrorCount;
  return s;
}

TMainSettings MoveSettingsFolder(const TMainSettings& settings, const QString& newFolder, TIniLoc loc)
{
  TMainSettings moved = settings;
  moved.SettingsFolder = AddPathDelimiter(newFolder);
  moved.IniLoc = loc;
  moved.IniName = moved.SettingsFolder + ExtractFileName(settings.IniName);
  moved.ReadName = moved.IniName;
  if (moved.IniName == settings.IniName)
    return moved;
  MakeFolder(moved.SettingsFolder);
  const QString oldCfg = CfgFileName();
  const QString newCfg = moved.SettingsFolder + ExtractFileName(oldCfg.isEmpty() ? QStringLiteral("Tarnwick.cfg") : oldCfg);
  for (const auto& [from, to] : {std::pair{oldCfg, newCfg}, std::pair{settings.IniName, moved.IniName}}) {
    if (from.isEmpty() || !QFileInfo::exists(from))
      continue;
    try {
      CopyFileChecked(from, to, -1, 0x40000);
    } catch (const Exception&) {
      // The program goes on with the new names; the next save writes them.
    }
  }
  SetCfgFileName(newCfg);
  if (settings.LogFolder.isEmpty())
    moved.DefLogName = ReplaceFileExt(moved.IniName, QStringLiteral(".log"));
  IniFolder = moved.SettingsFolder;
  IniName = moved.IniName;
  DefLogName = moved.DefLogName;
  return moved;
}

void WriteMainConfig(TMemIniFile& ini, const TMainSettings& settings, const TTnSettings& prefs)
{
  // The count of this start, which the runs raise.
  TMainSettings written = settings;
  written.ErrorCount = ErrorCount;
  WriteSettingRows(MainRows(), TSettingSink(ini), ConfigSection, written);
  WriteTnSettings(ini, prefs);
}

void SaveDefaultTask(const QString& iniName, const QString& taskFile)
{
  TTnSettings prefs;
  prefs.OtherSettings.DefaultTask = taskFile;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  WriteTnSetting(ini, prefs, QStringLiteral("DefaultTask"));
  ini.Save();
}

void SaveLastError(const QString& iniName, int lastError)
{
  TMainSettings s;
  s.LastError = lastError;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  WriteSettingRow(LastErrorRow, TSettingSink(ini), ConfigSection, s);
  ini.Save();
}
