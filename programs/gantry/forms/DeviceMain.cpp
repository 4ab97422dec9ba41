/*
 * Shows the attached portable devices, lets the user choose folders and copy settings, and runs
 * the backup, by hand or unattended from a task file. Opening a device starts a thread that reads
 * its object tree; the tree and file views are then filled from that object list, each item
 * carrying its object's index. Whatever must follow a read or a copy is handed along as a
 * callback, since both end later on the GUI thread. FDevice points into the manager and is reset
 * whenever the manager closes the device. FLoading marks values set by the program, so that they
 * do not count as changes by the user.
 */
#include "programs/gantry/forms/DeviceMain.h"

#include "backup/TaskEnums.h"
#include "editor/dialogs/FilterDialog.h"
#include "editor/dialogs/ListDialogs.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/NumberUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "foundation/DesktopUtils.h"
#include "platform/InterruptSignals.h"
#include "platform/SysErrors.h"
#include "programs/common/ProgramHelpers.h"
#include "ui/InputTextDialog.h"
#include "ui/JobThread.h"
#include "ui/ListControls.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/ShellDirDialog.h"
#include "ui/WindowUtils.h"
#include "foundation/TextLocale.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace gantry {

namespace {

// N_ marks the text for translation; it is translated where it is used, by _().
const char* const WindowText = N_("Backup files from a portable device");
// Holds the object's index in the content's flat list. A tree item without this value is a
// placeholder and stands for no object, so test isValid() before reading it: toInt() of a missing
// value gives 0, the index of the device itself.
constexpr int IndexRole = Qt::UserRole;
// A number to sort by, set in the date and size columns of the file list.
constexpr int SortRole = Qt::UserRole + 1;

// A TDateTime counts days from 30 December 1899, so 1 January 1900 gives 2.
TDateTime DateToDay(const QDate& d)
{
  return double(QDate(1899, 12, 30).daysTo(d));
}

// The reverse of DateToDay. The time of day is dropped with floor and not by truncation, so values
// before day 0 also fall on the right day: 2.75 gives 1 January 1900, -0.25 gives 29 December
// 1899.
QDate DayToDate(TDateTime t)
{
  return QDate(1899, 12, 30).addDays(qint64(std::floor(t)));
}

// Rounds the day's fraction to the nearest second: 0.5 gives 43200 seconds, which is 12:00. The
// modulo is for a fraction just below 1, such as 0.999999, which rounds to 86400 and becomes
// 00:00; without it the number of seconds would be that of a full day.
QTime FractionToTime(TDateTime t)
{
  const double f = t - std::floor(t);
  return QTime(0, 0).addSecs(int(std::lround(f * 86400)) % 86400);
}

// The numbers are keys for IconOfImage, so a number changed here must be changed there too. -1
// stands for a type without an icon.
int ImageOf(TContentType t)
{
  switch (t) {
  case TContentType::ctImage: return 8;
  case TContentType::ctDocument: return 3;
  case TContentType::ctContact: return 7;
  case TContentType::ctAudio: return 9;
  case TContentType::ctVideo: return 10;
  case TContentType::ctTelevision: return 11;
  case TContentType::ctPlayList: return 12;
  case TContentType::ctMemo: return 5;
  case TContentType::ctEmail: return 13;
  case TContentType::ctProgram: return 14;
  case TContentType::ctGenericFile: return 15;
  case TContentType::ctCalendar: return 16;
  case TContentType::ctGenericMessage: return 4;
  case TContentType::ctTypeCertificate: return 6;
  case TContentType::ctMediaCast: return 17;
  default: return -1;
  }
}

// Takes the numbers of ImageOf. Those without a case of their own, such as 3 for documents or 13
// for mail, get the plain file icon.
QIcon IconOfImage(int image, const QStyle* style)
{
  switch (image) {
  case 8: case 10: case 11: return style->standardIcon(QStyle::SP_DesktopIcon);
  case 9: case 12: case 17: return style->standardIcon(QStyle::SP_MediaVolume);
  case 14: return style->standardIcon(QStyle::SP_ComputerIcon);
  case -1: return QIcon();
  default: return style->standardIcon(QStyle::SP_FileIcon);
  }
}

// A value of the device's data: too long a text is shown shortened at its
// end, whole in the tooltip, so a folder device's path never widens the window.
class TElidedLabel : public QLabel {
public:
  // The whole text is kept in FFull because the label itself holds the shortened one; each resize
  // shortens anew from FFull, so a label that grows shows more again.
  void SetFullText(const QString& text)
  {
    FFull = text;
    setToolTip(text);
    Fit();
  }

protected:
  void resizeEvent(QResizeEvent* e) override
  {
    QLabel::resizeEvent(e);
    Fit();
  }
  // A QLabel asks for the width of its text as its minimum. With 0 the layout may make the label
  // narrower than its text, and resizeEvent then fits the text to the width given.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

private:
  // The text is cut in the middle, so that both its start and its end stay readable. The lower
  // bound of 0 keeps the width valid while the label is narrower than two pixels.
  void Fit() { setText(fontMetrics().elidedText(FFull, Qt::ElideMiddle, std::max(0, width() - 2))); }
  QString FFull;
};

// The cast is unchecked: label must be one of those that infoRow in BuildControls created as
// TElidedLabel. A plain QLabel passed here would be undefined behaviour.
void SetValueText(QLabel* label, const QString& text)
{
  static_cast<TElidedLabel*>(label)->SetFullText(text);
}

// File list items sort by the list's own key (name, date, size), not by their texts.
class TFileItem : public QTreeWidgetItem {
public:
  using QTreeWidgetItem::QTreeWidgetItem;
  // Names compare as texts without regard to case, dates and sizes by the number under SortRole.
  // As texts "10" would sort before "9", and a date would sort by its local spelling. An item that
  // is in no tree compares by name.
  bool operator<(const QTreeWidgetItem& other) const override
  {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    const QVariant a = data(column, SortRole), b = other.data(column, SortRole);
    if (column == 0)
      return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    return a.toLongLong() < b.toLongLong();
  }
};

}  // namespace

// The form's side of a run: log lines into the progress log, the folder
// into edLastDir. A copy runs on a thread of its own: its calls are posted
// to the GUI thread, in order (the device's listing calls on the GUI
// thread itself).
class TMainForm::TRunLog : public TDeviceRunObserver {
public:
  explicit TRunLog(TMainForm& form) : FForm(&form) {}
  void LogLine(const QString& line, int) override
  {
    // The line is captured by value: from the copy thread the lambda runs later, when the caller's
    // string may be gone.
    Show([line](TMainForm& f) { f.AddLogLine(line, 0); });
  }
  void CurrentItem(const QString& path) override
  {
    Show([path](TMainForm& f) { f.edLastDir->setText(path); });
  }

private:
  template <class F>
  void Show(F f)
  {
    // On the GUI thread the call is made at once, so its lines keep their place among those the
    // form writes itself. From another thread it is posted, since widgets may be used on the GUI
    // thread only.
    if (OnGuiThread())
      f(*FForm);
    else
      PostToGui([form = FForm, f = std::move(f)] {
        // Tested when the posted call runs, not when it is posted: a line that arrives after the
        // form has been destroyed is dropped.
        if (form)
          f(*form);
      });
  }

  QPointer<TMainForm> FForm;
};

// Builds the dialogs a user normally sees. The form calls them through FSetup.Prompts, so other
// functions can take their place without a change in the form.
TGantryPrompts DefaultGantryPrompts()
{
  TGantryPrompts p;
  const QString filter = SafeFormat(_("Backup tasks|*.%s"), {QStringLiteral("dbj")}) + QStringLiteral("|") + _("all|*.*");
  const auto qtFilter = [filter] {
    // Turns pairs of text and pattern divided by "|" into Qt's form: "Backup tasks|*.dbj|all|*.*"
    // becomes "Backup tasks (*.dbj);;all (*.*)". The loop steps by two and ignores a last text
    // that has no pattern. The translated texts must therefore hold no "|" beyond the one between
    // text and pattern.
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2)
      out << parts[i] + QStringLiteral(" (") + parts[i + 1] + u')';
    return out.join(QStringLiteral(";;"));
  };
  // The dialog starts at the current task when there is one, otherwise in the task folder. An
  // empty result means that the user cancelled.
  p.OpenTask = [qtFilter](const QString& folder, const QString& current) {
    return QFileDialog::getOpenFileName(nullptr, _("Load backup configuration for portable device"),
                                        current.isEmpty() ? folder : current, qtFilter());
  };
  p.SaveTask = [qtFilter](const QString& folder, const QString& current) {
    QFileDialog dialog(nullptr, _("Save backup configuration for portable device"),
                       current.isEmpty() ? folder : current, qtFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt adds this suffix only to a name without one. "my.cam" already has one in its view, which
    // is why SaveTaskAs checks the ending again.
    dialog.setDefaultSuffix(QStringLiteral("dbj"));
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first()
                                                                                    : QString();
  };
  p.ChooseDir = [](QString& dir) { return ChooseDirectory(_("Select destination directory"), true, true, QString(), dir); };
  // Asks for the folder first and proposes its last part as the device's name. Cancelling either
  // dialog gives false.
  p.FolderDevice = [](QString& name, QString& folder) {
    if (!ChooseDirectory(_("Select the folder of the device"), true, false, QString(), folder))
      return false;
    // The trailing delimiter must go first: for "/mnt/cam/" QFileInfo::fileName() is empty, for
    // "/mnt/cam" it is "cam".
    name = QFileInfo(ExcludeTrailingPathDelimiter(folder)).fileName();
    return AskText(QPoint(), _("Add folder device"), _("Name of the device:"), false, name);
  };
  return p;
}

// The task's folder and extension are dropped: "/tasks/holiday.dbj" gives
// "Tn-DevBu-holiday.desktop" in desktopDir. Tasks of the same name in different folders thus share
// one shortcut, and bbShortcutClick asks before it replaces an existing one.
QString ShortcutFileName(const QString& desktopDir, const QString& taskName)
{
  // The extension always follows, also after a name with a dot in it.
  return JoinPath(desktopDir, QStringLiteral("Tn-DevBu-") + RemoveFileExt(ExtractFileName(taskName)) +
                                  QStringLiteral(".desktop"));
}

// The controls are built before the settings are read, because ReadSettings writes into them. A
// task named in the options is only remembered here; tmStartTimer loads it once the window has
// been shown.
TMainForm::TMainForm(TGantrySetup setup, std::unique_ptr<TPortableDeviceManager> manager, QWidget* parent)
    : QWidget(parent), FSetup(std::move(setup)), FManager(std::move(manager))
{
  setObjectName(QStringLiteral("DeviceMain"));
  BuildControls();
  FTaskName = FSetup.Options.TaskName;
  ReadSettings();
  SetFilterDialogIni(FSetup.IniName, QStringLiteral("FileFilter"));
  UpdateCaption();
  imgWarning->hide();
}

TMainForm::~TMainForm()
{
  // The reading thread uses the device: it ends before the device goes.
  if (FReader) {
    FStopRead = true;
    // A QThread must not be deleted while it runs. The stop flag set before keeps the wait short:
    // the walk ends at its next object.
    FReader->wait();
    delete FReader;
  }
}

// Creates the controls, lays them out and connects their signals at the end, so that filling lists
// and setting ranges while building calls none of the form's handlers.
void TMainForm::BuildControls()
{
  auto* top = new QVBoxLayout(this);
  auto* upper = new QHBoxLayout;
  top->addLayout(upper, 3);

  // Devices and the device's data.
  auto* left = new QVBoxLayout;
  auto* devLabel = new QLabel(_("Connected devices"));
  lbDevices = new QListWidget;
  lbDevices->setObjectName(QStringLiteral("lbDevices"));
  devLabel->setBuddy(lbDevices);
  bbRefresh = new QPushButton(_("Reload device list"));
  bbRefresh->setObjectName(QStringLiteral("bbRefresh"));
  bbAddDevice = new QPushButton(_("Add folder device..."));
  bbAddDevice->setObjectName(QStringLiteral("bbAddDevice"));
  bbAddDevice->setToolTip(_("A folder (a mounted camera or card) as a device"));
  gbDevice = new QGroupBox(QStringLiteral(" "));
  gbDevice->setObjectName(QStringLiteral("gbDevice"));
  auto* info = new QGridLayout(gbDevice);
  // Each value is a TElidedLabel, which SetValueText relies on.
  const auto infoRow = [&](int row, const QString& caption, QLabel*& value, const char* name) {
    info->addWidget(new QLabel(caption), row, 0);
    value = new TElidedLabel;
    value->setObjectName(QString::fromLatin1(name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    info->addWidget(value, row, 1);
  };
  infoRow(0, _("Manufacturer:"), laManu, "laManu");
  infoRow(1, _("Description:"), laDesc, "laDesc");
  infoRow(2, _("Type:"), laType, "laType");
  infoRow(3, _("Power source:"), laPower, "laPower");
  infoRow(4, _("Firmware:"), laFirmware, "laFirmware");
  imgWarning = new QLabel;
  imgWarning->setObjectName(QStringLiteral("imgWarning"));
  imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
  imgWarning->setToolTip(_("Errors occurred when reading the directory structure"));
  info->addWidget(imgWarning, 5, 0);
  left->addWidget(devLabel);
  left->addWidget(lbDevices, 1);
  left->addWidget(bbRefresh);
  left->addWidget(bbAddDevice);
  left->addWidget(gbDevice);
  upper->addLayout(left, 2);

  // The folder tree and the file list.
  auto* split = new QSplitter(Qt::Horizontal);
  auto* treeBox = new QWidget;
  auto* treeLayout = new QVBoxLayout(treeBox);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->addWidget(new QLabel(_("Directories")));
  tvObjects = new QTreeWidget;
  tvObjects->setObjectName(QStringLiteral("tvObjects"));
  tvObjects->setHeaderHidden(true);
  tvObjects->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tvObjects->setToolTip(_("Select the directories to be backed up"));
  // eventFilter uses this to answer the space key in the tree.
  tvObjects->installEventFilter(this);
  treeLayout->addWidget(tvObjects);
  auto* fileBox = new QWidget;
  auto* fileLayout = new QVBoxLayout(fileBox);
  fileLayout->setContentsMargins(0, 0, 0, 0);
  fileLayout->addWidget(new QLabel(_("Files")));
  lvFiles = new QTreeWidget;
  lvFiles->setObjectName(QStringLiteral("lvFiles"));
  lvFiles->setRootIsDecorated(false);
  lvFiles->setHeaderLabels({_("Filename"), _("Date"), _("Size")});
  // The list sorts itself by its own rule (SortFiles), so the view's sorting
  // stays off; switching it off also makes the header unclickable, hence first.
  lvFiles->setSortingEnabled(false);
  lvFiles->header()->setSectionsClickable(true);
  lvFiles->header()->setSortIndicatorShown(true);
  // "Date" and "Size" keep their widths, "Filename" takes the rest.
  lvFiles->header()->setStretchLastSection(false);
  lvFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvFiles->header()->setSectionResizeMode(1, QHeaderView::Interactive);
  lvFiles->header()->setSectionResizeMode(2, QHeaderView::Interactive);
  lvFiles->header()->resizeSection(1, 120);
  lvFiles->header()->resizeSection(2, 70);
  fileLayout->addWidget(lvFiles);
  split->addWidget(treeBox);
  split->addWidget(fileBox);
  upper->addWidget(split, 5);

  // The settings.
  auto* settings = new QHBoxLayout;
  top->addLayout(settings);
  paFileProc = new QGroupBox(_("File processing"));
  paFileProc->setObjectName(QStringLiteral("paFileProc"));
  auto* proc = new QGridLayout(paFileProc);
  cbComp = new QCheckBox(_("Compress files"));
  cbComp->setObjectName(QStringLiteral("cbComp"));
  cbZipComp = new QCheckBox(_("as zip"));
  cbZipComp->setObjectName(QStringLiteral("cbZipComp"));
  lbComp = new QLabel(_("No compression for these types:"));
  NoCompList = new QListWidget;
  NoCompList->setObjectName(QStringLiteral("NoCompList"));
  // Rows that wrap at the list's width and scroll down: at any width every type can be reached.
  NoCompList->setFlow(QListView::LeftToRight);
  NoCompList->setWrapping(true);
  NoCompList->setResizeMode(QListView::Adjust);
  NoCompList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  NoCompList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  NoCompList->setToolTip(_("File types not to compress"));
  NoCompList->setMinimumHeight(60);
  bbNoComp = new QPushButton(QStringLiteral("..."));
  bbNoComp->setObjectName(QStringLiteral("bbNoComp"));
  bbNoComp->setToolTip(_("Select file types not to be compressed"));
  proc->addWidget(cbComp, 0, 0);
  proc->addWidget(cbZipComp, 0, 1);
  proc->addWidget(lbComp, 1, 0, 1, 2);
  proc->addWidget(NoCompList, 2, 0, 1, 2);
  proc->addWidget(bbNoComp, 2, 2, Qt::AlignTop);
  settings->addWidget(paFileProc, 3);

  auto* middle = new QVBoxLayout;
  rgOverwrite = new QGroupBox(_("Overwrite"));
  rgOverwrite->setObjectName(QStringLiteral("rgOverwrite"));
  auto* ov = new QVBoxLayout(rgOverwrite);
  FOverwriteGroup = new QButtonGroup(this);
  const QStringList ovTexts = {_("existing files when older"), _("all existing files"), _("no existing files")};
  // The button's id is the number that is stored as Config.Overwrite, so the order of these texts
  // must not change: saved tasks and settings hold that number.
  for (int i = 0; i < ovTexts.size(); ++i) {
    auto* r = new QRadioButton(ovTexts[i]);
    r->setObjectName(QStringLiteral("rgOverwrite%1").arg(i));
    FOverwriteGroup->addButton(r, i);
    ov->addWidget(r);
  }
  cbArchive = new QCheckBox(_("Mark copied files as not archived"));
  cbArchive->setObjectName(QStringLiteral("cbArchive"));
  middle->addWidget(rgOverwrite);
  middle->addWidget(cbArchive);
  middle->addStretch();
  settings->addLayout(middle, 2);

  gbTimeSlot = new QGroupBox(_("Time slot"));
  gbTimeSlot->setObjectName(QStringLiteral("gbTimeSlot"));
  auto* ts = new QGridLayout(gbTimeSlot);
  cbTimeSlot = new QComboBox;
  cbTimeSlot->setObjectName(QStringLiteral("cbTimeSlot"));
  // The order matters: the index of an entry is converted directly to TTimeMode, and
  // UpdateTimeSlotControls chooses the fields to show by the same index.
  cbTimeSlot->addItems({_("All"), _("All since"), _("All before"), _("Time period"), _("Today from"),
                        _("Not older than"), _("Older than")});
  lbFrom = new QLabel(_("from:"));
  lbTo = new QLabel(_("to:"));
  FromDate = new QDateTimeEdit;
  FromDate->setObjectName(QStringLiteral("FromDate"));
  FromDate->setCalendarPopup(true);
  ToDate = new QDateEdit;
  ToDate->setObjectName(QStringLiteral("ToDate"));
  ToDate->setCalendarPopup(true);
  reDays = new QSpinBox;
  reDays->setObjectName(QStringLiteral("reDays"));
  reDays->setRange(1, 9999);
  lbDays = new QLabel(_("days"));
  ts->addWidget(cbTimeSlot, 0, 0, 1, 3);
  ts->addWidget(lbFrom, 1, 0);
  ts->addWidget(FromDate, 1, 1);
  // Shares the grid cell with FromDate. This works because UpdateTimeSlotControls shows at most
  // one of the two.
  ts->addWidget(reDays, 1, 1);
  ts->addWidget(lbDays, 1, 2);
  ts->addWidget(lbTo, 2, 0);
  ts->addWidget(ToDate, 2, 1);
  ts->setRowStretch(3, 1);
  settings->addWidget(gbTimeSlot, 2);

  gbFilter = new QGroupBox(_("Filter"));
  gbFilter->setObjectName(QStringLiteral("gbFilter"));
  auto* fl = new QGridLayout(gbFilter);
  edFilterMask = new QLineEdit;
  edFilterMask->setObjectName(QStringLiteral("edFilterMask"));
  edFilterMask->setReadOnly(true);
  edFilterMask->setToolTip(_("Filter for filenames"));
  lbRegular = new QLabel(_("As regular expression"));
  FilterBtn = new QPushButton(_("Settings"));
  FilterBtn->setObjectName(QStringLiteral("FilterBtn"));
  FilterBtn->setToolTip(_("Edit filename filter"));
  fl->addWidget(edFilterMask, 0, 0, 1, 2);
  fl->addWidget(lbRegular, 1, 0);
  fl->addWidget(FilterBtn, 1, 1);
  fl->setRowStretch(2, 1);
  settings->addWidget(gbFilter, 2);

  auto* destRow = new QHBoxLayout;
  auto* destLabel = new QLabel(_("Destination directory:"));
  edDestDir = new QComboBox;
  edDestDir->setObjectName(QStringLiteral("edDestDir"));
  edDestDir->setEditable(true);
  edDestDir->setMaxCount(DestHistoryCount);
  edDestDir->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  destLabel->setBuddy(edDestDir);
  bbPhDir = new QPushButton(QStringLiteral("%"));
  bbPhDir->setObjectName(QStringLiteral("bbPhDir"));
  bbPhDir->setToolTip(_("Insert placeholder"));
  bbDestDir = new QPushButton(QStringLiteral("..."));
  bbDestDir->setObjectName(QStringLiteral("bbDestDir"));
  bbDestDir->setToolTip(_("Select backup directory"));
  for (QPushButton* b : {bbPhDir, bbDestDir})
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  destRow->addWidget(destLabel);
  destRow->addWidget(edDestDir, 1);
  destRow->addWidget(bbPhDir);
  destRow->addWidget(bbDestDir);
  top->addLayout(destRow);
  edLastDir = new QLineEdit;
  edLastDir->setObjectName(QStringLiteral("edLastDir"));
  edLastDir->setReadOnly(true);
  top->addWidget(edLastDir);

  auto* buttons = new QHBoxLayout;
  const auto button = [&](QPushButton*& b, const char* name, const QString& text, const QString& hint) {
    b = new QPushButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(hint);
    buttons->addWidget(b);
  };
  button(bbReset, "bbReset", _("Reset"), _("Reset to default configuration"));
  button(bbOpen, "bbOpen", _("Open"), _("Open backup task"));
  button(bbSave, "bbSave", _("Save"), _("Save configuration as task"));
  button(bbSaveAs, "bbSaveAs", _("Save as"), _("Save as new task"));
  button(bbShortcut, "bbShortcut", _("Shortcut"), _("Create Desktop shortcut"));
  buttons->addStretch();
  button(bbStart, "bbStart", _("Start backup"), _("Start backup"));
  buttons->addStretch();
  button(bbHelp, "bbHelp", _("Help"), _("Program help"));
  button(bbInfo, "bbInfo", _("Info"), _("Version info"));
  button(bbQuit, "bbQuit", _("Quit"), _("Quit program and save settings"));
  top->addLayout(buttons);

  auto* logRow = new QHBoxLayout;
  meProgress = new QPlainTextEdit;
  meProgress->setObjectName(QStringLiteral("meProgress"));
  meProgress->setReadOnly(true);
  meProgress->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  meProgress->setLineWrapMode(QPlainTextEdit::NoWrap);
  bbCopy = new QPushButton(_("Copy"));
  bbCopy->setObjectName(QStringLiteral("bbCopy"));
  bbCopy->setToolTip(_("Copy to clipboard"));
  logRow->addWidget(meProgress, 1);
  logRow->addWidget(bbCopy, 0, Qt::AlignTop);
  top->addLayout(logRow, 2);

  tmStart = new QTimer(this);
  tmStart->setObjectName(QStringLiteral("tmStart"));
  // Fires once, a second after showEvent starts it; tmStartTimer then lists the devices and loads
  // the start task.
  tmStart->setSingleShot(true);
  tmStart->setInterval(1000);

  connect(tmStart, &QTimer::timeout, this, &TMainForm::tmStartTimer);
  connect(bbRefresh, &QPushButton::clicked, this, [this] { LoadDeviceList(QString()); });
  connect(bbAddDevice, &QPushButton::clicked, this, &TMainForm::bbAddDeviceClick);
  // itemClicked comes from the mouse and not from setCurrentRow, so marking a row in code, as
  // ShowTask does, does not open and read the device a second time.
  connect(lbDevices, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!Busy())
      SelectDevice(lbDevices->row(item), true);
  });
  // This signal also comes when code expands a node. ShowObjectTree and NodeOfIndex depend on that
  // to have the child nodes made.
  connect(tvObjects, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { ExpandNode(node); });
  connect(tvObjects, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
    ShowFiles(node->data(0, IndexRole).toInt());
  });
  connect(lvFiles->header(), &QHeaderView::sectionClicked, this, [this](int column) { SortFiles(column); });
  // clicked is sent for a user's action but not for setChecked, so ShowCopyConfig can set the
  // boxes without marking the task as changed. With toggled that would no longer hold.
  connect(cbComp, &QCheckBox::clicked, this, [this] {
    UpdateCompressControls();
    ConfigChange();
  });
  connect(cbZipComp, &QCheckBox::clicked, this, [this] {
    UpdateCompressControls();
    ConfigChange();
  });
  connect(bbNoComp, &QPushButton::clicked, this, &TMainForm::bbNoCompClick);
  connect(FOverwriteGroup, &QButtonGroup::idClicked, this, [this] { ConfigChange(); });
  connect(cbArchive, &QCheckBox::clicked, this, [this] { ConfigChange(); });
  // Unlike clicked, this signal also comes when code sets the index, hence the test of FLoading.
  connect(cbTimeSlot, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (FLoading)
      return;
    // An index outside 0 to 6, such as the -1 of an empty box, counts as tmAll.
    const TTimeMode mode = index >= 0 && index <= 6 ? TTimeMode(index) : TTimeMode::tmAll;
    if (mode != FConfig.TmPeriod.Mode) {
      // Must come before the mode is changed: ReadTimeSlot takes the time of day from the picker
      // only while the mode is still tmToday, and UpdateTimeSlotControls then fills the picker
      // again from what was read.
      ReadTimeSlot();  // as the controls of the mode left show it
      FConfig.TmPeriod.Mode = mode;
      UpdateTimeSlotControls();
    }
    ConfigChange();
  });
  connect(FromDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
    if (FLoading)
      return;
    // Setting the other picker below sends its own change signal. The flag makes that handler
    // return at once, so the two do not correct each other in turn.
    FLoading = true;
    // In this mode the picker shows a time, kept as a fraction of the day in whole minutes: 06:30
    // is 390 minutes, so 390 / 1440 = 0.2708. The order of the two dates does not matter here.
    if (FConfig.TmPeriod.Mode == TTimeMode::tmToday) {
      const QTime t = FromDate->time();
      FConfig.TmPeriod.DayTime = (t.hour() * 60 + t.minute()) / 1440.0;
    } else if (FromDate->date() > ToDate->date()) {
      // Keeps the period from ending before it starts: with 5 May as the end, choosing 10 May as
      // the start moves the end to 11 May.
      ToDate->setDate(FromDate->date().addDays(1));
    }
    FLoading = false;
    ConfigChange();
  });
  connect(ToDate, &QDateEdit::dateChanged, this, [this] {
    if (FLoading)
      return;
    FLoading = true;
    // The same rule from the other side, but here the start is moved to the very day chosen as the
    // end.
    if (FromDate->date() > ToDate->date())
      FromDate->setDate(ToDate->date());
    FLoading = false;
    ConfigChange();
  });
  connect(reDays, &QSpinBox::valueChanged, this, [this] { ConfigChange(); });
  connect(FilterBtn, &QPushButton::clicked, this, &TMainForm::FilterBtnClick);
  connect(edDestDir, &QComboBox::editTextChanged, this, [this] { ConfigChange(); });
  // The caret is kept for bbPhDirClick, which inserts the placeholder at this position.
  connect(edDestDir->lineEdit(), &QLineEdit::cursorPositionChanged, this, [this](int, int pos) { FDestCaret = pos; });
  connect(bbPhDir, &QPushButton::clicked, this, &TMainForm::bbPhDirClick);
  connect(bbDestDir, &QPushButton::clicked, this, &TMainForm::bbDestDirClick);
  connect(bbReset, &QPushButton::clicked, this, &TMainForm::bbResetClick);
  connect(bbOpen, &QPushButton::clicked, this, &TMainForm::bbOpenClick);
  connect(bbSave, &QPushButton::clicked, this, &TMainForm::bbSaveClick);
  connect(bbSaveAs, &QPushButton::clicked, this, [this] { SaveTaskAs(); });
  connect(bbShortcut, &QPushButton::clicked, this, &TMainForm::bbShortcutClick);
  connect(bbStart, &QPushButton::clicked, this, &TMainForm::bbStartClick);
  connect(bbHelp, &QPushButton::clicked, this, [] { ShowHelpTopic(QStringLiteral("tn-device.html")); });
  connect(bbInfo, &QPushButton::clicked, this, [this] {
    InfoMessageAt(QPoint(), GetProgramInfoText(FSetup.TnPath, QString(), 3), TDefaultMonitor::dmMainForm);
  });
  // Goes through closeEvent, so the question about unsaved changes and the writing of the settings
  // apply here too.
  connect(bbQuit, &QPushButton::clicked, this, &QWidget::close);
  connect(bbCopy, &QPushButton::clicked, this, &TMainForm::bbCopyClick);
}

// --- settings ----------------------------------------------------------------------

void TMainForm::ApplyFilterConfig()
{
  // Carries the stored settings over into FFilter, which the filter dialog edits and
  // ShowFilterText shows. A filter text that is refused gives no message, and the mode is set all
  // the same.
  FFilter.SetRegular(FConfig.Regular);
  try {
    FFilter.SetFilter(FConfig.Filter);
  } catch (const Exception&) {
  }
  FFilter.SetMode(FConfig.FilterMode);
}

void TMainForm::ShowCopyConfig()
{
  // button() gives nullptr for a number without a button, as a settings or task file may hold; the
  // choice then stays as it was.
  if (auto* b = FOverwriteGroup->button(FConfig.Overwrite))
    b->setChecked(true);
  cbArchive->setChecked(FConfig.ArchBit);
  cbComp->setChecked(FConfig.Compress);
  cbZipComp->setChecked(FConfig.CompressAsZip);
  ShowNoCompList();
}

void TMainForm::ReadSettings()
{
  TGantrySettings s;
  try {
    s = ReadGantrySettings(TMemIniFile(FSetup.IniName));
  } catch (const Exception&) {
    // An unreadable settings file gives the defaults.
  }
  FConfig = s.Config;
  FDestHistory = s.DestHistory;
  FFolderDevices = s.FolderDevices;
  // A position is used only when both values are 0 or more; otherwise the window system places the
  // window.
  if (s.Top >= 0 && s.Left >= 0)
    move(s.Left, s.Top);
  // Filling the box changes its edit text, which would reach ConfigChange without this flag.
  FLoading = true;
  edDestDir->clear();
  edDestDir->addItems(FDestHistory);
  FLoading = false;
  ApplyFilterConfig();
  ShowCopyConfig();
}

void TMainForm::WriteSettings()
{
  // Brings the time slot in FConfig up to date before FConfig is copied below. The fields set
  // after the copy come straight from the controls and the filter.
  ReadTimeSlot();
  AddComboTextToHistory(edDestDir);
  TGantrySettings s;
  s.Top = y();
  s.Left = x();
  s.Config = FConfig;
  // checkedId() is -1 while no button is checked; 0, the first choice, is stored then.
  s.Config.Overwrite = FOverwriteGroup->checkedId() < 0 ? 0 : FOverwriteGroup->checkedId();
  s.Config.ArchBit = cbArchive->isChecked();
  s.Config.Compress = cbComp->isChecked();
  s.Config.CompressAsZip = cbComp->isChecked() && cbZipComp->isChecked();
  s.Config.Regular = FFilter.Regular();
  s.Config.FilterMode = FFilter.Mode();
  s.Config.Filter = FFilter.Filter();
  for (int i = 0; i < edDestDir->count(); ++i)
    s.DestHistory << edDestDir->itemText(i);
  // A failure is reported but not passed on, so closeEvent still closes the window when the
  // settings cannot be written.
  try {
    TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(FSetup.IniName, false);
    WriteGantrySettings(ini, s, FSetup.ProgramName, FSetup.Version);
    ini.Save();
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
  }
}

void TMainForm::SetEditStatus(TEditStatus status)
{
  // While no task has a name the status stays as it is. Changes made before a task is opened or
  // saved thus enable no "Save" button and raise no question on closing.
  if (FTaskName.isEmpty())
    return;
  FEditStatus = status;
  bbSave->setEnabled(status == TEditStatus::esChanged && !FRunning);
}

void TMainForm::ConfigChange()
{
  if (!FLoading)
    SetEditStatus(TEditStatus::esChanged);
}

void TMainForm::UpdateCaption()
{
  setWindowTitle(MakeWindowCaption(_(WindowText), FTaskName.isEmpty() ? QString() : RemoveFileExt(ExtractFileName(FTaskName))));
}

void TMainForm::showEvent(QShowEvent* e)
{
  QWidget::showEvent(e);
  // The rest is for the first showing; a window that was hidden and shown again keeps its size and
  // its state.
  if (FShown)
    return;
  FShown = true;
  FLoading = true;
  if (edDestDir->count() > 0)
    edDestDir->setCurrentIndex(0);
  FLoading = false;
  ShowTimeSlot();
  ShowFilterText();
  UpdateCompressControls();
  // The designed size, as far as the screen has room for it.
  if (const QScreen* monitor = screen()) {
    const QSize room = monitor->availableGeometry().size();
    layout()->activate();  // the controls hidden above no longer count
    // The screen's room limits the wanted size, and the minimum size wins over both, so on a very
    // small screen the window may be larger than the room.
    const QSize want = sizeHint().boundedTo(room).expandedTo(minimumSizeHint());
    if (want != size())
      resize(want);
  }
  bbSave->setEnabled(false);
  bbShortcut->setEnabled(false);
  // Set after the controls have been filled, so the window starts without unsaved changes.
  FEditStatus = TEditStatus::esNew;
  tmStart->start();
}

void TMainForm::closeEvent(QCloseEvent* e)
{
  if (FReader) {
    // The read stops first; the window closes when it has.
    FStopRead = true;
    // The finished handler in ReadTree sees this flag and calls close() again, which then takes
    // the normal path below.
    FCloseWanted = true;
    e->ignore();
    return;
  }
  // A running copy cannot be stopped from here, so closing is refused. 2 from QuerySaveChanges
  // means that the user broke off. FRunning is tested first, so no question appears during a copy.
  if (FRunning || QuerySaveChanges() >= 2) {
    e->ignore();
    return;
  }
  WriteSettings();
  e->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e)
{
  if (watched == tvObjects && e->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(e);
    // Space shows the current folder's files and is consumed, so it does not change the tree's
    // selection, which is the list of folders to copy. With a modifier key the tree gets the key
    // as usual.
    if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
      if (QTreeWidgetItem* item = tvObjects->currentItem())
        ShowFiles(item->data(0, IndexRole).toInt());
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

// --- log ---------------------------------------------------------------------------

void TMainForm::AddLogLine(const QString& text, int indent)
{
  meProgress->appendPlainText(QString(indent, u' ') + text);
}

void TMainForm::SaveLogFile()
{
  // Exceptions are left to the caller: CloseAfterTask shows them and keeps the window open.
  SaveLogLines(TaskLogName(FSetup.SettingsFolder, FTaskName), meProgress->toPlainText().split(u'\n'));
}

void TMainForm::ShowObjectCount(int count, bool newLine)
{
  const QString text = QStringLiteral("    ") + SafeFormat(_("%u objects found"), {count});
  if (newLine) {
    AddLogLine(text, 0);
    return;
  }
  // Replaces the last line of the log in place. Nothing else may be logged between the call with
  // newLine and these updates, or that other line would be overwritten. The selection covers the
  // whole line because the log does not wrap its lines.
  QTextCursor c = meProgress->textCursor();
  c.movePosition(QTextCursor::End);
  c.select(QTextCursor::LineUnderCursor);
  c.insertText(text);
}

// --- devices and tree ------------------------------------------------------------------

int TMainForm::LoadDeviceList(const QString& header)
{
  imgWarning->hide();
  meProgress->clear();
  lbDevices->clear();
  // Listing opens no device; the one shown stays usable.
  TRunLog log(*this);
  const int count = LogDeviceList(*FManager, header, log);
  // The rows are in the manager's order, so a row number can be passed to GetDevice as the index
  // of the device.
  for (int i = 0; i < count; ++i)
    lbDevices->addItem(FManager->DeviceNameAt(i));
  return count;
}

void TMainForm::SelectDevice(int index, bool selectStorages)
{
  lbDevices->setCurrentRow(index);
  FMissingFolders.clear();
  try {
    // GetDevice closes the current device before it opens the chosen one. After an exception the
    // old pointer is therefore invalid, and the views filled from it are cleared with it.
    FDevice = FManager->GetDevice(index);
  } catch (const Exception& e) {
    FDevice = nullptr;
    tvObjects->clear();
    lvFiles->clear();
    ErrorMessage(e.Message());
    return;
  }
  ShowDeviceInfo();
  imgWarning->hide();
  if (!FDevice)
    return;
  AddLogLine(_("Selected: ") + FDevice->DeviceName(), 2);
  // The read goes on after this call returns, so whatever needs the tree belongs in the callback.
  ReadTree([this, selectStorages] {
    // FDevice is nullptr here when the read was stopped.
    if (!FDevice)
      return;
    ShowObjectTree();
    // A device chosen by a click starts with all its storages selected, which stands for the whole
    // device. Loading a task does not come through here and selects the stored folders instead.
    if (selectStorages && tvObjects->topLevelItemCount() > 0) {
      QTreeWidgetItem* root = tvObjects->topLevelItem(0);
      for (int i = 0; i < root->childCount(); ++i)
        root->child(i)->setSelected(true);
    }
  });
}

void TMainForm::ShowDeviceInfo()
{
  if (!FDevice)
    return;
  // SaveTask takes the device name of a task from this title, so the title must hold the plain
  // name and nothing else.
  gbDevice->setTitle(FDevice->DeviceName());
  SetValueText(laManu, FDevice->Manufacturer());
  SetValueText(laType, FDevice->DeviceTypeAsString());
  SetValueText(laDesc, FDevice->Description());
  // In " (%1%)" the second percent sign is plain text: a level of 80 gives " (80%)".
  SetValueText(laPower, FDevice->PowerSourceAsString() + QStringLiteral(" (%1%)").arg(FDevice->PowerLevel()));
  SetValueText(laFirmware, FDevice->Firmware());
}

void TMainForm::ReadTree(std::function<void()> done)
{
  // Needs an open FDevice and no other read under way, since FReader holds one thread. done is
  // called on the GUI thread after the read, also after a stopped one, so it must test FDevice
  // first. It is not called when the window closes at the end of the read.
  tvObjects->clear();
  lvFiles->clear();
  // The thread works with this bare pointer, so the device must stay open until the thread ends.
  // SetBusy disables the controls that could close it, and the destructor waits for the thread.
  TPortableDeviceContent* content = FDevice->Content();
  AddLogLine(_("Reading the directory structure"), 2);
  ShowObjectCount(0, true);
  FStopRead = false;
  FReadCount = 0;
  FReader = QThread::create([this, content] {
    content->Refresh(
        [this](int index, const QString&) {
          // The index of the object just found serves as the count while reading, so it runs one
          // behind: with 500 objects the last index is 499. The finished handler shows the true
          // number. This runs on the reading thread and must touch no control; the timer below
          // does the showing.
          FReadCount = index;
          // An interrupt of the program is passed on to the walk through the same flag that
          // closeEvent sets.
          if (InterruptRequested())
            FStopRead = true;
        },
        &FStopRead);
  });
  // Quit stays enabled, because closeEvent can stop a read.
  SetBusy(true, true);
  auto* progress = new QTimer(this);
  progress->setInterval(100);
  connect(progress, &QTimer::timeout, this, [this] { ShowObjectCount(FReadCount, false); });
  // With the form as the context the handler runs on the GUI thread, so it may use the controls.
  // It is connected before the thread starts; otherwise a very short read could end unnoticed.
  connect(FReader, &QThread::finished, this, [this, progress, content, done = std::move(done)] {
    // Stopped before anything is logged below: a later tick would write the count over the newest
    // log line.
    progress->stop();
    progress->deleteLater();
    FReader->deleteLater();
    // Must be cleared before close() or done() is called below. closeEvent takes a set FReader for
    // a running read and would refuse to close.
    FReader = nullptr;
    SetBusy(false, true);
    // A stopped walk leaves a partial tree. The device is closed, so that no backup can be made
    // from it that looks complete.
    if (content->Stopped()) {
      AddLogLine(QStringLiteral("  *** ") + _("The reading of the directory structure was stopped"), 0);
      FManager->CloseDevice();
      FDevice = nullptr;
    } else {
      ShowObjectCount(content->ObjectCount(), false);
      AddLogLine(SafeFormat(_("%u directories found"), {content->FolderCount()}), 4);
      if (!content->ErrorObjects().isEmpty()) {
        imgWarning->show();
        AddLogLine(QStringLiteral("* ") + _("Errors occurred when reading the directory structure") + u':', 0);
        for (const TErrorEntry& e : content->ErrorObjects()) {
          // The object may not be in the list; its name is then left empty in the message.
          TPortableDeviceObject* o = content->GetObjectByID(e.ObjectID);
          AddLogLine(SafeFormat(_("Object \"%s\" (%s): %s"), {e.ObjectID, o ? o->DisplayName() : QString(),
                                                             SysErrorMessage(ErrnoToSysError(e.ErrorCode))}),
                     4);
        }
      }
    }
    if (FCloseWanted) {
      FCloseWanted = false;
      // When the user breaks off the closing at the question about changes, close() gives false
      // and the work goes on with done().
      if (close())
        return;
    }
    done();
  });
  progress->start();
  FReader->start();
}

void TMainForm::ShowObjectTree()
{
  tvObjects->clear();
  lvFiles->clear();
  TPortableDeviceContent* content = FDevice ? FDevice->Content() : nullptr;
  if (content) {
    if (TPortableDeviceObject* dev = content->DeviceObject()) {
      auto* node = new QTreeWidgetItem(tvObjects, {dev->DisplayName()});
      node->setData(0, IndexRole, dev->Index());
      node->setIcon(0, style()->standardIcon(QStyle::SP_DriveHDIcon));
      AddFolderNodes(node, dev);
      // Expanding sends itemExpanded, so ExpandNode replaces the nodes just added with sorted
      // ones. Pointers to child nodes taken before this line would be invalid after it.
      node->setExpanded(true);
    }
  }
}

void TMainForm::AddFolderNodes(QTreeWidgetItem* node, TPortableDeviceObject* obj)
{
  for (int i = 0; i < obj->ChildCount(); ++i) {
    TPortableDeviceObject* c = obj->Children(i);
    // Storages and folders go into the tree; the files of a folder are listed by ShowFiles.
    if (!c || (c->ObjectType() != TObjectType::otRoot && c->ObjectType() != TObjectType::otFolder))
      continue;
    // For an object without a name the last part of its ID is shown: "s1/DCIM" gives "DCIM". Both
    // kinds of slashes count as dividers.
    QString caption = c->DisplayName();
    if (caption.isEmpty())
      caption = c->ObjectID().section(u'/', -1).section(u'\\', -1);
    auto* child = new QTreeWidgetItem(node, {caption});
    child->setData(0, IndexRole, c->Index());
    child->setIcon(0, style()->standardIcon(c->ObjectType() == TObjectType::otRoot ? QStyle::SP_DriveFDIcon
                                                                                     : QStyle::SP_DirIcon));
    // Has no IndexRole, by which SelectedIndices and NodeOfIndex tell it from a folder. Every
    // folder gets one, also a folder without subfolders; opening such a folder simply removes it.
    new QTreeWidgetItem(child);  // placeholder: the node can be expanded
  }
}

void TMainForm::ExpandNode(QTreeWidgetItem* node)
{
  TPortableDeviceObject* obj = FDevice ? FDevice->Content()->GetObject(node->data(0, IndexRole).toInt()) : nullptr;
  tvObjects->setUpdatesEnabled(false);
  // Deletes the placeholder on the first opening and the earlier nodes on a later one. The nodes
  // are made anew each time, so selections and opened branches below this node are lost, and no
  // pointer to a node below it may be kept across an expansion.
  qDeleteAll(node->takeChildren());
  if (obj)
    AddFolderNodes(node, obj);
  node->sortChildren(0, Qt::AscendingOrder);
  tvObjects->setUpdatesEnabled(true);
}

QTreeWidgetItem* TMainForm::NodeOfIndex(int objectIndex, bool expand)
{
  if (!FDevice || tvObjects->topLevelItemCount() == 0)
    return nullptr;
  TPortableDeviceContent* content = FDevice->Content();
  // The chain of parents from the device node down to the object.
  QList<int> chain;
  // Follows the parents up to the device: for folder 7 in storage 1 of device 0 the chain becomes
  // 0, 1, 7. The loop ends where GetObject finds no parent.
  for (TPortableDeviceObject* o = content->GetObject(objectIndex); o; o = content->GetObject(o->ParentIndex()))
    chain.prepend(o->Index());
  QTreeWidgetItem* node = tvObjects->topLevelItem(0);
  // The tree shown must belong to the same device object; otherwise the indices mean nothing in
  // it.
  if (chain.isEmpty() || node->data(0, IndexRole).toInt() != chain.first())
    return nullptr;
  for (int i = 1; i < chain.size() && node; ++i) {
    // The children exist only after the expansion, since ExpandNode makes them, so this must come
    // before the search below. Without expand the method finds only nodes that have been made
    // already.
    if (expand && !node->isExpanded())
      node->setExpanded(true);
    QTreeWidgetItem* next = nullptr;
    for (int k = 0; k < node->childCount(); ++k) {
      // Without the test of isValid() a placeholder would read as index 0.
      if (node->child(k)->data(0, IndexRole).isValid() && node->child(k)->data(0, IndexRole).toInt() == chain[i])
        next = node->child(k);
    }
    // Becomes nullptr when the object has no node on this level, which ends the loop and is the
    // result.
    node = next;
  }
  return node;
}

void TMainForm::SelectFolderNode(int objectIndex)
{
  // A stored folder at any depth is selected again: its parents are expanded.
  if (QTreeWidgetItem* node = NodeOfIndex(objectIndex, true))
    node->setSelected(true);
}

QList<int> TMainForm::SelectedIndices() const
{
  QList<int> out;
  for (QTreeWidgetItem* item : tvObjects->selectedItems()) {
    // A placeholder can be selected like any other item; it stands for no object and is skipped.
    if (item->data(0, IndexRole).isValid())
      out << item->data(0, IndexRole).toInt();
  }
  return out;
}

QStringList TMainForm::SelectedPaths() const
{
  QStringList out;
  if (!FDevice)
    return out;
  // Tasks store paths and not indices: an index is a place in the list of one read and may mean
  // another object after the next.
  for (const int index : SelectedIndices()) {
    if (TPortableDeviceObject* o = FDevice->Content()->GetObject(index))
      out << o->Path();
  }
  return out;
}

void TMainForm::ShowFiles(int objectIndex)
{
  lvFiles->clear();
  TPortableDeviceObject* folder = FDevice ? FDevice->Content()->GetObject(objectIndex) : nullptr;
  if (!folder)
    return;
  // There must be no return between this line and the restoring at the end, or the wait cursor
  // would stay.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QChar dec = TextLocale().decimalPoint().at(0);
  for (int i = 0; i < folder->ChildCount(); ++i) {
    TPortableDeviceObject* f = folder->Children(i);
    if (!f || f->ObjectType() != TObjectType::otFile)
      continue;
    const auto time = f->LastWriteTime();
    auto* item = new TFileItem(lvFiles);
    item->setText(0, f->DisplayName());
    item->setText(1, time ? TextLocale().toString(LocalQtFromDateTime(*time), QLocale::ShortFormat) : _("unknown"));
    item->setText(2, SizeToText(f->Size(), false, false, dec));
    item->setData(0, IndexRole, f->Index());
    // A file without a known time gets 0, the start of 1970, and so sorts before the files with
    // later dates.
    item->setData(1, SortRole, time ? LocalQtFromDateTime(*time).toMSecsSinceEpoch() : 0);
    item->setData(2, SortRole, f->Size());
    item->setIcon(0, IconOfImage(ImageOf(f->ContentType()), style()));
  }
  // FSortTag holds the column in its low four bits and 16 for descending order: 17 is the date
  // column with the newest first. The order last chosen is applied again to each folder shown.
  const int column = FSortTag & 15;
  lvFiles->sortItems(column, (FSortTag & 16) ? Qt::DescendingOrder : Qt::AscendingOrder);
  lvFiles->header()->setSortIndicator(column, (FSortTag & 16) ? Qt::DescendingOrder : Qt::AscendingOrder);
  QApplication::restoreOverrideCursor();
}

void TMainForm::SortFiles(int column)
{
  bool descending;
  // A second click on the same column turns the order round. From tag 0, a click on "Size" gives 2
  // + 16 = 18, largest first, and the next click gives 2, smallest first.
  if (column == (FSortTag & 15))
    descending = !(FSortTag & 16);
  else
    descending = column != 0;  // dates and sizes start with the newest and largest
  FSortTag = column + (descending ? 16 : 0);
  lvFiles->sortItems(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  lvFiles->header()->setSortIndicator(column, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// --- settings controls ---------------------------------------------------------------

void TMainForm::UpdateCompressControls()
{
  const bool on = cbComp->isChecked();
  NoCompList->setVisible(on);
  bbNoComp->setVisible(on);
  lbComp->setVisible(on);
  cbZipComp->setVisible(on);
  if (!on)
    cbZipComp->setChecked(false);
  // SaveTask and RunBackup take these two values from FConfig and do not look at the boxes, as
  // they do for overwriting and the archive mark. This method must therefore be called after each
  // change of the boxes, also one made in code.
  FConfig.Compress = on;
  FConfig.CompressAsZip = on && cbZipComp->isChecked();
}

void TMainForm::ShowNoCompList()
{
  NoCompList->clear();
  NoCompList->addItems(FConfig.NoCompTypes);
}

void TMainForm::ShowFilterText()
{
  lbRegular->setVisible(FFilter.Regular());
  switch (FFilter.Mode()) {
  case TFilterMode::fmInclude: edFilterMask->setText(SafeFormat(_("only %s"), {FFilter.Filter()})); break;
  case TFilterMode::fmExclude: edFilterMask->setText(SafeFormat(_("all except %s"), {FFilter.Filter()})); break;
  default: edFilterMask->setText(_("All files")); break;
  }
}

void TMainForm::ShowTimeSlot()
{
  // FLoading keeps the handlers quiet while the stored values go into the controls. The mode must
  // be set before UpdateTimeSlotControls is called, which goes by the index of the box; the start
  // date is set there as well.
  FLoading = true;
  const TTimePeriod& p = FConfig.TmPeriod;
  ToDate->setDate(DayToDate(p.Dat2));
  reDays->setValue(p.Days);
  cbTimeSlot->setCurrentIndex(int(p.Mode));
  FLoading = false;
  UpdateTimeSlotControls();  // sets the picker
}

void TMainForm::ReadTimeSlot()
{
  TTimePeriod& p = FConfig.TmPeriod;
  // The dates are read in every mode, also while their pickers are hidden, so a date entered in
  // one mode is still there when the user comes back to it.
  p.Dat1 = DateToDay(FromDate->date());
  p.Dat2 = DateToDay(ToDate->date());
  // The picker shows the time of day in "Today from" only.
  if (p.Mode == TTimeMode::tmToday) {
    const QTime t = FromDate->time();
    p.DayTime = (t.hour() * 60 + t.minute()) / 1440.0;
  }
  p.Days = reDays->value();
}

void TMainForm::UpdateTimeSlotControls()
{
  for (QWidget* w : std::initializer_list<QWidget*>{lbDays, reDays, lbFrom, lbTo, FromDate, ToDate})
    w->hide();
  // A display format clears what it does not show and fixes the range of
  // the rest: the slot's date and time of day are set again after it.
  const bool loading = FLoading;
  // The value before is kept and put back at the end instead of false, since this method may be
  // called while a caller is still loading.
  FLoading = true;
  FromDate->setDisplayFormat(TextLocale().dateFormat(QLocale::ShortFormat));
  switch (cbTimeSlot->currentIndex()) {
  case 1: FromDate->show(); break;
  case 2: ToDate->show(); break;
  case 3:
    lbFrom->show();
    lbTo->show();
    FromDate->show();
    ToDate->show();
    break;
  case 4:
    FromDate->setDisplayFormat(QStringLiteral("HH:mm"));
    FromDate->show();
    break;
  case 5:
  case 6:
    reDays->show();
    lbDays->show();
    break;
  default: break;
  }
  FromDate->clearMinimumDateTime();
  FromDate->clearMaximumDateTime();
  // The range limits are cleared first; a date outside the limits would otherwise be moved into
  // them.
  FromDate->setDateTime(QDateTime(DayToDate(FConfig.TmPeriod.Dat1), FractionToTime(FConfig.TmPeriod.DayTime)));
  FLoading = loading;
}

void TMainForm::bbNoCompClick()
{
  QStringList list = FConfig.NoCompTypes;
  QString text;
  if (SelectFromList(GetTopRightPosXY(bbNoComp, 20, 0), _("File types not to compress"), _("Type"), QString(),
                     soEdit | soOrder | soMulti | soNoConfirm, 2, TTextChange(), ListToCommaText(DefaultNoCompTypes),
                     list, text)) {
    // An emptied entry means files without an extension and is stored under the name reserved for
    // them.
    for (QString& t : list) {
      if (t.trimmed().isEmpty())
        t = NoExtensionType;
    }
    FConfig.NoCompTypes = NormalizedTypes(list);
    ShowNoCompList();
  }
  SetEditStatus(TEditStatus::esChanged);
}

void TMainForm::FilterBtnClick()
{
  if (EditFilter(_("Filter for filenames"), _("Backup files"), true, true, FFilter)) {
    // The dialog edits FFilter, while a task is saved and a copy is run from FConfig, so the
    // result must be copied over.
    FConfig.Regular = FFilter.Regular();
    FConfig.FilterMode = FFilter.Mode();
    FConfig.Filter = FFilter.Filter();
    ShowFilterText();
    SetEditStatus(TEditStatus::esChanged);
  }
}

void TMainForm::bbPhDirClick()
{
  const QString token = SelectPlaceholder(GetBottomRightPos(bbPhDir), TPhType::ptPortable, QString());
  if (token.isEmpty())
    return;
  QString s = edDestDir->currentText();
  // A caret at 0 or beyond the text puts the placeholder at the end. In "/backup/x" with the caret
  // at 8 it goes before the "x". The position is fixed before the text is set, because setting the
  // text moves the caret and so changes FDestCaret.
  const int pos = FDestCaret > 0 && FDestCaret <= s.size() ? FDestCaret : int(s.size());
  s.insert(pos, token);
  edDestDir->setEditText(s);
  edDestDir->lineEdit()->setCursorPosition(pos + int(token.size()));
  edDestDir->setFocus();
  SetEditStatus(TEditStatus::esChanged);
}

void TMainForm::bbDestDirClick()
{
  QString dir = GetExistingDir(GetFixedPathPart(edDestDir->currentText()), QString());
  if (!FSetup.Prompts.ChooseDir(dir))
    return;
  UpdateComboMru(edDestDir, dir);
  edDestDir->setEditText(dir);
  SetEditStatus(TEditStatus::esChanged);
}

// --- tasks --------------------------------------------------------------------------------

bool TMainForm::SaveTask(const QString& fileName)
{
  // The name must be set first, since SetEditStatus does nothing without one.
  FTaskName = fileName;
  ReadTimeSlot();
  TDeviceTask task;
  // The title holds the name that ShowDeviceInfo put there; without an open device the name is
  // left empty.
  task.DeviceName = FDevice ? gbDevice->title() : QString();
  task.Destination = edDestDir->currentText();
  task.Config = FConfig;
  task.Config.Overwrite = std::max(0, FOverwriteGroup->checkedId());
  task.Config.ArchBit = cbArchive->isChecked();
  task.Dirs = SelectedPaths();
  try {
    SaveDeviceTask(fileName, task, FSetup.ProgramName, FSetup.Version);
  } catch (const Exception& e) {
    // The changes are not saved: the task stays changed.
    ErrorMessage(e.Message());
    FEditStatus = TEditStatus::esNew;
    SetEditStatus(TEditStatus::esChanged);
    return false;
  }
  SetEditStatus(TEditStatus::esSaved);
  return true;
}

void TMainForm::LoadTask(const QString& fileName, std::function<void(bool)> done)
{
  // An empty callback is replaced once here, so the steps that follow can call done without a
  // test.
  if (!done)
    done = [](bool) {};
  FTaskName = fileName;
  TDeviceTask task;
  // The current settings and destination are handed in as the starting values for the loading.
  task.Config = FConfig;
  task.Destination = edDestDir->currentText();
  try {
    LoadDeviceTask(fileName, task);
  } catch (const Exception& e) {
    ErrorMessage(e.Message());
    done(false);
    return;
  }
  OpenTaskDevice(task, std::move(done));
}

void TMainForm::OpenTaskDevice(const TDeviceTask& task, std::function<void(bool)> done)
{
  FMissingFolders.clear();
  // GetDeviceByName closes the current device first, so the pointer is dropped before the call; it
  // stays nullptr when the named device cannot be opened.
  FDevice = nullptr;
  TPortableDevice* device = nullptr;
  try {
    device = FManager->GetDeviceByName(task.DeviceName);
  } catch (const Exception& e) {
    AddLogLine(QStringLiteral("  *** ") + e.Message(), 0);
  }
  // Task and callback are captured by value, because this may run after the read, when the
  // arguments of this call no longer exist.
  const auto notReady = [this, task, done] {
    FManager->CloseDevice();
    FDevice = nullptr;
    // An unattended run never waits on a question: not ready ends the load.
    const QString question = SafeFormat(
        _("Portable device \"%s\" is not ready!\r\nPlease connect it to the computer and activate the device!\r\nContinue?"),
        {task.DeviceName});
    // ForceTask is tested first, so that the question does not even appear in a forced run.
    if (!FSetup.Options.ForceTask &&
        ConfirmMessageAt(GetTopRightPos(bbOpen), question, TMsgDlgBtn::mbYes, TDefaultMonitor::dmMainForm)) {
      LoadDeviceList(QString());
      // Starts over after the devices have been listed anew, and repeats as long as the user
      // answers yes and the device is still not ready.
      OpenTaskDevice(task, done);
      return;
    }
    // The tree of a closed device is no longer usable.
    tvObjects->clear();
    lvFiles->clear();
    done(false);
  };
  if (!device) {
    notReady();
    return;
  }
  FDevice = device;
  AddLogLine(_("Selected: ") + device->DeviceName(), 2);
  ReadTree([this, task, done, notReady] {
    if (!FDevice) {
      done(false);  // the read was stopped
      return;
    }
    // The device itself is object 0, so a count of 1 means that it opened but shows no storage.
    // That is treated like a device that is not connected.
    if (FDevice->Content()->ObjectCount() <= 1) {
      notReady();
      return;
    }
    // The folders must be selected before done is called: TaskLoadedAtStart starts the copy from
    // the selection.
    ShowTask(task);
    done(true);
  });
}

void TMainForm::ShowTask(const TDeviceTask& task)
{
  for (int i = 0; i < lbDevices->count(); ++i) {
    if (lbDevices->item(i)->text().compare(FDevice->DeviceName(), Qt::CaseInsensitive) == 0) {
      lbDevices->setCurrentRow(i);
      break;
    }
  }
  ShowDeviceInfo();
  ShowObjectTree();
  FLoading = true;
  edDestDir->setEditText(task.Destination);
  // FConfig goes first, since the methods below read it. The time slot, the filter text and the
  // compression controls follow once FLoading is off again.
  FConfig = task.Config;
  ShowCopyConfig();
  ApplyFilterConfig();
  tvObjects->clearSelection();
  // Turns the stored paths into indices of the tree just read. Paths that are not found go to
  // FMissingFolders, which TaskLoadedAtStart counts as errors.
  for (const int index : FindTaskFolders(*FDevice->Content(), task.Dirs, &FMissingFolders))
    SelectFolderNode(index);
  for (const QString& dir : FMissingFolders)
    AddLogLine(MissingFolderLine(dir), 0);
  FLoading = false;
  ShowTimeSlot();
  ShowFilterText();
  UpdateCompressControls();
  bbShortcut->setEnabled(true);
  // Set last, after all controls have been filled, so a task just loaded counts as unchanged.
  FEditStatus = TEditStatus::esSaved;
  bbSave->setEnabled(false);
}

int TMainForm::QuerySaveChanges()
{
  // The callers go on for a result below 2 and leave everything as it was for 2.
  if (FEditStatus != TEditStatus::esChanged)
    return 0;
  const TModalResult r =
      ConfirmYesNoMessageAt(GetTopLeftPos(bbOpen), SafeFormat(_("Save changed task to \"%s\"?"), {ExtractFileName(FTaskName)}),
                            TMsgDlgBtn::mbNo, TDefaultMonitor::dmMainForm);
  if (r == TModalResult::mrYes) {
    if (!FTaskName.isEmpty())
      SaveTask(FTaskName);
    else
      SaveTaskAs();
    return 0;
  }
  if (r == TModalResult::mrNo) {
    if (FTaskName.isEmpty())
      return 1;
    // The changes given up are marked as saved, so the question does not come again for them.
    SetEditStatus(TEditStatus::esSaved);
    return 0;
  }
  return 2;
}

void TMainForm::bbOpenClick()
{
  if (QuerySaveChanges() >= 2)
    return;
  const QString name = FSetup.Prompts.OpenTask(FSetup.TaskDir, FTaskName);
  if (name.isEmpty())
    return;
  meProgress->clear();
  // The title changes only once the task has been loaded together with its device.
  LoadTask(name, [this](bool loaded) {
    if (loaded)
      UpdateCaption();
  });
}

void TMainForm::bbSaveClick()
{
  if (FTaskName.isEmpty())
    SaveTaskAs();
  else
    SaveTask(FTaskName);
}

bool TMainForm::SaveTaskAs()
{
  QString name = FSetup.Prompts.SaveTask(FSetup.TaskDir, FTaskName);
  if (name.isEmpty())
    return false;
  // The name the command line and shortcuts look for: a dot in the name is no extension.
  if (!name.endsWith(QStringLiteral(".dbj"), Qt::CaseInsensitive)) {
    // The dialog could ask about replacing the name as it was entered, but not about the name with
    // the ending added: "my.cam" becomes "my.cam.dbj", which may exist. So this case needs a
    // question of its own.
    name += QStringLiteral(".dbj");
    if (QFileInfo::exists(name) &&
        !ConfirmMessageAt(GetTopLeftPos(bbSaveAs), SafeFormat(_("Replace existing task \"%s\"?"), {ExtractFileName(name)}),
                          TMsgDlgBtn::mbNo, TDefaultMonitor::dmMainForm))
      return false;
  }
  SaveTask(name);
  UpdateCaption();
  bbShortcut->setEnabled(true);
  return true;
}

void TMainForm::bbResetClick()
{
  if (!ConfirmMessageAt(GetTopRightPos(bbReset), _("Reset to default configuration") + u'?', TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmMainForm))
    return;
  FLoading = true;
  FOverwriteGroup->button(0)->setChecked(true);
  cbComp->setChecked(false);
  cbZipComp->setChecked(false);
  // Only the mode is switched off; the filter text stays in FFilter and is there when the filter
  // is used again.
  FFilter.SetMode(TFilterMode::fmOff);
  FConfig.FilterMode = TFilterMode::fmOff;
  FConfig.Overwrite = 0;
  FConfig.TmPeriod = TGantryConfig::InitialTimePeriod();
  FLoading = false;
  ShowFilterText();
  ShowTimeSlot();
  UpdateCompressControls();
  // The current folder is fetched before the selection is cleared and becomes the only one
  // selected.
  QTreeWidgetItem* focused = tvObjects->currentItem();
  tvObjects->clearSelection();
  if (focused) {
    focused->setSelected(true);
    ShowFiles(focused->data(0, IndexRole).toInt());
  }
  // While FLoading was set the handlers recorded no change, so the status is set here.
  SetEditStatus(TEditStatus::esChanged);
}

void TMainForm::bbShortcutClick()
{
  if (FTaskName.isEmpty())
    return;
  const QString base = RemoveFileExt(ExtractFileName(FTaskName));
  const QString link = ShortcutFileName(FSetup.DesktopDir, FTaskName);
  const QString linkName = QStringLiteral("Tn-DevBu-") + base;
  const bool replace = QFileInfo::exists(link);
  const QString question = _(WindowText) + u'\n' +
                           (replace ? SafeFormat(_("Replace existing desktop shortcut \"%s\"?"), {linkName})
                                    : SafeFormat(_("Create desktop shortcut for \"%s\"?"), {base}));
  if (!ConfirmMessageAt(replace ? GetTopLeftPos(bbShortcut) : GetBottomLeftPos(bbShortcut), question, TMsgDlgBtn::mbYes,
                        TDefaultMonitor::dmMainForm))
    return;
  // Creates the desktop folder when it is missing, so that the link can be written.
  QDir().mkpath(FSetup.DesktopDir);
  // 0 is success. An error code may be negative and is made positive below for the system's error
  // text.
  const int code = CreateShellLinkEx(link, FSetup.ProgramFile, QStringLiteral("drive-removable-media"),
                                     JoinShellLinkArguments({FTaskName, QStringLiteral("/f")}), FSetup.TaskDir,
                                     _("Device backup: ") + base, 4, false);
  if (code != 0)
    ErrorMessageAt(GetBottomLeftPos(bbShortcut),
                   _("Error creating desktop shortcut!") + u'\n' + SystemErrorText(code < 0 ? -code : code),
                   TDefaultMonitor::dmMainForm);
}

void TMainForm::bbCopyClick()
{
  QTextCursor c = meProgress->textCursor();
  // selectedText() divides lines with the character U+2029, which other programs do not take for a
  // line break; toPlainText() already gives line feeds.
  const QString text = c.hasSelection() ? c.selectedText().replace(QChar(0x2029), u'\n') : meProgress->toPlainText();
  QApplication::clipboard()->setText(text);
  // Clears the selection, so the next click copies the whole log unless something is selected
  // again.
  c.clearSelection();
  meProgress->setTextCursor(c);
}

// --- runs ---------------------------------------------------------------------------------

void TMainForm::SetBusy(bool busy, bool canClose)
{
  // What would change the device, its tree or the settings under a read or a run waits for its end.
  for (QWidget* w : std::initializer_list<QWidget*>{lbDevices, bbRefresh, bbAddDevice, tvObjects, bbStart, bbOpen,
                                                    bbReset, bbSaveAs, paFileProc, rgOverwrite, gbTimeSlot, gbFilter,
                                                    edDestDir, bbPhDir, bbDestDir})
    w->setEnabled(!busy);
  // A read can be stopped by closing the window, a copy cannot; the caller tells which of the two
  // it is.
  bbQuit->setEnabled(!busy || canClose);
  bbSave->setEnabled(!busy && FEditStatus == TEditStatus::esChanged);
}

void TMainForm::RunBackup(int knownErrors, std::function<void()> then)
{
  // Brings the parts of FConfig up to date that the controls do not write at once. Compression and
  // filter are in FConfig already.
  ReadTimeSlot();
  FConfig.Overwrite = std::max(0, FOverwriteGroup->checkedId());
  FConfig.ArchBit = cbArchive->isChecked();
  const QList<int> selected = SelectedIndices();
  // An empty selection is logged and is not counted as an error here. then is still called, so a
  // caller that waits for the end is not left hanging.
  if (selected.isEmpty() || !FDevice) {
    AddLogLine(_("No directory selected"), 0);
    if (then)
      then();
    return;
  }
  FRunning = true;
  SetBusy(true, false);
  // The run takes what it needs now: the window's fields may change meanwhile.
  struct TState {
    TState(TMainForm& form, TPortableDevice& device, const TGantryConfig& config)
        : Log(form), Run(device, config, Log)
    {
    }
    // Must be declared before Run: members are created in this order and destroyed in reverse, and
    // Run is given this log.
    TRunLog Log;
    TDeviceCopyRun Run;
    TDeviceRunResult Result;
  };
  // Shared by the job and its final callback, so log, run and result live until both are done.
  // FConfig is copied into the run by way of this constructor call; the device is passed by
  // reference and must stay open, which SetBusy sees to by disabling the controls that could close
  // it.
  auto state = std::make_shared<TState>(*this, *FDevice, FConfig);
  // Read here because a control must not be used from the copy thread.
  const QString dest = edDestDir->currentText();
  FRun = std::make_unique<TJobThread>([state, selected, dest] { state->Result = state->Run.RunBackup(selected, dest); },
                                      [this, state, knownErrors, then = std::move(then)] {
                                        // Must be cleared before then is called: that may be
                                        // CloseAfterTask, and closeEvent refuses to close while
                                        // FRunning is set.
                                        FRunning = false;
                                        SetBusy(false, false);
                                        // With two folders of the task missing and one failed copy
                                        // this gives 3, and the program's result becomes
                                        // ExitErrors.
                                        const int errors = state->Result.Errors + knownErrors;
                                        FRunResult = errors > 0 ? ExitErrors : ExitOk;
                                        if (errors > 0)
                                          AddLogLine(FormatCountText(_("No errors"), _("1 error"), _("%u errors"),
                                                                     errors, false),
                                                     0);
                                        // The thread ends its own call first.
                                        PostToGui([form = QPointer<TMainForm>(this)] {
                                          // This posted call runs after the present callback, and
                                          // so after then, which may close the window. The pointer
                                          // is therefore tested again.
                                          if (form)
                                            form->FRun.reset();
                                        });
                                        if (then)
                                          then();
                                      });
}

void TMainForm::bbStartClick()
{
  meProgress->clear();
  RunBackup();
}

void TMainForm::bbAddDeviceClick()
{
  QString name, folder;
  if (!FSetup.Prompts.FolderDevice(name, folder))
    return;
  name = name.trimmed();
  folder = ExcludeTrailingPathDelimiter(folder);
  // Holds the first reason found; the checks after it are skipped once it is set.
  QString error;
  if (name.isEmpty() || name.contains(u'='))
    error = _("A device needs a name without \"=\"");
  else if (!QFileInfo(folder).isDir())
    error = SafeFormat(_("\"%s\" is no folder"), {folder});
  for (int i = 0; error.isEmpty() && i < FManager->DeviceCount(); ++i) {
    if (FManager->DeviceNameAt(i).compare(name, Qt::CaseInsensitive) == 0)
      error = SafeFormat(_("A device named \"%s\" is already connected"), {name});
  }
  if (error.isEmpty()) {
    try {
      // Saved before the device is added anywhere else, so a failed write leaves the list of
      // devices as it was.
      SaveFolderDevice(FSetup.IniName, {name, folder});
    } catch (const Exception& e) {
      error = e.Message();
    }
  }
  if (!error.isEmpty()) {
    ErrorMessageAt(GetBottomLeftPos(bbAddDevice), error, TDefaultMonitor::dmMainForm);
    return;
  }
  FFolderDevices.append({name, folder});
  FManager->Source().AddFolderDevice({name, folder});
  LoadDeviceList(QString());
}

void TMainForm::tmStartTimer()
{
  tmStart->stop();
  const TGantryOptions& o = FSetup.Options;
  // The line with program and version is meant for the log of a run that ends the program by
  // itself; in other cases the header is empty.
  const QString header = o.ForceTask && o.CloseProg ? FSetup.ProgramName + QStringLiteral(" (") + FSetup.Version + u')'
                                                    : QString();
  LoadDeviceList(header);
  if (FTaskName.isEmpty() || !QFileInfo::exists(FTaskName)) {
    if (o.ForceTask && !FTaskName.isEmpty()) {
      AddLogLine(QStringLiteral("  *** ") + SafeFormat(_("Task file \"%s\" not found"), {FTaskName}), 0);
      FRunResult = ExitNotReady;
    }
    return;
  }
  LoadTask(FTaskName, [this](bool loaded) { TaskLoadedAtStart(loaded); });
}

void TMainForm::TaskLoadedAtStart(bool loaded)
{
  const TGantryOptions& o = FSetup.Options;
  if (loaded)
    UpdateCaption();
  // Without ForceTask the loaded task just waits for the user to start it.
  if (!o.ForceTask)
    return;
  if (!loaded) {
    AddLogLine(QStringLiteral("  *** ") + _("The task's device is not ready: nothing was copied"), 0);
    FRunResult = ExitNotReady;
  } else if (SelectedIndices().isEmpty()) {
    // Nothing to copy is no success: the stored folders are gone, or none was stored.
    AddLogLine(FMissingFolders.isEmpty()
                   ? _("No directory selected")
                   : QStringLiteral("  *** ") + _("No folder of the task is on the device: nothing was copied"),
               0);
    FRunResult = ExitNotReady;
  } else {
    AddLogLine(QString(25, u'='), 0);
    const QDateTime start = QDateTime::currentDateTime();
    AddLogLine(QStringLiteral("==> ") + _("Start: ") + TextLocale().toString(start, QLocale::ShortFormat) +
                   QStringLiteral(" - ") + _("Backup task") + QStringLiteral(": ") + ExtractFileName(FTaskName),
               0);
    // Folders that are no longer on the device count as errors, so a run that could copy only a
    // part of the task does not end as a success.
    RunBackup(int(FMissingFolders.size()), [this, start] {
      // 3725 seconds are shown as 01:02:05: 3725 / 3600 = 1, 3725 / 60 = 62 and 62 % 60 = 2, 3725
      // % 60 = 5.
      const qint64 secs = start.secsTo(QDateTime::currentDateTime());
      AddLogLine(QStringLiteral("==> ") + _("Backup finished") + QStringLiteral(": ") +
                     TextLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat) +
                     QStringLiteral(" (%1:%2:%3)")
                         .arg(secs / 3600, 2, 10, QChar(u'0'))
                         .arg(secs / 60 % 60, 2, 10, QChar(u'0'))
                         .arg(secs % 60, 2, 10, QChar(u'0')),
                 0);
      CloseAfterTask();
    });
    // The copy is still running here; its callback closes the window at the end. Falling through
    // to the call below would try to close it too early.
    return;
  }
  CloseAfterTask();
}

void TMainForm::CloseAfterTask()
{
  const TGantryOptions& o = FSetup.Options;
  if (o.CloseProg) {
    try {
      // The log is written before the window closes. When that fails the window stays open, so the
      // log can still be read there.
      SaveLogFile();
    } catch (const Exception& e) {
      ErrorMessage(e.Message());
      return;
    }
    // Goes through closeEvent, which works here because neither a read nor a copy is under way any
    // more.
    close();
  }
}

}  // namespace gantry
