/*
 * Lets the user choose a program and an account, and hands both back as text; nothing is started
 * here. A Start button runs Start, which records the mode, has FormCloseQuery check the matching
 * field and only then accepts, so that Execute can return the account and the chosen text.
 * LoadFromIni should come before Execute when the stored texts and history are to appear, and it
 * also gives the file name without which nothing is saved. One table of rows serves both reading
 * and writing, which keeps the key names the same in both directions.
 */
#include "programs/brisken/forms/AppDlg.h"

#include "foundation/IniFileUtils.h"
#include "foundation/ListUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/StringList.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "ui/ListControls.h"
#include "ui/WidgetBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace brisken {

namespace {

// Limits the list both when it is loaded and when it is saved.
constexpr int AppHistoryCount = 50;
const QString AppPrefix = QStringLiteral("App");

QToolButton* SelectButton(QWidget* parent, const char* name, const QString& hint)
{
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(QStringLiteral("…"));
  b->setToolTip(hint);
  return b;
}

QPushButton* StartButton(QWidget* parent, const char* name, const QString& hint)
{
  auto* b = new QPushButton(_("Start"), parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  return b;
}

// The program of a command text: its first word, in double quotes when it
// holds blanks.
QString ProgramOf(const QString& text)
{
  // Works on a copy, because cutting the token shortens the string it is given. For example,
  // "/usr/bin/xterm -e top" gives "/usr/bin/xterm", which can then be tested as a file without its
  // arguments.
  QString rest = text.trimmed();
  return CutNextQuotedToken(rest, u' ', u'"');
}

}  // namespace

TAppDialogPrompts DefaultAppDialogPrompts()
{
  TAppDialogPrompts p;
  p.SelectProgram = [](const QString& title, const QString& folder) {
    // The parent is looked up at each call, so the file dialog belongs to the window that is
    // active at that moment, not to the one active when the prompts were made.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, folder, _("All files") + " (*)");
  };
  p.Error = [](const QString& text) { ErrorMessage(text); };
  p.Notice = [](const QString& text) { ShowMessageByType(text, TMsgDialogType::mdtInformation); };
  return p;
}

TAppDialog::TAppDialog(QWidget* parent) : QDialog(parent), Prompts(DefaultAppDialogPrompts())
{
  setObjectName(QStringLiteral("AppDialog"));
  setWindowTitle(_("Start an application under different user account"));
  BuildControls();
}

// Saves as a last resort when a settings file was named and no save has succeeded yet. The child
// widgets still exist here, since the base class deletes them later, so SaveToIni can read the
// fields. A standard exception is only logged, because one leaving a destructor would end the
// program.
TAppDialog::~TAppDialog()
{
  if (FSaved || FIniName.isEmpty())
    return;
  try {
    SaveToIni();
  } catch (const std::exception& e) {
    qWarning("application settings not saved: %s", e.what());
  }
}

void TAppDialog::BuildControls()
{
  auto* grid = new QGridLayout(this);
  auto* label2 = new QLabel(_("User selected file manager"), this);
  edFileMgr = new QLineEdit(this);
  edFileMgr->setObjectName(QStringLiteral("edFileMgr"));
  label2->setBuddy(edFileMgr);
  bbSelFileMgr = SelectButton(this, "bbSelFileMgr", _("Select file manager"));
  bbStartFileMgr = StartButton(this, "bbStartFileMgr", _("Run file manager"));
  grid->addWidget(label2, 0, 0, 1, 3);
  grid->addWidget(edFileMgr, 1, 0);
  grid->addWidget(bbSelFileMgr, 1, 1);
  grid->addWidget(bbStartFileMgr, 1, 2);

  auto* label1 = new QLabel(_("Other application"), this);
  cbApp = new QComboBox(this);
  cbApp->setObjectName(QStringLiteral("cbApp"));
  cbApp->setEditable(true);
  // Enter in the box adds nothing to the list; entries come in through UpdateComboMru, after a
  // file was picked or a start was confirmed.
  cbApp->setInsertPolicy(QComboBox::NoInsert);
  label1->setBuddy(cbApp);
  bbSelApp = SelectButton(this, "bbSelApp", _("Select application"));
  bbStartApp = StartButton(this, "bbStartApp", _("Run selected application"));
  grid->addWidget(label1, 2, 0, 1, 3);
  grid->addWidget(cbApp, 3, 0);
  grid->addWidget(bbSelApp, 3, 1);
  grid->addWidget(bbStartApp, 3, 2);

  auto* label3 = new QLabel(_("User account:"), this);
  edAccount = new QLineEdit(this);
  edAccount->setObjectName(QStringLiteral("edAccount"));
  edAccount->setToolTip(_("User account"));
  edAccount->setPlaceholderText(_("User account"));
  label3->setBuddy(edAccount);
  CloseBtn = new QPushButton(_("Close"), this);
  CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(label3);
  bottom->addWidget(edAccount, 1);
  bottom->addWidget(CloseBtn);
  grid->addLayout(bottom, 4, 0, 1, 3);
  // Extra width goes to the text fields in column 0, while the two button columns keep their size.
  grid->setColumnStretch(0, 1);
  grid->setColumnMinimumWidth(0, 280);

  // The two start buttons differ only in the mode they pass, and the mode decides which field is
  // checked and returned.
  connect(bbStartFileMgr, &QPushButton::clicked, this, [this] { Start(TAppMode::amFileMgr); });
  connect(bbStartApp, &QPushButton::clicked, this, [this] { Start(TAppMode::amApp); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(bbSelFileMgr, &QToolButton::clicked, this, [this] {
    const QString file = Prompts.SelectProgram(_("Select file manager"), StartFolder(edFileMgr->text()));
    if (!file.isEmpty())
      edFileMgr->setText(file);
  });
  connect(bbSelApp, &QToolButton::clicked, this, [this] {
    const QString file = Prompts.SelectProgram(_("Select application"), StartFolder(ProgramOf(cbApp->currentText())));
    // A cancelled selection leaves the text alone. A path with a blank is quoted so that ProgramOf
    // later reads it as one word: /opt/my tool/run would otherwise be cut to /opt/my and fail the
    // file check.
    if (!file.isEmpty())
      UpdateComboMru(cbApp, QuoteIfContains(file, QStringLiteral(" ")));
  });
}

// The folder in which a selection opens: that of the program already entered ("/usr/bin/mc" gives
// "/usr/bin"), or ProgramFolder for a blank field. A relative name is resolved against the current
// directory.
QString TAppDialog::StartFolder(const QString& text) const
{
  return text.trimmed().isEmpty() ? ProgramFolder : QFileInfo(text.trimmed()).absolutePath();
}

namespace {

// The dialog's box, then the file manager and the application last chosen.
struct TAppDialogState {
  TWindowBox Box;
  QString FileManager;
  QString Application;
};

using TAppDialogRow = TSettingRow<TAppDialogState>;

// A missing box key keeps the dialog's own value.
const std::vector<TAppDialogRow>& AppDialogRows()
{
  namespace R = SettingRows;
  using A = TAppDialogState;
  // Built at the first call and then shared by LoadFromIni and SaveToIni; a setting added here is
  // both read and written.
  static const std::vector<TAppDialogRow> rows =
      JoinedRows(WindowBoxRows<TAppDialogRow, &A::Box>(),
                 {R::Text<TAppDialogRow>(QStringLiteral("FileManager"), &A::FileManager),
                  R::Text<TAppDialogRow>(QStringLiteral("Application"), &A::Application)});
  return rows;
}

}  // namespace

void TAppDialog::LoadFromIni(const QString& iniName, const QString& section)
{
  FIniName = iniName;
  FSection = section;
  TStringList items;
  // The history is read separately from the rows below, so the list is already filled if reading
  // the rows fails.
  LoadHistoryListFromFile(iniName, section, AppPrefix, items, AppHistoryCount, false);
  cbApp->clear();
  cbApp->addItems(items.Texts());
  try {
    const TMemIniFile ini(iniName);
    // Missing, the place is the client area's.
    const QRect g = geometry();
    // The state starts with the present geometry, so that rows without a stored value have
    // something sensible to fall back on.
    TAppDialogState state{{.Top = g.top(), .Left = g.left(), .Height = height(), .Width = width()}, QString(), QString()};
    ReadSettingRows(AppDialogRows(), TIniSettingSource(ini), section, state);
    move(state.Box.Left, state.Box.Top);
    resize(state.Box.Width, state.Box.Height);
    edFileMgr->setText(state.FileManager);
    // Must follow addItems: filling an empty box makes its first entry current and would replace
    // the text set here.
    cbApp->setEditText(state.Application);
  } catch (const std::exception&) {
    // an unreadable file leaves the defaults
  }
}

void TAppDialog::SaveToIni()
{
  if (FIniName.isEmpty())
    return;
  // The folder may not exist yet on a first save.
  QDir().mkpath(QFileInfo(FIniName).absolutePath());
  TMemIniFile ini(FIniName);
  WriteSettingRows(AppDialogRows(), TSettingSink(ini), FSection,
                   TAppDialogState{WindowBoxOf(*this), edFileMgr->text(), cbApp->currentText()});
  SaveHistoryList(ini, FSection, AppPrefix, false, ComboItems(cbApp), AppHistoryCount, false);
  ini.UpdateFile();
  // Set only after the file was written, so a save that raised is tried once more by the
  // destructor.
  FSaved = true;
}

// Both parameters change only after acceptance; on Close the caller's values stay as they were.
// The application's text joins the list here, so a typed command is remembered only once its start
// was confirmed.
bool TAppDialog::Execute(QString& user, QString& app)
{
  edAccount->setText(user);
  if (exec() != QDialog::Accepted)
    return false;
  user = edAccount->text().trimmed();
  app = Mode == TAppMode::amApp ? cbApp->currentText().trimmed() : edFileMgr->text().trimmed();
  if (Mode == TAppMode::amApp)
    UpdateComboMru(cbApp, app);
  return true;
}

void TAppDialog::Start(TAppMode mode)
{
  // Set before the check, since FormCloseQuery reads it now and Execute reads it again after the
  // dialog has closed.
  Mode = mode;
  if (FormCloseQuery())
    accept();
}

// Tells whether the field of the current mode names an existing regular file; a folder or an empty
// field fails. On failure the message is shown and the dialog stays open for a correction.
bool TAppDialog::FormCloseQuery()
{
  if (Mode == TAppMode::amFileMgr) {
    if (!QFileInfo(edFileMgr->text().trimmed()).isFile()) {
      Prompts.Error(_("Please specify a file manager!"));
      return false;
    }
    return true;
  }
  // Only the program part is tested, as the text may carry arguments that are no part of the file
  // name.
  if (!QFileInfo(ProgramOf(cbApp->currentText())).isFile()) {
    Prompts.Error(_("Please specify an application!"));
    return false;
  }
  return true;
}

void TAppDialog::keyPressEvent(QKeyEvent* event)
{
  // F11 shows the hint of the focused control as a message. The key is consumed even when there is
  // no hint; other keys go to the base class, which keeps Escape closing the dialog.
  if (event->key() == Qt::Key_F11) {
    if (QWidget* w = focusWidget(); w && !w->toolTip().isEmpty())
      Prompts.Notice(w->toolTip());
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace brisken
