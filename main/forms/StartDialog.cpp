/*
 * Shows one backup task in a modal dialog and returns the choice the user made with its four
 * buttons. ExecuteStartDialog builds the dialog for a single use and calls Execute, which checks
 * the task file, reads its summary together with the automatic schedules, lets ShowTask fill the
 * fields and then runs the event loop. The buttons leave their answer in FChoice, which Execute
 * returns. FTaskFile is kept too, because the task name is shortened again to the label's width at
 * each resize.
 */
#include "main/forms/StartDialog.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/Exceptions.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Translation.h"
#include "main/AutoTasks.h"
#include "main/CommandLineJobs.h"
#include "main/ProgramSettings.h"
#include "main/TaskListPage.h"
#include "ui/DialogKit.h"
#include "ui/WindowUtils.h"

#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* NamedLabel(QWidget* parent, const char* name)
{
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Long texts continue on further lines instead of widening the dialog.
  label->setWordWrap(true);
  return label;
}

// "Tarnwick 6.3": the name and the version without its last part.
QString ProgramNameVersion()
{
  // The part after the last dot is cut: 6.3.1 becomes 6.3. A version without a dot stays whole,
  // and so does one whose only dot is its first character, since nothing would be left of it.
  QString version = ProgInfo.Version;
  const qsizetype dot = version.lastIndexOf(u'.');
  if (dot > 0)
    version.truncate(dot);
  return ProgInfo.InternalName + u' ' + version;
}

}  // namespace

TStartDialog::TStartDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("StartDialog"));
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(_("Backup task:"), this));
  lblTaskName = new QLabel(this);
  lblTaskName->setObjectName(QStringLiteral("lblTaskName"));
  QFont bold = lblTaskName->font();
  bold.setBold(true);
  lblTaskName->setFont(bold);
  lblTaskName->setMinimumWidth(120);
  top->addWidget(lblTaskName, 1);
  layout->addLayout(top);

  memNote = new QPlainTextEdit(this);
  memNote->setObjectName(QStringLiteral("memNote"));
  memNote->setReadOnly(true);
  memNote->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(memNote);

  auto* info = new QGridLayout;
  info->addWidget(new QLabel(_("Destination:"), this), 0, 0);
  edBuDest = new QLineEdit(this);
  edBuDest->setObjectName(QStringLiteral("edBuDest"));
  edBuDest->setReadOnly(true);
  info->addWidget(edBuDest, 0, 1);
  info->setColumnStretch(1, 1);
  layout->addLayout(info);
  laBuMethod = NamedLabel(this, "laBuMethod");
  laBuSync = NamedLabel(this, "laBuSync");
  laOptions = NamedLabel(this, "laOptions");
  laSchedules = NamedLabel(this, "laSchedules");
  laLastBuTime = NamedLabel(this, "laLastBuTime");
  for (QLabel* label : {laBuMethod, laBuSync, laOptions, laSchedules, laLastBuTime})
    layout->addWidget(label);

  auto* buttons = new QHBoxLayout;
  CancelBtn = ChoiceButton(_("Cancel"), "CancelBtn", TStartChoice::Cancel);
  PanelBtn = ChoiceButton(_("Control Panel"), "PanelBtn", TStartChoice::ControlPanel);
  EditBtn = ChoiceButton(_("Edit"), "EditBtn", TStartChoice::Edit);
  StartBtn = ChoiceButton(_("Start backup"), "StartBtn", TStartChoice::Start);
  PanelBtn->setToolTip(_("Show the task in the list of the running Tarnwick"));
  EditBtn->setToolTip(_("Open the task in the editor of the running Tarnwick"));
  StartBtn->setToolTip(_("Run the task now in its progress window"));
  buttons->addWidget(CancelBtn);
  buttons->addStretch(1);
  for (QPushButton* b : {PanelBtn, EditBtn, StartBtn})
    buttons->addWidget(b);
  layout->addLayout(buttons);
  // ChoiceButton turns off autoDefault, which Qt sets for push buttons in a dialog. Enter
  // therefore starts the backup even while the focus is on another of the buttons.
  StartBtn->setDefault(true);
  SetupKitDialog(this, kdScaleGlyphs, "default");
  setMinimumWidth(420);
}

QPushButton* TStartDialog::ChoiceButton(const QString& caption, const char* name, TStartChoice choice)
{
  auto* button = new QPushButton(caption, this);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  // FChoice is stored before done() ends the event loop, because Execute returns the member and
  // ignores the result of exec().
  connect(button, &QPushButton::clicked, this, [this, choice] {
    FChoice = choice;
    done(int(choice));
  });
  return button;
}

TStartChoice TStartDialog::Execute(const QString& title, const QString& taskFile, const TMainSettings& settings)
{
  setWindowTitle(title);
  if (!KitDialogMayShow(title))
    return TStartChoice::Cancel;
  if (!QFileInfo(taskFile).isFile()) {
    ErrorMessage(FileNotFoundText(taskFile));
    return TStartChoice::Cancel;
  }
  // The slots have to be loaded before ReadTaskSummary, which takes them for the schedules of the
  // task.
  TAutoTaskList autoTasks;
  try {
    LoadAutoTasks(settings.ReadName, autoTasks, settings.TaskFolder, DateOf(NowDateTime()));
  } catch (const Exception&) {
    // Without the slots the dialog only lacks the schedules.
  }
  // ShowTask and resizeEvent read FTaskFile, so it is set before the summary is shown. The size is
  // fitted after that, when the hidden and filled fields are settled, and the position last, since
  // centring depends on the size.
  FTaskFile = taskFile;
  ShowTask(ReadTaskSummary(taskFile, autoTasks));
  adjustSize();
  SetFormPosition(this, ScreenCenter, false, TDefaultMonitor::dmDesktop);
  // Escape and the window's close button press none of the choice buttons, so this value stays and
  // counts as Cancel.
  FChoice = TStartChoice::Cancel;
  exec();
  return FChoice;
}

void TStartDialog::ShowTask(const TTaskSummary& s)
{
  lblTaskName->setToolTip(FTaskFile);
  memNote->setPlainText(s.Description.join(u'\n'));
  memNote->setVisible(!s.Description.isEmpty());
  // Up to six lines without a scroll bar; the margins are the document's and the frame's.
  const int lines = qBound(1, int(s.Description.size()), 6);
  const int margins = int(2 * memNote->document()->documentMargin()) + 2 * memNote->frameWidth() + 4;
  memNote->setFixedHeight(memNote->fontMetrics().lineSpacing() * lines + margins);
  // A note of three lines gets a box three lines high and no scroll bar; one of nine lines gets
  // six and a scroll bar as needed.
  memNote->setVerticalScrollBarPolicy(s.Description.size() > 6 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  edBuDest->setText(s.Destination);
  edBuDest->setToolTip(s.SourcesHint);
  // Shows the start of a destination that is longer than the field.
  edBuDest->setCursorPosition(0);
  laBuMethod->setText(s.Method);
  laBuSync->setText(s.Sync);
  laOptions->setText(TaskOptionsText(s));
  laOptions->setVisible(!laOptions->text().isEmpty());
  laSchedules->setText(s.Schedules.isEmpty() ? QString()
                                             : _("Time schedules") + QStringLiteral(": ") + s.Schedules.join(u'\n'));
  laSchedules->setVisible(!s.Schedules.isEmpty());
  laLastBuTime->setText(s.LastBackup);
  laLastBuTime->setVisible(!s.LastBackup.isEmpty());
  // The label may not have its final width before the first layout, so at least its minimum of 120
  // is assumed. resizeEvent corrects the text afterwards.
  lblTaskName->setText(MinimizeName(FTaskFile, lblTaskName->font(), qMax(120, lblTaskName->width())));
}

void TStartDialog::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  // Resize events can arrive before Execute has set a task; the label is left alone then.
  if (!FTaskFile.isEmpty())
    lblTaskName->setText(MinimizeName(FTaskFile, lblTaskName->font(), lblTaskName->width()));
}

TStartChoice ExecuteStartDialog(const QString& taskFile, const TMainSettings& settings)
{
  TStartDialog dialog;
  return dialog.Execute(ProgramNameVersion(), taskFile, settings);
}
