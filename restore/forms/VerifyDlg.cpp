// The verify dialog's controls, their layout and the binding of the task
// to them.

#include "backup/TaskEnums.h"
#include "foundation/ProgramState.h"
#include "restore/VerifyTaskFile.h"
#include "restore/forms/VerifyDlg.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpParams.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"

#include <QButtonGroup>
#include <QCheckBox>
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

// The order matters: BuildForm creates the controls that ConnectHandlers connects, the kit setup
// works on the finished form, and ShowTask fills it last. The status is set after that, so a new
// dialog starts with Save disabled.
TVerifyDialog::TVerifyDialog(QWidget* parent)
    : TToolTaskDialogOf(parent, QStringLiteral("tn-verify.html"))
{
  setObjectName(QStringLiteral("VerifyDialog"));
  BuildForm();
  ConnectHandlers();
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
  SetCaption(QString());
  ShowTask();
  SetEditStatus(TEditStatus::esSaved);
}

TVerifyDialog::~TVerifyDialog()
{
  // SaveToIni calls the virtual TakeTask, which reads the controls. Here the object is still a
  // TVerifyDialog, so the call arrives; from the base's destructor it would not reach this class.
  SaveToIni();
}

void TVerifyDialog::BuildForm()
{
  auto* left = new QVBoxLayout;
  left->addWidget(BuildSourceGroup(QStringLiteral("Verification of"), "gbSource", QStringLiteral("Backup location:")));
  left->addWidget(BuildDestGroup(QStringLiteral("Compare to")));

  UnpackCB = Named(new QCheckBox(QStringLiteral("Examine compressed single files"), this), "UnpackCB");
  cbDecrypt = Named(new QCheckBox(QStringLiteral("No decryption of *.enc files"), this), "cbDecrypt");
  auto* checks = new QHBoxLayout;
  checks->addWidget(UnpackCB);
  checks->addWidget(cbDecrypt);
  checks->addStretch();
  left->addLayout(checks);

  left->addWidget(BuildSecCopyGroup(QStringLiteral("Exclude security copies from verification"), false));
  left->addStretch();

  // Giving the dialog as parent makes this its top-level layout, which then takes in the left
  // column and the two others.
  auto* columns = new QHBoxLayout(this);
  // The stretch factors 3 and 2 share out spare width: of 500 pixels, about 300 go to the left and
  // 200 to the options. The button column has factor 0 and takes no part.
  columns->addLayout(left, 3);
  columns->addWidget(BuildOptionColumn(), 2);
  columns->addWidget(BuildButtonColumn({QStringLiteral("Load verify task"), QStringLiteral("Save verify task"),
                                        QStringLiteral("Save verify task as new file"),
                                        QStringLiteral("Start verification as scheduled task"),
                                        QStringLiteral("Verify files"),
                                        QStringLiteral("Compare all selected files to source")}));
}

QWidget* TVerifyDialog::BuildOptionColumn()
{
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildAgeGroup());

  layout->addWidget(BuildFilterGroup(column));

  AddPasswordMailLog(column, layout, QStringLiteral("Fixed password for verifying encrypted files"),
                     QStringLiteral("Settings for automatic E-Mail delivery after verification"));
  layout->addStretch();
  return column;
}

// ---- the task in the controls

void TVerifyDialog::ShowTask()
{
  // Held over the whole fill. It keeps MarkChanged quiet, lets TakeFtpSource accept the task's FTP
  // setting without its dialog, and stops SetVerifyMode from asking for an archive.
  FShowing = true;
  ShowSharedTask();
  UnpackCB->setChecked(FTask.UnpackCB);
  cbDecrypt->setChecked(FTask.NoDecrypt);
  ShowSecSettings();
  // The source comes before the layout, because SetVerifyMode reads rbFtp to decide whether the
  // security copies are shown.
  SetFtpSource(FTask.VfFtp);
  SetVerifyMode(FTask.VerifyMode);
  SetAgeMode(FTask.AgeMode, true);
  FShowing = false;
}

// The layout is not read back here: SetVerifyMode writes it into the task when it is applied.
void TVerifyDialog::TakeTask()
{
  TakeSharedTask();
  FTask.VfFtp = rbFtp->isChecked();
  FTask.UnpackCB = UnpackCB->isChecked();
  // The archive layouts hide this box, and a hidden one counts as unticked.
  FTask.NoDecrypt = cbDecrypt->isChecked() && !cbDecrypt->isHidden();
}

// An empty name gives the caption without a task; bak/photos.vfj puts photos into it.
void TVerifyDialog::SetCaption(const QString& fileName)
{
  setWindowTitle(MakeWindowCaption(_("Verify backed-up files"),
                                   fileName.isEmpty() ? QString() : QFileInfo(fileName).completeBaseName()));
}

