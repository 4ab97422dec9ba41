/*
 * Lets the user pick a placeholder token from pages of radio buttons and returns it as text, empty
 * when there is none to insert. Execute opens the page for the caller's type; ItemClicked then
 * moves to another page when an item stands for a further list instead of a token. SelectedToken
 * reads the page shown at the end, which need not be the one opened. What ties it together is
 * position: a button's id is its row and, less the page's shift, its index in the token table, so
 * captions and tables must keep the same order.
 */
#include "ui/PlaceHolderDialog.h"

#include "foundation/MessageBoxes.h"
#include "foundation/PlaceHolders.h"
#include "foundation/Translation.h"
#include "ui/DialogKit.h"
#include "ui/NumberEdit.h"
#include "ui/WindowUtils.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using TPage = TPlaceHolderDialog::TPage;

// DateItems fills ids 0 to 11 and the time page has twelve items before its last, so "Other" is 12
// on both. An item added to either page moves it.
constexpr int OtherItem = 12;        // "Other" on the date and the time page
constexpr int FirstCycleItem = 3;    // "Alternating days:" ... "Alternating versions:"
constexpr int LastCycleItem = 7;
constexpr int PathOtherItem = 9;     // "Other environment variables"
constexpr int ExtProgDateItem = 0;   // "Date and time"

// The longest cycle of each alternating item: days, weeks, months, years,
// versions (whose cycle tokens take up to three digits).
constexpr int CycleMaximum[] = {366, 53, 12, 99, 999};

const QVector<const char*> DateItems = {
    N_("Date (e.g. 2010-12-04)"), N_("Year and week (e.g. 2009-53)"), N_("Short day of the week (e.g. Mon,Tue)"),
    N_("Long day of the week (e.g. Monday)"), N_("Number of day of week (Monday = 1)"), N_("Day of year (001 .. 365)"),
    N_("Week of year (01 .. 53)"), N_("Day of month (01 .. 31)"), N_("Week of month (1 .. 6)"),
    N_("Month of year (01 .. 12)"), N_("Name of month (e.g. January)"), N_("Year (e.g. 2010)")};

// The first entry has no token but leads to the date page, which is why TokensOf shifts these
// pages by 1.
const QVector<const char*> ExtProgItems = {
    N_("Date and time"), N_("Filename of task"), N_("Destination path"), N_("Name of zip archive"),
    N_("System directory"), N_("Backup task path"), N_("Tarnwick path"), N_("User name"), N_("Password")};

// The first seven entries do not concern the destination and also serve the page for other logs,
// which cuts the list there; new entries must respect that split.
const QVector<const char*> LogItems = {
    N_("Date (e.g. 2010-12-04)"), N_("Time (000000 .. 235959)"), N_("Year and week (e.g. 2009-53)"),
    N_("Year and month (e.g. 2019-07)"), N_("Year (e.g. 2010)"), N_("User name"), N_("Computer name"),
    N_("Destination path"), N_("Drive of destination"), N_("Volume name of destination")};

QVector<const char*> Join(QVector<const char*> a, const QVector<const char*>& b)
{
  a += b;
  return a;
}

// The token table of a page, and by how much its items are shifted.
const QStringList& TokensOf(int page, int& shift)
{
  shift = 0;
  switch (page) {
  case TPage::pgTime: return TimePlaceholders;
  case TPage::pgPath: return PathPlaceholders;
  case TPage::pgSystem: return SystemPlaceholders;
  case TPage::pgMail: return MailPlaceholders;
  case TPage::pgPreExec:
  case TPage::pgPostExec: shift = 1; return ExtProgPlaceholders;
  case TPage::pgBuLog:
  case TPage::pgOtherLog: return LogPlaceholders;
  case TPage::pgPortable: return DevicePlaceholders;
  default: return DatePlaceholders;
  }
}

// The time and system pages are not returned here; the user reaches them by a click on another
// page.
int PageOf(TPhType type)
{
  switch (type) {
  case TPhType::ptPath: return TPage::pgPath;
  case TPhType::ptMail: return TPage::pgMail;
  case TPhType::ptPreEx: return TPage::pgPreExec;
  case TPhType::ptPostEx: return TPage::pgPostExec;
  case TPhType::ptBuLog: return TPage::pgBuLog;
  case TPhType::ptOtherLog: return TPage::pgOtherLog;
  case TPhType::ptPortable: return TPage::pgPortable;
  default: return TPage::pgDateTime;
  }
}

}  // namespace

TPlaceHolderDialog::TPlaceHolderDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      PageControl(new QStackedWidget(this)),
      reCycle(nullptr),
      udCycle(nullptr),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this)),
      FGroups(10, nullptr),
      FBoxes(10, nullptr),
      FCycleBox(nullptr)
{
  setObjectName(QStringLiteral("PlaceHolderDialog"));
  setWindowTitle(QStringLiteral("Insert placeholder"));
  // insertWidget appends when the index is past the end, so pages must be added in ascending order
  // for the stack index to equal the page number.
  AddPage(TPage::pgDateTime, "Date and time", Join(DateItems, {N_("Other")}), 0);
  AddPage(TPage::pgTime, "Time",
          {N_("Time (000000 .. 235959)"), N_("Hour (00 .. 23)"), N_("Minute (00 .. 59)"), N_("Alternating days:"),
           N_("Alternating weeks:"), N_("Alternating months:"), N_("Alternating years:"),
           N_("Alternating versions:"), N_("User name"), N_("Computer name"), N_("Volume name of source"),
           N_("Backup mode"), N_("Other")},
          0);
  AddPage(TPage::pgPath, "File path:",
          {N_("My Documents"), N_("Application data"), N_("User profile"), N_("Desktop"), N_("Favorites"),
           N_("Program files"), N_("Tarnwick path"), N_("User name"), N_("Computer name"),
           N_("Other environment variables")},
          0);
  AddPage(TPage::pgSystem, "System",
          {N_("User application data"), N_("User local application data"), N_("All users profile"),
           N_("Public files"), N_("Program files"), N_("Common program files"), N_("Program files (x86)"),
           N_("Common program files (x86)"), N_("Program data")},
          0);
  AddPage(TPage::pgMail, "Mail subject",
          {N_("Task name"), N_("User name"), N_("Computer name"), N_("Start time of action"),
           N_("End time of action"), N_("Duration of action"), N_("Status of action")},
          0);
  // Item 1 is preselected because item 0 yields no token and opens the date page only when
  // clicked.
  AddPage(TPage::pgPreExec, "External programs before backup", ExtProgItems, 1);
  AddPage(TPage::pgPostExec, "External programs after backup",
          Join(ExtProgItems, {N_("Log file"), N_("Backup status")}), 1);
  AddPage(TPage::pgBuLog, "Log file", LogItems, 0);
  AddPage(TPage::pgOtherLog, "Other logs", LogItems.mid(0, 7), 0);
  AddPage(TPage::pgPortable, "Portable devices", Join({N_("Device name")}, DateItems), 0);

  // The cycle length beside the alternating item chosen on the time page.
  FCycleBox = new QWidget(FBoxes[TPage::pgTime]);
  reCycle = new TRangeEdit(FCycleBox);
  reCycle->setObjectName(QStringLiteral("reCycle"));
  // A cycle of 1 would alternate nothing, so 2 is the least. The maximum below holds until
  // PlaceCycleEdit sets the one for the chosen item.
  reCycle->SetMinValue(2);
  reCycle->SetMaxValue(99);
  reCycle->SetValue(2);
  reCycle->setGeometry(0, 0, 48, 22);
  udCycle = new TNumUpDown(FCycleBox);
  udCycle->SetAssociate(reCycle);
  FCycleBox->setFixedSize(reCycle->width() + udCycle->width() + 2, 22);
  // Hidden to match the preselected first item, which has no cycle; the box enters the grid when
  // an alternating item is clicked.
  FCycleBox->hide();
  // Room for the cycle edit whichever alternating item it stands beside.
  static_cast<QGridLayout*>(FBoxes[TPage::pgTime]->layout())->setColumnMinimumWidth(1, FCycleBox->width());

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl);
  layout->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, "default");
}

// Builds one page, with item i as button id i in grid row i. PlaceCycleEdit relies on the row and
// SelectedToken on the id. The box has no parent at first; insertWidget hands it to the page
// control.
void TPlaceHolderDialog::AddPage(int page, const char* title, const QVector<const char*>& items, int selected)
{
  auto* box = new QGroupBox(QStringLiteral("Placeholder for"));
  box->setAccessibleName(QString::fromUtf8(title));
  auto* grid = new QGridLayout(box);
  auto* group = new QButtonGroup(box);
  for (int i = 0; i < items.size(); ++i) {
    auto* rb = new QRadioButton(QString::fromUtf8(items[i]), box);
    group->addButton(rb, i);
    grid->addWidget(rb, i, 0);
  }
  grid->setColumnStretch(1, 1);
  // setChecked does not emit idClicked, so a preselection never triggers a page change.
  group->button(selected)->setChecked(true);
  connect(group, &QButtonGroup::idClicked, this, [this, page](int item) { ItemClicked(page, item); });
  PageControl->insertWidget(page, box);
  FGroups[page] = group;
  FBoxes[page] = box;
}

int TPlaceHolderDialog::CurrentPage() const
{
  return PageControl->currentIndex();
}

void TPlaceHolderDialog::ShowPage(int page)
{
  // Only the page shown decides the size of the dialog: the others are
  // left out of the page control's size, which follows the texts of the
  // page as they are drawn (style, language).
  PageControl->setCurrentIndex(page);
  for (int i = 0; i < PageControl->count(); ++i) {
    const QSizePolicy::Policy policy = i == page ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    PageControl->widget(i)->setSizePolicy(policy, policy);
  }
  adjustSize();
  // Once shown the captions are measured as drawn, which may be wider.
  QTimer::singleShot(0, this, [this] {
    // Runs from the event loop; with this as context the call is dropped if the dialog is gone by
    // then.
    PageControl->updateGeometry();
    layout()->activate();
  });
}

void TPlaceHolderDialog::PlaceCycleEdit(int item)
{
  // Items 3 to 7 take a cycle length; for the rest the edit is just hidden and keeps its value.
  const bool cycle = item >= FirstCycleItem && item <= LastCycleItem;
  FCycleBox->setVisible(cycle);
  if (!cycle)
    return;
  auto* grid = static_cast<QGridLayout*>(FBoxes[TPage::pgTime]->layout());
  // The box is taken out of its old cell first, so that the grid holds it once.
  grid->removeWidget(FCycleBox);
  grid->addWidget(FCycleBox, item, 1, Qt::AlignLeft | Qt::AlignVCenter);
  // Item 5, the months, gives index 5 - 3 = 2 and so a maximum of 12; a 30 left over from the days
  // is then cut to 12.
  reCycle->SetMaxValue(CycleMaximum[item - FirstCycleItem]);
  if (reCycle->Value() > reCycle->MaxValue())
    reCycle->SetValue(reCycle->MaxValue());
}

// Handles the items that lead elsewhere. Page and item are tested together because the numbers
// repeat: 12 is "Other" on the date page but "Year (e.g. 2010)" on the portable one.
void TPlaceHolderDialog::ItemClicked(int page, int item)
{
  if (page == TPage::pgDateTime && item == OtherItem) {
    // The target page may still have "Other" checked from an earlier change, so its first item is
    // chosen again. That sends no click signal, hence the direct call that hides the cycle edit.
    FGroups[TPage::pgTime]->button(0)->setChecked(true);
    PlaceCycleEdit(0);
    ShowPage(TPage::pgTime);
  } else if (page == TPage::pgTime && item == OtherItem) {
    FGroups[TPage::pgDateTime]->button(0)->setChecked(true);
    ShowPage(TPage::pgDateTime);
  } else if (page == TPage::pgTime) {
    PlaceCycleEdit(item);
  } else if (page == TPage::pgPath && item == PathOtherItem) {
    ShowPage(TPage::pgSystem);
  } else if ((page == TPage::pgPreExec || page == TPage::pgPostExec) && item == ExtProgDateItem) {
    ShowPage(TPage::pgDateTime);
  }
}

QString TPlaceHolderDialog::SelectedToken() const
{
  const int page = CurrentPage();
  int shift = 0;
  const QStringList& tokens = TokensOf(page, shift);
  // On the page for programs after the backup, "Log file" has id 9 and so index 8. "Date and time"
  // gives -1, which the test below turns into an empty result.
  const int index = FGroups[page]->checkedId() - shift;
  if (index < 0 || index >= tokens.size())
    return QString();
  // A copy, so that filling in the cycle leaves the shared table unchanged.
  QString token = tokens[index];
  if (page == TPage::pgTime && token.contains(u'#'))
    token.replace(u'?', QString::number(reCycle->Value()));
  return token;
}

// An empty result can mean that no dialog was shown, that the user cancelled or that the item has
// no token; callers cannot tell these apart.
QString TPlaceHolderDialog::Execute(const QPoint& pos, TPhType phType, const QString& action)
{
  if (!KitDialogMayShow(windowTitle()))
    return QString();
  // Must come before SetFormPosition, because it fits the window to the page.
  ShowPage(PageOf(phType));
  if (phType == TPhType::ptMail)
    FBoxes[TPage::pgMail]->setTitle(_("Placeholder for") + u' ' + action);
  // A negative coordinate centres on the screen; a point is kept inside the work area.
  SetFormPosition(this, pos.x() < 0 || pos.y() < 0 ? ScreenCenter : pos, false);
  if (exec() != QDialog::Accepted)
    return QString();
  return SelectedToken();
}

QString SelectPlaceholder(const QPoint& pos, TPhType phType, const QString& action)
{
  // A new dialog for each call, so page and selection start from their defaults.
  TPlaceHolderDialog dlg(MainForm());
  return dlg.Execute(pos, phType, action);
}
