#pragma once
// The page "Types" of the selected source entry: the file types found by
// its last count, split into those backed up and those left out, with
// their counts; the mode "Only these" / "All except"; moving types between
// the two lists; and the type lists kept for reuse (create from the entry,
// apply to it, delete, load and save ".but" files).
//
// Moving types changes the entry's lists and counters at once; a recount
// follows through EntrySelectionChanged unless the entry is too large to
// count after every change (more than 5000 files).
//
// GUI thread only.

#include "editor/pages/TaskPage.h"
#include "editor/pages/TypeListFile.h"

#include <QVector>

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class TExtensionList;

// Entries of more than this many files are counted again only on request.
inline constexpr int AutoUpdateMaxFiles = 5000;

class TTypesPage : public TTaskPage {
  Q_OBJECT
public:
  explicit TTypesPage(TBackupTask& task, QWidget* parent = nullptr);

  // The entry's counts are renewed only on request.
  bool NoAutoUpdate() const;

  // Moves the selected rows of the other view (include: from lvExclude).
  void IncludeSelected();
  void ExcludeSelected();
  void IncludeAll();
  void ExcludeAll();

  // The type lists kept for reuse (the form stores them with its state).
  const QVector<TTypeList>& TypeLists() const { return FTypeLists; }
  void SetTypeLists(const QVector<TTypeList>& lists);
  // A list from the entry under the name; a name present (without regard
  // to case) is updated instead.
  void NewTypeList(const QString& name);
  // The chosen list into the entry (its name filter switched off).
  void ApplyChosenTypeList();
  void DeleteChosenTypeList();
  // Adds or updates the list of the file; false with a message when it
  // cannot be read.
  bool LoadTypeList(const QString& fileName);
  bool SaveChosenTypeList(const QString& fileName);

  QRadioButton* IncludeRB;
  QRadioButton* ExcludeRB;
  QTreeWidget* lvInclude;
  QTreeWidget* lvExclude;
  QPushButton* AnBtn;
  QPushButton* AusBtn;
  QPushButton* AlleAnBtn;
  QPushButton* AlleAusBtn;
  QLabel* IncludeSumme;
  QLabel* ExcludeSumme;
  QPushButton* btnTypesUpdate;
  // Type lists (the form shows this group on its tools page "File types")
  QGroupBox* gbTypeLists;
  QComboBox* FilterListe;
  QLabel* FilterTyp;
  QListWidget* TypenListe;
  QPushButton* NewFilterBtn;
  QPushButton* UseFilterBtn;
  QPushButton* DelFilterBtn;
  QPushButton* LoadFilterBtn;
  QPushButton* SaveFilterBtn;

signals:
  void EntrySelectionChanged(int index);
  // "Update view": count the entry now.
  void RecountRequested(int index);

protected:
  void LoadControls() override;

private:
  TExtensionList* Entry() const { return SelectedEntry(); }
  void FillView(QTreeWidget* view, const TExtTypeList& list);
  void MoveTypes(bool include, bool all);
  void ModeClick();
  void ShowChosenTypeList();
  void RefillTypeListCombo(int chosen);
  void TypesChanged();

  QVector<TTypeList> FTypeLists;
};
