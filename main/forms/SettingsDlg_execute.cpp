// The main window's preferences command: the dialog, then its result
// applied to the running program.
#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LogCategories.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "main/ProgramSettings.h"
#include "main/forms/BackupPage.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/SettingsDlg.h"
#include "main/forms/TaskEditorAccess.h"
#include "main/forms/UpdateCheckDlg.h"
#include "ui/PrinterSettings.h"
#include "ui/ProgWinUtils.h"

#include <QCoreApplication>
#include <QDir>

namespace {

QString DefaultTaskFolder()
{
  return AddPathDelimiter(DocFolder) + QStringLiteral("Tarnwick/");
}

// Collects what the dialog needs beside the record. Each call computes the folders afresh, so the
// dialog shows the settings folder in use at that moment.
TPrefsContext ContextFor(TBuMainForm& form)
{
  TPrefsContext context;
  context.DefaultTaskFolder = DefaultTaskFolder();
  context.SettingsFolder = ExtractFilePath(form.Settings().IniName);
  context.DefaultTempFolder = GetProgramTempDir();
  context.Program = QCoreApplication::applicationFilePath();
  // Holds the form by reference, which is sound because the context lives only inside
  // ExecutePreferencesDialog. A cancelled picker returns an empty string, not the old task.
  context.PickDefaultTask = [&form](const QString& current) {
    QString task = current;
    return form.TaskEditor().GetDefaultTask(task) ? task : QString();
  };
  return context;
}

// The stored folder of the ini row, then the settings moved there.
TMainSettings ApplyIniFolder(const TPrefsContext& context, const TMainSettings& settings)
{
  if (!context.IniPathChanged)
    return settings;
  // A failure to store the path is only logged. The move below still takes place, so the running
  // program uses the chosen folder in either case.
  try {
    SetIniPath(context.NewIniPath);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << "settings folder not stored:" << e.Message();
  }
  const QString folder =
      context.NewIniPath.isEmpty() ? GetAppDataSubDir(SettingsSubDir, true) : AddPathDelimiter(context.NewIniPath);
  // Asking for the folder already in use ends here, so nothing is moved.
  if (folder == ExtractFilePath(settings.IniName))
    return settings;
  return MoveSettingsFolder(settings, folder, TnSettings.Directories.IniLoc);
}

// The task, log and temporary folders of the preferences take effect.
void ApplyFolders(TMainSettings& settings)
{
  const TTnDirectories& d = TnSettings.Directories;
  if (d.UseTaskDir) {
    settings.TaskFolder = d.TaskDir.isEmpty() ? DefaultTaskFolder() : AddPathDelimiter(d.TaskDir);
    QDir().mkpath(settings.TaskFolder);
    TaskFolder = settings.TaskFolder;
  }
  if (d.UseTempDir) {
    // The mkpath call is part of the test: a temporary folder that is empty or cannot be created
    // falls back to the program's own.
    settings.TempFolder = d.TempDir.isEmpty() || !QDir().mkpath(d.TempDir) ? GetProgramTempDir()
                                                                          : AddPathDelimiter(d.TempDir);
    TempFolder = settings.TempFolder;
  }
  if (d.UseLogDir) {
    settings.LogFolder = d.LogDir.isEmpty() ? QString() : AddPathDelimiter(d.LogDir);
    // Only the folder part of the log name changes; the file name is kept.
    settings.DefLogName = AddPathDelimiter(GetLogDir()) + ExtractFileName(settings.DefLogName);
    DefLogName = settings.DefLogName;
  }
}

// Dark mode is shared by all programs through the configuration file.
void SaveDarkMode()
{
  if (CfgFileName().isEmpty())
    return;
  try {
    WriteIniBool(CfgFileName(), QStringLiteral("Config"), QStringLiteral("DarkMode"), TnSettings.ViewSettings.DarkMode);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << "dark mode not saved:" << e.Message();
  }
}

}  // namespace

bool ExecutePreferencesDialog(TBuMainForm& form, int index)
{
  TPrefsContext context = ContextFor(form);
  // The dialog edits a copy, so a cancel leaves the global record untouched.
  TTnSettings edited = TnSettings;
  if (!ExecutePrefsDialog(index, edited, context))
    return false;
  // The global record has to be replaced before the steps below, because ApplyIniFolder,
  // ApplyFolders and SaveDarkMode read TnSettings.
  TnSettings = edited;
  form.BackupPage()->update();
  // The possibly moved settings come first, then the folders are put into them. The form must
  // receive the result before SaveSettings is called on it.
  TMainSettings settings = ApplyIniFolder(context, form.Settings());
  ApplyFolders(settings);
  form.SetSettings(settings);
  form.SaveSettings();
  if (TnSettings.StartSettings.UpdateChg)
    SaveUpdateSettings(form);
  SaveDarkMode();
  // Uses the IniName from after a move, so the printer section goes to the folder now in use. A
  // failure is logged and does not undo the other preferences.
  try {
    SavePrinterSettings(settings.IniName, QStringLiteral("Printer"), TnSettings.PrinterSettings);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << "printer settings not saved:" << e.Message();
  }
  if (TnSettings.ViewSettings.WindowActions.Contains(TWindowAction::waToolTips))
    SetShowHints(&form, TnSettings.ViewSettings.ShowToolTips);
  return true;
}
