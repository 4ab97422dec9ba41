/*
 * Shows the user's list of backup tasks beside a summary of the chosen one, and carries out the
 * commands on both. FTasks holds the lines, tasks and comments alike, in the order of the list
 * widget; a command that changes it calls FillList to rebuild the rows and then selects again, by
 * FCurrentTask or by line number. A selection runs through ListClicked to ShowTaskSummary, which
 * reads the task into FSummary and sets FCurrentTask, or to ShowEmptySummary, which clears both
 * unless reading failed. Commands on a single task work from these two members, so they must be
 * current before a command runs. Editing, running and scheduling are handed to the main form.
 */
#include "main/forms/BackupPage.h"

#include "backup/JobResult.h"
#include "backup/TaskSecrets.h"
#include "editor/DesktopIconDlg.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/DriveUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/SettingRows.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "main/forms/BuMainForm.h"
#include "main/forms/TaskEditorAccess.h"
#include "ui/InputTextDialog.h"
#include "ui/SelectDialog.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString CurrentTaskSection = QStringLiteral("Backup");

// The task last chosen, as the list names it.
struct TCurrentEntry {
  QString Entry;
};
using TCurrentRow = TSettingRow<TCurrentEntry>;
// Load and Save both go through this row, so the key and the field cannot drift apart between
// reading and writing.
const TCurrentRow CurrentRow = SettingRows::Text<TCurrentRow>(QStringLiteral("LastFile"), &TCurrentEntry::Entry);

// The colour of the destination line by its state, light and styled.
QColor DestinationColor(TDestState state, bool shown)
{
  // By TDestState: local, server, not available.
  static const TColor native[] = {0x008000, 0xFF0000, 0x0000FF};
  // Both tables are indexed by the numeric value of TDestState without a range check: a new state
  // needs an entry in each, at the matching position.
  static const TColor styled[] = {0x90EE90, 0xE6D8AD, 0x7AA0FF};
  if (!shown)
    return ColorToQColor(0x8000);
  const int i = int(state);
  return ColorToQColor(IsStyled() ? styled[i] : native[i]);
}

QPushButton* Button(const QString& text, QWidget* parent)
{
  auto* b = new QPushButton(text, parent);
  // Keeps a button from becoming the one that Enter presses when the page sits in a dialog.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TBackupPage::TBackupPage(TBuMainForm& form, QWidget* parent) : QWidget(parent), FForm(form)
{
  // The widgets must exist first, because ShowEmptySummary writes to nearly all of them and sets
  // the enabled state of the buttons.
  BuildPage();
  ShowEmptySummary(false);
}

void TBackupPage::RetranslateTexts()
{
  // Sets the fixed captions and tips only. Texts that belong to the task shown, such as its
  // method, options and log line, come from ShowTaskSummary and are not touched here. Every widget
  // named here is used without a null check, so this may run only after BuildPage has created them
  // all.
  laMyBackups->setText(_("My backup tasks"));
  lbMyBackups->setToolTip(_("Backup tasks (double-click: edit)"));
  bbBuNew->setText(_("New"));
  bbBuOpen->setText(_("Open"));
  bbComment->setText(_("Comment"));
  bbBuSort->setText(_("Sort"));
  bbBuUp->setText(_("Up"));
  bbBuDown->setText(_("Down"));
  bbBuRemove->setText(_("Remove"));
  bbBuRemAll->setText(_("Remove all"));
  bbBuNew->setToolTip(_("Create a new backup task"));
  bbBuOpen->setToolTip(_("Add existing backup tasks to the list"));
  bbComment->setToolTip(_("Insert a comment line"));
  bbBuRemove->setToolTip(_("Remove the selected items from the list (the task files stay)"));
  gbTask->setTitle(_("Backup task"));
  meBackupDesc->setToolTip(_("Description (double-click: edit)"));
  laDest->setText(_("Destination") + u':');
  imgSched->setToolTip(_("Run by the task scheduler (click: show the scheduled task)"));
  paTaskLog->setToolTip(_("Log settings of the task"));
  laTimeSched->setText(_("Time schedules") + u':');
  bbBuAddSchedule->setText(_("Add schedule"));
  bbBuAddSchedule->setToolTip(_("Add a time schedule for this task"));
  bbBuEditSchedule->setText(_("Edit schedule"));
  bbBuEditSchedule->setToolTip(_("Edit the selected time schedule"));
  bbBuEdit->setText(_("Edit"));
  bbBuStart->setText(_("Start"));
  bbBuStart->setToolTip(_("Start the selected backup tasks (Alt+B)"));
  bbBuViewLog->setText(_("Show log"));
  bbBuShortcut->setText(_("Shortcut"));
  bbBuShortcut->setToolTip(_("Create a desktop shortcut for the selected tasks"));
}

void TBackupPage::BuildPage()
{
  // Widgets are created without captions; RetranslateTexts near the end supplies them, so each
  // text stands in one place for both the first build and a language switch. The signals are
  // connected last, when no further construction can trigger a slot.
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(4);

  auto* left = new QVBoxLayout;
  laMyBackups = new QLabel(this);
  QFont bold = laMyBackups->font();
  bold.setBold(true);
  laMyBackups->setFont(bold);
  left->addWidget(laMyBackups);
  lbMyBackups = new QListWidget(this);
  lbMyBackups->setObjectName(QStringLiteral("lbMyBackups"));
  lbMyBackups->setSelectionMode(QAbstractItemView::ExtendedSelection);
  left->addWidget(lbMyBackups, 1);
  auto* listButtons = new QGridLayout;
  bbBuNew = Button(QString(), this);
  bbBuOpen = Button(QString(), this);
  bbComment = Button(QString(), this);
  bbBuSort = Button(QString(), this);
  bbBuUp = Button(QString(), this);
  bbBuDown = Button(QString(), this);
  bbBuRemove = Button(QString(), this);
  bbBuRemAll = Button(QString(), this);
  // This list and the names below run in parallel: a button added to one needs its name at the
  // same position in the other. The position also gives the grid cell, so index 7, bbBuRemAll,
  // lands in row 7 / 3 = 2, column 7 % 3 = 1.
  const QList<QPushButton*> buttons{bbBuNew, bbBuOpen, bbComment, bbBuSort, bbBuUp, bbBuDown, bbBuRemove, bbBuRemAll};
  const char* names[] = {"bbBuNew", "bbBuOpen", "bbComment", "bbBuSort", "bbBuUp", "bbBuDown", "bbBuRemove", "bbBuRemAll"};
  for (int i = 0; i < buttons.size(); ++i)
    buttons[i]->setObjectName(QString::fromLatin1(names[i]));
  // Three to a row: four leave no room for their captions beside the summary.
  for (int i = 0; i < buttons.size(); ++i)
    listButtons->addWidget(buttons[i], i / 3, i % 3);
  left->addLayout(listButtons);
  layout->addLayout(left, 2);

  gbTask = new QGroupBox(this);
  auto* info = gbTask;
  auto* right = new QVBoxLayout(info);
  right->setSpacing(3);
  right->setContentsMargins(6, 4, 6, 4);
  laBackupName = new QLabel(info);
  laBackupName->setObjectName(QStringLiteral("laBackupName"));
  QFont big = laBackupName->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.2);
  laBackupName->setFont(big);
  right->addWidget(laBackupName);
  meBackupDesc = new QPlainTextEdit(info);
  meBackupDesc->setReadOnly(true);
  // Room for about four lines at most and two at least; ShowTaskSummary switches the scroll bar on
  // from four lines upwards to match.
  meBackupDesc->setMaximumHeight(meBackupDesc->fontMetrics().lineSpacing() * 4 + 12);
  meBackupDesc->setMinimumHeight(meBackupDesc->fontMetrics().lineSpacing() * 2 + 12);
  right->addWidget(meBackupDesc);
  auto* destRow = new QHBoxLayout;
  laDest = new QLabel(info);
  destRow->addWidget(laDest);
  edBuDest = new QLineEdit(info);
  edBuDest->setReadOnly(true);
  destRow->addWidget(edBuDest, 1);
  right->addLayout(destRow);
  pbInfo = new QLabel(info);
  pbInfo->setObjectName(QStringLiteral("pbInfo"));
  right->addWidget(pbInfo);
  pbInfo->setWordWrap(true);
  laBuMethod = new QLabel(info);
  laBuMethod->setWordWrap(true);
  laBuSync = new QLabel(info);
  laBuSync->setWordWrap(true);
  laOptions = new QLabel(info);
  laOptions->setWordWrap(true);
  right->addWidget(laBuMethod);
  right->addWidget(laBuSync);
  auto* optionsRow = new QHBoxLayout;
  optionsRow->addWidget(laOptions, 1);
  imgSched = new QToolButton(info);
  imgSched->setObjectName(QStringLiteral("imgSched"));
  imgSched->setAutoRaise(true);
  imgSched->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
  // Stays hidden until ShowTaskSummary finds a scheduler entry for the task.
  imgSched->hide();
  optionsRow->addWidget(imgSched, 0, Qt::AlignTop);
  right->addLayout(optionsRow);
  auto* logRow = new QHBoxLayout;
  paTaskLog = Button(QString(), info);
  paTaskLog->setObjectName(QStringLiteral("paTaskLog"));
  paTaskLog->setFlat(true);
  logRow->addWidget(paTaskLog);
  logRow->addStretch(1);
  laLastBuTime = new QLabel(info);
  logRow->addWidget(laLastBuTime);
  right->addLayout(logRow);
  laTimeSched = new QLabel(info);
  right->addWidget(laTimeSched);
  // These two are created before the list but placed in the command grid further down. Qt's
  // default tab order follows creation, so the keyboard reaches them before the list.
  bbBuAddSchedule = Button(QString(), info);
  bbBuAddSchedule->setObjectName(QStringLiteral("bbBuAddSchedule"));
  bbBuEditSchedule = Button(QString(), info);
  bbBuEditSchedule->setObjectName(QStringLiteral("bbBuEditSchedule"));
  lbTimeSched = new QListWidget(info);
  lbTimeSched->setObjectName(QStringLiteral("lbTimeSched"));
  lbTimeSched->setMaximumHeight(lbTimeSched->fontMetrics().lineSpacing() * 4 + 8);
  lbTimeSched->setMinimumHeight(lbTimeSched->fontMetrics().lineSpacing() * 2 + 8);
  right->addWidget(lbTimeSched);
  right->addStretch(1);
  auto* commands = new QGridLayout;
  commands->setSpacing(3);
  bbBuEdit = Button(QString(), info);
  bbBuStart = Button(QString(), info);
  bbBuViewLog = Button(QString(), info);
  bbBuShortcut = Button(QString(), info);
  bbBuStart->setObjectName(QStringLiteral("bbBuStart"));
  bbBuShortcut->setObjectName(QStringLiteral("bbBuShortcut"));
  bbBuEdit->setObjectName(QStringLiteral("bbBuEdit"));
  bbBuViewLog->setObjectName(QStringLiteral("bbBuViewLog"));
  // Two rows of three: the summary keeps its width at the window's minimum.
  commands->addWidget(bbBuEdit, 0, 0);
  commands->addWidget(bbBuShortcut, 0, 1);
  commands->addWidget(bbBuViewLog, 0, 2);
  commands->addWidget(bbBuAddSchedule, 1, 0);
  commands->addWidget(bbBuEditSchedule, 1, 1);
  commands->addWidget(bbBuStart, 1, 2);
  right->addLayout(commands);
  layout->addWidget(info, 3);
  // Must come after the last widget is created, since it sets texts on all the captioned ones, the
  // command buttons included.
  RetranslateTexts();

  // This signal also fires when code changes the selection, which is why FillList and SelectLines
  // block the list's signals while they work.
  connect(lbMyBackups, &QListWidget::itemSelectionChanged, this, &TBackupPage::ListClicked);
  connect(lbMyBackups, &QListWidget::itemDoubleClicked, this, &TBackupPage::ListDoubleClicked);
  connect(bbBuNew, &QPushButton::clicked, this, &TBackupPage::NewTask);
  connect(bbBuOpen, &QPushButton::clicked, this, &TBackupPage::OpenTasks);
  connect(bbComment, &QPushButton::clicked, this, &TBackupPage::AddComment);
  connect(bbBuSort, &QPushButton::clicked, this, &TBackupPage::SortTasks);
  connect(bbBuUp, &QPushButton::clicked, this, [this] { MoveSelection(true); });
  connect(bbBuDown, &QPushButton::clicked, this, [this] { MoveSelection(false); });
  connect(bbBuRemove, &QPushButton::clicked, this, &TBackupPage::RemoveSelected);
  connect(bbBuRemAll, &QPushButton::clicked, this, &TBackupPage::RemoveAll);
  connect(bbBuEdit, &QPushButton::clicked, this, [this] { EditSelectedTask(0); });
  connect(paTaskLog, &QPushButton::clicked, this, &TBackupPage::EditTaskLog);
  connect(bbBuStart, &QPushButton::clicked, this, &TBackupPage::StartSelected);
  connect(bbBuViewLog, &QPushButton::clicked, this, &TBackupPage::ShowTaskLog);
  connect(bbBuShortcut, &QPushButton::clicked, this, &TBackupPage::CreateShortcut);
  connect(bbBuAddSchedule, &QPushButton::clicked, this, &TBackupPage::AddSchedule);
  connect(bbBuEditSchedule, &QPushButton::clicked, this, &TBackupPage::EditSchedule);
  connect(lbTimeSched, &QListWidget::itemDoubleClicked, this, &TBackupPage::EditSchedule);
  connect(imgSched, &QToolButton::clicked, this, &TBackupPage::ShowSchedTask);
  // The memo is read-only: its double-click opens the description dialog.
  meBackupDesc->viewport()->installEventFilter(this);
  meBackupDesc->setObjectName(QStringLiteral("meBackupDesc"));
  // A replaceable member, so that the file choice can be made without a dialog. The default
  // returns an empty list when no windows may be shown, which OpenTasks treats as nothing chosen.
  ChooseTaskFiles = [this](const QString& dir) {
    if (!WindowMessagesInUse())
      return QStringList();
    // Turns the translated "name|pattern" text into Qt's filter form: "Backup tasks|*.EXT" becomes
    // "Backup tasks (*.EXT" and, with the tail added, "Backup tasks (*.EXT);;all (*)". The closing
    // bracket is the first character of the appended text.
    const QString filter = SafeFormat(_("Backup tasks|*.%s"), {BackupTaskExt}).replace(u'|', QStringLiteral(" (")) +
                           QStringLiteral(");;") + _("all") + QStringLiteral(" (*)");
    return QFileDialog::getOpenFileNames(this, _("Select backup task"), dir, filter);
  };
}

bool TBackupPage::eventFilter(QObject* watched, QEvent* event)
{
  // The viewport, not the memo itself, receives the mouse events of a scrolling text widget, so
  // the filter sits there and compares with it. Returning true swallows the double-click, which
  // would otherwise go on to select a word.
  if (watched == meBackupDesc->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    EditDescription();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- list

void TBackupPage::Load(const TMemIniFile& ini)
{
  // FCurrentTask is set before the rows are built because SelectCurrentTask looks the task up by
  // it. If the remembered task is no longer in the list, that call clears FCurrentTask and shows
  // the empty summary.
  FTasks = LoadTaskList(ini, BackupListSection);
  TCurrentEntry current;
  ReadSettingRow(CurrentRow, TIniSettingSource(ini), CurrentTaskSection, current, 0);
  const QString& last = current.Entry;
  FCurrentTask = last.isEmpty() ? QString() : TaskFileOfEntry(last);
  FillList();
  SelectCurrentTask();
}

void TBackupPage::Save(TMemIniFile& ini) const
{
  SaveTaskList(ini, BackupListSection, FTasks);
  // With no current task an empty text is written, which Load reads back as no task.
  const TCurrentEntry current{FCurrentTask.isEmpty() ? QString() : EntryOfTaskFile(FCurrentTask)};
  WriteSettingRow(CurrentRow, TSettingSink(ini), CurrentTaskSection, current);
}

void TBackupPage::FillList()
{
  // Row i of the widget is always built from FTasks[i], and the methods that take a row or line
  // number rely on this. Without the blocker, clearing the rows would call ListClicked, which
  // would find nothing selected and wipe FCurrentTask before the caller could select it again. The
  // summary is not refreshed here, so callers follow with SelectLines or SelectCurrentTask.
  const QSignalBlocker block(lbMyBackups);
  lbMyBackups->clear();
  const QColor comBg = ColorToQColor(TColor(TnSettings.ViewSettings.ComBgCol));
  const QColor comFg = ColorToQColor(TColor(TnSettings.ViewSettings.ComFgCol));
  for (const TTaskListEntry& entry : FTasks) {
    auto* item = new QListWidgetItem(entry.Text, lbMyBackups);
    if (entry.Comment) {
      QFont font = item->font();
      font.setBold(true);
      item->setFont(font);
      // Equal colours would make the text invisible, so the comment then keeps the list's own
      // colours and is marked by bold type alone.
      if (comBg != comFg) {
        item->setBackground(comBg);
        item->setForeground(comFg);
      }
    } else {
      item->setToolTip(TaskFileOfEntry(entry.Text));
    }
  }
}

QVector<int> TBackupPage::SelectedLines() const
{
  // Walks the rows from the top, so the result is in ascending order whatever order the user
  // clicked in. RemoveSelected depends on that when it deletes from the back and takes the first
  // line as the new position.
  QVector<int> lines;
  for (int i = 0; i < lbMyBackups->count(); ++i)
    if (lbMyBackups->item(i)->isSelected())
      lines << i;
  return lines;
}

QStringList TBackupPage::SelectedTaskFiles() const
{
  // Comment lines are skipped, so the result can be shorter than SelectedLines, and empty although
  // something is selected.
  QStringList files;
  for (int i : SelectedLines())
    if (!FTasks[i].Comment)
      files << TaskFileOfEntry(FTasks[i].Text);
  return files;
}

void TBackupPage::SelectLines(const QVector<int>& lines)
{
  {
    // Signals stay off while the rows are selected one by one; the single ListClicked at the end
    // then reads the task file once instead of once per row.
    const QSignalBlocker block(lbMyBackups);
    lbMyBackups->clearSelection();
    // Line numbers outside the list are passed over.
    for (int i : lines)
      if (i >= 0 && i < lbMyBackups->count())
        lbMyBackups->item(i)->setSelected(true);
    if (!lines.isEmpty())
      lbMyBackups->setCurrentRow(lines.first(), QItemSelectionModel::NoUpdate);
  }
  ListClicked();
}

bool TBackupPage::SelectCurrentTask()
{
  // Selects the line of FCurrentTask, which the caller sets beforehand. When it is not found, the
  // empty summary also clears FCurrentTask, so a caller that still needs the name must keep its
  // own copy.
  const int line = FindCurrentTask(FTasks, FCurrentTask);
  if (line < 0) {
    const QSignalBlocker block(lbMyBackups);
    lbMyBackups->clearSelection();
    ShowEmptySummary(false);
    return false;
  }
  SelectLines({line});
  return true;
}

void TBackupPage::AddBackupTask(const QString& taskFile)
{
  const int line = AddTaskToList(FTasks, taskFile);
  FillList();
  // Taken from the entry the list now holds rather than from taskFile, so that the name has the
  // same form as those derived from the other lines.
  FCurrentTask = TaskFileOfEntry(FTasks[line].Text);
  SelectCurrentTask();
}

void TBackupPage::ListClicked()
{
  // Prefers the current row, but only if it is a task and still selected; Ctrl+click can leave the
  // current row unselected. Otherwise the first selected task is shown: with a comment in row 0
  // current and rows 0 to 2 selected, that is row 1. If only comments or nothing is selected, the
  // summary is emptied.
  const int row = lbMyBackups->currentRow();
  if (row < 0 || row >= FTasks.size() || FTasks[row].Comment || !lbMyBackups->item(row)->isSelected()) {
    const QVector<int> lines = SelectedLines();
    const auto task = std::find_if(lines.begin(), lines.end(), [this](int i) { return !FTasks[i].Comment; });
    if (task == lines.end()) {
      ShowEmptySummary(false);
      return;
    }
    ShowTaskSummary(FTasks[*task].Text);
    return;
  }
  ShowTaskSummary(FTasks[row].Text);
}

void TBackupPage::ListDoubleClicked()
{
  const int row = lbMyBackups->currentRow();
  if (row < 0 || row >= FTasks.size())
    return;
  // A task opens in the editor, a comment in a small text dialog.
  if (!FTasks[row].Comment) {
    EditSelectedTask(0);
    return;
  }
  QString text = FTasks[row].Text;
  // The dialog works on a copy, so cancelling or clearing the text leaves the comment as it was.
  if (AskText(GetTopLeftPos(bbBuOpen), _("Edit comment"), _("Description:"), false, text) && !text.isEmpty()) {
    FTasks[row].Text = text;
    FillList();
    SelectLines({row});
  }
}

// ---------------------------------------------------------------- summary

void TBackupPage::ShowTaskSummary(const QString& entry)
{
  // The task is read anew on every call, so calling this again is also how changes to the file
  // reach the page.
  FSummary = ReadTaskSummary(entry, FForm.AutoTasks());
  if (!FSummary.Shown) {
    // After a read error the file remains the current task: the command buttons go off, but a
    // double-click on its line can still open it in the editor. When nothing is shown and there
    // was no error, ShowEmptySummary drops the current task.
    if (FSummary.ReadError)
      FCurrentTask = FSummary.TaskFile;
    ShowEmptySummary(FSummary.ReadError);
    return;
  }
  FCurrentTask = FSummary.TaskFile;
  laBackupName->setText(FSummary.Title);
  QPalette namePalette = laBackupName->palette();
  // Chosen at each call, so a changed style takes effect with the next summary.
  namePalette.setColor(QPalette::WindowText, IsStyled() ? QColor(0xFF, 0x45, 0x00) : QColor(0xDC, 0x14, 0x3C));
  laBackupName->setPalette(namePalette);
  laBackupName->setToolTip(FSummary.TaskFile);
  meBackupDesc->setPlainText(FSummary.Description.join(u'\n'));
  // Counts the lines of the description as stored, not as wrapped on screen.
  meBackupDesc->setVerticalScrollBarPolicy(FSummary.Description.size() >= 4 ? Qt::ScrollBarAlwaysOn
                                                                             : Qt::ScrollBarAlwaysOff);
  edBuDest->setText(FSummary.Destination);
  edBuDest->setToolTip(FSummary.SourcesHint);
  pbInfo->setText(FSummary.DestInfo);
  QPalette palette = pbInfo->palette();
  palette.setColor(QPalette::WindowText, DestinationColor(FSummary.DestState, true));
  pbInfo->setPalette(palette);
  laBuMethod->setText(FSummary.Method);
  laBuMethod->setToolTip(FSummary.SourcesHint);
  laBuSync->setText(FSummary.Sync);
  laOptions->setText(TaskOptionsText(FSummary));
  // Negative when the scheduler has no entry for this task; the button is then hidden, and
  // ShowSchedTask checks the same value before it opens the page.
  FSchedIndex = FForm.GetSchedIndex(FSummary.TaskFile);
  imgSched->setVisible(FSchedIndex >= 0);
  paTaskLog->setText(FSummary.LogText);
  laLastBuTime->setText(FSummary.LastBackup);
  bbBuViewLog->setToolTip(FSummary.LogHint);
  lbTimeSched->clear();
  // The placeholder row is no schedule, so the list is disabled. For real schedules the first row
  // is made current, so that "Edit schedule" has a target without a click. The rows must keep the
  // order of FSummary.ScheduleSlots, because EditSchedule uses the row number as an index into it.
  if (FSummary.Schedules.isEmpty()) {
    lbTimeSched->addItem(_("No schedule configured for this task"));
    lbTimeSched->setEnabled(false);
  } else {
    lbTimeSched->addItems(FSummary.Schedules);
    lbTimeSched->setCurrentRow(0);
    lbTimeSched->setEnabled(true);
  }
  EnableCommands(true);
}

void TBackupPage::ShowEmptySummary(bool readError)
{
  // With readError the caller has just set FCurrentTask and FSummary, and both are kept. Otherwise
  // they are reset, so that no command can act on a task that is no longer displayed.
  if (!readError) {
    FCurrentTask.clear();
    FSummary = TTaskSummary();
  }
  laBackupName->setText(readError ? _("Error reading backup task!") : QString());
  laBackupName->setToolTip(QString());
  meBackupDesc->clear();
  edBuDest->clear();
  edBuDest->setToolTip(QString());
  pbInfo->clear();
  laBuMethod->clear();
  laBuSync->clear();
  laOptions->clear();
  FSchedIndex = -1;
  imgSched->hide();
  paTaskLog->setText(QString());
  laLastBuTime->clear();
  lbTimeSched->clear();
  lbTimeSched->setEnabled(false);
  EnableCommands(false);
}

void TBackupPage::EnableCommands(bool shown)
{
  // The first group depends on a task being shown, the second on the list alone. With only a
  // comment selected, shown is false, yet Up, Down and Remove stay usable. Both summary methods
  // end here, so the buttons follow every change of selection.
  bbBuShortcut->setEnabled(shown);
  bbBuAddSchedule->setEnabled(shown);
  // The button needs a slot to open, so a task without schedules leaves it disabled.
  bbBuEditSchedule->setEnabled(shown && !FSummary.ScheduleSlots.isEmpty());
  bbBuStart->setEnabled(shown);
  bbBuViewLog->setEnabled(shown);
  paTaskLog->setEnabled(shown);
  bbBuEdit->setEnabled(shown);
  // Comment lines move and go as tasks do.
  const bool selected = !SelectedLines().isEmpty();
  // A single line has nowhere to go. The position is not considered, so the buttons stay enabled
  // at the ends of the list too.
  bbBuUp->setEnabled(selected && FTasks.size() > 1);
  bbBuDown->setEnabled(selected && FTasks.size() > 1);
  bbBuRemove->setEnabled(selected);
  bbBuRemAll->setEnabled(!FTasks.isEmpty());
  bbBuSort->setEnabled(FTasks.size() > 1);
}

// ---------------------------------------------------------------- commands

void TBackupPage::NewTask()
{
  // Proposes the folder of the displayed task's destination when DestTag is 1, and otherwise an
  // empty one. An empty result from the editor means nothing was saved, and the list stays as it
  // is.
  const QString folder = FSummary.DestTag == 1 ? ExtractFilePath(FSummary.Destination) : QString();
  const QString saved = FForm.TaskEditor().NewBackupTask(folder);
  if (!saved.isEmpty())
    AddBackupTask(saved);
}

void TBackupPage::NewMailProfileTask()
{
  const QString saved = FForm.TaskEditor().NewMailProfileTask(QStringLiteral("Quillon"));
  if (saved.isEmpty())
    return;
  // Added before the editor opens, so the new task stays in the list even if that editing ends
  // without saving.
  AddBackupTask(saved);
  EditTask(saved, 0);
}

void TBackupPage::OpenTasks()
{
  // Starts in the current task's folder, or in TaskFolder when there is no current task or its
  // folder no longer exists.
  const QString dir = FCurrentTask.isEmpty() || !QFileInfo::exists(ExtractFilePath(FCurrentTask))
                          ? TaskFolder
                          : ExtractFilePath(FCurrentTask);
  const QStringList files = ChooseTaskFiles(dir);
  if (files.size() == 1) {
    // One file goes where the user stands in the list.
    const int row = lbMyBackups->currentRow();
    const int line = AddTaskToList(FTasks, files.first(), row >= 0 ? row : 0);
    FillList();
    FCurrentTask = TaskFileOfEntry(FTasks[line].Text);
    SelectCurrentTask();
    return;
  }
  // Several files are added one after another, each becoming the current task, so the last one
  // ends up selected. An empty choice skips the loop and changes nothing.
  for (const QString& file : files)
    AddBackupTask(file);
}

void TBackupPage::AddComment()
{
  // The prefix is only a suggestion to type after; what makes the line a comment is the flag
  // stored with it below.
  QString text = CommentPrefix;
  if (!AskText(GetTopLeftPos(bbComment), _("Insert comment"), _("Description:"), false, text) || text.isEmpty())
    return;
  const int row = lbMyBackups->currentRow();
  const int at = row >= 0 ? row : int(FTasks.size());
  FTasks.insert(at, {text, true});
  FillList();
  SelectLines({at});
}

void TBackupPage::SortTasks()
{
  if (FTasks.isEmpty() || !ConfirmMessageAt(GetTopRightPos(bbBuSort), _("Sort tasks alphabetically?"),
                                            TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    return;
  // Sorting changes the line numbers, so the selection is found again by task file and not by row.
  const QString current = FCurrentTask;
  SortTaskList(FTasks);
  FillList();
  FCurrentTask = current;
  SelectCurrentTask();
}

void TBackupPage::MoveSelection(bool up)
{
  // Returns the new positions of the moved lines, empty if nothing moved. Selecting these again
  // lets repeated clicks carry the same block further.
  const QVector<int> moved = MoveTaskLines(FTasks, SelectedLines(), up);
  if (moved.isEmpty())
    return;
  FillList();
  SelectLines(moved);
}

void TBackupPage::RemoveSelected()
{
  const QVector<int> lines = SelectedLines();
  if (lines.isEmpty() || !ConfirmMessageAt(GetBottomRightPos(bbBuRemove), _("Remove selected items from list?"),
                                           TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    return;
  // Removing from the back keeps the smaller line numbers valid.
  for (auto i = lines.rbegin(); i != lines.rend(); ++i)
    FTasks.removeAt(*i);
  const int next = qMin(lines.first(), int(FTasks.size()) - 1);
  FCurrentTask = next >= 0 && !FTasks[next].Comment ? TaskFileOfEntry(FTasks[next].Text) : QString();
  FillList();
  SelectCurrentTask();
}

void TBackupPage::RemoveTaskFile(const QString& taskFile)
{
  // Compares the resolved file, not the text of the entry, and tests for a comment first so that
  // its text is not taken for a file name. The match is exact, so taskFile must have the form that
  // TaskFileOfEntry returns.
  const auto gone = [&taskFile](const TTaskListEntry& e) { return !e.Comment && TaskFileOfEntry(e.Text) == taskFile; };
  // Leaves early so that the selection and the summary are not rebuilt when the task is not in the
  // list.
  if (!std::any_of(FTasks.cbegin(), FTasks.cend(), gone))
    return;
  FTasks.removeIf(gone);
  if (FCurrentTask == taskFile)
    FCurrentTask.clear();
  FillList();
  SelectCurrentTask();
}

void TBackupPage::RemoveAll()
{
  if (FTasks.isEmpty())
    return;
  const int answer = ChooseButtonAt(GetBottomRightPos(bbBuRemAll), _("My backup tasks"),
                                    _("Remove all items from list?") + QStringLiteral("\r\n") +
                                        _("Are you sure you wish to do this?"),
                                    TMsgDlgType::mtWarning, false, {_("Yes")}, _("Check to confirm this action"));
  // The answer combines the index of the button with the flag of the tick box. Only "Yes", index
  // 0, with the box ticked equals the flag exactly; "Yes" without the tick gives 0 and changes
  // nothing.
  if (answer != SelectOptionFlag)
    return;
  FTasks.clear();
  FCurrentTask.clear();
  FillList();
  SelectCurrentTask();
}

void TBackupPage::EditSelectedTask(int page)
{
  // EditTask closes the log view as well, but the way through NewTask would not.
  FForm.CloseLogView();
  if (FCurrentTask.isEmpty()) {
    NewTask();
    return;
  }
  EditTask(FCurrentTask, page);
}

void TBackupPage::EditTask(const QString& taskFile, int page)
{
  FForm.CloseLogView();
  const QString saved = FForm.TaskEditor().EditBackupTask(taskFile, page);
  // The editor returns the file it saved, which may bear another name than the one opened, so it
  // is added to the list and made current. Without a save the old task stays current; it is
  // selected again either way, which reads its summary afresh.
  if (!saved.isEmpty()) {
    AddTaskToList(FTasks, saved);
    FCurrentTask = TaskFileOfEntry(saved);
    FillList();
  }
  SelectCurrentTask();
}

void TBackupPage::EditTaskLog()
{
  if (FSummary.LogMode < 0 || FCurrentTask.isEmpty())
    return;
  // The log name comes fresh from the file, while the mode starts from the value the page
  // displays.
  TTaskGlance glance = ReadTaskGlance(FCurrentTask);
  int mode = FSummary.LogMode;
  if (!EditLogSettings(GetBottomLeftPos(paTaskLog), FSummary.FtpBackup ? TLogKind::lkFtpBackup : TLogKind::lkBackup,
                       mode, glance.LogName))
    return;
  try {
    glance.LogMode = mode;
    // Only the named keys are written, so the other settings in the task file are left alone. If
    // writing fails, the return below keeps the summary at the old mode.
    WriteTaskGlanceKeys(FCurrentTask, glance, {QStringLiteral("LogFile"), QStringLiteral("LogName")});
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
    return;
  }
  FSummary.LogMode = mode;
  FSummary.LogText = _("Log: ") + GetLogModeText(mode);
  paTaskLog->setText(FSummary.LogText);
}

void TBackupPage::CreateShortcut()
{
  const QStringList files = SelectedTaskFiles();
  // With at most one task selected the shortcut is made for the task displayed. The leading ::
  // reaches the free function, which this method's own name hides.
  if (files.size() <= 1) {
    if (!FCurrentTask.isEmpty())
      ::CreateShortcut(FCurrentTask);
    return;
  }
  QStringList quoted, names;
  for (const QString& f : files) {
    // The quotes keep a path with spaces together as one argument once the files are joined with
    // spaces.
    quoted << u'"' + f + u'"';
    names << RemoveFileExt(ExtractFileName(f));
  }
  CreateMultiShortcut(QStringLiteral("Tn-Bu-") + RemoveFileExt(ExtractFileName(FCurrentTask)),
                      _("Backup: ") + names.join(QStringLiteral(", ")), quoted.join(u' '));
}

void TBackupPage::AddSchedule()
{
  // The summary is read again only when a schedule was really added.
  if (!FCurrentTask.isEmpty() && FForm.AddSchedule(GetBottomLeftPos(bbBuAddSchedule), FCurrentTask, true))
    ShowSelectedSummary();
}

void TBackupPage::EditSchedule()
{
  // The row must lie within ScheduleSlots; this also turns away the placeholder row, which has no
  // slot behind it.
  const int row = lbTimeSched->currentRow();
  if (FCurrentTask.isEmpty() || row < 0 || row >= FSummary.ScheduleSlots.size())
    return;
  // ScheduleSlots counts slots from 1, the page from 0: slot 5 opens index 4.
  FForm.ShowAutoBackups(FSummary.ScheduleSlots[row] - 1);
}

void TBackupPage::EditDescription()
{
  // The memo is not disabled with the buttons, so a double-click can arrive while no task is
  // shown.
  if (FTasks.isEmpty() || FCurrentTask.isEmpty() || !FSummary.Shown)
    return;
  TTaskGlance glance = ReadTaskGlance(FCurrentTask);
  // The note is stored in escaped form. It is unescaped for the dialog and must be escaped again
  // before writing, or the two forms would mix in the file.
  QString note = UnescapeTaskText(glance.Note);
  if (!EditMemoCommaText(GetBottomLeftPos(meBackupDesc),
                         _("Backup task") + QStringLiteral(": ") + RemoveFileExt(ExtractFileName(FCurrentTask)),
                         _("Description for backup task:"), note))
    return;
  try {
    glance.Note = EscapeTaskText(note);
    WriteTaskGlanceKeys(FCurrentTask, glance, {QStringLiteral("Note")});
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
    return;
  }
  ShowSelectedSummary();
  bbBuEdit->setFocus();
}

void TBackupPage::ShowSchedTask()
{
  if (FSchedIndex >= 0)
    FForm.ShowSchedulerPage(FSchedIndex);
}

void TBackupPage::ShowTaskLog()
{
  if (!FCurrentTask.isEmpty())
    FForm.ShowLog(GetBackupLogFileName(FCurrentTask), false);
}

void TBackupPage::StartSelected()
{
  // The order of the checks matters: no task at all leads to a new one, several lines to the
  // choice of run mode, and only a single task passes through the tests for a running backup, a
  // missing file and a rotation schedule before the question is asked.
  if (FCurrentTask.isEmpty()) {
    NewTask();
    return;
  }
  // Comment lines count here, so one task selected together with a comment goes the way of
  // several.
  const QVector<int> lines = SelectedLines();
  // While parallel instances run, even one task may join them.
  if (lines.size() != 1 || FForm.ParallelTasksRunning()) {
    StartSeveral(SelectedTaskFiles(), int(lines.size()));
  } else if (FForm.BackupIsRunning()) {
    // Start returned while the window's run goes on.
    ErrorMessage(_("A run is still in progress. Start again when it has ended."));
  } else if (!QFileInfo(FCurrentTask).isFile()) {
    ErrorMessage(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {FCurrentTask}));
  } else if (FForm.CheckSchedule(FCurrentTask)) {
    // A manual run would upset the steps of the slot's rotation.
    ErrorMessage(_("This task is run by an automatic backup with a rotation schedule.\r\n"
                   "Start it through its automatic backup."));
  } else if (ConfirmMessageAt(GetTopRightPos(bbBuStart), _("Do you really want to execute this task?"),
                              TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm)) {
    FForm.RunBackupTask(FCurrentTask);
  }
  // Shows the task again after a run or a refusal, so that what has changed in it by now appears
  // in the summary.
  ListClicked();
}

void TBackupPage::StartSeveral(const QStringList& taskFiles, int selectedCount)
{
  const int answer =
      ChooseButtonAt(GetTopLeftPos(bbBuStart), _("Start"),
                     SafeFormat(_("%u backup tasks selected\r\nChoose how to run the backups:"), {selectedCount}),
                     TMsgDlgType::mtConfirmation, false, {_("In sequence"), _("In parallel")},
                     _("Status window") + QStringLiteral(": ") + _("Close automatically"));
  // Negative means the dialog was closed without a choice. Otherwise the low byte holds the
  // button, 0 for in sequence and 1 for in parallel, and SelectOptionFlag is added when the box is
  // ticked.
  if (answer < 0)
    return;
  QStringList existing;
  // Files that no longer exist are left out and the rest still run; if none is left, nothing
  // starts.
  for (const QString& file : taskFiles)
    if (QFileInfo(file).isFile())
      existing << file;
  if (existing.isEmpty())
    return;
  const bool closeAutomatically = answer & SelectOptionFlag;
  const bool parallel = (answer & 0xFF) == 1;
  const QString iniName = FForm.Settings().IniName;
  if (parallel) {
    FForm.StartParallelTasks(existing, TaskStartOptions(iniName, closeAutomatically));
    return;
  }
  // A sequence runs in a second instance of this same program, which gets the settings file, the
  // closing option and all the tasks on its command line. The parallel way instead hands the files
  // to the main form.
  if (!FForm.StartProcess(QCoreApplication::applicationFilePath(),
                          SequenceArguments(iniName, closeAutomatically, existing)))
    ErrorMessage(SafeFormat(_("Error on starting Tarnwick: %s"), {QCoreApplication::applicationFilePath()}));
}
