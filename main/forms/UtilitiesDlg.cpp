/*
 * Lets the user edit the list of applications and the external programs for viewing and comparing
 * files, in two modal dialogs. Each wrapper at the end builds its dialog with the main window as
 * parent and calls Execute, which fills the dialog from the caller's values and writes them back
 * only on OK. The list dialog works on its own copy, FAppList: every change goes there first, and
 * ShowList then rebuilds the visible list, so that a row number is always an index into FAppList.
 * The other dialog keeps its state in its edits.
 */
#include "main/forms/UtilitiesDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "ui/DialogKit.h"
#include "ui/InputTextDialog.h"
#include "ui/ProgWinUtils.h"
#include "ui/WindowUtils.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A file dialog for one existing file; links are taken as they are, not
// followed (a link to a program starts the program it points to anyway).
QString OpenOneFile(QWidget* parent, const QString& title, const QString& folder, const QString& fileName)
{
  QFileDialog dialog(parent, title, folder);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The result is the path of the link itself, so an entry keeps working when the link is later
  // pointed at another version of the program.
  dialog.setOption(QFileDialog::DontResolveSymlinks);
  dialog.setFileMode(QFileDialog::ExistingFile);
  // The pattern * leaves files without an extension selectable, as programs often have none.
  SetDialogFileTypes(&dialog, DialogText("Programs") + QStringLiteral("|*"));
  if (!fileName.isEmpty())
    dialog.selectFile(fileName);
  // The empty string stands for cancelled; callers test for it and change nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return QString();
  return dialog.selectedFiles().first();
}

QLabel* NoteLabel(const QString& text, QWidget* parent)
{
  auto* note = new QLabel(text, parent);
  note->setWordWrap(true);
  return note;
}

}  // namespace

// ---------------------------------------------------------------- TAppListDialog

TAppListDialog::TAppListDialog(QWidget* parent)
    : QDialog(parent),
      lbxStringList(new QListWidget(this)),
      gbApplication(new QGroupBox(QStringLiteral("Application"), this)),
      btnAdd(new QPushButton(QStringLiteral("Add"), gbApplication)),
      btnDelete(new QPushButton(QStringLiteral("Remove"), gbApplication)),
      btnEdit(new QPushButton(QStringLiteral("Change"), gbApplication)),
      btnRename(new QPushButton(QStringLiteral("Rename"), gbApplication)),
      gbOrder(new QGroupBox(QStringLiteral("Change order"), this)),
      UpBtn(new QToolButton(gbOrder)),
      DownBtn(new QToolButton(gbOrder)),
      edAppPath(new QLineEdit(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  // The buttons were created with their group boxes as parents. Members are initialised in the
  // order of their declaration, so the class must declare gbApplication and gbOrder before the
  // buttons that use them.
  setObjectName(QStringLiteral("AppListDialog"));
  setWindowTitle(QStringLiteral("Edit application list"));
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  edAppPath->setObjectName(QStringLiteral("edAppPath"));
  edAppPath->setReadOnly(true);
  edAppPath->setToolTip(QStringLiteral("Path:"));
  UpBtn->setToolTip(QStringLiteral("Move item up"));
  UpBtn->setArrowType(Qt::UpArrow);
  DownBtn->setToolTip(QStringLiteral("Move item down"));
  DownBtn->setArrowType(Qt::DownArrow);
  // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus. With
  // this off, Enter goes to OK alone.
  for (QPushButton* b : {btnAdd, btnDelete, btnEdit, btnRename, OKBtn, CancelBtn})
    b->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* app = new QVBoxLayout(gbApplication);
  for (QPushButton* b : {btnAdd, btnDelete, btnEdit, btnRename})
    app->addWidget(b);
  auto* order = new QHBoxLayout(gbOrder);
  order->addWidget(UpBtn);
  order->addWidget(DownBtn);
  order->addStretch();
  auto* side = new QVBoxLayout;
  side->addWidget(gbApplication);
  side->addWidget(gbOrder);
  side->addStretch();
  auto* body = new QHBoxLayout;
  body->addWidget(lbxStringList, 1);
  body->addLayout(side);
  auto* pathRow = new QHBoxLayout;
  pathRow->addWidget(new QLabel(QStringLiteral("Path:"), this));
  pathRow->addWidget(edAppPath, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(body, 1);
  layout->addLayout(pathRow);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  resize(460, 320);

  // Fires for mouse and keyboard selection alike; ShowList blocks it while it rebuilds the list.
  connect(lbxStringList, &QListWidget::currentRowChanged, this, &TAppListDialog::ListClicked);
  connect(btnAdd, &QPushButton::clicked, this, &TAppListDialog::btnAddClick);
  connect(btnDelete, &QPushButton::clicked, this, &TAppListDialog::btnDeleteClick);
  connect(btnEdit, &QPushButton::clicked, this, &TAppListDialog::btnEditClick);
  connect(btnRename, &QPushButton::clicked, this, &TAppListDialog::btnRenameClick);
  connect(UpBtn, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
  connect(DownBtn, &QToolButton::clicked, this, [this] { MoveSelected(1); });
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, DialogsDomain);
}

bool TAppListDialog::Execute(const QPoint& pos, const QString& title, const QString& appPath, TAppList& list)
{
  // Returns before anything is set up, so the caller's list stays untouched.
  if (!KitDialogMayShow(title.isEmpty() ? windowTitle() : title))
    return false;
  SetFormPosition(this, pos, false);
  if (!title.isEmpty())
    setWindowTitle(title);
  // The folder where Add starts when no entry is selected.
  ProgPath = appPath;
  // A working copy: Cancel simply drops it, and only OK copies it back to the caller.
  FAppList = list;
  ShowList(0);
  lbxStringList->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  list = FAppList;
  return true;
}

// Rebuilds the list from FAppList and selects index. An index outside the list, such as -1 or 0
// for an empty one, selects nothing and clears the path.
void TAppListDialog::ShowList(int index)
{
  // Clearing and refilling would emit currentRowChanged and call ListClicked in the middle of the
  // rebuild. As the signal is blocked, the path is set by hand below.
  const QSignalBlocker block(lbxStringList);
  lbxStringList->clear();
  for (int i = 0; i < FAppList.Count(); ++i) {
    auto* item = new QListWidgetItem(FAppList.Caption(i), lbxStringList);
    item->setData(Qt::UserRole, i);
  }
  if (index >= 0 && index < FAppList.Count()) {
    lbxStringList->setCurrentRow(index);
    edAppPath->setText(FAppList.App(index));
  } else {
    edAppPath->clear();
  }
}

void TAppListDialog::ListClicked()
{
  const int row = lbxStringList->currentRow();
  // The current row is -1 when nothing is selected.
  edAppPath->setText(row >= 0 ? FAppList.App(row) : QString());
}

QString TAppListDialog::ChooseProgram(const QString& folder, const QString& fileName)
{
  return OpenOneFile(this, DialogText("Select application"), folder, fileName);
}

// text goes in as the suggestion and comes back as the user's answer. The prompt opens near the
// button that asked and names the program without its folder: "/usr/bin/meld" gives "Application
// (meld)".
bool TAppListDialog::AskDescription(QPushButton* button, const QString& program, QString& text)
{
  return AskText(GetBottomLeftPosXY(button, -100, 10),
                 SafeFormat(DialogText("Application (%s)"), {QFileInfo(program).fileName()}),
                 DialogText("Description:"), false, text);
}

void TAppListDialog::btnAddClick()
{
  // Starts in the folder of the selected entry, so that related programs are quickly added one
  // after another.
  const int row = lbxStringList->currentRow();
  const QString folder = row < 0 ? ProgPath : ExtractFilePath(FAppList.App(row));
  const QString program = ChooseProgram(folder, QString());
  if (program.isEmpty())
    return;
  // Everything before the last dot: "tool-1.2.sh" suggests "tool-1.2".
  QString caption = QFileInfo(program).completeBaseName();
  // Nothing has been added yet, so cancelling the description cancels the whole step.
  if (!AskDescription(btnAdd, program, caption))
    return;
  // AddApp's return value is used as the row to select, so the new entry becomes the current one.
  ShowList(FAppList.AddApp(caption, program));
}

void TAppListDialog::btnDeleteClick()
{
  const int row = lbxStringList->currentRow();
  // The button stays enabled without a selection, so the row is tested here, as in the other
  // handlers that need an entry.
  if (row < 0)
    return;
  if (!ConfirmMessageAt(GetBottomLeftPosXY(btnDelete, -100, 10),
                        SafeFormat(DialogText("Remove application: \"%s\"?"), {FAppList.Caption(row)}),
                        TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm))
    return;
  FAppList.Delete(row);
  // Selects the entry that moved up into the gap. Of three entries, deleting row 2 selects row 1;
  // deleting the only entry gives -1, which clears the path.
  ShowList(qMin(row, FAppList.Count() - 1));
}

void TAppListDialog::btnEditClick()
{
  const int row = lbxStringList->currentRow();
  if (row < 0)
    return;
  // The file dialog opens with the present program selected in its own folder.
  const QString program = ChooseProgram(ExtractFilePath(FAppList.App(row)), FAppList.App(row));
  if (program.isEmpty())
    return;
  // The suggestion comes from the newly chosen program, not from the old caption; Rename is the
  // way to start from the old one.
  QString caption = QFileInfo(program).completeBaseName();
  if (!AskDescription(btnEdit, program, caption))
    return;
  // Both values are set only after both questions have been answered, so an entry never pairs a
  // new program with an old caption after a cancel.
  FAppList.SetCaption(row, caption);
  FAppList.SetApp(row, program);
  ShowList(row);
}

void TAppListDialog::btnRenameClick()
{
  const int row = lbxStringList->currentRow();
  if (row < 0)
    return;
  // Starts from the present caption and leaves the program as it is.
  QString caption = FAppList.Caption(row);
  if (!AskDescription(btnRename, FAppList.App(row), caption))
    return;
  FAppList.SetCaption(row, caption);
  ShowList(row);
}

void TAppListDialog::MoveSelected(int step)
{
  const int row = lbxStringList->currentRow();
  const int other = row + step;
  // row needs its own test: with no selection and step 1, other would be 0 and look valid. Moving
  // the last of three entries down gives 3, which is outside the list, and nothing happens.
  if (row < 0 || other < 0 || other >= FAppList.Count())
    return;
  FAppList.Exchange(row, other);
  // The selection follows the moved entry, so repeated clicks carry it further.
  ShowList(other);
}

void TAppListDialog::keyPressEvent(QKeyEvent* event)
{
  // Keys the kit does not take go to QDialog, which handles Enter and Escape.
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- TExternalViewerDialog

TExternalViewerDialog::TExternalViewerDialog(QWidget* parent)
    : QDialog(parent),
      edViewer(new QLineEdit(this)),
      btViewer(new QToolButton(this)),
      edCompare(new QLineEdit(this)),
      edOptions(new QLineEdit(this)),
      btCompare(new QToolButton(this)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("ExternalViewerDialog"));
  setWindowTitle(QStringLiteral("Select external programs"));
  edViewer->setObjectName(QStringLiteral("edViewer"));
  edViewer->setToolTip(QStringLiteral("External viewer:"));
  edCompare->setObjectName(QStringLiteral("edCompare"));
  edOptions->setObjectName(QStringLiteral("edOptions"));
  btViewer->setToolTip(QStringLiteral("Select external viewer"));
  btCompare->setToolTip(QStringLiteral("Select program to compare files"));
  for (QToolButton* b : {btViewer, btCompare})
    b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  // As in the list dialog, Enter always means OK and does not depend on which button has the
  // focus.
  for (QPushButton* b : {OKBtn, CancelBtn})
    b->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* viewer = new QGroupBox(QStringLiteral("External viewer:"), this);
  auto* viewerRow = new QHBoxLayout;
  viewerRow->addWidget(edViewer, 1);
  viewerRow->addWidget(btViewer);
  auto* viewerBox = new QVBoxLayout(viewer);
  // Adding the row makes its edit and button children of the group box, although they were created
  // as children of the dialog.
  viewerBox->addLayout(viewerRow);
  viewerBox->addWidget(NoteLabel(
      QStringLiteral("Leave this field empty if you want to use the desktop's default applications."), viewer));

  auto* compare = new QGroupBox(QStringLiteral("External program for file comparison:"), this);
  auto* compareRow = new QHBoxLayout;
  compareRow->addWidget(edCompare, 1);
  compareRow->addWidget(btCompare);
  auto* compareBox = new QVBoxLayout(compare);
  compareBox->addLayout(compareRow);
  compareBox->addWidget(new QLabel(QStringLiteral("Command line options for file comparison:"), compare));
  compareBox->addWidget(edOptions);
  compareBox->addWidget(NoteLabel(
      QStringLiteral("You can use a program such as Meld to compare a saved file with the current version."), compare));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(viewer);
  layout->addWidget(compare);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  // The user cannot resize the dialog; its size is that of the layout's hint.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // Room for a path: the fixed size follows the edits' width.
  for (QLineEdit* e : {edViewer, edCompare, edOptions})
    e->setMinimumWidth(400);

  connect(btViewer, &QToolButton::clicked, this, &TExternalViewerDialog::btViewerClick);
  connect(btCompare, &QToolButton::clicked, this, &TExternalViewerDialog::btCompareClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops, DialogsDomain);
}

// The three strings are both input and output. They are taken as typed, with no test that a
// program exists, and an empty viewer is a valid answer that selects the desktop's default
// applications.
bool TExternalViewerDialog::Execute(QString& viewProg, QString& compProg, QString& compOpt)
{
  if (!KitDialogMayShow(windowTitle()))
    return false;
  SetFormPosition(this, ScreenCenter, false);
  edViewer->setText(viewProg);
  edCompare->setText(compProg);
  edOptions->setText(compOpt);
  // On Cancel the caller's strings keep their values, since the edits are copied back only below.
  if (exec() != QDialog::Accepted)
    return false;
  viewProg = edViewer->text();
  compProg = edCompare->text();
  compOpt = edOptions->text();
  return true;
}

// Puts the chosen program into edit and also returns it, so the caller can tell a choice from a
// cancel, which leaves the edit as it was.
QString TExternalViewerDialog::ChooseProgram(QLineEdit* edit, const QString& title)
{
  QString iniDir, docs, programs;
  // Fills all three strings, but only the programs folder is used here.
  GetStandardDirs(iniDir, docs, programs);
  // Starts where the present program lies, or in the programs folder when the edit is empty.
  const QString folder = edit->text().isEmpty() ? programs : ExtractFilePath(edit->text());
  const QString program = OpenOneFile(this, title, folder, QString());
  if (!program.isEmpty())
    edit->setText(program);
  return program;
}

void TExternalViewerDialog::btViewerClick()
{
  ChooseProgram(edViewer, DialogText("Select external file viewer"));
}

void TExternalViewerDialog::btCompareClick()
{
  const QString program = ChooseProgram(edCompare, DialogText("Select external file-comparison program"));
  // Options belong to one program, so a new choice replaces whatever stands in the edit. A
  // cancelled choice or a path typed by hand leaves the options alone.
  if (!program.isEmpty())
    edOptions->setText(CompareOptionsFor(program));
}

void TExternalViewerDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

// ---------------------------------------------------------------- wrappers

bool EditAppList(const QPoint& pos, const QString& title, const QString& appPath, TAppList& list)
{
  // The dialog lives on the stack: exec blocks until it is closed, and it is destroyed on return,
  // before its parent can be.
  TAppListDialog dlg(MainForm());
  return dlg.Execute(pos, title, appPath, list);
}

bool EditExternalPrograms(QString& viewProg, QString& compProg, QString& compOpt)
{
  // A new dialog for each call, so nothing typed before a Cancel shows up the next time.
  TExternalViewerDialog dlg(MainForm());
  return dlg.Execute(viewProg, compProg, compOpt);
}
