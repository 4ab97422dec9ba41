// What the editor keeps of itself in the program settings file: the last
// folder, destination and log, the destination history and the recent tasks.
#include "editor/BackupForm.h"

#include "foundation/HistoryList.h"
#include "foundation/IniFileUtils.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>

namespace {

const QString Backup = QStringLiteral("Backup");
const QString MainWindow = QStringLiteral("MainWindow");
const QString DestSection = QStringLiteral("BDestination");
const QString RecentSection = QStringLiteral("RecentBuTasks");
// The same cap is set on the history list before it is loaded and before it is saved, so both
// directions work with one limit.
constexpr int MaxDestinations = 50;

}  // namespace

void TBackupForm::LoadFromIni(const TMemIniFile& ini)
{
  // A missing key gives an empty string here, which also clears the folder edit on the next line.
  FLastDir = ini.ReadString(Backup, QStringLiteral("LastDir"), QString());
  edFolder->setText(FLastDir);
  FLastLogFile = ini.ReadString(Backup, QStringLiteral("LastLog"), QString());
  THistoryList destinations;
  destinations.SetMaxLen(MaxDestinations);
  destinations.LoadFromIni(ini, DestSection);
  FTask.DestHistory = destinations.Texts();
  const QString lastDest = ini.ReadString(Backup, QStringLiteral("LastDest"), QString());
  FTaskList->LoadFromIni(ini, RecentSection);
  // The remembered destination is read into a local first and put into the task after
  // NewEmptyTask, so it has the last word over whatever the fresh task starts with.
  // ShowDestHistory follows both assignments because it shows the result.
  NewEmptyTask();
  FTask.Destination = lastDest;
  ShowDestHistory();
  SetEditStatus(TEditStatus::esNew);
  // The window's place and client size; one smaller than designed takes the design size.
  const QSize design(1100, 760);
  QRect r(ini.ReadInteger(MainWindow, QStringLiteral("Left"), x()), ini.ReadInteger(MainWindow, QStringLiteral("Top"), y()),
          ini.ReadInteger(MainWindow, QStringLiteral("Width"), width()),
          ini.ReadInteger(MainWindow, QStringLiteral("Height"), height()));
  // Width has a tolerance that height lacks: 1000 is kept because the limit is 990, 980 becomes
  // 1100, but a height of 759 already becomes 760.
  if (r.width() < design.width() * 9 / 10)
    r.setWidth(design.width());
  if (r.height() < design.height())
    r.setHeight(design.height());
  setGeometry(r);
  // Maximising comes after setGeometry, so the place set above remains the one the window returns
  // to when it is restored.
  if (ini.ReadInteger(MainWindow, QStringLiteral("WindowState"), 0) == 2)
    setWindowState(Qt::WindowMaximized);
}

void TBackupForm::SaveToIni(TMemIniFile& ini) const
{
  // A std::exception from a write ends the saving at that point: values already written stay in
  // ini, the rest are skipped, and the caller learns of it through the log alone.
  try {
    // Text that names no existing folder is not stored, so the earlier LastDir in ini stays for
    // the next start.
    if (QFileInfo(edFolder->text()).isDir())
      ini.WriteString(Backup, QStringLiteral("LastDir"), edFolder->text());
    ini.WriteString(Backup, QStringLiteral("LastDest"), BuZiel->currentText());
    ini.WriteString(Backup, QStringLiteral("LastLog"), FLastLogFile);
    THistoryList destinations;
    destinations.SetMaxLen(MaxDestinations);
    destinations.AssignList(FTask.DestHistory);
    destinations.SaveToIni(ini, DestSection, true);
    FTaskList->SaveToIni(ini, RecentSection, true);
    ini.WriteInteger(MainWindow, QStringLiteral("WindowState"), isMaximized() ? 2 : 0);
    ini.WriteInteger(MainWindow, QStringLiteral("Left"), x());
    ini.WriteInteger(MainWindow, QStringLiteral("Top"), y());
    ini.WriteInteger(MainWindow, QStringLiteral("Width"), width());
    ini.WriteInteger(MainWindow, QStringLiteral("Height"), height());
    ini.WriteInteger(MainWindow, QStringLiteral("PixelsPerInch"), logicalDpiX());
  } catch (const std::exception& e) {
    qWarning("The editor's settings were not stored: %s", e.what());
  }
}
