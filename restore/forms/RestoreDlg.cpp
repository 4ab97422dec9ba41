// The restore dialog's controls, their layout and the binding of the task
// to them.

#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
#include "restore/RestoreTaskFile.h"
#include "restore/forms/RestoreDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpParams.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/RadioGroup.h"

#include <QCheckBox>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using namespace ToolForms;

// The order is fixed: the handlers can only be connected to controls that BuildForm has made, and
// ShowTask writes into those same controls. The status is set last, so a new dialog starts as
// saved whatever filling the controls may have triggered.
TRestoreDialog::TRestoreDialog(QWidget* parent)
    : TToolTaskDialogOf(parent, QStringLiteral("tn-restore.html"))
{
  setObjectName(QStringLiteral("RestoreDialog"));
  BuildForm();
  ConnectHandlers();
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
  ShowTask();
  SetEditStatus(TEditStatus::esSaved);
}

TRestoreDialog::~TRestoreDialog()
{
  // Runs in this destructor's body because the child controls still exist here; Qt deletes them
  // later, in the base class destructor.
  SaveToIni();
}

// Builds the window as three columns: the task's main settings on the left, the options in the
// middle and the buttons on the right. Controls are created with the dialog or a group box as
// parent, which owns them, so the pointers kept in members are never deleted by hand.
void TRestoreDialog::BuildForm()
{
  auto* left = new QVBoxLayout;
  left->addWidget(BuildSourceGroup(QStringLiteral("Restore from"), "gbxSource", QStringLiteral("Location:")));
  left->addWidget(BuildDestGroup(QStringLiteral("Restore to")));

  laUnpack = Named(new QLabel(QStringLiteral("Uncompress:"), this), "laUnpack");
  GzUnPackCB = Named(new QCheckBox(QStringLiteral("gz/gze"), this), "GzUnPackCB");
  ZipUnpackCB = Named(new QCheckBox(QStringLiteral("zip files"), this), "ZipUnpackCB");
  cbDecrypt = Named(new QCheckBox(QStringLiteral("No decryption of *.enc files"), this), "cbDecrypt");
  cbEmptyDirs = Named(new QCheckBox(QStringLiteral("Restore empty directories"), this), "cbEmptyDirs");
  cbResetChanged = Named(new QCheckBox(QStringLiteral("Mark files as archived"), this), "cbResetChanged");
  cbSync = Named(new QCheckBox(QStringLiteral("Synchronize"), this), "cbSync");
  auto* unpack = new QHBoxLayout;
  unpack->addWidget(laUnpack);
  unpack->addWidget(GzUnPackCB);
  unpack->addWidget(ZipUnpackCB);
  unpack->addStretch();
  left->addLayout(unpack);
  auto* checks = new QGridLayout;
  // Spans both grid columns of row 0, so its long caption doesn't widen the first column for the
  // boxes below.
  checks->addWidget(cbDecrypt, 0, 0, 1, 2);
  checks->addWidget(cbEmptyDirs, 1, 0);
  checks->addWidget(cbResetChanged, 1, 1);
  checks->addWidget(cbSync, 2, 0);
  left->addLayout(checks);

  left->addWidget(BuildFilterGroup(this));

  left->addWidget(BuildSecCopyGroup(QStringLiteral("Take security copies into account"), true));
  left->addStretch();

  auto* columns = new QHBoxLayout(this);
  // The first two columns share spare width at about 3 to 2, so of 100 extra pixels the left one
  // gets about 60. The button column has no stretch factor and keeps to its own width.
  columns->addLayout(left, 3);
  columns->addWidget(BuildOptionColumn(), 2);
  columns->addWidget(BuildButtonColumn({QStringLiteral("Load restore task"), QStringLiteral("Save restore task"),
                                        QStringLiteral("Save restore task as new file"),
                                        QStringLiteral("Start restore as scheduled task"), QString(),
                                        QStringLiteral("Show all selected files and confirm restore")}));
}

QWidget* TRestoreDialog::BuildOptionColumn()
{
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  // The column is a plain container, and without this its own margins would add to those of the
  // dialog's layout and push its groups out of line with the left column.
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildAgeGroup());

  gbOptions = Named(new QGroupBox(QStringLiteral("Restore of"), column), "gbOptions");
  cbCreationTime = Named(new QCheckBox(QStringLiteral("Creation time"), gbOptions), "cbCreationTime",
                         QStringLiteral("Restore last write and creation time of files"));
  cbXattrs = Named(new QCheckBox(QStringLiteral("Extended attributes"), gbOptions), "cbXattrs");
  cbPerms = Named(new QCheckBox(QStringLiteral("File permissions"), gbOptions), "cbPerms");
  cbSummary = Named(new QCheckBox(QStringLiteral("Document summaries"), gbOptions), "cbSummary");
  cbJunctions = Named(new QCheckBox(QStringLiteral("Links to folders"), gbOptions), "cbJunctions");
  auto* options = new QGridLayout(gbOptions);
  options->addWidget(cbCreationTime, 0, 0);
  options->addWidget(cbPerms, 0, 1);
  options->addWidget(cbXattrs, 1, 0);
  options->addWidget(cbSummary, 1, 1);
  options->addWidget(cbJunctions, 2, 0);
  layout->addWidget(gbOptions);

  // The position of a caption is the value of FTask.Overwrite: ShowTask sets it as the index and
  // TakeTask stores the index unchanged. Captions must therefore keep the order of the
  // OverwriteModes values, and a new mode needs its place in both.
  OverwriteRG = Named(new TRadioGroup(QStringLiteral("Overwrite"),
                                      {QStringLiteral("all existing files"), QStringLiteral("existing files when older"),
                                       QStringLiteral("no existing files")},
                                      1, column),
                      "OverwriteRG");
  btnTimeSettings = Named(new QPushButton(QStringLiteral("Time-comparison settings"), column), "btnTimeSettings",
                          QStringLiteral("Settings for file comparison by timestamp"));
  layout->addWidget(OverwriteRG);
  layout->addWidget(btnTimeSettings);

  AddPasswordMailLog(column, layout, QStringLiteral("Fixed password for restoring encrypted files"),
                     QStringLiteral("Settings for automatic E-Mail delivery after restore"));
  layout->addStretch();
  return column;
}

// ---- the task in the controls

void TRestoreDialog::ShowTask()
{
  // Marks that the controls are being filled by the program rather than changed by the user. It
  // has to stay set until the last control is filled, so an early return added to this method
  // would leave it set for good.
  FShowing = true;
  ShowSharedTask();
  GzUnPackCB->setChecked(FTask.GzUnPack);
  ZipUnpackCB->setChecked(FTask.ZipUnpack);
  cbDecrypt->setChecked(FTask.NoDecrypt);
  cbEmptyDirs->setChecked(FTask.EmptyDirs);
  cbResetChanged->setChecked(FTask.ResetChanged);
  cbSync->setChecked(FTask.SyncMode);
  cbCreationTime->setChecked(FTask.CreationTime);
  cbXattrs->setChecked(FTask.Xattrs);
  cbPerms->setChecked(FTask.CopyPerms);
  cbSummary->setChecked(FTask.CopySummary);
  cbJunctions->setChecked(FTask.Junctions);
  gbBakFiles->setChecked(FTask.SecurityCopies);
  OverwriteRG->SetItemIndex(FTask.Overwrite);
  // The time comparison matters only when existing files are replaced if older, so its settings
  // button is disabled for the other two modes.
  btnTimeSettings->setEnabled(FTask.Overwrite == OverwriteModes::WhenOlder);
  ShowSecSettings();
  // The source choice is carried by the rbFtp radio button on the way back, where TakeTask reads
  // it into RsFtp.
  if (FTask.RsFtp)
    SetFtpSource(true);
  else
    SetFtpSource(false);
  SetRestMode(FTask.RestMode, true);
  SetAgeMode(FTask.AgeMode, true);
  FShowing = false;
}

void TRestoreDialog::TakeTask()
{
  // The counterpart of ShowTask, from the controls into FTask. An option added to one of the two
  // methods needs its line in the other, or it would be lost when the task is shown and taken
  // again.
  TakeSharedTask();
  FTask.RsFtp = rbFtp->isChecked();
  FTask.GzUnPack = GzUnPackCB->isChecked();
  FTask.ZipUnpack = ZipUnpackCB->isChecked();
  FTask.NoDecrypt = cbDecrypt->isChecked();
  FTask.EmptyDirs = cbEmptyDirs->isChecked();
  FTask.ResetChanged = cbResetChanged->isChecked();
  // A ticked box that has been hidden counts as off, so a synchronisation can't run on a choice
  // the user no longer sees. isHidden looks at the box's own state; isVisible would also be false
  // whenever the dialog itself is not on screen, and the setting would then be lost.
  FTask.SyncMode = cbSync->isChecked() && !cbSync->isHidden();
  FTask.CreationTime = cbCreationTime->isChecked();
  FTask.Xattrs = cbXattrs->isChecked();
  FTask.CopyPerms = cbPerms->isChecked();
  FTask.CopySummary = cbSummary->isChecked();
  FTask.Junctions = cbJunctions->isChecked();
  FTask.SecurityCopies = gbBakFiles->isChecked();
  FTask.Overwrite = OverwriteRG->ItemIndex();
}

void TRestoreDialog::SetCaption(const QString& fileName)
{
  // completeBaseName drops the folder and only the last extension: "tasks/daily.docs.ini" gives
  // "daily.docs". An empty file name gives an empty name part.
  setWindowTitle(MakeWindowCaption(_("Restore files from backup"), QFileInfo(fileName).completeBaseName()));
}

