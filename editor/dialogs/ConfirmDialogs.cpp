/*
 * Holds the editor's modal questions and file pickers, built in code and turned into plain
 * results. The decisions on flags, names, masks and folder bounds sit in functions without
 * windows, so the dialogs mainly fill widgets, run exec() and hand the answers on. Each Execute
 * asks KitDialogMayShow before it opens a window, and the caller's flags or filter are written
 * only after the dialog was accepted. The wrappers at the end create one dialog per call on the
 * stack, so no answer is carried from one question to the next.
 */
#include "editor/dialogs/ConfirmDialogs.h"
#include "foundation/TextLocale.h"

#include "editor/dialogs/DialogBase.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "services/ftp/FtpUtils.h"
#include "ui/DialogKit.h"
#include "ui/Indicators.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

// ------------------------------------------------------------------- rules

int SourceDeleteFlags(bool subDirs, bool rootDirs)
{
  // TConfirmDeleteDialog::Execute reads the same two bits back into its boxes, so both places must
  // change together. Both boxes ticked give 3, none gives 0.
  return (subDirs ? 1 : 0) | (rootDirs ? 2 : 0);
}

QStringList IssuerLines(const QString& issuer)
{
  QStringList parts;
  // The leading slash alone picks the form. In the other form the separator is a comma with a
  // blank, so a bare comma stays inside its value: "O = A,B, CN = host" gives "O=A,B" and
  // "CN=host".
  if (issuer.startsWith(u'/'))
    parts = issuer.mid(1).split(u'/', Qt::SkipEmptyParts);
  else
    parts = issuer.split(QStringLiteral(", "), Qt::SkipEmptyParts);
  for (QString& p : parts)
    p.replace(QStringLiteral(" = "), QStringLiteral("="));
  return parts;
}

QStringList SelectedFileNames(const QString& expression)
{
  // Splitting an empty string would return a list with one empty name, which would show up as a
  // blank row among the selected files.
  return expression.isEmpty() ? QStringList() : expression.split(u'|');
}

QStringList AddFileNames(const QStringList& names, const QStringList& add)
{
  // The test below looks in out, not in names, so duplicates inside add are dropped too. The first
  // spelling and the order stay: a.txt plus A.TXT, b.txt and B.txt gives a.txt, b.txt.
  QStringList out = names;
  for (const QString& n : add)
    if (!out.contains(n, Qt::CaseInsensitive))
      out << n;
  return out;
}

bool ApplyFileSelection(TTextFilter& filter, const QStringList& names, bool invert)
{
  // SetFilter can throw, so the work is done on a copy and assigned back only once the expression
  // was accepted. The caller never sees a new expression with the old mode or the reverse.
  TTextFilter edited = filter;
  try {
    edited.SetFilter(names.join(u'|'));
  } catch (const EFilterError&) {
    return false;
  }
  edited.SetMode(invert ? TFilterMode::fmExclude : TFilterMode::fmInclude);
  filter = edited;
  return true;
}

bool CanGoUp(const QString& dir, const QString& root)
{
  // Both sides get a delimiter first, so a trailing one on just one of them makes no difference.
  // This is a plain, case-sensitive comparison for equality and not a test for "below", so the
  // walk has to start at or below root, with paths spelled alike.
  return AddPathDelimiter(dir) != AddPathDelimiter(root);
}

namespace {

// The lowest byte is red, the reverse of the usual 0xRRGGBB, so 0x0000FF is full red here and not
// blue.
constexpr TColor LampRed = 0x0000FF;  // 0x00BBGGRR
constexpr TColor LampGreen = 0x00C000;

QLabel* PathLabel(QWidget* parent)
{
  auto* label = new QLabel(parent);
  label->setProperty("tn_notranslate", true);
  // Same figure as the lower bound in ShowPath: a path shortened to 360 pixels then fits the
  // label.
  label->setMinimumWidth(360);
  return label;
}

// The path shortened with an ellipsis to the label's width, whole in its hint.
void ShowPath(QLabel* label, const QString& path)
{
  label->setToolTip(path);
  // This runs before exec(), when the layout may not have given the label its final width, hence
  // the lower bound. Cutting in the middle keeps both the start of the path and its last folder
  // readable.
  label->setText(label->fontMetrics().elidedText(path, Qt::ElideMiddle, qMax(label->width(), 360)));
}

// Creates both buttons and hands them back through the references, which are the dialogs' YesBtn
// and NoBtn members. Those members have no value before this call. Only Yes leads to accept(), so
// exec() returns Accepted for Yes alone.
QHBoxLayout* YesNoRow(QDialog* dialog, QPushButton*& yes, QPushButton*& no)
{
  yes = new QPushButton(QStringLiteral("Yes"), dialog);
  yes->setObjectName(QStringLiteral("YesBtn"));
  no = new QPushButton(QStringLiteral("No"), dialog);
  no->setObjectName(QStringLiteral("NoBtn"));
  QObject::connect(yes, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(no, &QPushButton::clicked, dialog, &QDialog::reject);
  return KitButtonRow({yes, no}, yes);
}

// A question: the question mark, the widgets in a column beside it, and
// Yes (the default) and No below.
void LayOutQuestion(QDialog* dialog, std::initializer_list<QWidget*> column, QPushButton*& yes, QPushButton*& no)
{
  auto* icon = new QLabel(dialog);
  icon->setPixmap(dialog->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* text = new QVBoxLayout;
  // The widgets must exist already; the constructors create them in their initializer lists or in
  // the call itself. Their order in the list is their order from top to bottom.
  for (QWidget* w : column)
    text->addWidget(w);
  auto* body = new QHBoxLayout;
  body->addWidget(icon);
  body->addLayout(text, 1);
  auto* layout = new QVBoxLayout(dialog);
  layout->addLayout(body);
  layout->addLayout(YesNoRow(dialog, yes, no));
  // Ties the dialog to its size hint: the user cannot resize it, and it follows the texts that
  // Execute fills in.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace

// ---------------------------------------------------- TConfirmDelDirDialog

TConfirmDelDirDialog::TConfirmDelDirDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laSource(PathLabel(this)),
      cbDelete(new QCheckBox(QStringLiteral("Delete all files backed-up from this directory"), this)),
      laDest(PathLabel(this))
{
  setObjectName(QStringLiteral("ConfirmDelDirDialog"));
  setWindowTitle(QStringLiteral("Confirmation"));
  QFont bold = laSource->font();
  bold.setBold(true);
  laSource->setFont(bold);
  LayOutQuestion(this,
                 {KitBoldLabel(QStringLiteral("Do not backup this directory anymore:"), this), laSource, cbDelete,
                  new QLabel(QStringLiteral("Assigned backup directory:"), this), laDest},
                 YesBtn, NoBtn);
  SetupEditorDialog(this);
}

// A dialog that may not be shown and a No both give mrCancel, so the caller cannot tell them apart
// and has to leave the directory in the task in either case.
TModalResult TConfirmDelDirDialog::Execute(const QPoint& pos, const QString& sourceDir, const QString& destDir)
{
  if (!KitDialogMayShow(windowTitle()))
    return TModalResult::mrCancel;
  // Deleting the backed-up files has to be chosen anew at each call; a tick left from an earlier
  // one must not count.
  cbDelete->setChecked(false);
  ShowPath(laSource, sourceDir);
  ShowPath(laDest, destDir);
  // Comes after the texts are set and before placing, so that the position is worked out for the
  // final size.
  adjustSize();
  // One negative coordinate is enough to fall back to ScreenCenter: (-1, 200) does, (0, 0) is used
  // as given.
  SetFormPosition(this, pos.x() < 0 || pos.y() < 0 ? ScreenCenter : pos, false);
  if (exec() != QDialog::Accepted)
    return TModalResult::mrCancel;
  return cbDelete->isChecked() ? TModalResult::mrYes : TModalResult::mrOk;
}

// ---------------------------------------------------- TConfirmDeleteDialog

TConfirmDeleteDialog::TConfirmDeleteDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      cbSubDirs(new QCheckBox(QStringLiteral("Delete also empty subdirectories at source"), this)),
      cbRootDirs(new QCheckBox(QStringLiteral("Delete also empty root directories at source"), this))
{
  setObjectName(QStringLiteral("ConfirmDeleteDialog"));
  LayOutQuestion(this,
                 {new QLabel(QStringLiteral("Files will be deleted at source after backup!"), this),
                  KitBoldLabel(QStringLiteral("Are you sure you wish to do this?"), this), cbSubDirs, cbRootDirs},
                 YesBtn, NoBtn);
  SetupEditorDialog(this);
}

// delDirs carries the flags in both directions: it presets the boxes and takes the answer. On No,
// or when the dialog may not be shown, it keeps its value. The title comes from the caller because
// the constructor sets none.
bool TConfirmDeleteDialog::Execute(const QString& title, int& delDirs)
{
  if (!KitDialogMayShow(title))
    return false;
  setWindowTitle(title);
  cbSubDirs->setChecked(delDirs & 1);
  cbRootDirs->setChecked(delDirs & 2);
  adjustSize();
  SetFormPosition(this, QPoint(349, 341), false);
  if (exec() != QDialog::Accepted)
    return false;
  // The value is rebuilt from the boxes, not merged with the old one: 3 with the first box cleared
  // becomes 2.
  delDirs = SourceDeleteFlags(cbSubDirs->isChecked(), cbRootDirs->isChecked());
  return true;
}

// ------------------------------------------------------ TConfirmCertDialog

TConfirmCertDialog::TConfirmCertDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laServer(new QLabel(this)),
      laVersion(new QLabel(this)),
      laSerial(new QLabel(this)),
      meIssuer(new QPlainTextEdit(this)),
      laValidUntil(new QLabel(this)),
      lpValid(new TLamp(this)),
      laVerdict(new QLabel(this)),
      lpVerdict(new TLamp(this)),
      edFingerprint(new QLineEdit(this)),
      btnCopyFp(new QPushButton(QStringLiteral("Copy fingerprint to clipboard"), this))
{
  setObjectName(QStringLiteral("ConfirmCertDialog"));
  setWindowTitle(QStringLiteral("Accept server certificate"));
  // These labels show data from the certificate record. laVerdict is not among them, since its
  // text is a phrase that goes through DialogText.
  for (QLabel* l : {laServer, laVersion, laSerial, laValidUntil})
    l->setProperty("tn_notranslate", true);
  meIssuer->setReadOnly(true);
  meIssuer->setFixedHeight(84);
  // Without wrapping, each line on screen is exactly one attribute from IssuerLines; long ones
  // scroll sideways.
  meIssuer->setLineWrapMode(QPlainTextEdit::NoWrap);
  edFingerprint->setReadOnly(true);
  edFingerprint->setMinimumWidth(420);
  for (TLamp* lamp : {lpValid, lpVerdict})
    lamp->setFixedSize(16, 16);
  auto* group = new QGroupBox(QStringLiteral("Certificate"), this);
  auto* rows = new QFormLayout(group);
  rows->addRow(QStringLiteral("Version"), laVersion);
  rows->addRow(QStringLiteral("Serial number"), laSerial);
  rows->addRow(QStringLiteral("Issuer"), meIssuer);
  auto* valid = new QHBoxLayout;
  valid->addWidget(laValidUntil);
  valid->addWidget(lpValid);
  valid->addStretch(1);
  rows->addRow(QStringLiteral("Valid until"), valid);
  auto* verdict = new QHBoxLayout;
  verdict->addWidget(laVerdict);
  verdict->addWidget(lpVerdict);
  verdict->addStretch(1);
  rows->addRow(QStringLiteral("Verification"), verdict);
  rows->addRow(QStringLiteral("SHA-256 fingerprint"), edFingerprint);
  rows->addRow(QString(), btnCopyFp);
  auto* server = new QFormLayout;
  server->addRow(QStringLiteral("Server"), laServer);
  auto* question = new QHBoxLayout;
  question->addWidget(new QLabel(QStringLiteral("Please confirm that you trust this certificate"), this), 1);
  question->addLayout(YesNoRow(this, YesBtn, NoBtn));
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(server);
  layout->addWidget(group);
  layout->addLayout(question);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The text is read at the click, so the copy is the fingerprint that the latest Execute put into
  // the field.
  connect(btnCopyFp, &QPushButton::clicked, this, [this] {
    QApplication::clipboard()->setText(edFingerprint->text());
    edFingerprint->deselect();
  });
  SetupEditorDialog(this);
}

// Returns true only for Yes. Escape and closing the window reject the dialog and so count as No.
bool TConfirmCertDialog::Execute(const TCertificateInfo& certInfo)
{
  if (!KitDialogMayShow(windowTitle()))
    return false;
  laServer->setText(certInfo.Server);
  laVersion->setText(QString::number(certInfo.Version));
  laSerial->setText(QString::number(certInfo.SerialNumber));
  meIssuer->setPlainText(IssuerLines(certInfo.Issuer).join(u'\n'));
  laValidUntil->setText(TextLocale().toString(certInfo.ValidUntil, QLocale::ShortFormat));
  // QDateTime compares points in time, so ValidUntil may be in UTC while the current time is
  // local.
  const bool expired = certInfo.ValidUntil < QDateTime::currentDateTime();
  lpValid->SetColorOn(expired ? LampRed : LampGreen);
  lpValid->SetLightOn(true);
  // The verdict rests on ChainValid alone and expiry has its own lamp, so one lamp can be green
  // while the other is red.
  laVerdict->setText(certInfo.ChainValid ? DialogText("Chain and host name checked out")
                                          : DialogText("Not trusted: the chain or the host name did not check out"));
  lpVerdict->SetColorOn(certInfo.ChainValid ? LampGreen : LampRed);
  lpVerdict->SetLightOn(true);
  edFingerprint->setText(certInfo.Fingerprint);
  // Widens the field until the whole fingerprint can be compared without scrolling: a text of 500
  // pixels gives 516, one of 300 stays at 420.
  edFingerprint->setMinimumWidth(
      qMax(420, edFingerprint->fontMetrics().horizontalAdvance(certInfo.Fingerprint) + 16));
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  // A certificate that did not check out is trusted only by a click on Yes:
  // Enter then answers No.
  const bool sound = certInfo.ChainValid && !expired;
  // Default and focus have to move together, because a focused push button in a dialog takes Enter
  // for itself. An expired certificate with a valid chain therefore also starts on No.
  YesBtn->setDefault(sound);
  NoBtn->setDefault(!sound);
  (sound ? YesBtn : NoBtn)->setFocus();
  return exec() == QDialog::Accepted;
}

// -------------------------------------------------------- TShowFilesDialog

TShowFilesDialog::TShowFilesDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      paFolder(new QLabel(this)),
      btnDirUp(new QToolButton(this)),
      lvFiles(new QTreeView(this)),
      btnClose(new QPushButton(QStringLiteral("Close"), this)),
      FModel(new QFileSystemModel(this))
{
  setObjectName(QStringLiteral("ShowFilesDialog"));
  paFolder->setProperty("tn_notranslate", true);
  btnDirUp->setArrowType(Qt::UpArrow);
  btnDirUp->setToolTip(QStringLiteral("One directory up"));
  // Hidden and system entries are listed as well. Leaving out "." and ".." means the view offers
  // no entry that leads upwards, so the way up is btnDirUp with its check against the root.
  FModel->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
  lvFiles->setModel(FModel);
  // The tree serves as a flat list: folders do not unfold in place but are entered through the
  // double-click handler below.
  lvFiles->setRootIsDecorated(false);
  lvFiles->setItemsExpandable(false);
  lvFiles->setSortingEnabled(true);
  lvFiles->sortByColumn(0, Qt::AscendingOrder);
  lvFiles->header()->setStretchLastSection(false);
  // Needs the model set above, since the header has no column 0 without one. The name column takes
  // the spare width instead of the last column.
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  auto* top = new QHBoxLayout;
  top->addWidget(paFolder, 1);
  top->addWidget(btnDirUp);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(lvFiles, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);
  resize(560, 380);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnDirUp, &QToolButton::clicked, this, &TShowFilesDialog::btnDirUpClick);
  // A double click on a file does nothing; only folders are entered.
  connect(lvFiles, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (FModel->isDir(index))
      ShowFolder(FModel->filePath(index));
  });
  SetupEditorDialog(this);
}

// The one place that changes the folder: FCurrent, the list, the path label and the state of
// btnDirUp move together. FRoot must be set before, because CanGoUp compares with it.
void TShowFilesDialog::ShowFolder(const QString& dir)
{
  FCurrent = dir;
  lvFiles->setRootIndex(FModel->index(dir));
  paFolder->setText(dir);
  lvFiles->setToolTip(DialogText("Directory:") + u' ' + dir);
  btnDirUp->setEnabled(CanGoUp(FCurrent, FRoot));
}

// The check is repeated here because the slot is public and can be called while the button is
// disabled. The trailing delimiter is cut so that FCurrent has the same form as FRoot.
void TShowFilesDialog::btnDirUpClick()
{
  if (CanGoUp(FCurrent, FRoot))
    ShowFolder(ExcludeTrailingPathDelimiter(GetParentDir(FCurrent)));
}

void TShowFilesDialog::Execute(const QString& title, const QString& dir)
{
  const QString caption = title.isEmpty() ? DialogText("Show files") : title;
  // Stands before KitDialogMayShow, so a missing folder goes to ErrorMessage even where the dialog
  // would not be shown. A path that names a file is refused as well.
  if (!QFileInfo(dir).isDir()) {
    ErrorMessage(DialogText("Directory not found:") + QStringLiteral("\r\n") + SafeFormat(QStringLiteral("%s!"), {dir}));
    return;
  }
  if (!KitDialogMayShow(caption))
    return;
  setWindowTitle(caption);
  FRoot = ExcludeTrailingPathDelimiter(dir);
  // Makes the model load and watch this folder; ShowFolder then points the view at it.
  FModel->setRootPath(FRoot);
  ShowFolder(FRoot);
  SetFormPosition(this, ScreenCenter, false);
  exec();
}

// ------------------------------------------------------ TSelectFilesDialog

TSelectFilesDialog::TSelectFilesDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      lbSelected(new QListWidget(this)),
      lbExisting(new QListWidget(this)),
      edDir(new QLineEdit(this)),
      cbInvert(new QCheckBox(QStringLiteral("Backup all files except the selected"), this)),
      btnAdd(new QPushButton(QStringLiteral("<"), this)),
      btnRemove(new QPushButton(QStringLiteral(">"), this))
{
  setObjectName(QStringLiteral("SelectFilesDialog"));
  setWindowTitle(QStringLiteral("Files to be backed up"));
  edDir->setReadOnly(true);
  btnAdd->setToolTip(QStringLiteral("Add selected files"));
  btnRemove->setToolTip(QStringLiteral("Remove selected files"));
  for (QListWidget* l : {lbSelected, lbExisting})
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Only the existing files are sorted. The selected ones keep their order, which becomes the
  // order of the names in the filter.
  lbExisting->setSortingEnabled(true);
  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel(QStringLiteral("Selected files:"), this));
  left->addWidget(lbSelected, 1);
  auto* middle = new QVBoxLayout;
  middle->addStretch(1);
  middle->addWidget(btnAdd);
  middle->addWidget(btnRemove);
  middle->addStretch(1);
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel(QStringLiteral("Existing files:"), this));
  right->addWidget(lbExisting, 1);
  auto* lists = new QHBoxLayout;
  lists->addLayout(left, 1);
  lists->addLayout(middle);
  lists->addLayout(right, 1);
  auto* dirRow = new QFormLayout;
  dirRow->addRow(QStringLiteral("Directory:"), edDir);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(dirRow);
  layout->addLayout(lists, 1);
  layout->addWidget(cbInvert);
  // OkCancelRow also fills OKBtn and CancelBtn, which have no value before.
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  resize(520, 360);
  connect(btnAdd, &QPushButton::clicked, this, &TSelectFilesDialog::btnAddClick);
  connect(btnRemove, &QPushButton::clicked, this, &TSelectFilesDialog::btnRemoveClick);
  // The slots take no item and work on the selection, which a plain double click has already set
  // to the item under the mouse.
  connect(lbExisting, &QListWidget::itemDoubleClicked, this, &TSelectFilesDialog::btnAddClick);
  connect(lbSelected, &QListWidget::itemDoubleClicked, this, &TSelectFilesDialog::btnRemoveClick);
  SetupEditorDialog(this);
}

bool TSelectFilesDialog::Execute(const QPoint& pos, const QString& dir, TTextFilter& filter)
{
  if (!KitDialogMayShow(windowTitle()))
    return false;
  edDir->setText(dir);
  lbExisting->clear();
  // Plain names without a path, files only; a folder that cannot be read gives an empty list.
  lbExisting->addItems(QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System));
  lbSelected->clear();
  // The names come from the filter, not from the disk, so a selected file that no longer exists is
  // still listed and is kept on OK.
  lbSelected->addItems(SelectedFileNames(filter.Filter()));
  cbInvert->setChecked(filter.Mode() == TFilterMode::fmExclude);
  SetFormPosition(this, pos.x() < 0 || pos.y() < 0 ? ScreenCenter : pos, false);
  if (exec() != QDialog::Accepted)
    return false;
  QStringList names;
  for (int i = 0; i < lbSelected->count(); ++i)
    names << lbSelected->item(i)->text();
  // The dialog is already closed at this point, so a refused expression ends the call; the user
  // has to open it again to correct the names.
  if (!ApplyFileSelection(filter, names, cbInvert->isChecked())) {
    ErrorMessage(DialogText("Illegal mask!"));
    return false;
  }
  return true;
}

void TSelectFilesDialog::btnAddClick()
{
  // The names are copied out as text first, because clear() deletes the items. The left list is
  // then refilled as a whole, which also drops its selection. Added files stay in the right list;
  // AddFileNames keeps a second click from listing them twice.
  QStringList names, add;
  for (int i = 0; i < lbSelected->count(); ++i)
    names << lbSelected->item(i)->text();
  for (const QListWidgetItem* item : lbExisting->selectedItems())
    add << item->text();
  lbSelected->clear();
  lbSelected->addItems(AddFileNames(names, add));
}

void TSelectFilesDialog::btnRemoveClick()
{
  // Deleting a QListWidgetItem also takes it out of its list, and selectedItems() returns a
  // separate list, so the loop is not disturbed. Only rows vanish; no file on disk is touched.
  qDeleteAll(lbSelected->selectedItems());
}

// ---------------------------------------------------------------- wrappers

TModalResult ConfirmRemoveDirectory(const QPoint& pos, const QString& sourceDir, const QString& destDir)
{
  // The main form is the parent, yet the dialog lives on the stack and is destroyed on return, so
  // none pile up as children of the form.
  TConfirmDelDirDialog dlg(MainForm());
  return dlg.Execute(pos, sourceDir, destDir);
}

bool ConfirmSourceDelete(const QString& title, int& delDirs)
{
  TConfirmDeleteDialog dlg(MainForm());
  return dlg.Execute(title, delDirs);
}

bool ConfirmServerCertificate(const TCertificateInfo& certInfo)
{
  TConfirmCertDialog dlg(MainForm());
  return dlg.Execute(certInfo);
}

void ShowDirectoryFiles(const QString& title, const QString& dir)
{
  TShowFilesDialog dlg(MainForm());
  dlg.Execute(title, dir);
}

bool SelectSingleFilesAt(const QPoint& pos, const QString& dir, TTextFilter& filter)
{
  TSelectFilesDialog dlg(MainForm());
  return dlg.Execute(pos, dir, filter);
}

bool SelectSingleFiles(const QString& dir, TTextFilter& filter)
{
  // ScreenCenter comes through the coordinate test in Execute unchanged, whether or not its
  // coordinates are negative.
  return SelectSingleFilesAt(ScreenCenter, dir, filter);
}
