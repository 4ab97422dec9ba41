/*
 * Lets the user edit a task's log mode word and log file name, and reports the outcome of a test
 * mail in a second window. Free functions at the top hold the naming and visibility rules that the
 * log dialog consults. Data runs from Execute through ShowValues into the controls; done checks
 * the name while the dialog is still open, and Execute then reads the controls back into the
 * caller's variables. Kind and prefix have to be set before the controls are filled. The wrappers
 * build a log dialog for each call, while the mail window is kept and refilled.
 */
#include "editor/dialogs/LogDialogs.h"

#include "editor/dialogs/DialogBase.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "ui/DialogKit.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LogModeBits;

// ------------------------------------------------------------------- rules

QString LogNamePrefix(TLogKind kind)
{
  // Both backup kinds fall to the default and get no prefix, so the suggested name is
  // "V-%taskname%.log" for a verify log but plain "%taskname%.log" for a backup log.
  switch (kind) {
  case TLogKind::lkVerify:
    return QStringLiteral("V-");
  case TLogKind::lkRestore:
    return QStringLiteral("R-");
  case TLogKind::lkCleanup:
    return QStringLiteral("C-");
  default:
    return {};
  }
}

QString LogDialogTitle(TLogKind kind)
{
  switch (kind) {
  case TLogKind::lkVerify:
    return DialogText("Settings for Verify log");
  case TLogKind::lkRestore:
    return DialogText("Settings for Restore log");
  case TLogKind::lkCleanup:
    return DialogText("Settings for Cleanup log");
  default:
    return DialogText("Settings for Backup log");
  }
}

// Cleanup logs and level 3 do not offer the box. Level 1 offers it for the remaining kinds, level
// 2 only for lkBackup, so lkFtpBackup has it at level 1 but not at level 2. At level 0 the result
// does not show, because ShowOptions hides the whole group.
bool WarningOffered(TLogKind kind, int level)
{
  if (level == 3 || kind == TLogKind::lkCleanup)
    return false;
  return level == 1 || kind == TLogKind::lkBackup;
}

QString WarningCaption(int level)
{
  return level == 1 ? DialogText("Show warnings and detailed error messages") : DialogText("Show skipped files in log");
}

bool ErrSummaryOffered(int level)
{
  return level >= 2;
}

// With "/logs" as log folder, "/logs/a" first becomes "/logs/a.log" and is then stored relative to
// the folder as "a.log". A relative name, or an absolute one outside the folder, only gains the
// extension, and an empty logDir skips the shortening.
QString StoredLogName(const QString& typed, const QString& logDir)
{
  QString name = typed;
  if (!name.endsWith(QLatin1String(".log"), Qt::CaseInsensitive))
    name += QStringLiteral(".log");
  if (!logDir.isEmpty() && IsAbsolutePath(name) && IsSubPath(logDir, name))
    return MakeRelativePath(logDir, name);
  return name;
}

QString ShownLogFolder(const QString& name, const QString& logDir)
{
  if (name.startsWith(QLatin1String("%dest%"), Qt::CaseInsensitive) || IsAbsolutePath(name))
    return {};
  return logDir;
}

bool IsSafeLogName(const QString& name)
{
  if (name.isEmpty())
    return false;
  for (const QChar c : name)
    if (c.unicode() < 32)
      return false;
  // Whole parts are compared, so "a/../b.log" is refused while "a..b.log" passes. The split keeps
  // empty parts, so a name ending in a slash, such as "logs/", leaves an empty last part and is
  // refused as having no file name.
  const QStringList parts = name.split(u'/');
  for (const QString& part : parts)
    if (part == QLatin1String(".."))
      return false;
  return !parts.last().isEmpty() && parts.last() != QLatin1String(".");
}

// -------------------------------------------------------------- TLogDialog

TLogDialog::TLogDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      rgMode(new QGroupBox(QStringLiteral("Mode:"), this)),
      gbOptions(new QGroupBox(QStringLiteral("Options:"), this)),
      cbWarning(new QCheckBox(gbOptions)),
      cbPrint(new QCheckBox(QStringLiteral("Print automatically after action"), this)),
      cbErrSummary(new QCheckBox(QStringLiteral("Error summary"), gbOptions)),
      gbLogFile(new QGroupBox(QStringLiteral("Log file"), this)),
      rbDefLog(new QRadioButton(QStringLiteral("Use default log file"), gbLogFile)),
      rbTaskLog(new QRadioButton(QStringLiteral("Use following log file for current task"), gbLogFile)),
      edLogname(new QLineEdit(gbLogFile)),
      btLogPh(new QToolButton(gbLogFile)),
      btLogReset(new QPushButton(QStringLiteral("Set to name of task"), gbLogFile)),
      cbDelLog(new QCheckBox(QStringLiteral("Delete previous log entries"), gbLogFile)),
      laFolder(new QLabel(gbLogFile)),
      bbPrefs(new QPushButton(QStringLiteral("Set values to global preferences"), this)),
      FLevels(new QButtonGroup(this))
{
  // Members are initialised in the order the class declares them, so gbOptions and gbLogFile must
  // stay declared ahead of the controls that name them as parent.
  setObjectName(QStringLiteral("LogDialog"));
  SetDialogHelpTopic(this, QStringLiteral("tn-log.html"));
  setWindowTitle(QStringLiteral("Settings for log"));
  const char* levels[] = {"Off", "Short", "Long", "Verbose"};
  auto* modes = new QVBoxLayout(rgMode);
  // The button id is the level itself: Level() returns it, and LevelMask cuts the same 0 to 3 out
  // of the mode word. Reordering the captions would change what stored modes mean.
  for (int i = 0; i < 4; ++i) {
    rbLevel[i] = new QRadioButton(QString::fromLatin1(levels[i]), rgMode);
    FLevels->addButton(rbLevel[i], i);
    modes->addWidget(rbLevel[i]);
  }
  auto* options = new QVBoxLayout(gbOptions);
  options->addWidget(cbWarning);
  options->addWidget(cbErrSummary);
  auto* top = new QHBoxLayout;
  top->addWidget(rgMode);
  top->addWidget(gbOptions, 1);
  edLogname->setObjectName(QStringLiteral("edLogname"));
  edLogname->setMinimumWidth(300);
  btLogPh->setText(QStringLiteral("%"));
  btLogPh->setToolTip(QStringLiteral("Insert placeholder"));
  laFolder->setProperty("tn_notranslate", true);
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(edLogname, 1);
  nameRow->addWidget(btLogPh);
  nameRow->addWidget(btLogReset);
  auto* file = new QVBoxLayout(gbLogFile);
  file->addWidget(rbDefLog);
  file->addWidget(rbTaskLog);
  file->addLayout(nameRow);
  file->addWidget(laFolder);
  file->addWidget(cbDelLog);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(cbPrint);
  layout->addWidget(gbLogFile);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(bbPrefs);
  bottom->addLayout(OkCancelRow(this, OKBtn, CancelBtn), 1);
  layout->addLayout(bottom);
  // The fixed-size constraint ties the window to its layout's size hint, so it grows and shrinks
  // when ShowOptions shows or hides controls.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // idClicked and clicked are not emitted by setChecked, so ShowValues can load a stored mode
  // without ModeClick clearing the warnings tick. Code that checks a button itself has to call the
  // matching handler, as btLogResetClick does.
  connect(FLevels, &QButtonGroup::idClicked, this, &TLogDialog::ModeClick);
  connect(cbWarning, &QCheckBox::clicked, this, [this](bool on) {
    if (on && Level() == 0) {
      rbLevel[1]->setChecked(true);
      ShowOptions(false);
      cbWarning->setChecked(true);
    }
  });
  connect(rbDefLog, &QRadioButton::clicked, this, &TLogDialog::rbDefLogClick);
  connect(rbTaskLog, &QRadioButton::clicked, this, &TLogDialog::rbTaskLogClick);
  connect(btLogReset, &QPushButton::clicked, this, &TLogDialog::btLogResetClick);
  connect(bbPrefs, &QPushButton::clicked, this, &TLogDialog::bbPrefsClick);
  // FKind is read at the click, since Execute sets it only after construction. The token replaces
  // a selection or goes in at the cursor; an empty one leaves the text alone.
  connect(btLogPh, &QToolButton::clicked, this, [this] {
    const QString token = SelectPlaceholder(GetBottomRightPos(btLogPh),
                                            FKind == TLogKind::lkBackup ? TPhType::ptBuLog : TPhType::ptOtherLog,
                                            QString());
    if (!token.isEmpty())
      edLogname->insert(token);
    edLogname->setFocus();
  });
  SetupEditorDialog(this);
}

// checkedId is -1 while no button is checked; qMax turns that into level 0, so the result is a
// valid level.
int TLogDialog::Level() const
{
  return qMax(0, FLevels->checkedId());
}

// Adapts the options to the current level and clears ticks that the level does not offer, so a
// hidden box cannot put its bit into the result. The warnings box changes its meaning with the
// level, hence a level change by the user passes true to clear it, while loading stored values
// passes false to keep it. An error summary tick survives a change from level 2 to 3.
void TLogDialog::ShowOptions(bool untickWarning)
{
  const int level = Level();
  gbOptions->setVisible(level > 0);
  cbWarning->setText(WarningCaption(level));
  cbWarning->setVisible(WarningOffered(FKind, level));
  if (untickWarning || !WarningOffered(FKind, level))
    cbWarning->setChecked(false);
  cbErrSummary->setVisible(ErrSummaryOffered(level));
  if (!ErrSummaryOffered(level))
    cbErrSummary->setChecked(false);
}

// Spreads a mode word over the controls. For example 0x46 is level 2 with Warnings (4) and Print
// (0x40): a backup log shows the skipped files box ticked, whereas for a verify log ShowOptions
// clears it again. That call therefore has to come after the ticks are set. An empty name stands
// for the default log file.
void TLogDialog::ShowValues(int mode, const QString& name)
{
  rbLevel[mode & LevelMask]->setChecked(true);
  cbPrint->setChecked(mode & Print);
  cbWarning->setChecked(mode & Warnings);
  cbErrSummary->setChecked(mode & ErrSummary);
  ShowOptions(false);
  const bool own = !name.isEmpty();
  (own ? rbTaskLog : rbDefLog)->setChecked(true);
  edLogname->setText(name);
  edLogname->setEnabled(own);
  btLogPh->setEnabled(own);
  cbDelLog->setEnabled(own);
  cbDelLog->setChecked(own && (mode & DeleteLog));
  const QString folder = own ? ShownLogFolder(name, GetLogDir()) : GetLogDir();
  laFolder->setVisible(!folder.isEmpty());
  const QString text = DialogText("Directory:") + u' ' + folder;
  // A long folder is shortened in the middle, to a width of at least 300 pixels even if the group
  // has not been laid out yet. Only a shortened text gets a tooltip with the full folder.
  const QString shown = laFolder->fontMetrics().elidedText(text, Qt::ElideMiddle, qMax(gbLogFile->width() - 10, 300));
  laFolder->setText(shown);
  laFolder->setToolTip(shown == text ? QString() : folder);
}

// Returns false with logMode and logName untouched when no window may be shown or the user
// cancels. FKind and FPrefix are set first because ShowValues and the click handlers depend on
// them.
bool TLogDialog::Execute(const QPoint& pos, TLogKind logKind, bool fileSelect, int& logMode, QString& logName)
{
  FKind = logKind;
  FPrefix = LogNamePrefix(logKind);
  setWindowTitle(LogDialogTitle(logKind));
  if (!KitDialogMayShow(windowTitle()))
    return false;
  gbLogFile->setVisible(fileSelect);
  ShowValues(logMode, fileSelect ? logName : QString());
  adjustSize();
  SetFormPosition(this, pos, false);
  if (exec() != QDialog::Accepted)
    return false;
  // The word is built afresh from the controls, so bits without a control here, such as
  // TaskNamedLog, are not carried over from the old value.
  int mode = Level();
  if (cbPrint->isChecked())
    mode |= Print;
  if (cbWarning->isChecked())
    mode |= Warnings;
  if (cbErrSummary->isChecked())
    mode |= ErrSummary;
  // Only a task's own log file can carry DeleteLog; choosing the default file returns an empty
  // name and leaves the bit clear.
  if (fileSelect) {
    if (rbDefLog->isChecked()) {
      logName.clear();
    } else {
      logName = StoredLogName(edLogname->text().trimmed(), GetLogDir());
      if (cbDelLog->isChecked())
        mode |= DeleteLog;
    }
  }
  logMode = mode;
  return true;
}

// Refusing the name here, before QDialog::done, keeps the dialog open with the user's input. The
// check uses the same stored form that Execute writes later, so both expressions must stay alike:
// "../x" becomes "../x.log" and is refused. Cancel skips the check, as does a hidden file group.
void TLogDialog::done(int result)
{
  if (result == QDialog::Accepted && gbLogFile->isVisible() && rbTaskLog->isChecked() &&
      !IsSafeLogName(StoredLogName(edLogname->text().trimmed(), GetLogDir()))) {
    ErrorMessage(DialogText("Invalid log file name!"));
    edLogname->setFocus();
    return;
  }
  QDialog::done(result);
}

void TLogDialog::ModeClick()
{
  ShowOptions(true);
}

// Because the name is cleared, switching back to the task log finds an empty field and suggests
// the prefixed default again.
void TLogDialog::rbDefLogClick()
{
  edLogname->clear();
  edLogname->setEnabled(false);
  btLogPh->setEnabled(false);
  cbDelLog->setChecked(false);
  cbDelLog->setEnabled(false);
}

void TLogDialog::rbTaskLogClick()
{
  edLogname->setEnabled(true);
  btLogPh->setEnabled(true);
  cbDelLog->setEnabled(true);
  if (edLogname->text().isEmpty())
    edLogname->setText(FPrefix + QStringLiteral("%taskname%.log"));
}

// The name is set before rbTaskLogClick, which fills only an empty field. The handler is called
// directly because setChecked does not emit clicked, and without it the field would stay disabled
// after the default log was chosen.
void TLogDialog::btLogResetClick()
{
  edLogname->setText(FPrefix + QStringLiteral("%taskname%.log"));
  rbTaskLog->setChecked(true);
  rbTaskLogClick();
  edLogname->setFocus();
}

// Only refills the controls; the caller's values change when the dialog is accepted. TaskNamedLog
// has no control, so it is translated into a task-based file name, and without it the default log
// file is selected.
void TLogDialog::bbPrefsClick()
{
  const int mode = TnSettings.LogSettings.LogMode;
  ShowValues(mode, (mode & TaskNamedLog) ? QStringLiteral("%taskname%.log") : QString());
}

// --------------------------------------------------------- TMailTestDialog

TMailTestDialog::TMailTestDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      imgIcon(new QLabel(this)),
      stInfo(new QLabel(this)),
      btbShowLog(new QPushButton(QStringLiteral("Show"), this)),
      btbDelLog(new QPushButton(QStringLiteral("Delete"), this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this))
{
  setObjectName(QStringLiteral("MailTestDialog"));
  setWindowTitle(QStringLiteral("Mail delivery status"));
  stInfo->setProperty("tn_notranslate", true);
  // Plain text keeps QLabel from treating angle brackets in the message as markup.
  stInfo->setTextFormat(Qt::PlainText);
  stInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  imgIcon->setAlignment(Qt::AlignTop);
  auto* body = new QHBoxLayout;
  body->addWidget(imgIcon);
  body->addSpacing(10);
  body->addWidget(stInfo, 1);
  auto* log = new QGroupBox(QStringLiteral("SMTP communication log"), this);
  auto* logRow = new QHBoxLayout(log);
  logRow->addWidget(btbShowLog);
  logRow->addWidget(btbDelLog);
  logRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body);
  layout->addWidget(log);
  layout->addLayout(KitButtonRow({OKBtn}, OKBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(btbShowLog, &QPushButton::clicked, this, &TMailTestDialog::btbShowLogClick);
  connect(btbDelLog, &QPushButton::clicked, this, &TMailTestDialog::btbDelLogClick);
  SetupEditorDialog(this);
}

// Returns true in each case, even when no window may be shown, so the result does not tell whether
// the user saw the message.
bool TMailTestDialog::Execute(const QString& caption, const QString& logFile, TMsgDlgType dlgType)
{
  if (!KitDialogMayShow(windowTitle()))
    return true;
  // The number selects the picture in MsgKindIcon, so the order has to match that function. Other
  // message kinds give -1 and hide the icon.
  const int iconIndex = dlgType == TMsgDlgType::mtWarning       ? 0
                        : dlgType == TMsgDlgType::mtError       ? 1
                        : dlgType == TMsgDlgType::mtInformation ? 2
                        : dlgType == TMsgDlgType::mtConfirmation ? 3
                                                                 : -1;
  imgIcon->setVisible(iconIndex >= 0);
  if (iconIndex >= 0)
    imgIcon->setPixmap(MsgKindIcon(style(), iconIndex).pixmap(32, 32));
  stInfo->setText(caption);
  // The window is reused, so the file and the state of both buttons are set again on each call; an
  // empty path disables viewing and deleting.
  FLogFile = logFile;
  btbShowLog->setEnabled(!FLogFile.isEmpty());
  btbDelLog->setEnabled(!FLogFile.isEmpty());
  adjustSize();
  SetFormPosition(this, MainFormCenter, false);
  exec();
  return true;
}

void TMailTestDialog::btbShowLogClick()
{
  ViewTextFile(windowTitle(), FLogFile, MainFormCenter, TShowDlgType::stModal, ShowDlgButtonsNoNavigation,
               TnSettings.PrinterSettings, true, 0);
}

// The buttons stay enabled after a deletion, so a further click finds no file and ends before
// asking.
void TMailTestDialog::btbDelLogClick()
{
  if (!QFile::exists(FLogFile))
    return;
  if (ConfirmMessageAt(GetBottomRightPos(btbDelLog), SafeFormat(DialogText("Delete log file \"%s\"?"), {FLogFile}),
                       TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    QFile::remove(FLogFile);
}

// ---------------------------------------------------------------- wrappers

bool EditLogSettings(const QPoint& pos, TLogKind logKind, int& logMode, QString& logName)
{
  TLogDialog dlg(MainForm());
  return dlg.Execute(pos, logKind, true, logMode, logName);
}

// With the file group hidden, Execute neither reads nor writes the name, and DeleteLog is absent
// from the returned mode.
bool EditLogMode(const QPoint& pos, TLogKind logKind, int& logMode)
{
  TLogDialog dlg(MainForm());
  QString unused;
  return dlg.Execute(pos, logKind, false, logMode, unused);
}

namespace {
// The main form owns the window as its parent. QPointer turns null when the window is destroyed
// with it, so the next call makes a new one instead of using a dangling pointer.
QPointer<TMailTestDialog> gMailTest;
}

bool ShowMailTest(const QString& caption, const QString& logFile, TMsgDlgType dlgType)
{
  if (!gMailTest)
    gMailTest = new TMailTestDialog(MainForm());
  return gMailTest->Execute(caption, logFile, dlgType);
}

TMailDialogPrompts EditorMailDialogPrompts()
{
  TMailDialogPrompts prompts = DefaultMailDialogPrompts();
  prompts.ShowTestResult = [](bool success, const QString& text) {
    // The file name is appended without a separator, so this relies on GetLogDir returning a path
    // that ends in one.
    ShowMailTest(text, GetLogDir() + QStringLiteral("TnSmtp.log"),
                 success ? TMsgDlgType::mtInformation : TMsgDlgType::mtError);
  };
  return prompts;
}
