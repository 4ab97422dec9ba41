// What the editor keeps of itself in the program settings file: the last
// folder, destination and log, the destination history, the recent tasks
// and the window's geometry (BackupForm_geometry.cpp).
#include "editor/BackupForm.h"

#include "foundation/HistoryList.h"
#include "foundation/IniFileUtils.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>

namespace {

const QString Backup = QStringLiteral("Backup");
const QString DestSection = QStringLiteral("BDestination");
const QString RecentSection = QStringLiteral("RecentBuTasks");
constexpr int MaxDestinations = 50;

}  // namespace

void TBackupForm::LoadFromIni(const TMemIniFile& ini)
{
  FLastDir = ini.ReadString(Backup, QStringLiteral("LastDir"), QString());
  edFolder->setText(FLastDir);
  FLastLogFile = ini.ReadString(Backup, QStringLiteral("LastLog"), QString());
  THistoryList destinations;
  destinations.SetMaxLen(MaxDestinations);
  destinations.LoadFromIni(ini, DestSection);
  FTask.DestHistory = destinations.Texts();
  const QString lastDest = ini.ReadString(Backup, QStringLiteral("LastDest"), QString());
  FTaskList->LoadFromIni(ini, RecentSection);
  NewEmptyTask();
  FTask.Destination = lastDest;
  ShowDestHistory();
  SetEditStatus(TEditStatus::esNew);
  LoadLayout(ini);
}

void TBackupForm::SaveToIni(TMemIniFile& ini) const
{
  try {
    if (QFileInfo(edFolder->text()).isDir())
      ini.WriteString(Backup, QStringLiteral("LastDir"), edFolder->text());
    ini.WriteString(Backup, QStringLiteral("LastDest"), BuZiel->currentText());
    ini.WriteString(Backup, QStringLiteral("LastLog"), FLastLogFile);
    THistoryList destinations;
    destinations.SetMaxLen(MaxDestinations);
    destinations.AssignList(FTask.DestHistory);
    destinations.SaveToIni(ini, DestSection, true);
    FTaskList->SaveToIni(ini, RecentSection, true);
    SaveLayout(ini);
  } catch (const std::exception& e) {
    qWarning("The editor's settings were not stored: %s", e.what());
  }
}
