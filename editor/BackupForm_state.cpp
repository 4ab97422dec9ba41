// What the editor keeps of itself in the program settings file: the last
// folder, destination and log, the destination history, the recent tasks,
// the preconfigured type lists and the window's geometry (BackupForm_geometry.cpp).
#include "backup/TaskEnums.h"
#include "editor/BackupForm.h"

#include "editor/DestinationPanel.h"
#include "editor/ToolsPanel.h"
#include "editor/pages/TypeListFile.h"
#include "editor/pages/TypesPage.h"
#include "foundation/HistoryList.h"
#include "foundation/IniFileUtils.h"
#include "foundation/SettingRows.h"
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

// What the editor keeps in [Backup]; the type lists stand in sections of
// their own, "FilterCount" of them.
struct TEditorKeys {
  QString LastDir;  // written only when it is a folder
  bool LastDirIsFolder = false;
  QString LastDest;
  QString LastLog;
  QVector<TTypeList> TypeLists;
  bool HasTypeLists = false;  // the types page is there
};

using TEditorRow = TSettingRow<TEditorKeys>;

// Sections without a name are skipped; a list without a mode is an exclusion.
void ReadTypeLists(const TSettingSource& in, const TRowPlace& at, TEditorKeys& k)
{
  const int count = std::min(in.Number(at.Section, at.Key, 0), MaxTypeLists);
  for (int n = 0; n < count; ++n) {
    TTypeList list;
    list.Mode = TIncludeMode::buExclude;
    ReadTypeListKeys(in, TypeListSection(n), list);
    if (!list.Name.isEmpty())
      k.TypeLists.append(list);
  }
}

void WriteTypeLists(const TSettingSink& out, const TRowPlace& at, const TEditorKeys& k)
{
  for (int n = 0; n < MaxTypeLists; ++n)
    out.Out.EraseSection(TypeListSection(n));
  const int count = std::min(int(k.TypeLists.size()), MaxTypeLists);
  out.Number(at.Section, at.Key, count);
  for (int n = 0; n < count; ++n)
    WriteTypeListKeys(out, TypeListSection(n), k.TypeLists[n]);
}

const std::vector<TEditorRow>& EditorRows()
{
  namespace R = SettingRows;
  using K = TEditorKeys;
  static const std::vector<TEditorRow> rows{
      R::Present(R::Text<TEditorRow>(QStringLiteral("LastDir"), &K::LastDir),
                 [](const K& k) { return k.LastDirIsFolder; }),
      R::Text<TEditorRow>(QStringLiteral("LastDest"), &K::LastDest),
      R::Text<TEditorRow>(QStringLiteral("LastLog"), &K::LastLog),
  };
  return rows;
}

// Written after the histories, as they always were.
const std::vector<TEditorRow>& TypeListsRows()
{
  static const std::vector<TEditorRow> rows{SettingRows::Present(
      SettingRows::Custom<TEditorRow>(QStringLiteral("FilterCount"), ReadTypeLists, WriteTypeLists),
      [](const TEditorKeys& k) { return k.HasTypeLists; })};
  return rows;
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
  const TIniSettingSource in(ini);
  TEditorKeys keys;
  keys.LastDirIsFolder = true;  // read whatever it is
  keys.HasTypeLists = TypesPage() != nullptr;
  ReadSettingRows(EditorRows(), in, Backup, keys);
  FLastDir = keys.LastDir;
  FTools->SetFolderText(FLastDir);
  FLastLogFile = keys.LastLog;
  THistoryList destinations;
  destinations.SetMaxLen(MaxDestinations);
  destinations.LoadFromIni(ini, DestSection);
  FTask.DestHistory = destinations.Texts();
  FTaskList->LoadFromIni(ini, RecentSection);
  ReadSettingRows(TypeListsRows(), in, Backup, keys);
  if (TTypesPage* types = TypesPage())
    types->SetTypeLists(keys.TypeLists);
  NewEmptyTask();
  FTask.Destination = keys.LastDest;
  ShowDestHistory();
  SetEditStatus(TEditStatus::esNew);
  LoadLayout(ini);
}

void TBackupForm::SaveToIni(TMemIniFile& ini) const
{
  try {
    const TSettingSink out(ini);
    const TTypesPage* types = TypesPage();
    TEditorKeys keys{.LastDir = FTools->FolderText(), .LastDirIsFolder = QFileInfo(FTools->FolderText()).isDir(),
                     .LastDest = FDest->Destination(), .LastLog = FLastLogFile,
                     .TypeLists = types ? types->TypeLists() : QVector<TTypeList>(), .HasTypeLists = types != nullptr};
    WriteSettingRows(EditorRows(), out, Backup, keys);
    THistoryList destinations;
    destinations.SetMaxLen(MaxDestinations);
    destinations.AssignList(FTask.DestHistory);
    destinations.SaveToIni(ini, DestSection, true);
    FTaskList->SaveToIni(ini, RecentSection, true);
    WriteSettingRows(TypeListsRows(), out, Backup, keys);
    SaveLayout(ini);
  } catch (const std::exception& e) {
    qWarning("The editor's settings were not stored: %s", e.what());
  }
}
