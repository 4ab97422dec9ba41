// What the editor keeps of itself in the program settings file: the last
// folder, destination and log, the destination history, the recent tasks,
// the preconfigured type lists and the window's geometry (BackupForm_geometry.cpp).
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"

#include "editor/DestinationPanel.h"
#include "editor/ToolsPanel.h"
#include "editor/pages/TypesPage.h"
#include "foundation/HistoryList.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLoggingCategory>

#include <algorithm>

namespace {

const QString Backup = QStringLiteral("Backup");
const QString DestSection = QStringLiteral("BDestination");
const QString RecentSection = QStringLiteral("RecentBuTasks");
constexpr int MaxDestinations = 50;
constexpr int MaxTypeLists = 100;

QString TypeListSection(int n)
{
  return QStringLiteral("Filter") + QString::number(n);
}

// Sections without a name are skipped; the types read are those of the mode.
QVector<TTypeList> ReadTypeLists(const TMemIniFile& ini)
{
  QVector<TTypeList> lists;
  const int count = std::min(ini.ReadInteger(Backup, QStringLiteral("FilterCount"), 0), MaxTypeLists);
  for (int n = 0; n < count; ++n) {
    const QString section = TypeListSection(n);
    TTypeList list;
    list.Name = ini.ReadString(section, QStringLiteral("Name"), QString());
    if (list.Name.isEmpty())
      continue;
    const bool include = ini.ReadInteger(section, QStringLiteral("Mode"), 1) == 0;
    list.Mode = include ? TIncludeMode::buInclude : TIncludeMode::buExclude;
    list.Types = CommaTextToList(
        ini.ReadString(section, include ? QStringLiteral("Include") : QStringLiteral("Exclude"), QString()));
    lists.append(list);
  }
  return lists;
}

void WriteTypeLists(TMemIniFile& ini, const QVector<TTypeList>& lists)
{
  for (int n = 0; n < MaxTypeLists; ++n)
    ini.EraseSection(TypeListSection(n));
  const int count = std::min(int(lists.size()), MaxTypeLists);
  ini.WriteInteger(Backup, QStringLiteral("FilterCount"), count);
  for (int n = 0; n < count; ++n) {
    const QString section = TypeListSection(n);
    const bool include = lists[n].Mode == TIncludeMode::buInclude;
    ini.WriteString(section, QStringLiteral("Name"), lists[n].Name);
    ini.WriteInteger(section, QStringLiteral("Mode"), include ? 0 : 1);
    ini.WriteString(section, include ? QStringLiteral("Include") : QStringLiteral("Exclude"),
                    ListToCommaText(lists[n].Types));
  }
}

}  // namespace

TTypesPage* TBackupForm::TypesPage() const
{
  for (TTaskPage* p : FPages)
    if (auto* types = qobject_cast<TTypesPage*>(p))
      return types;
  return nullptr;
}

void TBackupForm::LoadFromIni(const TMemIniFile& ini)
{
  FLastDir = ini.ReadString(Backup, QStringLiteral("LastDir"), QString());
  FTools->SetFolderText(FLastDir);
  FLastLogFile = ini.ReadString(Backup, QStringLiteral("LastLog"), QString());
  THistoryList destinations;
  destinations.SetMaxLen(MaxDestinations);
  destinations.LoadFromIni(ini, DestSection);
  FTask.DestHistory = destinations.Texts();
  const QString lastDest = ini.ReadString(Backup, QStringLiteral("LastDest"), QString());
  FTaskList->LoadFromIni(ini, RecentSection);
  if (TTypesPage* types = TypesPage())
    types->SetTypeLists(ReadTypeLists(ini));
  NewEmptyTask();
  FTask.Destination = lastDest;
  ShowDestHistory();
  SetEditStatus(TEditStatus::esNew);
  LoadLayout(ini);
}

void TBackupForm::SaveToIni(TMemIniFile& ini) const
{
  try {
    if (QFileInfo(FTools->FolderText()).isDir())
      ini.WriteString(Backup, QStringLiteral("LastDir"), FTools->FolderText());
    ini.WriteString(Backup, QStringLiteral("LastDest"), FDest->Destination());
    ini.WriteString(Backup, QStringLiteral("LastLog"), FLastLogFile);
    THistoryList destinations;
    destinations.SetMaxLen(MaxDestinations);
    destinations.AssignList(FTask.DestHistory);
    destinations.SaveToIni(ini, DestSection, true);
    FTaskList->SaveToIni(ini, RecentSection, true);
    if (const TTypesPage* types = TypesPage())
      WriteTypeLists(ini, types->TypeLists());
    SaveLayout(ini);
  } catch (const std::exception& e) {
    qWarning("The editor's settings were not stored: %s", e.what());
  }
}
