/*
 * Builds two modal dialogs in code and fills them from the data passed with each call. The
 * constructors create the controls once; the Execute methods set the texts, clear and refill the
 * lists, place the window and then block in exec(), so one dialog object can serve many calls. For
 * the filter display, Fill does the refilling and turns the stored filters into text lines through
 * FilterLines and Conditions. The item chooser hands back only a row index and leaves the caller's
 * list alone.
 */
#include "programs/sentrel/forms/WatchdogDialogs.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Translation.h"
#include "programs/sentrel/MonTask.h"
#include "ui/DialogKit.h"
#include "ui/WindowUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* NewLabel(QWidget* parent, const char* name)
{
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Lists start out as pure display, without selection; a dialog that needs a choice has to switch
// the selection mode on afterwards, as the item chooser does.
QListWidget* NewList(QWidget* parent, const char* name)
{
  auto* list = new QListWidget(parent);
  list->setObjectName(QString::fromLatin1(name));
  // Names and masks of the task are shown as they are.
  list->setProperty("tn_notranslate", true);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  return list;
}

QGroupBox* NewBoldGroup(QWidget* parent, const QString& title, const char* name)
{
  auto* group = new QGroupBox(title, parent);
  group->setObjectName(QString::fromLatin1(name));
  QFont font = group->font();
  font.setBold(true);
  group->setFont(font);
  return group;
}

// The children of a bold group keep the normal font.
void AddPlain(QVBoxLayout* layout, QWidget* w)
{
  // The child has inherited the bold weight from its group by now. Setting the weight on the child
  // itself overrides that inheritance while the caption of the group stays bold.
  QFont font = w->font();
  font.setBold(false);
  w->setFont(font);
  layout->addWidget(w);
}

// Breaks a filter's mask string at each "|" and drops empty parts: "*.txt||*.bak" gives the two
// lines "*.txt" and "*.bak", and an empty string gives no line at all.
QStringList Conditions(const TTextFilter& filter)
{
  return filter.Filter().split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

}  // namespace

// The heading always comes first and the masks follow in their stored order: an include filter
// "*.cpp|*.h" gives three lines, the "only" heading, "*.cpp" and "*.h". The colon is put in
// through the %s, so a translation can place it where its word order needs it.
QStringList FilterLines(const TMonFilter& filter)
{
  const TTextFilter& f = filter.FileFilter;
  switch (f.Mode()) {
  case TFilterMode::fmOff: return {_("All files")};
  case TFilterMode::fmInclude: return QStringList{SafeFormat(_("only %s"), {QStringLiteral(":")})} + Conditions(f);
  case TFilterMode::fmExclude:
    return QStringList{SafeFormat(_("all except %s"), {QStringLiteral(":")})} + Conditions(f);
  }
  // Reached only with a mode that has no case above; the list then stays empty, without a heading.
  return {};
}

TShowFilterDialog::TShowFilterDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
  setObjectName(QStringLiteral("ShowFilterDialog"));
  setWindowTitle(QStringLiteral("Selection for subdirectories and files"));
  gbDirs = NewBoldGroup(this, QStringLiteral("Monitor all subdirectories"), "gbDirs");
  laSubDirs = NewLabel(gbDirs, "laSubDirs");
  lbSubDirs = NewList(gbDirs, "lbSubDirs");
  laDirFilt = NewLabel(gbDirs, "laDirFilt");
  lbDirFilt = NewList(gbDirs, "lbDirFilt");
  gbFileFilter = NewBoldGroup(this, QStringLiteral("Monitor all files"), "gbFileFilter");
  laFileFilt = NewLabel(gbFileFilter, "laFileFilt");
  laFileFilt->setText(QStringLiteral("matching these filter conditions"));
  lbFileFilt = NewList(gbFileFilter, "lbFileFilt");
  laFileExt = NewLabel(gbFileFilter, "laFileExt");
  lbFileExt = NewList(gbFileFilter, "lbFileExt");
  // Five columns of types.
  lbFileExt->setFlow(QListView::LeftToRight);
  // Wrapping and Adjust make the cells flow into new rows again when the list changes its width;
  // the fixed grid size below keeps the columns aligned however long the single entries are.
  lbFileExt->setWrapping(true);
  lbFileExt->setResizeMode(QListView::Adjust);
  lbFileExt->setGridSize(QSize(ScaleForForm(60, this), lbFileExt->fontMetrics().height() + 4));
  laRegular = NewLabel(gbFileFilter, "laRegular");
  laRegular->setText(QStringLiteral("Use filter as regular expression"));
  OKBtn = new QPushButton(QStringLiteral("Close"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);

  auto* dirs = new QVBoxLayout(gbDirs);
  for (QWidget* w : std::initializer_list<QWidget*>{laSubDirs, lbSubDirs, laDirFilt, lbDirFilt})
    AddPlain(dirs, w);
  auto* files = new QVBoxLayout(gbFileFilter);
  for (QWidget* w : std::initializer_list<QWidget*>{laFileFilt, lbFileFilt, laFileExt, lbFileExt, laRegular})
    AddPlain(files, w);
  auto* groups = new QHBoxLayout;
  groups->addWidget(gbDirs);
  groups->addWidget(gbFileFilter);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(groups, 1);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  // Comes after all controls have their captions, so that the translation finds them. Texts that
  // Fill sets later are not covered by this call and therefore go through _() themselves.
  SetupKitDialog(this, kdTranslate | kdFitWorkArea, DialogsDomain);
  resize(ScaleForForm(560, this), ScaleForForm(360, this));
}

// Every list is cleared before it is filled, so nothing of an entry shown earlier remains. The
// include flags change only the captions, not the list contents. IncludeSubDirs governs two
// captions at once, that of the folder list and that of the folder masks, while the file types
// have their own flag.
void TShowFilterDialog::Fill(const TMonFilter& mf)
{
  laSubDirs->setText(mf.IncludeSubDirs ? _("included in this list") : _("not included in this list"));
  laDirFilt->setText(mf.IncludeSubDirs ? _("matching these filter conditions")
                                       : _("not matching these filter conditions"));
  laFileExt->setText(mf.IncludeExts ? _("matching these file types") : _("not matching these file types"));
  lbSubDirs->clear();
  lbSubDirs->addItems(mf.SubDirList.Items());
  lbDirFilt->clear();
  // A folder filter that is off holds only its match-all mask, which is no condition.
  if (mf.SubDirFilter.Mode() != TFilterMode::fmOff)
    lbDirFilt->addItems(Conditions(mf.SubDirFilter));
  lbFileExt->clear();
  lbFileExt->addItems(mf.ExtList.Items());
  laRegular->setVisible(mf.FileFilter.Regular());
  lbFileFilt->clear();
  // Needs no check for a filter that is off, unlike the folder masks above: FilterLines answers
  // that case with a line of its own.
  lbFileFilt->addItems(FilterLines(mf));
}

void TShowFilterDialog::Execute(const TMonFilter& mf)
{
  Fill(mf);
  SetFormPosition(this, ScreenCenter, false);
  exec();
}

TSelectListItemDialog::TSelectListItemDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
  setObjectName(QStringLiteral("SelectListItemDialog"));
  setWindowTitle(QStringLiteral("Select item from list"));
  lbDesc = NewLabel(this, "lbDesc");
  lbDesc->setProperty("tn_notranslate", true);
  lbDesc->setWordWrap(true);
  lbxStringList = NewList(this, "lbxStringList");
  // Replaces the NoSelection that NewList sets, since here the user has to pick a row.
  lbxStringList->setSelectionMode(QAbstractItemView::SingleSelection);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbDesc);
  layout->addWidget(lbxStringList, 1);
  layout->addLayout(buttons);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  // A double click counts as OK; the press has already made the clicked row the current one, so
  // Execute returns that row.
  connect(lbxStringList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  SetupKitDialog(this, kdTranslate | kdFitWorkArea, DialogsDomain);
  resize(ScaleForForm(400, this), ScaleForForm(260, this));
}

int TSelectListItemDialog::Execute(const QPoint& pos, const QString& title, const QString& desc,
                                   const QStringList& items)
{
  setWindowTitle(title);
  lbDesc->setText(desc);
  lbxStringList->clear();
  lbxStringList->addItems(items);
  // With the first row preselected, pressing Enter at once returns 0. An empty list gets no
  // current row.
  if (!items.isEmpty())
    lbxStringList->setCurrentRow(0);
  SetFormPosition(this, pos, false);
  // Cancel, Escape and closing the window all end here.
  if (exec() != QDialog::Accepted)
    return -1;
  // The list is not sorted, so the row equals the index in items. With no current row this is -1
  // even after OK, so callers must test for a negative result before using it as an index.
  return lbxStringList->currentRow();
}
