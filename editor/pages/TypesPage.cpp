/*
 * Lets the user sort an entry's file types into an include and an exclude list, and keeps named
 * type lists to apply to entries. A move changes the entry's two lists and its totals, then
 * TypesChanged reloads the page, marks the task and tells listeners which entry changed. While an
 * entry's own type filter is active, moving is blocked and the mode buttons show the filter's
 * mode. The named lists live in FTypeLists, whose order matches the combo box, so the combo's
 * index serves directly as the index into it.
 */
#include "editor/pages/TypesPage.h"

#include "backup/BackupTask.h"
#include "backup/EntryDescription.h"
#include "backup/TaskEnums.h"
#include "foundation/Exceptions.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "foundation/ExtSysUtils.h"
#include "ui/InputTextDialog.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

enum TColumn { colType, colCount, colSize };
constexpr int IndexRole = Qt::UserRole;

// Sorts by the counts and sizes as numbers, the types by name.
class TTypeRow : public QTreeWidgetItem {
public:
  // The columns hold formatted text, while the raw numbers stay in FData for sorting. The index is
  // the type's place in the entry's list; the row's place in the view changes with sorting, so
  // MoveTypes reads the index from here.
  TTypeRow(const TExtTypeList::TItem& item, int index)
      : QTreeWidgetItem(QStringList({TypeDisplayName(item.Name), QString::number(item.Data.FileCount),
                                     FileSizeToStr(item.Data.SizeCount, false)})),
        FData(item.Data)
  {
    setData(colType, IndexRole, index);
    setTextAlignment(colCount, Qt::AlignRight | Qt::AlignVCenter);
    setTextAlignment(colSize, Qt::AlignRight | Qt::AlignVCenter);
  }
  // As text "10" would come before "9", hence the comparison of the raw numbers. The cast requires
  // that the view holds nothing but TTypeRow items, which FillView ensures. An item outside a view
  // compares by name.
  bool operator<(const QTreeWidgetItem& other) const override
  {
    const auto& o = static_cast<const TTypeRow&>(other);
    switch (treeWidget() != nullptr ? treeWidget()->sortColumn() : colType) {
    case colCount: return FData.FileCount < o.FData.FileCount;
    case colSize: return FData.SizeCount < o.FData.SizeCount;
    default: return text(colType).compare(o.text(colType), Qt::CaseInsensitive) < 0;
    }
  }

private:
  TExtListData FData;
};

QPushButton* TippedButton(const QString& text, const QString& tip, QWidget* parent)
{
  auto* button = new QPushButton(text, parent);
  button->setToolTip(tip);
  return button;
}

QTreeWidget* TypeView(const QString& tip, QWidget* parent)
{
  auto* view = new QTreeWidget(parent);
  view->setToolTip(tip);
  view->setRootIsDecorated(false);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setHeaderLabels({_("Type"), _("Count"), _("Size")});
  view->setSortingEnabled(true);
  view->sortByColumn(colType, Qt::AscendingOrder);
  view->header()->setStretchLastSection(false);
  // The general mode applies to every column, so the one for the type column has to follow it. The
  // header labels come earlier because the columns must exist by then.
  view->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view->header()->setSectionResizeMode(colType, QHeaderView::Stretch);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  return view;
}

// Moves item index of from to the end of to; the counts go with it.
void MoveType(TExtTypeList& from, TExtTypeList& to, int index)
{
  // A copy, since the item is gone from the list once the names are set again.
  const TExtTypeList::TItem item = from.Item(index);
  const int added = to.Add(item.Name);
  to.Item(added).Data.FileCount = item.Data.FileCount;
  to.Item(added).Data.SizeCount = item.Data.SizeCount;
  QStringList names = from.Names();
  QVector<TExtListData> data;
  for (int i = 0; i < from.Count(); ++i)
    if (i != index)
      data.append(from.Item(i).Data);
  names.removeAt(index);
  from.SetNames(names);
  // Renumbered to their new places, counts kept.
  for (int i = 0; i < from.Count(); ++i) {
    from.Item(i).Data.FileCount = data[i].FileCount;
    from.Item(i).Data.SizeCount = data[i].SizeCount;
  }
}

}  // namespace

TTypesPage::TTypesPage(TBackupTask& task, QWidget* parent) : TTaskPage(task, parent)
{
  IncludeRB = new QRadioButton(_("Only these"), this);
  ExcludeRB = new QRadioButton(_("All except"), this);
  lvInclude = TypeView(_("Back up only these file types"), this);
  lvExclude = TypeView(_("Never back up these file types"), this);
  AnBtn = TippedButton(QStringLiteral("<"), _("Include selected file types"), this);
  AlleAnBtn = TippedButton(QStringLiteral("<<"), _("Include all file types"), this);
  AusBtn = TippedButton(QStringLiteral(">"), _("Exclude selected file types"), this);
  AlleAusBtn = TippedButton(QStringLiteral(">>"), _("Exclude all file types"), this);
  IncludeSumme = new QLabel(this);
  ExcludeSumme = new QLabel(this);
  btnTypesUpdate = new QPushButton(_("Update view"), this);

  auto* modes = new QHBoxLayout;
  modes->addWidget(IncludeRB);
  modes->addWidget(ExcludeRB);
  modes->addStretch();
  modes->addWidget(btnTypesUpdate);
  auto* moves = new QVBoxLayout;
  moves->addStretch();
  for (QPushButton* b : {AusBtn, AlleAusBtn, AnBtn, AlleAnBtn})
    moves->addWidget(b);
  moves->addStretch();
  auto* views = new QGridLayout;
  // Columns 0 and 2 carry the two lists; column 1 between them is left for the move buttons.
  for (const auto& [text, column] : {std::pair{_("Back up only these file types"), 0},
                                     std::pair{_("Never back up these file types"), 2}}) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    views->addWidget(label, 0, column);
  }
  views->addWidget(lvInclude, 1, 0);
  views->addLayout(moves, 1, 1);
  views->addWidget(lvExclude, 1, 2);
  views->addWidget(IncludeSumme, 2, 0);
  views->addWidget(ExcludeSumme, 2, 2);

  auto* lists = gbTypeLists = new QGroupBox(_("Preconfigured file type lists:"), this);
  FilterListe = new QComboBox(lists);
  FilterTyp = new QLabel(lists);
  TypenListe = new QListWidget(lists);
  TypenListe->setToolTip(_("Here you can store a selection of file types"));
  TypenListe->setFlow(QListView::LeftToRight);
  TypenListe->setWrapping(true);
  TypenListe->setMaximumHeight(80);
  NewFilterBtn = TippedButton(_("New"), _("Create new file type list"), lists);
  UseFilterBtn = TippedButton(_("Apply"), _("Apply file type list to selected directory"), lists);
  DelFilterBtn = TippedButton(_("Remove"), _("Delete file type list"), lists);
  LoadFilterBtn = TippedButton(_("Load"), _("Load type list from file"), lists);
  SaveFilterBtn = TippedButton(_("Save"), _("Save type list to file"), lists);
  // Three to a row: the tools panel is too narrow for five captions.
  auto* listButtons = new QGridLayout;
  // Index 3 starts the second row, so the fifth button, index 4, lands in row 1, column 1.
  int at = 0;
  for (QPushButton* b : {NewFilterBtn, UseFilterBtn, DelFilterBtn, LoadFilterBtn, SaveFilterBtn}) {
    listButtons->addWidget(b, at / 3, at % 3);
    ++at;
  }
  auto* listLayout = new QVBoxLayout(lists);
  listLayout->addWidget(FilterListe);
  listLayout->addWidget(FilterTyp);
  listLayout->addWidget(TypenListe);
  listLayout->addLayout(listButtons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(modes);
  layout->addLayout(views, 1);
  layout->addWidget(lists);

  connect(AnBtn, &QPushButton::clicked, this, &TTypesPage::IncludeSelected);
  connect(AusBtn, &QPushButton::clicked, this, &TTypesPage::ExcludeSelected);
  connect(AlleAnBtn, &QPushButton::clicked, this, &TTypesPage::IncludeAll);
  connect(AlleAusBtn, &QPushButton::clicked, this, &TTypesPage::ExcludeAll);
  // A double click moves the selection, not the clicked item as such; a plain click has already
  // selected that row alone.
  connect(lvExclude, &QTreeWidget::itemDoubleClicked, this, &TTypesPage::IncludeSelected);
  connect(lvInclude, &QTreeWidget::itemDoubleClicked, this, &TTypesPage::ExcludeSelected);
  connect(IncludeRB, &QRadioButton::clicked, this, &TTypesPage::ModeClick);
  connect(ExcludeRB, &QRadioButton::clicked, this, &TTypesPage::ModeClick);
  // The page does not count by itself; it asks its listeners to recount the shown entry.
  connect(btnTypesUpdate, &QPushButton::clicked, this, [this] { emit RecountRequested(EntryIndex()); });
  connect(FilterListe, &QComboBox::currentIndexChanged, this, &TTypesPage::ShowChosenTypeList);
  connect(UseFilterBtn, &QPushButton::clicked, this, &TTypesPage::ApplyChosenTypeList);
  connect(NewFilterBtn, &QPushButton::clicked, this, [this] {
    QString name;
    if (AskText(QPoint(-1, -1), window()->windowTitle(), _("Name of type list:"), false, name))
      NewTypeList(name);
  });
  const QString filter = SafeFormat(_("Type lists|*.%s|all|*.*"), {TypeListExtension});
  // Turns the text with "|" between its parts into Qt's form: "Type lists|*.but|all|*.*" becomes
  // "Type lists (*.but);;all (*)". A translation must keep the parts and their order; the fourth
  // one is not used.
  const QString dialogFilter = filter.section(u'|', 0, 0) + QStringLiteral(" (") + filter.section(u'|', 1, 1) +
                               QStringLiteral(");;") + filter.section(u'|', 2, 2) + QStringLiteral(" (*)");
  connect(LoadFilterBtn, &QPushButton::clicked, this, [this, dialogFilter] {
    const QString file = QFileDialog::getOpenFileName(this, _("Load type list from file"), TaskFolder, dialogFilter);
    if (!file.isEmpty())
      LoadTypeList(file);
  });
  connect(SaveFilterBtn, &QPushButton::clicked, this, [this, dialogFilter] {
    if (FilterListe->currentIndex() < 0)
      return;
    QString file = QFileDialog::getSaveFileName(this, _("Save type list to file"),
                                                TaskFolder + u'/' + FilterListe->currentText(), dialogFilter);
    if (file.isEmpty())
      return;
    // A name without a suffix gets the type-list one, "pics" becoming "pics.but"; "pics.txt" stays
    // as typed.
    if (QFileInfo(file).suffix().isEmpty())
      file += u'.' + TypeListExtension;
    SaveChosenTypeList(file);
  });
  connect(DelFilterBtn, &QPushButton::clicked, this, [this] {
    if (FilterListe->currentIndex() >= 0 &&
        ConfirmMessage(SafeFormat(_("Delete file type list:\r\n\"%s\"?"), {FilterListe->currentText()})))
      DeleteChosenTypeList();
  });
}

// True for an entry with more files than the limit for automatic counting. LoadControls enables
// the update button only then, as the way to ask for a count by hand.
bool TTypesPage::NoAutoUpdate() const
{
  const TExtensionList* e = Entry();
  return e != nullptr && e->TCount > AutoUpdateMaxFiles;
}

void TTypesPage::FillView(QTreeWidget* view, const TExtTypeList& list)
{
  // Repainting waits until the view is complete, because each added row is sorted into place at
  // once.
  view->setUpdatesEnabled(false);
  view->clear();
  for (int i = 0; i < list.Count(); ++i)
    view->addTopLevelItem(new TTypeRow(list.Item(i), i));
  view->setUpdatesEnabled(true);
}

// Without an entry the views and totals are emptied and the editing buttons disabled. With an
// active filter the lists are still shown, but cannot be changed.
void TTypesPage::LoadControls()
{
  const TExtensionList* e = Entry();
  const bool filtered = e != nullptr && e->EFilter.Mode() != TFilterMode::fmOff;
  for (QWidget* w : std::initializer_list<QWidget*>{IncludeRB, ExcludeRB, AnBtn, AusBtn, AlleAnBtn, AlleAusBtn,
                                                    UseFilterBtn})
    w->setEnabled(e != nullptr && !filtered);
  if (e == nullptr) {
    lvInclude->clear();
    lvExclude->clear();
    IncludeSumme->clear();
    ExcludeSumme->clear();
    return;
  }
  // An active type filter decides alone; the buttons show its mode.
  const bool include = filtered ? e->EFilter.Mode() == TFilterMode::fmInclude : e->InclMode == TIncludeMode::buInclude;
  (include ? IncludeRB : ExcludeRB)->setChecked(true);
  // Both lists are filled whatever the mode, so the types of the mode not in use stay visible.
  FillView(lvInclude, e->Include);
  FillView(lvExclude, e->Exclude);
  IncludeSumme->setText(FilesTotalingText(e->ICount, e->IBytes));
  ExcludeSumme->setText(FilesTotalingText(e->ECount, e->EBytes));
  btnTypesUpdate->setEnabled(NoAutoUpdate());
}

// MarkChanged has to wait until ShowTask has returned, because it emits nothing while the page
// loads. The entry must hold its new values before this is called, since the controls are refilled
// from it.
void TTypesPage::TypesChanged()
{
  ShowTask();
  MarkChanged();
  emit EntrySelectionChanged(EntryIndex());
}

// Both directions share this code: include takes from the exclude list, otherwise the include list
// is the source. With all set the selection is ignored. If nothing is to be moved, the task is not
// marked as changed.
void TTypesPage::MoveTypes(bool include, bool all)
{
  TExtensionList* e = Entry();
  // The buttons are disabled in this state, but a double click in a view still gets here.
  if (e == nullptr || e->EFilter.Mode() != TFilterMode::fmOff)
    return;
  QTreeWidget* source = include ? lvExclude : lvInclude;
  TExtTypeList& from = include ? e->Exclude : e->Include;
  TExtTypeList& to = include ? e->Include : e->Exclude;
  QVector<int> indexes;
  for (int i = 0; i < source->topLevelItemCount(); ++i)
    if (all || source->topLevelItem(i)->isSelected())
      indexes.append(source->topLevelItem(i)->data(colType, IndexRole).toInt());
  if (indexes.isEmpty())
    return;
  // The rows were collected in the view's sort order, which need not be the order of the list. For
  // the indexes 4 and 1, 4 goes first; the other way round, the type at 4 would have slipped to 3.
  std::sort(indexes.begin(), indexes.end());
  // From the highest index down, so that the lower ones stay where they are.
  for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
    // Copied before the move, because afterwards this index belongs to another type or to none.
    const TExtListData data = from.Item(*it).Data;
    MoveType(from, to, *it);
    // What one side gains the other loses, so the sum of both stays the same. Including a type
    // with 10 files adds 10 to ICount and takes 10 from ECount; excluding it does the reverse.
    const int sign = include ? 1 : -1;
    e->ICount += sign * data.FileCount;
    e->ECount -= sign * data.FileCount;
    e->IBytes += sign * data.SizeCount;
    e->EBytes -= sign * data.SizeCount;
  }
  TypesChanged();
}

void TTypesPage::IncludeSelected()
{
  MoveTypes(true, false);
}

void TTypesPage::ExcludeSelected()
{
  MoveTypes(false, false);
}

void TTypesPage::IncludeAll()
{
  MoveTypes(true, true);
}

void TTypesPage::ExcludeAll()
{
  MoveTypes(false, true);
}

void TTypesPage::ModeClick()
{
  TExtensionList* e = Entry();
  if (e == nullptr || Loading())
    return;
  // The two buttons exclude each other, so reading one is enough for clicks on either.
  e->InclMode = IncludeRB->isChecked() ? TIncludeMode::buInclude : TIncludeMode::buExclude;
  // The counts follow at the next count.
  MarkChanged();
  emit EntrySelectionChanged(EntryIndex());
}

void TTypesPage::SetTypeLists(const QVector<TTypeList>& lists)
{
  FTypeLists = lists;
  RefillTypeListCombo(lists.isEmpty() ? -1 : 0);
}

// Sorts the lists and rebuilds the combo in the same order. That match must hold, since the other
// methods use the combo's index in FTypeLists without looking up the name.
void TTypesPage::RefillTypeListCombo(int chosen)
{
  std::sort(FTypeLists.begin(), FTypeLists.end(), [](const TTypeList& a, const TTypeList& b) {
    return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
  });
  const QString name = chosen >= 0 && chosen < FTypeLists.size() ? FTypeLists[chosen].Name : QString();
  // Clearing and filling would otherwise call ShowChosenTypeList for half-built contents; it is
  // called once at the end instead.
  const QSignalBlocker blocker(FilterListe);
  FilterListe->clear();
  int current = -1;
  for (int i = 0; i < FTypeLists.size(); ++i) {
    FilterListe->addItem(FTypeLists[i].Name);
    if (FTypeLists[i].Name == name)
      current = i;
  }
  FilterListe->setCurrentIndex(current);
  ShowChosenTypeList();
}

// With no list chosen the index is -1, and both the types and the mode text are cleared.
void TTypesPage::ShowChosenTypeList()
{
  TypenListe->clear();
  const int i = FilterListe->currentIndex();
  if (i < 0 || i >= FTypeLists.size()) {
    FilterTyp->clear();
    return;
  }
  const TTypeList& list = FTypeLists[i];
  for (const QString& type : list.Types)
    TypenListe->addItem(TypeDisplayName(type));
  FilterTyp->setText(list.Mode == TIncludeMode::buInclude ? _("only these file types")
                                                           : _("all except these file types"));
}

// Takes a snapshot of the entry's mode and the types of that mode; later changes to the entry do
// not reach it. Blank names are ignored and outer spaces cut off.
void TTypesPage::NewTypeList(const QString& name)
{
  const TExtensionList* e = Entry();
  if (e == nullptr || name.trimmed().isEmpty())
    return;
  const TTypeList list = TypeListOf(name.trimmed(), *e);
  for (int i = 0; i < FTypeLists.size(); ++i) {
    // Names differing only in case count as the same list. Storing "pics" while "Pics" exists
    // replaces its content without asking and keeps the spelling "Pics".
    if (FTypeLists[i].Name.compare(list.Name, Qt::CaseInsensitive) == 0) {
      FTypeLists[i].Mode = list.Mode;
      FTypeLists[i].Types = list.Types;
      RefillTypeListCombo(i);
      return;
    }
  }
  FTypeLists.append(list);
  RefillTypeListCombo(int(FTypeLists.size()) - 1);
}

void TTypesPage::ApplyChosenTypeList()
{
  TExtensionList* e = Entry();
  const int i = FilterListe->currentIndex();
  if (e == nullptr || i < 0 || i >= FTypeLists.size())
    return;
  // Only the list of the chosen mode is replaced in the entry; the types of the other mode remain.
  ApplyTypeList(FTypeLists[i], *e);
  e->FFilter.SetMode(TFilterMode::fmOff);
  e->Reset();
  e->DoUpdate = true;
  // Comes last, as it shows the entry in its final state and reports it.
  TypesChanged();
}

void TTypesPage::DeleteChosenTypeList()
{
  const int i = FilterListe->currentIndex();
  if (i < 0 || i >= FTypeLists.size())
    return;
  FTypeLists.removeAt(i);
  RefillTypeListCombo(i - 1);
}

// False means that nothing was taken over: either the file could not be read, which is reported
// here, or the user declined to overwrite a list of the same name.
bool TTypesPage::LoadTypeList(const QString& fileName)
{
  // Read into a local list first, so a failure halfway leaves FTypeLists as it was.
  TTypeList loaded;
  try {
    loaded = ReadTypeListFile(fileName);
  } catch (const Exception& error) {
    ErrorMessage(error.Message());
    return false;
  }
  for (int i = 0; i < FTypeLists.size(); ++i) {
    if (FTypeLists[i].Name.compare(loaded.Name, Qt::CaseInsensitive) == 0) {
      if (!ConfirmMessage(_("Overwrite existing type list?")))
        return false;
      // The existing list keeps its own spelling of the name; only mode and types come from the
      // file.
      FTypeLists[i].Mode = loaded.Mode;
      FTypeLists[i].Types = loaded.Types;
      RefillTypeListCombo(i);
      return true;
    }
  }
  FTypeLists.append(loaded);
  RefillTypeListCombo(int(FTypeLists.size()) - 1);
  return true;
}

// Returns false without a message when no list is chosen. A failed write is shown to the user
// here, so callers need not report it again.
bool TTypesPage::SaveChosenTypeList(const QString& fileName)
{
  const int i = FilterListe->currentIndex();
  if (i < 0 || i >= FTypeLists.size())
    return false;
  try {
    WriteTypeListFile(fileName, FTypeLists[i], QCoreApplication::applicationVersion());
  } catch (const Exception& error) {
    ErrorMessage(error.Message());
    return false;
  }
  return true;
}
