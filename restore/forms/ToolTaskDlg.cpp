/*
 * Builds the groups and buttons that the tool dialogs share and carries out their common work:
 * loading, saving and scheduling task files and running a job in a progress window. The task
 * itself belongs to the derived dialog and is reached through hooks such as TaskFileName,
 * ReadTask, WriteTask and TaskAgeMode. The Build methods have to run first, as the others use the
 * controls they make, and UseHost has to run before the schedule button can work. One run at a
 * time is allowed, which FRunActive guards. Loading, and saving before a task is scheduled, go
 * through the same few methods, so the rules for unsaved changes are kept in one place.
 */
#include "restore/forms/ToolTaskDlg.h"

#include "backup/JobResult.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "backup/forms/LogViewer.h"
#include "backup/forms/QueuedRunObserver.h"
#include "backup/forms/ProgressWindow.h"
#include "editor/dialogs/InputDialogs.h"
#include "editor/dialogs/LogDialogs.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/PasswordDialogs.h"
#include "restore/RestoreTask.h"
#include "restore/forms/ToolSchedule.h"
#include "ui/ProgWinUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace ToolForms;

namespace ToolForms {

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon)
{
  auto* button = Named(new QToolButton(parent), name, hint);
  button->setIcon(parent->style()->standardIcon(icon));
  return button;
}

// The text comes last, because filling an empty editable box puts the first history entry into the
// edit field.
void SetHistory(QComboBox* combo, const QStringList& history, const QString& text)
{
  combo->clear();
  combo->addItems(history);
  combo->setEditText(text);
}

QPoint TopRightOf(const QWidget* w)
{
  return w->mapToGlobal(QPoint(w->width(), 0));
}

QPoint BottomLeftOf(const QWidget* w)
{
  return w->mapToGlobal(QPoint(0, w->height()));
}

// Gives one line for the directory prefix and one for the file suffix, or "none" if neither is
// selected, so the label is not left blank.
QString SecCopyNames(const TSecSettings& sec)
{
  QStringList lines;
  if (sec.Selection.Contains(TSecSelection::ssDirs))
    lines << SafeFormat(_("Directories with prefix \"%s\""), {sec.DirPrefix});
  if (sec.Selection.Contains(TSecSelection::ssFiles))
    lines << SafeFormat(_("Files with suffix \"%s\""), {sec.FileSuffix});
  return lines.isEmpty() ? _("none") : lines.join(u'\n');
}

// Returns 0 when the caller can go on because the task was saved or its changes were dropped, 1
// when a new task without a file is given up, and 2 when the caller has to stop. A save that fails
// or is cancelled also gives 2, so the changes are not lost by going on.
int AskToSaveTask(const QString& file, const QString& newTaskQuestion, bool fileNameOnly,
                  const std::function<TModalResult(const QString& question)>& ask, const std::function<bool()>& save,
                  const std::function<void()>& dropChanges)
{
  const QString question =
      file.isEmpty() ? newTaskQuestion
                     : SafeFormat(_("Save changed task to \"%s\"?"), {fileNameOnly ? ExtractFileName(file) : file});
  const TModalResult answer = ask(question);
  if (answer == TModalResult::mrYes)
    return save() ? 0 : 2;
  // Whatever is neither Yes nor No counts as Cancel here; ask has to translate other answers if
  // they are to mean something else.
  if (answer != TModalResult::mrNo)
    return 2;
  // A new task has no file it could be in step with, so dropChanges is not called and its status
  // stays.
  if (file.isEmpty())
    return 1;
  dropChanges();
  return 0;
}

}  // namespace ToolForms

namespace {

QComboBox* HistoryCombo(QWidget* parent, const char* name, const QString& hint)
{
  auto* combo = Named(new QComboBox(parent), name, hint);
  combo->setEditable(true);
  // Typed text is not added to the list by pressing Enter; the entries come from the task's
  // history alone.
  combo->setInsertPolicy(QComboBox::NoInsert);
  // The width follows the fixed minimum below and not the longest entry, so a long path in the
  // history does not widen the window.
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(28);
  return combo;
}

// Gives an empty text when the window may not be shown as well as when the user cancels, so
// callers cannot tell the two apart.
QString ChooseZipArchive(QWidget* parent, const QString& title, const QString& dir, const QString& file)
{
  if (!KitDialogMayShow(title))
    return QString();
  QFileDialog dialog(parent, title, dir, _("Zip archives") + QStringLiteral(" (*.zip);;") + _("all") + QStringLiteral(" (*)"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!file.isEmpty())
    dialog.selectFile(file);
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// The age modes of the period page: older (odd) or not older (even) than
// a count of the unit (0 days, 1 weeks, 2 months, 3 years).
bool IsPeriodMode(int mode)
{
  return mode >= 3 && mode <= 10;
}

}  // namespace

// Makes no controls, so their pointers cannot be used until the Build methods have run. The window
// flags ask for a title and a close button only, which leaves out the other title bar buttons.
TToolTaskDialog::TToolTaskDialog(QWidget* parent, const QString& helpTopic)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FHelpTopic(helpTopic)
{
}

void TToolTaskDialog::UseHost(const TToolDialogHost& host)
{
  // The hooks are copied, so a later change to host has no effect until this is called again.
  // Repeated calls are fine, but each one also sets ChooseZipFile anew and replaces one set
  // before.
  RunInProgressWindow = host.Runner;
  PerformAction = host.PerformAction;
  ScheduleTask = host.ScheduleTask;
  // Only where the scheduler answers.
  btnSchedTask->setEnabled(bool(host.ScheduleTask) && (TaskSchedulerAvailable || ToolSchedulerAvailable()));
  ChooseZipFile = [this](const QString& title, const QString& dir, const QString& file) {
    return ChooseZipArchive(this, title, dir, file);
  };
}

// Starts job in the host's progress window or in one made here, and returns true once it is
// started, not when it has ended. A false means that another run is still going on; done is then
// not called, so a caller who needs an answer has to give it himself, as StartRestore does.
bool TToolTaskDialog::RunInWindow(TWindowJob job, const QString& iniName, TJobDone done)
{
  if (FRunActive) {
    ErrorMessage(_("A run is still in progress. Start again when it has ended."));
    return false;
  }
  FRunActive = true;
  // Start and Load stay off until the end, so the task cannot be replaced by another file while
  // its run lasts.
  bbtStart->setEnabled(false);
  LoadBtn->setEnabled(false);
  // The pointer is guarded because the dialog can be deleted before the run ends. In that case
  // done is dropped as well, which matters because callers capture the dialog in it.
  TJobDone ended = [dialog = QPointer<TToolTaskDialog>(this), done = std::move(done)](const TJobResult& result) {
    if (!dialog)
      return;
    // The dialog is made ready again before done is called, so done finds it free and could start
    // another run.
    dialog->FRunActive = false;
    dialog->bbtStart->setEnabled(true);
    dialog->LoadBtn->setEnabled(true);
    if (done)
      done(result);
  };
  if (RunInProgressWindow) {
    RunInProgressWindow(std::move(job), std::move(ended));
    return true;
  }
  // The progress window of a program that has no own one.
  struct TShown {
    // The window has to stand before the job: members are destroyed in reverse order, and the job
    // works on a reference to the window.
    TProgressWindow Window;
    std::unique_ptr<TWindowedJob> Run;
  };
  // Lives on the heap because the run outlasts this call; the callback below ends it.
  auto* shown = new TShown;
  // The window is set up completely before the job is made, since the job is given this window to
  // work with.
  shown->Window.LoadFromIni(iniName);
  shown->Window.WriteVersion(GetProgramTitle(3), GetUserNameLine());
  shown->Window.SetAutoWaitTime(TnSettings.ViewSettings.AutoWaitTime);
  shown->Run = std::make_unique<TWindowedJob>(shown->Window, std::move(job),
                                              [shown, ended = std::move(ended)](const TJobResult& result) {
                                                // The deletion is posted and not done here, because
                                                // this callback is held by the job inside shown and
                                                // would otherwise be destroyed while it is still
                                                // running.
                                                PostToGui([shown] { delete shown; });
                                                ended(result);
                                              });
  return true;
}

// ---- the controls

QWidget* TToolTaskDialog::BuildSourceGroup(const QString& title, const char* name, const QString& location)
{
  // The object name comes from the caller, as the dialogs can use different ones, while the
  // controls inside have fixed names.
  gbxSource = Named(new QGroupBox(title, this), name);
  rbSingle = Named(new QRadioButton(QStringLiteral("Separated files"), gbxSource), "rbSingle");
  rbFolderZip = Named(new QRadioButton(QStringLiteral("Zip archives per directory"), gbxSource), "rbFolderZip");
  rbZip = Named(new QRadioButton(QStringLiteral("Single zip archive"), gbxSource), "rbZip");
  Label3 = Named(new QLabel(location, gbxSource), "Label3");
  rbLocal = Named(new QRadioButton(QStringLiteral("Local or network directory"), gbxSource), "rbLocal");
  rbFtp = Named(new QRadioButton(QStringLiteral("FTP server directory"), gbxSource), "rbFtp");
  // Two choices in one box: each row is its own group.
  auto* layouts = new QButtonGroup(gbxSource);
  // Without the two groups, Qt would treat the five buttons under one parent as a single choice,
  // and picking FTP would clear the archive layout.
  for (QRadioButton* b : {rbSingle, rbFolderZip, rbZip})
    layouts->addButton(b);
  auto* kinds = new QButtonGroup(gbxSource);
  for (QRadioButton* b : {rbLocal, rbFtp})
    kinds->addButton(b);

  // Holds the directory page and the FTP page in one place, so the group keeps its size when the
  // kind of source changes.
  pcSource = Named(new QStackedWidget(gbxSource), "pcSource");
  tsDir = Named(new QWidget(pcSource), "tsDir", QStringLiteral("Local or network repository"));
  cbSource = HistoryCombo(tsDir, "cbSource", QStringLiteral("Directories"));
  btnVolume = ToolButton(tsDir, "btnVolume", QStringLiteral("Replace drive letter by volume name"), QStyle::SP_DriveHDIcon);
  btnAccount = ToolButton(tsDir, "btnAccount", QStringLiteral("Connect to network resource using different credentials"),
                          QStyle::SP_DriveNetIcon);
  btSource = ToolButton(tsDir, "btSource", QStringLiteral("Select backup directory"), QStyle::SP_DirOpenIcon);
  auto* dir = new QHBoxLayout(tsDir);
  dir->setContentsMargins(0, 0, 0, 0);
  dir->addWidget(cbSource, 1);
  for (QToolButton* b : {btnVolume, btnAccount, btSource})
    dir->addWidget(b);
  tsFtp = Named(new QWidget(pcSource), "tsFtp", QStringLiteral("FTP server repository"));
  edtFtp = Named(new QLineEdit(tsFtp), "edtFtp");
  // The field only displays the connection; it is changed through the button beside it.
  edtFtp->setReadOnly(true);
  btFtp = ToolButton(tsFtp, "btFtp", QStringLiteral("FTP connection"), QStyle::SP_DriveNetIcon);
  auto* ftp = new QHBoxLayout(tsFtp);
  ftp->setContentsMargins(0, 0, 0, 0);
  ftp->addWidget(edtFtp, 1);
  ftp->addWidget(btFtp);
  pcSource->addWidget(tsDir);
  pcSource->addWidget(tsFtp);

  auto* grid = new QGridLayout(gbxSource);
  grid->addWidget(rbSingle, 0, 0);
  grid->addWidget(rbFolderZip, 0, 1);
  grid->addWidget(rbZip, 0, 2);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(rbLocal, 2, 0);
  grid->addWidget(rbFtp, 2, 1, 1, 2);
  grid->addWidget(pcSource, 3, 0, 1, 3);
  return gbxSource;
}

QWidget* TToolTaskDialog::BuildDestGroup(const QString& title)
{
  // As in the source group, two pages share one place: the drive identifier for the source
  // directory and the path box for a selected one. The two radio buttons exclude each other
  // because they have the same parent.
  gbxDest = Named(new QGroupBox(title, this), "gbxDest");
  rbtOrigin = Named(new QRadioButton(QStringLiteral("Source directory"), gbxDest), "rbtOrigin");
  rbtSelect = Named(new QRadioButton(QStringLiteral("Selected directory"), gbxDest), "rbtSelect");
  pcDest = Named(new QStackedWidget(gbxDest), "pcDest");
  tsOrigin = Named(new QWidget(pcDest), "tsOrigin");
  Label5 = Named(new QLabel(QStringLiteral("Only available if the backup destination was separated by drives"), tsOrigin),
                 "Label5");
  Label5->setWordWrap(true);
  bbtDriveId = Named(new QPushButton(QStringLiteral("Settings"), tsOrigin), "bbtDriveId",
                     QStringLiteral("Change drive identifier"));
  auto* origin = new QHBoxLayout(tsOrigin);
  origin->setContentsMargins(0, 0, 0, 0);
  origin->addWidget(Label5, 1);
  origin->addWidget(bbtDriveId);
  tsSelection = Named(new QWidget(pcDest), "tsSelection");
  cbDest = HistoryCombo(tsSelection, "cbDest", QString());
  btDest = ToolButton(tsSelection, "btDest", QStringLiteral("Select destination directory"), QStyle::SP_DirOpenIcon);
  auto* selection = new QHBoxLayout(tsSelection);
  selection->setContentsMargins(0, 0, 0, 0);
  selection->addWidget(cbDest, 1);
  selection->addWidget(btDest);
  pcDest->addWidget(tsOrigin);
  pcDest->addWidget(tsSelection);

  auto* grid = new QGridLayout(gbxDest);
  grid->addWidget(rbtOrigin, 0, 0);
  grid->addWidget(rbtSelect, 0, 1);
  grid->addWidget(pcDest, 1, 0, 1, 2);
  return gbxDest;
}

QWidget* TToolTaskDialog::BuildAgeGroup()
{
  gbTimeSlot = Named(new QGroupBox(QStringLiteral("Age of files"), this), "gbTimeSlot");
  rbAll = Named(new QRadioButton(QStringLiteral("All"), gbTimeSlot), "rbAll");
  rbNewer = Named(new QRadioButton(QStringLiteral("All newer than"), gbTimeSlot), "rbNewer");
  rbSince = Named(new QRadioButton(QStringLiteral("All since"), gbTimeSlot), "rbSince");
  rbOlder = Named(new QRadioButton(QStringLiteral("All older than"), gbTimeSlot), "rbOlder");
  rbBefore = Named(new QRadioButton(QStringLiteral("All before"), gbTimeSlot), "rbBefore");
  rbDate = Named(new QRadioButton(QStringLiteral("Only this date"), gbTimeSlot), "rbDate");
  pcDate = Named(new QStackedWidget(gbTimeSlot), "pcDate");
  tsPeriod = Named(new QWidget(pcDate), "tsPeriod");
  reCount = Named(new TRangeEdit(tsPeriod), "reCount");
  // Both limits are set here, so the count stays in the range from MinTimeCount to MaxTimeCount
  // for every period unit.
  reCount->SetMinValue(MinTimeCount);
  reCount->SetMaxValue(MaxTimeCount);
  cbTimeUnits = Named(new QComboBox(tsPeriod), "cbTimeUnits");
  // The position in this list is part of the age mode number: days is 0, weeks 1, months 2 and
  // years 3. Reordering the entries would change the meaning of stored modes.
  cbTimeUnits->addItems({_("days"), _("weeks"), _("months"), _("years")});
  auto* period = new QHBoxLayout(tsPeriod);
  period->setContentsMargins(0, 0, 0, 0);
  period->addWidget(reCount);
  period->addWidget(cbTimeUnits, 1);
  tsDate = Named(new QWidget(pcDate), "tsDate");
  dpDate = Named(new QDateEdit(tsDate), "dpDate", QStringLiteral("Select date"));
  dpDate->setCalendarPopup(true);
  auto* date = new QHBoxLayout(tsDate);
  date->setContentsMargins(0, 0, 0, 0);
  date->addWidget(dpDate, 1);
  // The six radio buttons share these two pages: older and newer use the period page; before,
  // since and the single date use the date page. With "All" neither is shown.
  pcDate->addWidget(tsPeriod);
  pcDate->addWidget(tsDate);

  auto* grid = new QGridLayout(gbTimeSlot);
  grid->addWidget(rbAll, 0, 0);
  grid->addWidget(rbDate, 0, 1);
  grid->addWidget(rbNewer, 1, 0);
  grid->addWidget(rbSince, 1, 1);
  grid->addWidget(rbOlder, 2, 0);
  grid->addWidget(rbBefore, 2, 1);
  grid->addWidget(pcDate, 3, 0, 1, 2);
  return gbTimeSlot;
}

void TToolTaskDialog::ConnectAgeControls()
{
  const auto onClick = [this](QAbstractButton* b, auto handler) { connect(b, &QAbstractButton::clicked, this, handler); };
  // The modes are plain numbers: 0 for all, 1 for before, 2 for since, 3 to 10 for a period and 11
  // for a single date. SetAgeMode reads them back in the same way, so both have to be changed
  // together.
  onClick(rbAll, [this] { SetAgeMode(0, false); });
  onClick(rbBefore, [this] { SetAgeMode(1, false); });
  onClick(rbSince, [this] { SetAgeMode(2, false); });
  // Odd numbers mean older than. With weeks selected, index 1, this gives 3 + 2 = 5, and the line
  // for newer gives 6.
  onClick(rbOlder, [this] { SetAgeMode(3 + 2 * cbTimeUnits->currentIndex(), false); });
  onClick(rbNewer, [this] { SetAgeMode(4 + 2 * cbTimeUnits->currentIndex(), false); });
  onClick(rbDate, [this] { SetAgeMode(11, false); });
  // Changing the unit keeps the direction through the lowest bit. From 5, older than weeks, to
  // months, index 2, this gives 2 * 2 + 4 - 1 = 7, older than months; from 6 it gives 8. The
  // activated signal comes for a user's choice only, so setCurrentIndex in SetAgeMode does not
  // lead back here.
  connect(cbTimeUnits, qOverload<int>(&QComboBox::activated), this,
          [this](int unit) { SetAgeMode(unit * 2 + 4 - (TaskAgeMode() & 1), false); });
}

void TToolTaskDialog::SetAgeMode(int mode, bool silent)
{
  // TaskAgeMode gives a reference into the derived dialog's task, so this line stores the mode
  // there. The rest brings the controls in line with it, which is why the same method serves a
  // click and the showing of a task.
  TaskAgeMode() = mode;
  // The default for 0 and for a number that none of the tests below knows; the date pages are
  // hidden for these as well.
  QRadioButton* button = rbAll;
  if (mode == 1)
    button = rbBefore;
  else if (mode == 2)
    button = rbSince;
  else if (mode == 11)
    button = rbDate;
  else if (IsPeriodMode(mode))
    button = (mode & 1) ? rbOlder : rbNewer;
  button->setChecked(true);
  if (mode == 1 || mode == 2 || mode == 11) {
    pcDate->show();
    pcDate->setCurrentWidget(tsDate);
  } else if (IsPeriodMode(mode)) {
    pcDate->show();
    pcDate->setCurrentWidget(tsPeriod);
    // Both directions of a unit lead to the same index, as the division drops the rest: 5 and 6
    // both give 1, weeks.
    cbTimeUnits->setCurrentIndex((mode - 3) / 2);
    // Has to follow the change of the index, because the hint names the unit now selected.
    reCount->setToolTip(_("Enter number of ") + cbTimeUnits->currentText());
  } else {
    pcDate->hide();
  }
  // Callers that show a stored task pass silent as true, so that opening the window does not count
  // as an edit.
  if (!silent)
    MarkChanged();
}

QGroupBox* TToolTaskDialog::BuildFilterGroup(QWidget* parent)
{
  gbxFilter = Named(new QGroupBox(QStringLiteral("File filter"), parent), "gbxFilter");
  FilterText = Named(new QLineEdit(gbxFilter), "FilterText", QStringLiteral("Filename and extension filter"));
  // The filter is changed through the button's dialog; the field only shows it.
  FilterText->setReadOnly(true);
  FilterBtn = ToolButton(gbxFilter, "FilterBtn", QStringLiteral("Filter for filenames"), QStyle::SP_FileDialogContentsView);
  auto* filter = new QHBoxLayout(gbxFilter);
  filter->addWidget(FilterText, 1);
  filter->addWidget(FilterBtn);
  return gbxFilter;
}

QGroupBox* TToolTaskDialog::BuildSecCopyGroup(const QString& title, bool checkable)
{
  gbBakFiles = Named(new QGroupBox(title, this), "gbBakFiles");
  // A checkable group gets a check box in its title, with which the whole setting can be switched
  // off. The restore dialog reads it in ShowSecSettings.
  gbBakFiles->setCheckable(checkable);
  Label1 = Named(new QLabel(QStringLiteral("from backup:"), gbBakFiles), "Label1");
  laBakSec = Named(new QLabel(gbBakFiles), "laBakSec");
  Label6 = Named(new QLabel(QStringLiteral("from synchronization:"), gbBakFiles), "Label6");
  lasyncSec = Named(new QLabel(gbBakFiles), "lasyncSec");
  btnBakCopies = Named(new QPushButton(QStringLiteral("Settings"), gbBakFiles), "btnBakCopies",
                       QStringLiteral("Settings to exclude security copies created at backup and/or synchronization"));
  auto* bak = new QGridLayout(gbBakFiles);
  bak->addWidget(Label1, 0, 0, Qt::AlignTop);
  bak->addWidget(laBakSec, 0, 1);
  bak->addWidget(Label6, 1, 0, Qt::AlignTop);
  bak->addWidget(lasyncSec, 1, 1);
  // The button spans both rows, as it opens the settings for backup and synchronization together.
  bak->addWidget(btnBakCopies, 0, 2, 2, 1, Qt::AlignVCenter);
  bak->setColumnStretch(1, 1);
  return gbBakFiles;
}

// Appends the password button, the mail group and the log group to the end of the caller's layout,
// so the place in the column depends on when this is called. The two hints come from the caller
// because they depend on what the dialog does.
void TToolTaskDialog::AddPasswordMailLog(QWidget* column, QVBoxLayout* layout, const QString& passwordHint,
                                         const QString& mailHint)
{
  bbPassword = Named(new QPushButton(QStringLiteral("Password"), column), "bbPassword", passwordHint);
  gbMail = Named(new QGroupBox(QStringLiteral("Mail settings"), column), "gbMail", QStringLiteral("Send mail after action"));
  cbMail = Named(new QCheckBox(QStringLiteral("Send mail"), gbMail), "cbMail");
  MailBtn = Named(new QPushButton(QStringLiteral("Edit"), gbMail), "MailBtn",
                  mailHint);
  auto* mail = new QHBoxLayout(gbMail);
  mail->addWidget(cbMail, 1);
  mail->addWidget(MailBtn);
  gbLog = Named(new QGroupBox(QStringLiteral("Log"), column), "gbLog");
  lbProt = Named(new QLabel(gbLog), "lbProt");
  btnLog = Named(new QPushButton(QStringLiteral("Settings"), gbLog), "btnLog", QStringLiteral("Settings for log"));
  bbtShowLog = Named(new QPushButton(QStringLiteral("Show"), gbLog), "bbtShowLog", QStringLiteral("Show log file"));
  auto* log = new QHBoxLayout(gbLog);
  log->addWidget(lbProt, 1);
  log->addWidget(btnLog);
  log->addWidget(bbtShowLog);
  layout->addWidget(bbPassword);
  layout->addWidget(gbMail);
  layout->addWidget(gbLog);
}

// Makes the buttons but connects nothing. The texts differ by dialog, while the order and the
// icons are the same for all that use this column.
QWidget* TToolTaskDialog::BuildButtonColumn(const TButtonTexts& texts)
{
  auto* column = new QWidget(this);
  LoadBtn = Named(new QPushButton(QStringLiteral("Load"), column), "LoadBtn", texts.Load);
  SaveBtn = Named(new QPushButton(QStringLiteral("Save"), column), "SaveBtn", texts.Save);
  SaveAsBtn = Named(new QPushButton(QStringLiteral("Save as"), column), "SaveAsBtn",
                    texts.SaveAs);
  btnSchedTask = Named(new QPushButton(QStringLiteral("Scheduled tasks"), column), "btnSchedTask",
                       texts.Schedule);
  bbtStart = Named(new QPushButton(texts.Start, column), "bbtStart", texts.StartHint);
  bbtStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  bbtInfo = Named(new QPushButton(QStringLiteral("Info"), column), "bbtInfo", QStringLiteral("Version info"));
  bbtBack = Named(new QPushButton(QStringLiteral("Close"), column), "bbtBack");
  LoadBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  SaveBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  SaveAsBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  bbtBack->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  // In a dialog, push buttons take the Enter key by default. Switching that off keeps Enter in a
  // text field from loading a file or starting a run.
  for (QPushButton* b : {LoadBtn, SaveBtn, SaveAsBtn, btnSchedTask, bbtStart, bbtInfo, bbtBack})
    b->setAutoDefault(false);
  // Only where the scheduler answers and its wizard is connected.
  btnSchedTask->setEnabled(false);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QPushButton* b : {LoadBtn, SaveBtn, SaveAsBtn, btnSchedTask})
    layout->addWidget(b);
  // The stretch keeps the task file buttons at the top and Start, Info and Close at the bottom,
  // whatever the height of the window.
  layout->addStretch();
  for (QPushButton* b : {bbtStart, bbtInfo, bbtBack})
    layout->addWidget(b);
  return column;
}

// protMode and cryptPwd are references to fields of the caller's own task, so changing them here
// changes the task that ReadTask fills. An empty result means that the file was missing, could not
// be read or no window may be shown.
QString TToolTaskDialog::ShowTaskFileModal(const QString& file, int& protMode, int logMode, QString& cryptPwd)
{
  if (!QFileInfo(file).isFile()) {
    ErrorMessage(SafeFormat(_("File\r\n\"%s\"\r\nnot found!"), {file}));
    return QString();
  }
  // Set before the read, so the task has a log mode to start from when its file is loaded.
  protMode = logMode;
  SetCaption(file);
  if (!ReadTask(file))
    return QString();
  // Emptied after the read, so that the window does not open with a password that was still in the
  // task.
  cryptPwd.clear();
  // Kept for the case that no name is left in the task after the window was closed; the file just
  // read is then the answer.
  const QString before = TaskFileName();
  if (!KitDialogMayShow(windowTitle()))
    return QString();
  exec();
  // RestoreOptions at the close keeps the name of the task last in the window.
  return TaskFileName().isEmpty() ? before : TaskFileName();
}

// ---- password and drive identifier

void TToolTaskDialog::EditFixedPassword(QString& defPwd)
{
  // The input goes into a local variable, so a cancelled dialog leaves the old password as it was.
  QByteArray pwd;
  if (!InputNewAnsiPassword(_("Use fixed password"), pwd, true, false, TnSettings.OtherSettings.MinPwdLength))
    return;
  // The bytes from the dialog are read as UTF-8; the glyph is then set from the new value, so an
  // empty password shows as none set.
  defPwd = QString::fromUtf8(pwd);
  ShowPasswordGlyph(defPwd);
  MarkChanged();
}

void TToolTaskDialog::ShowPasswordGlyph(const QString& defPwd)
{
  // A closed lock while a fixed password is set.
  bbPassword->setIcon(style()->standardIcon(defPwd.isEmpty() ? QStyle::SP_DialogNoButton
                                                             : QStyle::SP_DialogApplyButton));
  // Makes the state readable without comparing icons. It holds just whether a password is set, not
  // the password.
  bbPassword->setProperty("fixedPassword", !defPwd.isEmpty());
}

void TToolTaskDialog::EditDriveIdent(QString& driveIdent)
{
  // A working copy, so that cancelling leaves the identifier unchanged.
  QString ident = driveIdent;
  // The placeholder is needed to tell the drives apart, so a missing one is added at the end
  // before it is shown: "Drive" becomes "Drive?", while "Drive_?" stays as it is.
  if (!ident.contains(u'?'))
    ident += u'?';
  if (!InputText(TopRightOf(bbtDriveId), _("Drive identifier"), _("Use ? as placeholder for drive letter"), ident))
    return;
  // Checked again, because the user may have deleted the placeholder in the dialog.
  if (!ident.contains(u'?'))
    ident += u'?';
  driveIdent = ident;
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {ident}));
  MarkChanged();
}

// ---- log

void TToolTaskDialog::EditTaskLog(const QPoint& pos, TLogKind kind, bool loaded, int& protMode, QString& taskLogName)
{
  // A loaded task has its own log name, which can be edited together with the mode. For a task
  // that was not loaded the mode alone is offered and taskLogName stays untouched.
  const bool ok = loaded ? EditLogSettings(pos, kind, protMode, taskLogName) : EditLogMode(pos, kind, protMode);
  if (ok) {
    ShowLogMode();
    MarkChanged();
  }
}

void TToolTaskDialog::ShowTaskLog(const QString& taskLogName, const QString& taskFile)
{
  TLogViewer viewer;
  viewer.DefaultLogFile = DefLogName;
  // The path is made from the task's log name and its file, so the viewer opens the log of this
  // task and has DefLogName as its default.
  viewer.ShowProt(MakeLogFilePath(taskLogName, taskFile, true), false);
}

// ---- task files

QString TToolTaskDialog::ChooseTask(const QString& title, const QString& start, bool save)
{
  // A hook that is set replaces the file dialog completely, so the filter and the extension of
  // TaskFileTexts do not apply to it.
  if (ChooseTaskFile)
    return ChooseTaskFile(title, start, save);
  const TTaskFileTexts texts = TaskFileTexts();
  return ChooseTaskFileOfType(this, title, start, save, texts.Filter, texts.Extension);
}

// Gives the results of AskToSaveTask, and 0 without a question when nothing was changed. Callers
// have to stop at 2 and can go on with 0 or 1.
int TToolTaskDialog::CheckTaskSaved()
{
  if (!TaskChanged())
    return 0;
  const TTaskFileTexts texts = TaskFileTexts();
  // A copy, so the question and the save use the same name even if saving changes the one in the
  // task.
  const QString file = TaskFileName();
  const auto ask = [this](const QString& question) {
    const TModalResult answer =
        TimedMessageDialog(windowTitle(), question, TMsgDlgType::mtConfirmation,
                           TMsgDlgButtons{TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbCancel}, TMsgDlgBtn::mbNo,
                           SaveQuestionPos(), 0, TDefaultMonitor::dmActiveForm);
    // Only Cancel keeps the window; any other answer but Yes counts as No.
    return answer == TModalResult::mrCancel || answer == TModalResult::mrYes ? answer : TModalResult::mrNo;
  };
  // A task without a file is saved through the file dialog, and cancelling that counts as a failed
  // save, which gives 2. Dropping the changes just sets the status to saved, so the same changes
  // are not asked about again.
  return AskToSaveTask(
      file, texts.NewTaskQuestion, texts.FileNameOnly, ask,
      [this, &file] { return file.isEmpty() ? SaveTaskFileAs() : WriteTask(file); },
      [this] { SetEditStatus(TEditStatus::esSaved); });
}

bool TToolTaskDialog::OpenTaskFile()
{
  // Asked before the file dialog opens, so that a changed task is dealt with before another one
  // can replace it.
  if (CheckTaskSaved() == 2)
    return false;
  // The dialog starts at the current task file, or in the task folder if the task has none yet.
  const QString start = TaskFileName().isEmpty() ? TaskFolder : TaskFileName();
  const QString name = ChooseTask(TaskFileTexts().LoadTitle, start, false);
  if (name.isEmpty())
    return false;
  SetCaption(name);
  if (!ReadTask(name))
    return false;
  // The derived dialog adjusts its controls here, which makes sense only after a successful read.
  TaskOpened();
  return true;
}

bool TToolTaskDialog::SaveTaskFileAs()
{
  const QString start = TaskFileName().isEmpty() ? TaskFolder : TaskFileName();
  // An empty name means that the user cancelled. The false returned for it lets CheckTaskSaved and
  // btnSchedTaskClick stop instead of going on with an unsaved task.
  const QString name = ChooseTask(TaskFileTexts().SaveTitle, start, true);
  if (name.isEmpty())
    return false;
  return WriteTask(name);
}

void TToolTaskDialog::SaveBtnClick()
{
  // A task that has no file yet cannot be written back, so Save then behaves like Save as.
  if (TaskFileName().isEmpty())
    SaveTaskFileAs();
  else
    WriteTask(TaskFileName());
}

void TToolTaskDialog::btnSchedTaskClick()
{
  if (!ScheduleTask)
    return;
  // Yes schedules the task shown in the window, No lets the user load another one first. After any
  // other answer ready stays false and nothing is scheduled.
  const TModalResult answer = ConfirmYesNoMessageAt(BottomLeftOf(btnSchedTask), _("Use current settings?"),
                                                    TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm);
  bool ready = false;
  // A loaded task is written back to its own file without asking. One that was not loaded goes
  // through Save as, even if a name is known, so an existing file is not overwritten unasked.
  if (answer == TModalResult::mrYes)
    ready = TaskLoaded() && !TaskFileName().isEmpty() ? WriteTask(TaskFileName()) : SaveTaskFileAs();
  else if (answer == TModalResult::mrNo)
    ready = OpenTaskFile();
  // The scheduled run works from the file and not from the window, so the task has to be on disk
  // by now. The name is read here to get the one just saved or opened.
  if (ready)
    ScheduleTask(TaskFolder, TaskFileName());
}

// ---- the window

void TToolTaskDialog::keyPressEvent(QKeyEvent* event)
{
  // The hint key is tried first, and a key it has used must not be handled a second time.
  if (HandleKitHintKey(this, event, false))
    return;
  if (event->key() == Qt::Key_F1) {
    ShowHelpTopic(FHelpTopic);
    return;
  }
  // The remaining keys go to QDialog, which needs them for Escape and Enter.
  QDialog::keyPressEvent(event);
}
