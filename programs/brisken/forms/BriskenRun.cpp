#include "programs/brisken/forms/BriskenRun.h"

#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Translation.h"
#include "platform/InterruptSignals.h"
#include "programs/brisken/BatchStart.h"
#include "programs/common/ProgramHelpers.h"
#include "transfer/Crypt.h"
#include "ui/SelectDialog.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <memory>

namespace brisken {

namespace {

bool DisplayAvailable()
{
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

void PrintLine(const QString& text)
{
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// Errors go to standard error, never into a box nobody may watch; the
// end-action question is shown only where there is a display.
class TBatchConsole : public TBatchObserver {
public:
  explicit TBatchConsole(bool windows) : FWindows(windows) {}

  bool AskEndAction(const QString& groups, TEndChoice& choice, bool& terminate) override
  {
    if (!FWindows) {
      PrintLine(_("brisken: no display to ask for the end action; the backups run without a change"));
      return true;
    }
    const TButtonArray buttons{_("Only backup"),      _("Backup + Standby"), _("Backup + Hibernate"),
                               _("Backup + Logoff"),  _("Backup + Restart"), _("Backup + Shutdown")};
    const int r = ChooseButton(QStringLiteral("Tarnwick"),
                               _("Start configurated backups as different user:") + u'\n' + groups,
                               TMsgDlgType::mtConfirmation, true, buttons,
                               _("Terminate all running programs before starting backups"), 200, -1);
    if (r < 0 || (r & 0xFF) >= buttons.size())
      return false;
    choice = TEndChoice(r & 0xFF);
    terminate = (r & SelectOptionFlag) != 0;
    return true;
  }
  void ShowError(const QString& text) override { PrintLine(QStringLiteral("brisken: ") + text); }

private:
  bool FWindows;
};

QString SettingsFolder(const QString& appDataDir)
{
  const QString folder = AddPathDelimiter(GetIniPath(appDataDir));
  return QDir().mkpath(folder) ? folder : appDataDir;
}

}  // namespace

int RunBrisken(int argc, char** argv)
{
  CatchInterrupts();
  const QStringList args = [&] {
    QStringList a;
    for (int i = 1; i < argc; ++i)
      a << QString::fromLocal8Bit(argv[i]);
    return a;
  }();
  const TBriskenOptions options = ReadBriskenCommandLine(args);
  const bool windows = options.ActPrompt && DisplayAvailable();
  std::unique_ptr<QCoreApplication> app =
      windows ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Brisken"));
  InitBuConsts();
  QString title, date;
  InitProgramInfo(QStringLiteral("Brisken"), QStringLiteral(TN_VERSION), GetCopyrightLine(), 3, title, date);
  QString appDataDir, documents;
  GetIniAndDocumentsDirs(appDataDir, documents);
  InitTranslation(GetIniPath(appDataDir), SuiteCfgName, {RtlDomain, UnitsDomain}, {});
  InitDateTimeFormats();
  if (windows)
    UseWindowMessages(true);

  const TSettingsFiles files =
      LocateSettings(ExpandPathPlaceholders(options.IniPath), appDataDir, SettingsFolder(appDataDir));
  if (options.IniPath.isEmpty() && !MigrateIniFile(files.IniName))
    CopyFromPreviousVersion(GetAppDataDir(), files.IniName);
  if (!options.Force) {
    PrintLine(_("brisken: the starter's window is not available yet; run groups with: brisken <group> /force"));
    return 2;
  }

  TBatchInput input;
  input.Options = options;
  input.Context = CurrentRunContext(GetMainProgramPath(), files.IniPath);
  input.LogName = files.LogName;
  input.SmtpLogName = files.Folder + QStringLiteral("TnSmtp.log");
  TBatchConsole console(windows);
  try {
    QString error;
    TReadDefaults defaults;
    defaults.ReadLastTask = options.ConfigList.isEmpty();
    defaults.SubjectDefault = _("Brisken error report");
    input.Settings = LoadBriskenSettings(files.IniName, defaults, StoredPasswordKey(CfgFileName()), &error);
    if (!error.isEmpty())
      PrintLine(QStringLiteral("brisken: ") + error);
  } catch (const Exception& e) {
    console.ShowError(e.Message());
    return BatchErrors;
  }
  const TBatchOutcome out = RunBatch(input, console);
  for (const QString& line : out.Log)
    PrintLine(line);
  return out.ExitCode;
}

}  // namespace brisken
