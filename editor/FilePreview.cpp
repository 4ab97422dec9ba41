/*
 * Shows a list of preview lines in a modal window and builds such a list on a worker thread.
 * ShowSelectionPreview prepares the request, BuildPreviewInBackground runs it, and its callback
 * opens the window through ShowFilePreview. Inside the window, ChooseRows filters the lines into
 * FFileIndex, and the model turns each row into a line through that index, so neither filtering
 * nor searching copies a line. The list is held by pointer only and must outlive its display;
 * Execute drops the pointer when the dialog closes.
 */
#include "editor/FilePreview.h"

#include "backup/BackupTask.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "ui/DialogKit.h"
#include "ui/StatusWindow.h"
#include "ui/WidgetBox.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Preview");
// Column widths in pixels at 96 dpi; ResizeColumns scales them.
constexpr int kDateWidth = 120;
constexpr int kSizeWidth = 70;

enum TLineKind { lkFile, lkListedDir, lkOtherDir };

// The first character marks the kind: "*" a listed directory, "#" another directory, and anything
// else, even an empty line, counts as a file.
TLineKind KindOf(const QString& line)
{
  if (line.startsWith(u'*'))
    return lkListedDir;
  if (line.startsWith(u'#'))
    return lkOtherDir;
  return lkFile;
}

// Lightness runs from 0 to 255, so the limit is the middle of the range.
bool IsDarkPalette(const QPalette& p)
{
  return p.color(QPalette::Base).lightness() < 128;
}

}  // namespace

// The rows of the shown lines, asked for by index.
class TPreviewModel : public QAbstractTableModel {
public:
  TPreviewModel(TShowFilePreview* owner) : QAbstractTableModel(owner), FOwner(owner) {}

  // Swaps the list and the texts that depend on the options. The row count still comes from the
  // owner's index, so Prepare calls ChooseRows afterwards.
  void Reset(const TPreviewList* list, bool notExcluded, bool creationTimes)
  {
    beginResetModel();
    FList = list;
    FNotExcluded = notExcluded;
    FCreationTimes = creationTimes;
    endResetModel();
  }
  // Called after the owner rebuilt its index. The reset makes the view forget its current row, so
  // FoundRow gives -1 after a new directory choice.
  void Refresh()
  {
    beginResetModel();
    endResetModel();
  }

  int rowCount(const QModelIndex& parent) const override
  {
    // A tree view also asks for the children of a row; a valid parent must give 0 to keep the list
    // flat.
    return parent.isValid() || FList == nullptr ? 0 : FOwner->FileCount();
  }
  int columnCount(const QModelIndex&) const override { return 3; }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    if (orientation != Qt::Horizontal)
      return {};
    if (role == Qt::TextAlignmentRole && section == 2)
      return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
      return {};
    switch (section) {
    case 0: return _("Name");
    case 1: return FCreationTimes ? _("Created") : _("Modified");
    default: return _("Size");
    }
  }

  QVariant data(const QModelIndex& index, int role) const override
  {
    if (FList == nullptr || index.row() >= FOwner->FileCount())
      return {};
    const TPreviewLine& line = FList->Lines.at(FOwner->FileIndex().at(index.row()));
    const TLineKind kind = KindOf(line.Text);
    switch (role) {
    case Qt::DisplayRole: return Cell(line, kind, index.column());
    case Qt::DecorationRole:
      if (index.column() != 0)
        return {};
      return FOwner->style()->standardIcon(kind == lkFile ? QStyle::SP_FileIcon : QStyle::SP_DirIcon);
    case Qt::ForegroundRole: return Colour(kind);
    case Qt::TextAlignmentRole:
      return index.column() == 2 ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    default: return {};
    }
  }

private:
  // Drops the mark and splits the rest at "|", so "*Docs" has the name "Docs". Files take date and
  // size as ready text from fields 1 and 2, and a missing field gives an empty text. Directories
  // fill column 1 with a file count or the excluded state and leave the size empty.
  QVariant Cell(const TPreviewLine& line, TLineKind kind, int column) const
  {
    const QStringList fields = line.Text.mid(1).split(u'|');
    if (column == 0)
      return fields.value(0);
    if (kind == lkListedDir)
      return column == 1 ? QVariant(FileCountText(line.Count, false)) : QVariant();
    if (kind == lkOtherDir)
      return column == 1 ? QVariant(FNotExcluded ? _("not excluded") : _("excluded")) : QVariant();
    return fields.value(column);
  }

  // Blue for listed and red for other directories, each in a lighter shade on a dark background.
  // The empty value for files lets the view use its normal text colour.
  QVariant Colour(TLineKind kind) const
  {
    const bool dark = IsDarkPalette(FOwner->palette());
    if (kind == lkListedDir)
      return dark ? QColor(0x5c, 0xb8, 0xf0) : QColor(0x00, 0x70, 0xa0);
    if (kind == lkOtherDir)
      return dark ? QColor(0xff, 0x70, 0x70) : QColor(0xff, 0x00, 0x00);
    return {};
  }

  TShowFilePreview* FOwner;
  // Not owned; null while nothing is shown, which makes the model empty.
  const TPreviewList* FList = nullptr;
  bool FNotExcluded = false;
  bool FCreationTimes = false;
};

TShowFilePreview::TShowFilePreview(QWidget* parent) : QDialog(parent), FModel(new TPreviewModel(this))
{
  setObjectName(QStringLiteral("ShowFilePreview"));
  setWindowTitle(QStringLiteral("Backup selection preview"));
  lblBase = new QLabel(this);
  lblBase->setObjectName(QStringLiteral("lblBase"));
  lblBase->setProperty("tn_notranslate", true);
  lblNotice1 = KitBoldLabel(QString(), this);
  lblNotice1->setObjectName(QStringLiteral("lblNotice1"));
  lblNotice1->setProperty("tn_notranslate", true);
  lblNotice1->setWordWrap(true);
  lvwFiles = new QTreeView(this);
  lvwFiles->setObjectName(QStringLiteral("lvwFiles"));
  lvwFiles->setRootIsDecorated(false);
  // Lets the view take one row's height for all rows instead of measuring each, which matters for
  // very long lists.
  lvwFiles->setUniformRowHeights(true);
  lvwFiles->setAllColumnsShowFocus(true);
  lvwFiles->setModel(FModel);
  // The name takes what the date and size columns leave.
  lvwFiles->header()->setStretchLastSection(false);
  lvwFiles->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lvwFiles->header()->setSectionResizeMode(1, QHeaderView::Fixed);
  lvwFiles->header()->setSectionResizeMode(2, QHeaderView::Fixed);

  rgDirs = new QGroupBox(QStringLiteral("Show directories"), this);
  rgDirs->setObjectName(QStringLiteral("rgDirs"));
  FDirButtons = new QButtonGroup(this);
  auto* dl = new QVBoxLayout(rgDirs);
  const char* const choices[] = {"All", "Only selected", "Only not empty"};
  // The button ids are the positions in choices and must follow the order of TDirChoice, because
  // ChooseRows compares checkedId with those constants.
  for (int i = 0; i < 3; ++i) {
    auto* r = new QRadioButton(QString::fromUtf8(choices[i]), rgDirs);
    r->setObjectName(QStringLiteral("rbDirs%1").arg(i));
    FDirButtons->addButton(r, i);
    dl->addWidget(r);
  }
  FDirButtons->button(dcOnlySelected)->setChecked(true);

  edSearch = new QLineEdit(this);
  edSearch->setObjectName(QStringLiteral("edSearch"));
  auto* searchLabel = new QLabel(QStringLiteral("Search for matching file or directory"), this);
  searchLabel->setBuddy(edSearch);
  btSearch = new QPushButton(QStringLiteral("Find"), this);
  btSearch->setObjectName(QStringLiteral("btSearch"));
  btSearchNext = new QPushButton(QStringLiteral("Find next"), this);
  btSearchNext->setObjectName(QStringLiteral("btSearchNext"));
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  // Without this, a focused Find button would become the default and take Enter from OK.
  for (QPushButton* b : {btSearch, btSearchNext, OKBtn})
    b->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* search = new QGridLayout;
  search->addWidget(searchLabel, 0, 0, 1, 3);
  search->addWidget(edSearch, 1, 0);
  search->addWidget(btSearch, 1, 1);
  search->addWidget(btSearchNext, 1, 2);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(rgDirs);
  bottom->addLayout(search, 1);
  bottom->addWidget(OKBtn, 0, Qt::AlignBottom);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblBase);
  layout->addWidget(lblNotice1);
  layout->addWidget(lvwFiles, 1);
  layout->addLayout(bottom);

  // idClicked comes from user clicks only, so the setChecked in Prepare does not start ChooseRows;
  // Prepare calls it itself.
  connect(FDirButtons, &QButtonGroup::idClicked, this, &TShowFilePreview::rgDirsClick);
  connect(btSearch, &QPushButton::clicked, this, &TShowFilePreview::btSearchClick);
  connect(btSearchNext, &QPushButton::clicked, this, &TShowFilePreview::btSearchNextClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdReaderTabStops | kdFitWorkArea, "default");
  resize(560, 480);
}

TShowFilePreview::~TShowFilePreview()
{
  // A destructor must not let an exception out, as that would end the program.
  try {
    SavePosition();
  } catch (...) {
    // The place is a convenience: a settings file that cannot be written loses it.
  }
}

namespace {

// The preview's box; a missing key keeps the window's own value.
const std::vector<TSettingRow<TWindowBox>>& PreviewRows()
{
  static const auto rows = WindowBoxRows<TSettingRow<TWindowBox>>();
  return rows;
}

}  // namespace

void TShowFilePreview::Init(const QString& iniName)
{
  if (!FIniName.isEmpty() || iniName.isEmpty())
    return;
  // Kept even when the file does not exist yet, so that SavePosition knows where to write. From
  // here on, further calls return at the first test.
  FIniName = iniName;
  if (!QFileInfo::exists(FIniName))
    return;
  const TMemIniFile ini(FIniName);
  TWindowBox box = WindowBoxOf(*this);
  ReadSettingRows(PreviewRows(), TIniSettingSource(ini), kSection, box);
  move(box.Left, box.Top);
  resize(box.Width, box.Height);
}

void TShowFilePreview::SavePosition()
{
  if (FIniName.isEmpty())
    return;
  TMemIniFile ini(FIniName);
  WriteSettingRows(PreviewRows(), TSettingSink(ini), kSection, WindowBoxOf(*this));
  ini.UpdateFile();
}

void TShowFilePreview::Prepare(const QString& title, const QString& base, const QString& hint, int options,
                               const TPreviewList& list)
{
  setWindowTitle(title);
  // Only the address is kept, so the caller's list has to stay alive and unchanged while the
  // window shows it.
  FFileList = &list;
  lblBase->setText(ShortenPath(base, 45));
  lblBase->setToolTip(base);
  lblNotice1->setText(hint);
  lblNotice1->setVisible(!hint.isEmpty());
  FCreationTimes = (options & TPreviewOption::CreationTimes) != 0;
  FNotExcluded = (options & TPreviewOption::NotExcluded) != 0;
  FFileIndex.reserve(list.Lines.size());
  const bool fixed = (options & TPreviewOption::FixedNotEmpty) != 0;
  rgDirs->setVisible(!fixed);
  // FixedNotEmpty outranks the start choice. Options 4 hide the group and select "Only not empty";
  // options 9 (1 + 8) keep it visible at "Only selected", with "not excluded" rows and a "Created"
  // column.
  const bool notEmpty = fixed || (options & TPreviewOption::OnlyNotEmpty) != 0;
  FDirButtons->button(notEmpty ? dcOnlyNotEmpty : dcOnlySelected)->setChecked(true);
  // The model needs the new list before ChooseRows refreshes it, since it reports no rows while
  // its list is null.
  FModel->Reset(FFileList, FNotExcluded, FCreationTimes);
  ResizeColumns();
  ChooseRows();
}

void TShowFilePreview::Execute(const QString& title, const QString& base, const QString& hint, int options,
                               const TPreviewList& list)
{
  Prepare(title, base, hint, options, list);
  if (!KitDialogMayShow(title))
    return;
  exec();
  // Leaves no row and no pointer into the caller's list behind, so a later repaint or resize
  // cannot reach it.
  FFileIndex.clear();
  FFileList = nullptr;
  FModel->Reset(nullptr, false, false);
}

// Takes three lines as an example: "*A" with count 0, "#B", and a file. "All" gives the index 0,
// 1, 2; "Only selected" gives 0, 2; "Only not empty" gives just 2. The order of the list is kept.
void TShowFilePreview::ChooseRows()
{
  FFileIndex.clear();
  // The search position counts shown rows, not list lines, so it loses its meaning when the index
  // is rebuilt.
  FFindIndex = 0;
  if (FFileList != nullptr) {
    const int choice = FDirButtons->checkedId();
    for (int i = 0; i < FFileList->Lines.size(); ++i) {
      const TPreviewLine& line = FFileList->Lines[i];
      const TLineKind kind = KindOf(line.Text);
      bool shown = true;
      if (choice == dcOnlySelected)
        shown = kind != lkOtherDir;
      else if (choice == dcOnlyNotEmpty)
        shown = kind == lkFile || (kind == lkListedDir && line.Count != 0);
      if (shown)
        FFileIndex.append(i);
    }
  }
  FModel->Refresh();
  if (FModel->rowCount({}) > 0)
    lvwFiles->scrollToTop();
}

void TShowFilePreview::rgDirsClick()
{
  ChooseRows();
}

// Reads the view's current row, so a row the user clicked since the search is returned as well.
int TShowFilePreview::FoundRow() const
{
  const QModelIndex index = lvwFiles->currentIndex();
  return index.isValid() ? index.row() : -1;
}

void TShowFilePreview::btSearchClick()
{
  // Starting over is the only difference from "Find next".
  FFindIndex = 0;
  btSearchNextClick();
}

void TShowFilePreview::btSearchNextClick()
{
  if (FFileList == nullptr)
    return;
  QString pattern = edSearch->text();
  // Plain text is searched for anywhere in the line: "read" becomes "*read*". Both sides are
  // lowered, so case does not matter.
  if (!pattern.contains(u'*') && !pattern.contains(u'?'))
    pattern = u'*' + pattern + u'*';
  pattern = pattern.toLower();
  while (FFindIndex < FFileIndex.size()) {
    // Moves on before the test, so a hit in row 4 leaves 5 and the next search starts behind it.
    // At the end the position stays there, and "Find next" keeps reporting no match until "Find"
    // or a new directory choice resets it.
    const int row = FFindIndex++;
    if (FileMatchesMask(pattern, FFileList->Lines[FFileIndex[row]].Text.toLower())) {
      const QModelIndex index = FModel->index(row, 0);
      lvwFiles->setCurrentIndex(index);
      lvwFiles->scrollTo(index, QAbstractItemView::EnsureVisible);
      return;
    }
  }
  // Removes the old hit, so FoundRow gives -1 after a failed search.
  lvwFiles->setCurrentIndex({});
  QToolTip::showText(btSearchNext->mapToGlobal(QPoint(btSearchNext->width(), 0)), _("No more matches found!"),
                     btSearchNext);
}

void TShowFilePreview::resizeEvent(QResizeEvent* event)
{
  QDialog::resizeEvent(event);
  ResizeColumns();
}

void TShowFilePreview::ResizeColumns()
{
  // At least the design widths, and wide enough for a date and time in this font.
  const double scale = logicalDpiX() / 96.0;
  const QFontMetrics fm(lvwFiles->font());
  const int margin = 2 * fm.averageCharWidth() + 8;
  // The larger of two widths wins: at 144 dpi the scale is 1.5, so the date column gets at least
  // 180 pixels, and more if the sample text plus margin needs it in the current font.
  lvwFiles->setColumnWidth(1, qMax(int(kDateWidth * scale), fm.horizontalAdvance(TimeStampToStr(46000.5)) + margin));
  lvwFiles->setColumnWidth(2, qMax(int(kSizeWidth * scale), fm.horizontalAdvance(QStringLiteral("999.9 MiB")) + margin));
}

// Init comes before Execute so the window opens at its saved place; the destructor saves the place
// again when this function returns.
void ShowFilePreview(const QString& title, const QString& base, const QString& hint, int options,
                     const TPreviewList& list)
{
  TShowFilePreview window;
  window.Init(IniName);
  window.Execute(title, base, hint, options, list);
}

void BuildPreviewInBackground(const TBackupTask& task, int entryIndex, const TPreviewRequest& request,
                              std::function<void(const TPreviewList& list)> done)
{
  // Has no parent; the finished handler below frees it, whether the build completed or was
  // cancelled.
  auto* thread = new TPreviewThread(task, entryIndex, request);
  // Over a modal editor the status window is the editor's, or its Cancel
  // would be blocked.
  QPointer<TStatusWindow> status = new TStatusWindow(QApplication::activeModalWidget());
  // A quick build shows no window at all.
  auto* showLater = new QTimer(thread);
  // The timer is a child of the thread object and goes away with it. A build that is done and
  // cleaned up within 300 ms never brings up the status window.
  showLater->setSingleShot(true);
  // The status window may be destroyed early together with the modal window that is its parent;
  // the QPointer is then null, hence the tests here and in the finished handler.
  QObject::connect(showLater, &QTimer::timeout, thread, [status] {
    if (status)
      status->ShowStatus(QPoint(-1, -1), _("Backup selection preview"), _("Looking for files ..."), true, 50);
  });
  showLater->start(300);
  // Only asks the build to stop; cleaning up is still left to the finished handler.
  QObject::connect(status->btnCancel, &QPushButton::clicked, thread, [thread] { thread->Cancel(); });
  // The thread object as context belongs to the thread that created it, so this runs there and not
  // on the worker, as done needs for opening windows.
  QObject::connect(thread, &QThread::finished, thread, [thread, status, done = std::move(done)] {
    // finished is sent shortly before the thread has really ended; waiting makes it certain that
    // the object can be deleted.
    thread->wait();
    if (status)
      status->deleteLater();
    // Deletion waits until control returns to the event loop that called this handler. The nested
    // loop of a modal dialog opened by done does not trigger it, so the list passed to done stays
    // valid meanwhile.
    thread->deleteLater();
    if (!thread->Result().Cancelled)
      done(thread->Result());
  });
  // Started last, so no signal can be missed.
  thread->start();
}

void ShowSelectionPreview(const TBackupTask& task, int entryIndex, bool inverse)
{
  // An index outside the task's entries, such as -1 for no selection, is ignored without a
  // message.
  if (entryIndex < 0 || entryIndex >= task.Entries.Count())
    return;
  TPreviewRequest request;
  request.Inverse = inverse;
  request.ArchiveCheck = true;
  request.Context = PreviewContext(task);
  // A reference into the caller's task, used only until this function returns; the callback holds
  // its own copy of the path because it runs later.
  const TExtensionList& entry = task.Entries[entryIndex];
  const TTimePeriod* period = EffectiveTimePeriod(request.Context, entry);
  int options = 0;
  // Only a period that refers to the creation time changes the column title to "Created"; without
  // a period it stays "Modified".
  if (period != nullptr && period->TmRef == TTimeRef::trCreate)
    options |= TPreviewOption::CreationTimes;
  // The window opens when the list is built; the editor goes on meanwhile.
  BuildPreviewInBackground(task, entryIndex, request, [base = entry.SPath, options, inverse](const TPreviewList& list) {
    // The hint is a pattern whose %s takes the total built next, so the count and size end up in
    // the bold line above the list.
    const QString hint = inverse ? _("Files not to be backed up: %s") : _("Files to be backed up: %s");
    const QString total = FormatCountTextEx(_("No files"), _("1 file totaling %s"), _("%u files totaling %s"),
                                            list.Count, FileSizeToStr(list.Size, false), true);
    ShowFilePreview(_("Backup selection preview"), base, SafeFormat(hint, {total}), options, list);
  });
}
