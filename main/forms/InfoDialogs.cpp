/*
 * Shows three modal dialogs and hands back the user's choice: a notice, the way a backup ends, and
 * a date. Each wrapper function builds its dialog on the stack under the main window, and Execute
 * asks KitDialogMayShow before it blocks in exec. The first two dialogs keep the pressed button in
 * FResult, preset to mrCancel, so leaving without a button counts as Cancel. The date dialog uses
 * accept and reject and writes to the caller's selection on OK only. ShownInfo is shared between
 * calls and lets other code find the open notice.
 */
#include "main/forms/InfoDialogs.h"

#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/Preferences.h"
#include "foundation/Translation.h"
#include "main/InfoDialogRules.h"
#include "ui/DialogKit.h"
#include "ui/ListSelectDlg.h"
#include "ui/ShowMessageDlg.h"
#include "ui/TimeSlotDialog.h"
#include "ui/WindowUtils.h"
#include "foundation/TextLocale.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Does not own the dialog, which lives on the stack of ShowInfoList. A QPointer turns null when
// its object is destroyed, so it cannot point at a dialog that is gone.
QPointer<TShowInfoDialog> ShownInfo;

QString LineBreaks(QString text)
{
  return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// An empty rectangle means that no screen was found.
QRect WorkAreaAt(const QPoint& p)
{
  const QScreen* screen = ScreenNearest(p);
  return screen ? screen->availableGeometry() : QRect();
}

// The result is captured by reference, so it has to be a member of the dialog or live as long.
// With the dialog as context object the connection ends together with it. Execute returns this
// stored value and does not read the number given to done.
QPushButton* ResultButton(const QString& caption, QDialog* dialog, TModalResult& result, TModalResult value)
{
  auto* button = new QPushButton(caption, dialog);
  QObject::connect(button, &QPushButton::clicked, dialog, [dialog, &result, value] {
    result = value;
    dialog->done(static_cast<int>(value));
  });
  return button;
}

}  // namespace

// ================================================================ information

TShowInfoDialog::TShowInfoDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("ShowInfoDialog"));
  auto* image = new QLabel(this);
  image->setObjectName(QStringLiteral("imgInfo"));
  image->setPixmap(MsgKindIcon(style(), 2).pixmap(32, 32));
  image->setAlignment(Qt::AlignTop);
  laInfo = new QLabel(this);
  laInfo->setObjectName(QStringLiteral("laInfo"));
  laInfo->setTextFormat(Qt::PlainText);
  laInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  laInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  laStatus = new QLabel(this);
  laStatus->setObjectName(QStringLiteral("laStatus"));
  laFiles = new QLabel(this);
  laFiles->setObjectName(QStringLiteral("laFiles"));

  btClose = ResultButton(_("Close"), this, FResult, TModalResult::mrCancel);
  btClose->setObjectName(QStringLiteral("btClose"));
  btOpen = ResultButton(QString(), this, FResult, TModalResult::mrYes);
  btOpen->setObjectName(QStringLiteral("btOpen"));
  btShowList = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView), QString(), this);
  btShowList->setObjectName(QStringLiteral("btShowList"));
  btShowList->setToolTip(_("Show files"));
  btStart = new QPushButton(style()->standardIcon(QStyle::SP_MediaPlay), QString(), this);
  btStart->setObjectName(QStringLiteral("btStart"));
  btStart->setToolTip(_("Start immediate backup"));
  connect(btShowList, &QPushButton::clicked, this, &TShowInfoDialog::ShowFileList);
  // Shows the files first and then closes with mrContinue. ResultButton cannot be used here, as it
  // would close at once.
  connect(btStart, &QPushButton::clicked, this, [this] {
    ShowFileList();
    FResult = mrContinue;
    done(static_cast<int>(mrContinue));
  });
  FileListDlg = new TListSelectDialog(this);
  // The files keep the order in which FGetFileList delivers them.
  FileListDlg->SetSorted(false);
  QPalette info = FileListDlg->List()->palette();
  // The list takes the tool tip colours from its own palette, so it looks like a hint and still
  // follows the desktop theme.
  info.setColor(QPalette::Base, info.color(QPalette::ToolTipBase));
  info.setColor(QPalette::Text, info.color(QPalette::ToolTipText));
  FileListDlg->List()->setPalette(info);

  auto* layout = new QVBoxLayout(this);
  auto* textRow = new QHBoxLayout;
  textRow->addWidget(image, 0, Qt::AlignTop);
  textRow->addSpacing(8);
  textRow->addWidget(laInfo, 1);
  layout->addLayout(textRow, 1);
  layout->addWidget(laStatus);
  layout->addWidget(laFiles);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btShowList);
  buttons->addWidget(btStart);
  buttons->addStretch(1);
  buttons->addWidget(btOpen);
  buttons->addWidget(btClose);
  layout->addLayout(buttons);
  btClose->setDefault(true);
  SetupKitDialog(this, kdScaleGlyphs, "default");
  DefaultWidth = 360;
}

TModalResult TShowInfoDialog::Execute(const QString& titel, const QString& infoText, const QString& buttonText,
                                      const QPoint& pos, bool bottomRight, bool showDesktopBtn, bool showStat,
                                      const TGetStrings& getFileList)
{
  setWindowTitle(titel);
  // Checked before anything is laid out or shown; a refusal gives the same answer as closing the
  // notice.
  if (!KitDialogMayShow(titel))
    return TModalResult::mrCancel;
  laInfo->setText(LineBreaks(infoText));
  laStatus->hide();
  laFiles->hide();
  // Room for the two status lines that ShowStatus fills later.
  const int lineHeight = std::abs(QFontMetrics(laInfo->font()).height()) * 12 / 10;
  laInfo->setMinimumHeight(showStat ? CountLines(laInfo->text()) * lineHeight + 2 * lineHeight : 0);
  btOpen->setText(buttonText);
  btOpen->setVisible(showDesktopBtn);
  FGetFileList = getFileList;
  // An empty function means there are no files to offer, so both the list button and the start
  // button disappear.
  btShowList->setVisible(bool(getFileList));
  btStart->setVisible(bool(getFileList));
  setMinimumWidth(DefaultWidth);
  adjustSize();
  // Fixed at the size the contents ask for, but never narrower than DefaultWidth.
  setFixedSize(sizeHint().expandedTo(QSize(DefaultWidth, 0)));
  if (CentresOnScreen(pos)) {
    SetFormPosition(this, ScreenCenter, false, TDefaultMonitor::dmDesktop);
  } else {
    // The wanted corner is turned into a top-left one first, since move needs that; then the place
    // is fitted into the work area.
    QPoint topLeft = CornerTopLeft(pos, bottomRight, frameGeometry().size());
    int left = topLeft.x(), top = topLeft.y();
    FitToWorkArea(left, top, frameGeometry().width(), frameGeometry().height());
    move(left, top);
  }
  // Escape, the close box and the tray's reject do not touch FResult, so this preset is what they
  // return. It also clears the answer of an earlier run.
  FResult = TModalResult::mrCancel;
  exec();
  return FResult;
}

void TShowInfoDialog::ShowStatus(const QString& timeStatus, const QString& fileStatus)
{
  laStatus->setText(timeStatus);
  laFiles->setText(fileStatus);
  laStatus->show();
  laFiles->show();
  // Paints at once, so the status is visible even if the caller goes on working without returning
  // to the event loop.
  repaint();
}

void TShowInfoDialog::ShowFileList()
{
  if (!FGetFileList)
    return;
  QStringList files;
  FGetFileList(files);
  // The list dialog is kept between clicks, so the old entries go before the new ones are added.
  // The files are fetched anew on each click.
  FileListDlg->Clear();
  FileListDlg->AddList(files, QString());
  // Starts at the top right corner of the button; the scaled offset then moves the list a little
  // right and up.
  const QPoint corner = btShowList->mapToGlobal(QPoint(btShowList->width(), 0));
  FileListDlg->ShowList(corner + ScalePointForForm(5, -15, this), 0);
}

void TShowInfoDialog::keyPressEvent(QKeyEvent* event)
{
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

void TShowInfoDialog::changeEvent(QEvent* event)
{
  // The notice comes up from the tray: the program comes with it.
  if (event->type() == QEvent::ActivationChange && isActiveWindow())
    raise();
  QDialog::changeEvent(event);
}

TModalResult ShowInfoList(const QString& titel, const QString& infoText, const QString& buttonText, const QPoint& pos,
                          bool bottomRight, bool showDesktopBtn, bool showStat, const TGetStrings& getFileList)
{
  TShowInfoDialog dialog(MainForm());
  // Set only around Execute, which blocks until the notice is closed; in that time a tray click
  // can reach the dialog through ShownInfoDialog.
  ShownInfo = &dialog;
  const TModalResult result =
      dialog.Execute(titel, infoText, buttonText, pos, bottomRight, showDesktopBtn, showStat, getFileList);
  ShownInfo = nullptr;
  return result;
}

// The visibility test leaves out the moments before exec shows the dialog and after it is hidden,
// and the case where KitDialogMayShow refused it.
TShowInfoDialog* ShownInfoDialog()
{
  return ShownInfo && ShownInfo->isVisible() ? ShownInfo.data() : nullptr;
}

// ================================================================ immediate start

TStartImmDialog::TStartImmDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
  setObjectName(QStringLiteral("StartImmDialog"));
  bbOk = ResultButton(_("Perform backup"), this, FResult, TModalResult::mrOk);
  bbOk->setObjectName(QStringLiteral("bbOk"));
  // The text with \r\n is the key for the translation, so the line break is changed in the
  // translated text and not before.
  bbStandby = ResultButton(_("Perform backup,\r\nthen standby").replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                           this, FResult, TModalResult::mrYes);
  bbStandby->setObjectName(QStringLiteral("bbStandby"));
  bbHibernate =
      ResultButton(_("Perform backup,\r\nthen hibernate").replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this,
                   FResult, TModalResult::mrNo);
  bbHibernate->setObjectName(QStringLiteral("bbHibernate"));
  bbCancel = ResultButton(_("Cancel"), this, FResult, TModalResult::mrCancel);
  bbCancel->setObjectName(QStringLiteral("bbCancel"));
  bbOk->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
  bbCancel->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  auto* layout = new QVBoxLayout(this);
  for (QPushButton* b : {bbOk, bbStandby, bbHibernate}) {
    b->setMinimumHeight(ScaleForForm(44, this));
    layout->addWidget(b);
  }
  layout->addSpacing(6);
  layout->addWidget(bbCancel);
  // Enter therefore starts the backup without a standby or hibernation after it.
  bbOk->setDefault(true);
  bbOk->setFocus();
  SetupKitDialog(this, kdScaleGlyphs, "default");
}

TModalResult TStartImmDialog::Execute(const QPoint& pos, const QString& taskName)
{
  setWindowTitle(_("Backup task: ") + taskName);
  if (!KitDialogMayShow(windowTitle()))
    return TModalResult::mrCancel;
  // Wide enough for the task name in the title bar: a title of 300 pixels asks for 380. One of 100
  // asks for 180, and at normal scale the lower limit of 260 wins.
  setMinimumWidth(std::max(ScaleForForm(260, this), QFontMetrics(font()).horizontalAdvance(windowTitle()) + 80));
  adjustSize();
  // Only stored here; showEvent reads it when exec shows the dialog, so it must be set before.
  FCursor = pos;
  FResult = TModalResult::mrCancel;
  exec();
  return FResult;
}

void TStartImmDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // Placed once shown, when the frame around the dialog is known.
  move(StartImmTopLeft(FCursor, frameGeometry().size(), WorkAreaAt(FCursor)));
  FitFormToWorkArea(this);
}

TModalResult StartImmediate(const QPoint& pos, const QString& taskName)
{
  TStartImmDialog dialog(MainForm());
  return dialog.Execute(pos, taskName);
}

// ================================================================ date

namespace {

// The order fixes the numbers of the units: entry 0, the days, is mode 1, the weeks are mode 2,
// and so on. The texts are translated when the combo box is filled.
const char* const UnitTexts[DateUnitCount] = {"day(s)", "week(s)", "month(s)", "year(s)"};

}  // namespace

TSelectDateDialog::TSelectDateDialog(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
  setObjectName(QStringLiteral("SelectDateDialog"));
  // Has to be set before UnitChanged at the end of the constructor, which calls Now through
  // ShowRelativeDate; an empty std::function would throw.
  Now = NowDateTime;
  rbFixed = new QRadioButton(_("Fixed date"), this);
  rbFixed->setObjectName(QStringLiteral("rbFixed"));
  rbRelative = new QRadioButton(_("Relative date"), this);
  rbRelative->setObjectName(QStringLiteral("rbRelative"));
  // The fixed page is added first and the relative one second; SelectMode and Execute rely on the
  // indexes 0 and 1.
  pcDate = new QStackedWidget(this);

  auto* fixedPage = new QWidget(pcDate);
  auto* fixedRow = new QHBoxLayout(fixedPage);
  fixedRow->setContentsMargins(0, 0, 0, 0);
  fixedRow->addWidget(new QLabel(_("Select date:"), fixedPage));
  dtpDate = DatePicker(fixedPage);
  dtpDate->setObjectName(QStringLiteral("dtpDate"));
  dtpDate->setToolTip(_("Select date"));
  fixedRow->addWidget(dtpDate, 1);
  pcDate->addWidget(fixedPage);

  auto* relativePage = new QWidget(pcDate);
  auto* relativeRow = new QHBoxLayout(relativePage);
  relativeRow->setContentsMargins(0, 0, 0, 0);
  reCount = new QSpinBox(relativePage);
  reCount->setObjectName(QStringLiteral("reCount"));
  // The spin box forces values into this range, so a stored count of 0 shows up as 1.
  reCount->setRange(1, 999);
  cbTimeUnit = new QComboBox(relativePage);
  cbTimeUnit->setObjectName(QStringLiteral("cbTimeUnit"));
  for (const char* unit : UnitTexts)
    cbTimeUnit->addItem(_(unit));
  laDate = new QLabel(relativePage);
  laDate->setObjectName(QStringLiteral("laDate"));
  relativeRow->addWidget(reCount);
  relativeRow->addWidget(cbTimeUnit);
  relativeRow->addWidget(laDate, 1);
  pcDate->addWidget(relativePage);

  btOk = new QPushButton(_("OK"), this);
  btCancel = new QPushButton(_("Cancel"), this);
  connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  auto* modes = new QHBoxLayout;
  modes->addWidget(rbFixed);
  modes->addWidget(rbRelative);
  modes->addStretch(1);
  layout->addLayout(modes);
  layout->addWidget(pcDate);
  layout->addLayout(KitButtonRow({btOk, btCancel}, btOk));

  // The clicked signal comes from the user and not from setChecked, so SelectMode can set the
  // buttons without being called again.
  connect(rbFixed, &QRadioButton::clicked, this, [this] {
    if (isVisible())
      SelectMode(0);
  });
  connect(rbRelative, &QRadioButton::clicked, this, [this] {
    // A negative mode means relative with the unit left as it is.
    if (isVisible())
      SelectMode(-1);
  });
  // Connected after the range and the units are filled in, so that filling them does not call the
  // slots.
  connect(reCount, qOverload<int>(&QSpinBox::valueChanged), this, &TSelectDateDialog::ShowRelativeDate);
  connect(cbTimeUnit, qOverload<int>(&QComboBox::currentIndexChanged), this, &TSelectDateDialog::UnitChanged);
  SetupKitDialog(this, kdScaleGlyphs | kdFitWorkArea, "default");
  UnitChanged();
}

// Mode 0 is the fixed date, a positive mode a relative one with that unit, a negative one relative
// with the current unit. Mode 3 shows page 1 and selects entry 2, the months; a mode above
// DateUnitCount falls on the last unit.
void TSelectDateDialog::SelectMode(int mode)
{
  rbFixed->setChecked(mode == 0);
  rbRelative->setChecked(mode != 0);
  pcDate->setCurrentIndex(mode == 0 ? 0 : 1);
  if (mode > 0)
    cbTimeUnit->setCurrentIndex(std::min(mode, DateUnitCount) - 1);
  ShowRelativeDate();
}

void TSelectDateDialog::ShowRelativeDate()
{
  // Units count from 1 and combo entries from 0. Entry 1 with a count of 2 asks for unit 2, so the
  // label shows the day two weeks before Now.
  const TDateTime date = RelativeDate(cbTimeUnit->currentIndex() + 1, reCount->value(), Now());
  laDate->setText(QStringLiteral("< ") + TextLocale().toString(LocalQtFromDateTime(date).date(), QLocale::ShortFormat));
}

void TSelectDateDialog::UnitChanged()
{
  reCount->setToolTip(_("Number of ") + cbTimeUnit->currentText());
  ShowRelativeDate();
}

bool TSelectDateDialog::Execute(const QPoint& pos, const QString& title, TDateSelection& dateSel)
{
  setWindowTitle(title);
  if (!KitDialogMayShow(title))
    return false;
  // Fills the controls from the caller's selection, which stays untouched if the dialog is
  // cancelled.
  SelectMode(dateSel.Mode);
  reCount->setValue(dateSel.Count);
  // A date of 0 or less counts as not set, and the picker then starts at the present moment.
  dtpDate->setDateTime(PickerValue(dateSel.Date > 0 ? dateSel.Date : Now()));
  adjustSize();
  SetFormPosition(this, pos, false);
  if (exec() != QDialog::Accepted)
    return false;
  // The reverse of SelectMode: the fixed page gives 0, the weeks at entry 1 give 2. Count and Date
  // are stored in both modes, so the values of the page not in use are kept as well.
  dateSel.Mode = pcDate->currentIndex() == 0 ? 0 : cbTimeUnit->currentIndex() + 1;
  dateSel.Count = reCount->value();
  dateSel.Date = WholeDays(dtpDate);
  return true;
}

void TSelectDateDialog::keyPressEvent(QKeyEvent* event)
{
  if (HandleKitHintKey(this, event, false))
    return;
  QDialog::keyPressEvent(event);
}

bool SelectDate(const QPoint& pos, const QString& title, TDateSelection& dateSel)
{
  TSelectDateDialog dialog(MainForm());
  return dialog.Execute(pos, title, dateSel);
}
