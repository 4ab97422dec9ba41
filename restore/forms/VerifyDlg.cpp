// The verify dialog's controls, their layout and the binding of the task
// to them.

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

namespace {

template <class W>
W* Named(W* widget, const char* name, const QString& hint = QString())
{
  widget->setObjectName(QString::fromLatin1(name));
  if (!hint.isEmpty())
    widget->setToolTip(hint);
  return widget;
}

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap icon)
{
  auto* button = Named(new QToolButton(parent), name, hint);
  button->setIcon(parent->style()->standardIcon(icon));
  return button;
}

QComboBox* HistoryCombo(QWidget* parent, const char* name, const QString& hint)
{
  auto* combo = Named(new QComboBox(parent), name, hint);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  combo->setMinimumContentsLength(28);
  return combo;
}

void SetHistory(QComboBox* combo, const QStringList& history, const QString& text)
{
  combo->clear();
  combo->addItems(history);
  combo->setEditText(text);
}

}  // namespace

TVerifyDialog::TVerifyDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FTask(TnSettings)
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
  SaveToIni();
}

void TVerifyDialog::BuildForm()
{
  auto* left = new QVBoxLayout;
  left->addWidget(BuildSourceGroup());
  left->addWidget(BuildDestGroup());

  UnpackCB = Named(new QCheckBox(QStringLiteral("Examine compressed single files"), this), "UnpackCB");
  cbDecrypt = Named(new QCheckBox(QStringLiteral("No decryption of *.enc files"), this), "cbDecrypt");
  auto* checks = new QHBoxLayout;
  checks->addWidget(UnpackCB);
  checks->addWidget(cbDecrypt);
  checks->addStretch();
  left->addLayout(checks);

  gbBakFiles = Named(new QGroupBox(QStringLiteral("Exclude security copies from verification"), this), "gbBakFiles");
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
  bak->addWidget(btnBakCopies, 0, 2, 2, 1, Qt::AlignVCenter);
  bak->setColumnStretch(1, 1);
  left->addWidget(gbBakFiles);
  left->addStretch();

  auto* columns = new QHBoxLayout(this);
  columns->addLayout(left, 3);
  columns->addWidget(BuildOptionColumn(), 2);
  columns->addWidget(BuildButtonColumn());
}

QWidget* TVerifyDialog::BuildSourceGroup()
{
  gbSource = Named(new QGroupBox(QStringLiteral("Verification of"), this), "gbSource");
  rbSingle = Named(new QRadioButton(QStringLiteral("Separated files"), gbSource), "rbSingle");
  rbFolderZip = Named(new QRadioButton(QStringLiteral("Zip archives per directory"), gbSource), "rbFolderZip");
  rbZip = Named(new QRadioButton(QStringLiteral("Single zip archive"), gbSource), "rbZip");
  Label3 = Named(new QLabel(QStringLiteral("Backup location:"), gbSource), "Label3");
  rbLocal = Named(new QRadioButton(QStringLiteral("Local or network directory"), gbSource), "rbLocal");
  rbFtp = Named(new QRadioButton(QStringLiteral("FTP server directory"), gbSource), "rbFtp");
  // Two choices in one box: each row is its own group.
  auto* layouts = new QButtonGroup(gbSource);
  for (QRadioButton* b : {rbSingle, rbFolderZip, rbZip})
    layouts->addButton(b);
  auto* kinds = new QButtonGroup(gbSource);
  for (QRadioButton* b : {rbLocal, rbFtp})
    kinds->addButton(b);

  pcSource = Named(new QStackedWidget(gbSource), "pcSource");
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
  edtFtp->setReadOnly(true);
  btFtp = ToolButton(tsFtp, "btFtp", QStringLiteral("FTP connection"), QStyle::SP_DriveNetIcon);
  auto* ftp = new QHBoxLayout(tsFtp);
  ftp->setContentsMargins(0, 0, 0, 0);
  ftp->addWidget(edtFtp, 1);
  ftp->addWidget(btFtp);
  pcSource->addWidget(tsDir);
  pcSource->addWidget(tsFtp);

  auto* grid = new QGridLayout(gbSource);
  grid->addWidget(rbSingle, 0, 0);
  grid->addWidget(rbFolderZip, 0, 1);
  grid->addWidget(rbZip, 0, 2);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(rbLocal, 2, 0);
  grid->addWidget(rbFtp, 2, 1, 1, 2);
  grid->addWidget(pcSource, 3, 0, 1, 3);
  return gbSource;
}

QWidget* TVerifyDialog::BuildDestGroup()
{
  gbxDest = Named(new QGroupBox(QStringLiteral("Compare to"), this), "gbxDest");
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

QWidget* TVerifyDialog::BuildAgeGroup()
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
  reCount->SetMinValue(MinTimeCount);
  reCount->SetMaxValue(MaxTimeCount);
  cbTimeUnits = Named(new QComboBox(tsPeriod), "cbTimeUnits");
  cbTimeUnits->addItems({QStringLiteral("days"), QStringLiteral("weeks"), QStringLiteral("months"), QStringLiteral("years")});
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

QWidget* TVerifyDialog::BuildOptionColumn()
{
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildAgeGroup());

  gbxFilter = Named(new QGroupBox(QStringLiteral("File filter"), column), "gbxFilter");
  FilterText = Named(new QLineEdit(gbxFilter), "FilterText", QStringLiteral("Filename and extension filter"));
  FilterText->setReadOnly(true);
  FilterBtn = ToolButton(gbxFilter, "FilterBtn", QStringLiteral("Filter for filenames"), QStyle::SP_FileDialogContentsView);
  auto* filter = new QHBoxLayout(gbxFilter);
  filter->addWidget(FilterText, 1);
  filter->addWidget(FilterBtn);
  layout->addWidget(gbxFilter);

  bbPassword = Named(new QPushButton(QStringLiteral("Password"), column), "bbPassword",
                     QStringLiteral("Fixed password for verifying encrypted files"));
  gbMail = Named(new QGroupBox(QStringLiteral("Mail settings"), column), "gbMail", QStringLiteral("Send mail after action"));
  cbMail = Named(new QCheckBox(QStringLiteral("Send mail"), gbMail), "cbMail");
  MailBtn = Named(new QPushButton(QStringLiteral("Edit"), gbMail), "MailBtn",
                  QStringLiteral("Settings for automatic E-Mail delivery after verification"));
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
  layout->addStretch();
  return column;
}

QWidget* TVerifyDialog::BuildButtonColumn()
{
  auto* column = new QWidget(this);
  LoadBtn = Named(new QPushButton(QStringLiteral("Load"), column), "LoadBtn", QStringLiteral("Load verify task"));
  SaveBtn = Named(new QPushButton(QStringLiteral("Save"), column), "SaveBtn", QStringLiteral("Save verify task"));
  SaveAsBtn = Named(new QPushButton(QStringLiteral("Save as"), column), "SaveAsBtn",
                    QStringLiteral("Save verify task as new file"));
  btnSchedTask = Named(new QPushButton(QStringLiteral("Scheduled tasks"), column), "btnSchedTask",
                       QStringLiteral("Start verification as scheduled task"));
  bbtStart = Named(new QPushButton(QStringLiteral("Verify files"), column), "bbtStart",
                   QStringLiteral("Compare all selected files to source"));
  bbtStart->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  bbtInfo = Named(new QPushButton(QStringLiteral("Info"), column), "bbtInfo", QStringLiteral("Version info"));
  bbtBack = Named(new QPushButton(QStringLiteral("Close"), column), "bbtBack");
  LoadBtn->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  SaveBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  SaveAsBtn->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  bbtBack->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
  for (QPushButton* b : {LoadBtn, SaveBtn, SaveAsBtn, btnSchedTask, bbtStart, bbtInfo, bbtBack})
    b->setAutoDefault(false);
  // Only where the scheduler answers and its wizard is connected.
  btnSchedTask->setEnabled(false);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QPushButton* b : {LoadBtn, SaveBtn, SaveAsBtn, btnSchedTask})
    layout->addWidget(b);
  layout->addStretch();
  for (QPushButton* b : {bbtStart, bbtInfo, bbtBack})
    layout->addWidget(b);
  return column;
}

// ---- the task in the controls

void TVerifyDialog::ShowTask()
{
  FShowing = true;
  SetHistory(cbSource, FTask.SourceHistory, FTask.Source);
  SetHistory(cbDest, FTask.DestHistory, FTask.Dest);
  edtFtp->setText(FtpParamsToUrl(FTask.FtpPar));
  (FTask.Origin ? rbtOrigin : rbtSelect)->setChecked(true);
  pcDest->setCurrentWidget(FTask.Origin ? tsOrigin : tsSelection);
  bbtDriveId->setToolTip(SafeFormat(_("Drive identifier = %s"), {FTask.DriveIdent}));
  UnpackCB->setChecked(FTask.UnpackCB);
  cbDecrypt->setChecked(FTask.NoDecrypt);
  reCount->SetValue(qBound(MinTimeCount, FTask.TimeCount, MaxTimeCount));
  dpDate->setMaximumDate(QDate::currentDate());
  dpDate->setDate(qMin(LocalQtFromDateTime(FTask.Date).date(), QDate::currentDate()));
  cbMail->setChecked(FTask.MailMode != TMailMode::mmNone);
  ShowFilter();
  ShowPasswordGlyph();
  ShowLogMode();
  ShowSecSettings();
  SetFtpSource(FTask.VfFtp);
  SetVerifyMode(FTask.VerifyMode);
  SetAgeMode(FTask.AgeMode, true);
  FShowing = false;
}

void TVerifyDialog::TakeTask()
{
  FTask.Source = cbSource->currentText().trimmed();
  FTask.Dest = cbDest->currentText().trimmed();
  FTask.VfFtp = rbFtp->isChecked();
  FTask.Origin = rbtOrigin->isChecked() && !rbtOrigin->isHidden();
  FTask.UnpackCB = UnpackCB->isChecked();
  FTask.NoDecrypt = cbDecrypt->isChecked() && !cbDecrypt->isHidden();
  FTask.TimeCount = int(reCount->Value());
  FTask.Date = std::floor(DateTimeFromQt(dpDate->date().startOfDay()));
  if (FTask.MailMode != TMailMode::mmNone && !cbMail->isChecked())
    FTask.MailMode = TMailMode::mmNone;
}

void TVerifyDialog::ShowFilter()
{
  FilterText->setText(FilterDescription(FTask.RFilter));
}

void TVerifyDialog::ShowPasswordGlyph()
{
  // A closed lock while a fixed password is set.
  bbPassword->setIcon(style()->standardIcon(FTask.DefPwd.isEmpty() ? QStyle::SP_DialogNoButton
                                                                   : QStyle::SP_DialogApplyButton));
  bbPassword->setProperty("fixedPassword", !FTask.DefPwd.isEmpty());
}

void TVerifyDialog::SetCaption(const QString& fileName)
{
  setWindowTitle(MakeWindowCaption(_("Verify backed-up files"),
                                   fileName.isEmpty() ? QString() : QFileInfo(fileName).completeBaseName()));
}

void TVerifyDialog::MarkChanged()
{
  if (!FShowing && !FTask.LoadingTask)
    SetEditStatus(TEditStatus::esChanged);
}

void TVerifyDialog::SetEditStatus(TEditStatus status)
{
  FTask.EditStatus = status;
  SaveBtn->setEnabled(status == TEditStatus::esChanged);
}
