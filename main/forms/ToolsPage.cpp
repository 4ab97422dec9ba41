/*
 * Provides three list pages, for restore, verify and cleanup tasks, and the page that switches
 * between them. Each TToolTaskPage keeps its entries in FNames and the chosen task file in
 * FCurrent; the commands change these two and then call ShowTasks, which refills the list and lets
 * ShowTask read the summary that fills the pane and enables the buttons. Creating, editing,
 * scheduling and starting go through the hooks given to SetActions. TToolsPage reads the summary
 * of the page in front for its log button.
 */
#include "main/forms/ToolsPage.h"

#include "editor/TaskShortcuts.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "ui/ProgWinUtils.h"
#include "ui/WindowUtils.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString FileNotFoundText(const QString& fileName)
{
  return SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {fileName});
}

QStringList ChooseFiles(QWidget* parent, const QString& title, const QString& dir, const QString& filter)
{
  QFileDialog dialog(parent, title, dir);
  // Qt's own dialog is used. There "*.*" is a plain wildcard that matches only names with a dot,
  // so it is replaced by "*" to list files without an extension too.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  SetDialogFileTypes(&dialog, QString(filter).replace(QStringLiteral("*.*"), QStringLiteral("*")));
  if (dialog.exec() != QDialog::Accepted)
    return {};
  return dialog.selectedFiles();
}

}  // namespace

// ---------------------------------------------------------------- one list

TToolTaskPage::TToolTaskPage(TToolKind kind, QWidget* parent) : QWidget(parent), FKind(kind)
{
  setObjectName(QStringLiteral("ts") + QLatin1String(ToolKindInfo(kind).Name));
  // A replaceable default: OpenClick calls this member and not ChooseFiles directly. The shortcut
  // program and desktop folder below are defaults of the same sort, read by ShortcutClick.
  ChooseTaskFiles = [this](const QString& title, const QString& dir, const QString& filter) {
    return ChooseFiles(this, title, dir, filter);
  };
  ShortcutProgram = QCoreApplication::applicationFilePath();
  DesktopDir = GetDesktopFolder();
  // Must come before UpdateButtons, which uses the widgets made here.
  BuildPage();
  UpdateButtons();
}

void TToolTaskPage::BuildPage()
{
  const TToolKindInfo info = ToolKindInfo(FKind);
  const QString n = QLatin1String(info.Name);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);

  auto* listBox = gbList = new QGroupBox(this);
  listBox->setObjectName(QStringLiteral("gbMy") + n);
  auto* listLayout = new QHBoxLayout(listBox);
  lbTasks = new QListWidget(listBox);
  // Indexed by the value of the kind, so the order has to stay Restore, Verify, Cleanup.
  static const char* const listNames[] = {"lbMyRestores", "lbMyVerify", "lbMyCleanup"};
  lbTasks->setObjectName(QLatin1String(listNames[int(FKind)]));
  lbTasks->setSelectionMode(QAbstractItemView::SingleSelection);
  listLayout->addWidget(lbTasks, 1);
  auto* listButtons = new QVBoxLayout;
  const auto button = [n](QWidget* parent, QBoxLayout* layout, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("bb") + n + QLatin1String(name));
    layout->addWidget(b);
    return b;
  };
  bbNew = button(listBox, listButtons, "New");
  bbOpen = button(listBox, listButtons, "Open");
  bbSort = button(listBox, listButtons, "Sort");
  bbUp = button(listBox, listButtons, "Up");
  bbDown = button(listBox, listButtons, "Down");
  bbRemove = button(listBox, listButtons, "Remove");
  bbRemAll = button(listBox, listButtons, "RemAll");
  listButtons->addStretch(1);
  listLayout->addLayout(listButtons);
  row->addWidget(listBox, 1);

  auto* pane = gbPane = new QGroupBox(this);
  pane->setObjectName(QStringLiteral("gbSelected") + n);
  auto* grid = new QGridLayout(pane);
  edTask = new QLineEdit(pane);
  edTask->setObjectName(QStringLiteral("ed") + n + QStringLiteral("Task"));
  edTask->setReadOnly(true);
  grid->addWidget(edTask, 0, 0, 1, 2);
  laFrom = new QLabel(pane);
  laFrom->setObjectName(FKind == TToolKind::Restore  ? QStringLiteral("laRestore")
                        : FKind == TToolKind::Verify ? QStringLiteral("laVerify")
                                                     : QStringLiteral("laCleanDir"));
  grid->addWidget(laFrom, 1, 0, 1, 2);
  edFrom = new QLineEdit(pane);
  edFrom->setObjectName(FKind == TToolKind::Cleanup ? QStringLiteral("edCleanDir")
                                                    : QStringLiteral("ed") + n + QStringLiteral("From"));
  edFrom->setReadOnly(true);
  grid->addWidget(edFrom, 2, 0, 1, 2);
  int line = 3;
  // A cleanup task has only one folder. laTo and edTo are not made for it, which is why
  // RetranslateTexts and ShowTask test them before use.
  if (FKind != TToolKind::Cleanup) {
    laTo = new QLabel(pane);
    laTo->setObjectName(QStringLiteral("la") + n + QStringLiteral("To"));
    grid->addWidget(laTo, line++, 0, 1, 2);
    edTo = new QLineEdit(pane);
    edTo->setObjectName(QStringLiteral("ed") + n + QStringLiteral("To"));
    edTo->setReadOnly(true);
    grid->addWidget(edTo, line++, 0, 1, 2);
  }
  laInfo = new QLabel(pane);
  laInfo->setObjectName(QStringLiteral("la") + n + QStringLiteral("Info"));
  laInfo->setWordWrap(true);
  laInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  grid->addWidget(laInfo, line++, 0, 1, 2);
  // The empty row takes the spare height and keeps the buttons at the bottom. For a cleanup the
  // info is in row 3, the stretch in row 4 and the buttons in row 5; the other kinds have two rows
  // more before these.
  grid->setRowStretch(line++, 1);
  auto* paneButtons = new QGridLayout;
  // The button helper needs a box layout to add to, but these four buttons belong in a grid.
  // Deleting the temporary layout later removes its items only; the buttons are children of the
  // pane and stay.
  auto* dummy = new QVBoxLayout;
  bbEdit = button(pane, dummy, "Edit");
  bbSchedule = button(pane, dummy, "Schedule");
  bbShortcut = button(pane, dummy, "Shortcut");
  bbStart = button(pane, dummy, "Start");
  paneButtons->addWidget(bbEdit, 0, 0);
  paneButtons->addWidget(bbSchedule, 0, 1);
  paneButtons->addWidget(bbShortcut, 1, 0);
  paneButtons->addWidget(bbStart, 1, 1);
  delete dummy;
  grid->addLayout(paneButtons, line, 0, 1, 2);
  row->addWidget(pane, 1);
  // Sets the captions and ends in UpdateButtons, so all the widgets must exist by now.
  RetranslateTexts();

  // Bound to the click and not to a change of the current row, so that a row selected by FillList
  // does not run ListClick.
  connect(lbTasks, &QListWidget::itemClicked, this, [this] { ListClick(); });
  connect(lbTasks, &QListWidget::itemDoubleClicked, this, [this] {
    ListClick();
    EditClick();
  });
  connect(bbNew, &QPushButton::clicked, this, &TToolTaskPage::NewClick);
  connect(bbOpen, &QPushButton::clicked, this, &TToolTaskPage::OpenClick);
  connect(bbSort, &QPushButton::clicked, this, &TToolTaskPage::SortClick);
  connect(bbUp, &QPushButton::clicked, this, [this] { MoveClick(true); });
  connect(bbDown, &QPushButton::clicked, this, [this] { MoveClick(false); });
  connect(bbRemove, &QPushButton::clicked, this, &TToolTaskPage::RemoveClick);
  connect(bbRemAll, &QPushButton::clicked, this, &TToolTaskPage::RemoveAllClick);
  connect(bbEdit, &QPushButton::clicked, this, &TToolTaskPage::EditClick);
  connect(bbSchedule, &QPushButton::clicked, this, &TToolTaskPage::ScheduleClick);
  connect(bbShortcut, &QPushButton::clicked, this, &TToolTaskPage::ShortcutClick);
  connect(bbStart, &QPushButton::clicked, this, &TToolTaskPage::StartClick);
}

void TToolTaskPage::RetranslateTexts()
{
  const TToolKindInfo info = ToolKindInfo(FKind);
  gbList->setTitle(info.ListCaption);
  gbPane->setTitle(info.PaneCaption);
  bbNew->setText(_("New"));
  bbOpen->setText(_("Open"));
  bbOpen->setToolTip(_("Open task file"));
  bbSort->setText(_("Sort"));
  bbSort->setToolTip(_("Sort tasks alphabetically"));
  bbUp->setText(_("Up"));
  bbUp->setToolTip(_("Move selected task up"));
  bbDown->setText(_("Down"));
  bbDown->setToolTip(_("Move selected task down"));
  bbRemove->setText(_("Remove"));
  bbRemove->setToolTip(_("Remove selected task from list"));
  bbRemAll->setText(_("Remove all"));
  bbRemAll->setToolTip(_("Remove all tasks from list"));
  if (laTo)
    laTo->setText(FKind == TToolKind::Restore ? _("To:") : _("Compare to:"));
  bbEdit->setText(_("Edit"));
  bbSchedule->setText(_("Task Scheduler"));
  bbSchedule->setToolTip(_("Add task to the task scheduler"));
  bbShortcut->setText(_("Shortcut"));
  bbShortcut->setToolTip(_("Create desktop shortcut"));
  bbStart->setText(_("Start"));
  bbStart->setToolTip(_("Start selected task"));
  // New's and Edit's tips say whether they are offered.
  UpdateButtons();
}

// A hook left empty disables its command, so the buttons are worked out again at once.
void TToolTaskPage::SetActions(const TToolActions& actions)
{
  FActions = actions;
  UpdateButtons();
}

// Works out the buttons from three things: the hooks, the selected row and the summary last read
// by ShowTask. It has to run after a change to any of them.
void TToolTaskPage::UpdateButtons()
{
  // Without its hook, New or Edit is disabled and its tip gives the reason from
  // FActions.Unavailable. Edit is narrowed further below, as it needs a selected row too.
  for (QPushButton* b : {bbNew, bbEdit}) {
    const bool offered = b == bbNew ? bool(FActions.New) : bool(FActions.Edit);
    b->setEnabled(offered);
    b->setToolTip(offered ? (b == bbNew ? _("Create new task") : _("Edit selected task")) : FActions.Unavailable);
  }
  // The list's commands need entries, Edit a chosen one.
  const bool chosen = lbTasks->currentRow() >= 0;
  if (!chosen)
    bbEdit->setEnabled(false);
  bbSort->setEnabled(FNames.size() > 1);
  bbUp->setEnabled(chosen && FNames.size() > 1);
  bbDown->setEnabled(chosen && FNames.size() > 1);
  bbRemove->setEnabled(chosen);
  bbRemAll->setEnabled(!FNames.isEmpty());
  // These three depend on a valid summary and not on the row: an entry whose task could not be
  // read can be selected and removed, but not started.
  bbStart->setEnabled(FSummary.Valid && bool(FActions.Start));
  bbShortcut->setEnabled(FSummary.Valid);
  bbSchedule->setEnabled(FSummary.Valid && bool(FActions.Schedule));
}

void TToolTaskPage::Load(const TMemIniFile& ini)
{
  const TToolList list = LoadToolList(ini, FKind);
  FNames = list.Names;
  FCurrent = list.Current;
  ShowTasks();
}

void TToolTaskPage::Save(TMemIniFile& ini) const
{
  SaveToolList(ini, FKind, {FNames, FCurrent});
}

// Rows of the list and indexes of FNames match after this call; RemoveClick and MoveClick rely on
// that. A select outside the list sets no row.
void TToolTaskPage::FillList(int select)
{
  lbTasks->clear();
  lbTasks->addItems(FNames);
  if (select >= 0 && select < lbTasks->count())
    lbTasks->setCurrentRow(select);
}

// Brings the list and the pane in line with FNames and FCurrent, and returns false when no entries
// are left.
bool TToolTaskPage::ShowTasks()
{
  FNames = NormalizeToolList(FNames);
  if (FNames.isEmpty()) {
    FillList(-1);
    ShowTask(QString());
    return false;
  }
  // With the entries A, B and C and FCurrent naming C, row 2 is chosen. If FCurrent is empty or no
  // longer listed, the lookup is negative and row 0 is taken; ShowTask then makes that entry the
  // current one.
  const int index = std::max(0, IndexOfToolTask(FNames, FCurrent, FKind));
  FillList(index);
  ShowTask(FNames[index]);
  return true;
}

bool TToolTaskPage::ShowTask(const QString& name)
{
  // name can be a reference to FCurrent itself, as in the call from StartClick, so it has to be
  // read before FCurrent is assigned.
  FSummary = ReadToolSummary(FKind, name);
  // An invalid summary empties FCurrent, and ScheduleClick, ShortcutClick and StartClick then do
  // nothing.
  FCurrent = FSummary.Valid ? FSummary.TaskFile : QString();
  edTask->setText(FSummary.Title);
  edTask->setToolTip(FSummary.Valid ? FSummary.TaskFile : QString());
  laFrom->setText(FSummary.FromLabel);
  edFrom->setText(FSummary.From);
  if (edTo)
    edTo->setText(FSummary.To);
  laInfo->setText(QString(FSummary.Info).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  UpdateButtons();
  return FSummary.Valid;
}

void TToolTaskPage::AddTask(const QString& taskFile)
{
  // Setting FCurrent first makes ShowTasks select the new entry, which goes to the top.
  FCurrent = ToolTaskFileOfEntry(taskFile, FKind);
  InsertToolTask(FNames, FCurrent, FKind, 0);
  ShowTasks();
}

void TToolTaskPage::RemoveTask(const QString& name)
{
  // Compares the exact text of the entry. FCurrent is left as it is; if it named the removed task,
  // ShowTasks falls back to the first entry.
  FNames.removeAll(name);
  ShowTasks();
}

// Returns true only if the editor gave back a saved file. FNames and FCurrent are changed, but the
// list and pane are not refilled here, so the caller has to follow with ShowTasks or ShowToolPage.
bool TToolTaskPage::OpenTask(const QString& taskFile)
{
  if (!QFileInfo(taskFile).isFile()) {
    ErrorMessageAt(MainFormCenter, FileNotFoundText(taskFile), TDefaultMonitor::dmActiveForm);
    return false;
  }
  if (!FActions.Edit)
    return false;
  const QString result = FActions.Edit(taskFile);
  if (result.isEmpty())
    return false;
  FCurrent = result;
  InsertToolTask(FNames, result, FKind, 0);
  return true;
}

void TToolTaskPage::ListClick()
{
  QListWidgetItem* item = lbTasks->currentItem();
  if (!item)
    return;
  const QString name = item->text();
  const QString file = ToolTaskFileOfEntry(name, FKind);
  // The restore page drops an entry whose file went; the others show an empty pane.
  if (FKind == TToolKind::Restore && !QFileInfo(file).isFile()) {
    ErrorMessageAt(MainFormCenter, FileNotFoundText(file), TDefaultMonitor::dmActiveForm);
    // The row is taken from the item before ShowTasks clears the list, which deletes the item.
    FNames.removeAt(lbTasks->row(item));
    ShowTasks();
    return;
  }
  ShowTask(name);
}

void TToolTaskPage::NewClick()
{
  if (!FActions.New)
    return;
  // An empty result means no task was made, and the list stays as it was.
  const QString file = FActions.New();
  if (file.isEmpty())
    return;
  FCurrent = file;
  InsertToolTask(FNames, file, FKind, 0);
  ShowTasks();
}

void TToolTaskPage::OpenClick()
{
  const TToolKindInfo info = ToolKindInfo(FKind);
  // Starts in the folder of the current task as long as that folder exists, otherwise in
  // TaskFolder.
  const QString folder =
      !FCurrent.isEmpty() && QFileInfo(ExtractFilePath(FCurrent)).isDir() ? ExtractFilePath(FCurrent) : TaskFolder;
  const QStringList files = ChooseTaskFiles(info.OpenTitle, folder, info.Filter);
  if (files.isEmpty())
    return;
  if (files.size() == 1) {
    // A single file goes in at the selected row, or at the top when no row is selected.
    InsertToolTask(FNames, files.first(), FKind, std::max(0, lbTasks->currentRow()));
  } else {
    // From the last to the first, each to the top: they end in their order.
    for (auto it = files.crbegin(); it != files.crend(); ++it) {
      // Choosing A, B and C inserts C, then B, then A at index 0, which gives A, B, C. A file that
      // is already listed is taken out first so that it moves up with the others.
      const int listed = IndexOfToolTask(FNames, *it, FKind);
      if (listed >= 0)
        FNames.removeAt(listed);
      InsertToolTask(FNames, *it, FKind, 0);
    }
  }
  FCurrent = ToolTaskFileOfEntry(files.first(), FKind);
  ShowTasks();
}

void TToolTaskPage::EditClick()
{
  if (!FActions.Edit)
    return;
  // The editor may return another file than the one it was given; the returned one becomes current
  // and goes to the top.
  const QString file = FActions.Edit(FCurrent);
  if (file.isEmpty())
    return;
  FCurrent = file;
  InsertToolTask(FNames, file, FKind, 0);
  ShowTasks();
}

void TToolTaskPage::SortClick()
{
  if (!ConfirmMessageAt(GetTopRightPos(bbSort), _("Sort tasks alphabetically?"), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  // Copied before FillList clears the list. The same entry is looked up again after sorting, so
  // its pane is still right and needs no new reading.
  const QString selected = lbTasks->currentItem() ? lbTasks->currentItem()->text() : QString();
  // Without regard to case, and the original text breaks a tie: a strict order.
  std::sort(FNames.begin(), FNames.end(), [](const QString& a, const QString& b) {
    // The entries b, a, B end as a, B, b: b and B are equal without case, and the plain comparison
    // then puts the capital first.
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  FillList(std::max(0, int(FNames.indexOf(selected))));
}

void TToolTaskPage::MoveClick(bool up)
{
  const int row = lbTasks->currentRow();
  // Moving row 0 up gives -1 and moving the last row down gives the count; both are refused below.
  // Row 2 moved up swaps with row 1, and row 1 is then selected.
  const int other = up ? row - 1 : row + 1;
  if (lbTasks->count() < 2 || row < 0 || other < 0 || other >= lbTasks->count())
    return;
  FNames.swapItemsAt(row, other);
  FillList(other);
}

void TToolTaskPage::RemoveClick()
{
  const int row = lbTasks->currentRow();
  if (FNames.isEmpty() || row < 0)
    return;
  if (!ConfirmMessageAt(GetBottomRightPos(bbRemove), _("Remove selected items from list?"), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  FNames.removeAt(row);
  // The entry that follows moves into the freed row and becomes current. Removing row 2 of three
  // leaves two entries, so min(2, 1) picks the new last one. An empty list must be caught first,
  // as there would be no index to use.
  FCurrent = FNames.isEmpty() ? QString()
                              : ToolTaskFileOfEntry(FNames[std::min(row, int(FNames.size()) - 1)], FKind);
  ShowTasks();
}

void TToolTaskPage::RemoveAllClick()
{
  if (FNames.isEmpty())
    return;
  if (!ConfirmMessageAt(GetBottomRightPos(bbRemAll), _("Remove all items from list?"), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  FNames.clear();
  FCurrent.clear();
  ShowTasks();
}

void TToolTaskPage::ScheduleClick()
{
  if (!FCurrent.isEmpty() && FActions.Schedule)
    FActions.Schedule(FCurrent);
}

void TToolTaskPage::ShortcutClick()
{
  if (FCurrent.isEmpty())
    return;
  const TToolKindInfo info = ToolKindInfo(FKind);
  const TShortcutTarget target = ToolShortcut(FKind, FCurrent, ShortcutProgram, DesktopDir);
  const QString name = RemoveFileExt(ExtractFileName(FCurrent));
  // An existing link file only changes the question, from creating to replacing. In both cases
  // WriteTaskShortcut runs after the user has agreed, and a negative result from it is shown as a
  // system error.
  const QString question = QFileInfo::exists(target.LinkFile)
                               ? SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {info.ShortcutPrefix + name})
                               : SafeFormat(_("Create desktop shortcut for \"%s\"?"), {name});
  const QPoint pos = GetBottomLeftPos(edFrom);
  if (!ConfirmMessageAt(pos, info.QuestionTitle + QStringLiteral(": ") + question, TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  const int result = WriteTaskShortcut(target);
  if (result < 0)
    ErrorMessageAt(pos, _("Error creating desktop shortcut!") + QStringLiteral("\r\n") + SystemErrorText(result),
                   TDefaultMonitor::dmActiveForm);
}

void TToolTaskPage::StartClick()
{
  if (FCurrent.isEmpty() || !FActions.Start)
    return;
  // Only a verify is confirmed here; the other kinds go straight to the hook.
  if (FKind == TToolKind::Verify &&
      !ConfirmMessageAt(GetBottomRightPos(bbStart),
                        SafeFormat(_("Start verify task \"%s\"?"), {ExtractFileName(FCurrent)}), TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmActiveForm))
    return;
  FActions.Start(FCurrent);
  // Reads the task again once the hook has returned, so that the pane shows its present state.
  ShowTask(FCurrent);
}

// ---------------------------------------------------------------- the tools page

TToolsPage::TToolsPage(QWidget* parent) : QWidget(parent)
{
  setObjectName(QStringLiteral("tsTools"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* column = new QVBoxLayout;
  // A button group is exclusive by default, so one of the three page buttons is checked at a time.
  // sbViewLog stays outside, as it is a command and not a page.
  auto* group = new QButtonGroup(this);
  const auto sideButton = [this, column](const char* name, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setIcon(style()->standardIcon(icon));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(76);
    column->addWidget(b);
    return b;
  };
  sbRestore = sideButton("sbRestore", QStyle::SP_ArrowBack);
  sbVerify = sideButton("sbVerify", QStyle::SP_DialogApplyButton);
  sbCleanup = sideButton("sbCleanup", QStyle::SP_TrashIcon);
  column->addSpacing(8);
  sbViewLog = sideButton("sbViewLog", QStyle::SP_FileDialogContentsView);
  column->addStretch(1);
  for (QToolButton* b : {sbRestore, sbVerify, sbCleanup}) {
    b->setCheckable(true);
    group->addButton(b);
  }
  sbRestore->setChecked(true);
  row->addLayout(column);
  pcTools = new QStackedWidget(this);
  pcTools->setObjectName(QStringLiteral("pcTools"));
  // The value of the kind is the index in FPages and, through the order of adding, in the stack as
  // well. The numbers 0 to 2 passed to ShowToolPage depend on this order.
  for (TToolKind kind : {TToolKind::Restore, TToolKind::Verify, TToolKind::Cleanup}) {
    FPages[int(kind)] = new TToolTaskPage(kind, pcTools);
    pcTools->addWidget(FPages[int(kind)]);
  }
  row->addWidget(pcTools, 1);
  // Goes through FPages and the current page, so it has to wait until the pages are made.
  RetranslateTexts();
  connect(sbRestore, &QToolButton::clicked, this, [this] { ShowToolPage(0); });
  connect(sbVerify, &QToolButton::clicked, this, [this] { ShowToolPage(1); });
  connect(sbCleanup, &QToolButton::clicked, this, [this] { ShowToolPage(2); });
  connect(sbViewLog, &QToolButton::clicked, this, [this] {
    // The summary is fetched at the click, so the log belongs to the page and task shown then;
    // without a valid task the hook gets an empty name.
    const TToolSummary& summary = CurrentPage()->Summary();
    if (ShowLog)
      ShowLog(summary.Valid ? summary.LogFile : QString());
  });
  for (TToolTaskPage* page : FPages)
    connect(page->lbTasks, &QListWidget::currentRowChanged, this, [this] { UpdateLogHint(); });
}

void TToolsPage::RetranslateTexts()
{
  sbRestore->setText(_("Restore"));
  sbRestore->setToolTip(_("Restore files"));
  sbVerify->setText(_("Verify"));
  sbVerify->setToolTip(_("Verify files"));
  sbCleanup->setText(_("Clean up"));
  sbCleanup->setToolTip(_("Clean up backup directory"));
  sbViewLog->setText(_("Show log"));
  for (TToolTaskPage* page : FPages)
    page->RetranslateTexts();
  UpdateLogHint();
}

int TToolsPage::CurrentIndex() const
{
  // An empty stack reports -1, which becomes 0 to stay usable as an index.
  return std::max(0, pcTools->currentIndex());
}

void TToolsPage::ShowToolPage(int index)
{
  // An index outside 0 to 2 keeps the page in front: with Verify open, -1 continues as 1 and only
  // refreshes that page.
  if (index >= 0 && index < 3)
    pcTools->setCurrentIndex(index);
  index = CurrentIndex();
  QToolButton* buttons[] = {sbRestore, sbVerify, sbCleanup};
  // Needed when the call does not come from the button itself. setChecked does not emit clicked,
  // so this does not call ShowToolPage again.
  buttons[index]->setChecked(true);
  TToolTaskPage* page = FPages[index];
  // Reads the task again, so the log hint has to be updated after it.
  page->ShowTasks();
  UpdateLogHint();
  if (PageShown)
    PageShown(ToolKindInfo(page->Kind()).PageTitle, ToolKindInfo(page->Kind()).HelpTag);
}

void TToolsPage::UpdateLogHint()
{
  const TToolSummary& summary = CurrentPage()->Summary();
  sbViewLog->setToolTip(summary.Valid ? _("Show log file") + QStringLiteral(":\r\n") + summary.LogFile
                                      : _("Show log file"));
}
