/*
 * Runs a modal dialog in which the user removes, renames and reorders the entries of a string
 * list. Execute copies each text and its object into the list widget, the button slots change only
 * that widget, and OK writes it back to the caller's list, so Cancel needs no undo. Removed
 * entries are parked in FDelList, which OK empties. EditListEntries wraps one run in a local
 * dialog, and RemoveListEntries is the same run without editing.
 */
#include "ui/EditListDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "ui/DialogKit.h"
#include "ui/InputTextDialog.h"
#include "ui/WindowUtils.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int ObjectRole = Qt::UserRole;

// Returns the rows in ascending order; btnDeleteClick relies on that when it walks them backwards.
QVector<int> SelectedRows(const QListWidget* list)
{
  QVector<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected())
      rows.append(i);
  return rows;
}

}  // namespace

// The members are set up in the order the class declares them, so gbxMove exists before UpBtn and
// DownBtn take it as their parent.
TEditHistListDialog::TEditHistListDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool),
      lbDesc(new QLabel(this)),
      lbxStringList(new QListWidget(this)),
      btnEdit(new QPushButton(QStringLiteral("Edit"), this)),
      btnDelete(new QPushButton(QStringLiteral("Remove"), this)),
      gbxMove(new QGroupBox(QStringLiteral("Move entry"), this)),
      UpBtn(new QToolButton(gbxMove)),
      DownBtn(new QToolButton(gbxMove)),
      OKBtn(new QPushButton(QStringLiteral("OK"), this)),
      CancelBtn(new QPushButton(QStringLiteral("Cancel"), this))
{
  setObjectName(QStringLiteral("EditHistListDialog"));
  setWindowTitle(QStringLiteral("Edit list entries"));
  lbDesc->setTextFormat(Qt::PlainText);
  lbDesc->setProperty("tn_notranslate", true);  // the caller's text comes translated
  lbxStringList->setObjectName(QStringLiteral("lbxStringList"));
  lbxStringList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  btnEdit->setToolTip(QStringLiteral("Edit item"));
  btnDelete->setToolTip(QStringLiteral("Remove item"));
  UpBtn->setToolTip(QStringLiteral("Move item up"));
  UpBtn->setArrowType(Qt::UpArrow);
  DownBtn->setToolTip(QStringLiteral("Move item down"));
  DownBtn->setArrowType(Qt::DownArrow);
  // A push button in a QDialog is auto-default and would take over Enter while it has the focus;
  // turning that off leaves Enter to OK.
  for (QPushButton* b : {btnEdit, btnDelete, OKBtn, CancelBtn})
    b->setAutoDefault(false);
  OKBtn->setDefault(true);

  auto* move = new QHBoxLayout(gbxMove);
  move->addWidget(UpBtn);
  move->addWidget(DownBtn);
  auto* side = new QVBoxLayout;
  side->addWidget(btnEdit);
  side->addWidget(btnDelete);
  side->addWidget(gbxMove);
  side->addStretch();
  side->addWidget(OKBtn);
  side->addWidget(CancelBtn);
  auto* body = new QHBoxLayout;
  body->addWidget(lbxStringList, 1);
  body->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbDesc);
  layout->addLayout(body, 1);
  resize(420, 300);

  connect(btnEdit, &QPushButton::clicked, this, &TEditHistListDialog::btnEditClick);
  connect(btnDelete, &QPushButton::clicked, this, &TEditHistListDialog::btnDeleteClick);
  connect(UpBtn, &QToolButton::clicked, this, &TEditHistListDialog::UpBtnClick);
  connect(DownBtn, &QToolButton::clicked, this, &TEditHistListDialog::DownBtnClick);
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdTranslate | kdAlwaysScale | kdFitWorkArea, DialogsDomain);
}

// A value of index outside the list, such as -1, makes no entry current and, without editing,
// comes back unchanged.
bool TEditHistListDialog::Execute(const QPoint& pos, const QString& titel, const QString& desc, TStringList& hList,
                                  bool allowDelete, bool edit, int& index)
{
  if (!KitDialogMayShow(titel.isEmpty() ? windowTitle() : titel))
    return false;
  // A negative coordinate centres on the screen; a point is kept inside the work area.
  SetFormPosition(this, pos.x() < 0 || pos.y() < 0 ? ScreenCenter : pos, false);
  if (!titel.isEmpty())
    setWindowTitle(titel);
  lbDesc->setText(desc);
  lbxStringList->clear();
  // A run that ended in Cancel leaves its removed entries here, so a new run drops them first.
  FDelList.Clear();
  btnDelete->setVisible(allowDelete);
  btnEdit->setVisible(edit);
  for (int i = 0; i < hList.Count(); ++i) {
    auto* item = new QListWidgetItem(hList.Strings(i), lbxStringList);
    item->setData(ObjectRole, hList.Objects(i));
  }
  // Rows shift in the dialog, so the entry is remembered by its text, which cannot change when
  // editing is off. If entry 2, with a text of its own, is moved to the top, IndexOf gives 0.
  QString remembered;
  const bool named = index >= 0 && index < hList.Count();
  if (named) {
    lbxStringList->setCurrentRow(index);
    remembered = hList.Strings(index);
  }
  lbxStringList->setFocus();
  if (exec() != QDialog::Accepted)
    return false;
  FDelList.Clear();  // the objects of the removed entries go
  hList.Clear();
  for (int i = 0; i < lbxStringList->count(); ++i)
    hList.Add(lbxStringList->item(i)->text(), lbxStringList->item(i)->data(ObjectRole));
  if (edit)
    index = lbxStringList->currentRow();
  else if (named)
    index = hList.IndexOf(remembered);
  return true;
}

void TEditHistListDialog::btnDeleteClick()
{
  const QVector<int> rows = SelectedRows(lbxStringList);
  if (rows.isEmpty())
    return;
  const int current = lbxStringList->currentRow();
  // Highest row first, so that taking one leaves the remaining row numbers valid: for rows 1 and
  // 3, taking 1 first would turn 3 into 2. takeItem hands the item over, hence the delete.
  for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
    QListWidgetItem* item = lbxStringList->takeItem(*it);
    FDelList.Add(item->text(), item->data(ObjectRole));
    delete item;
  }
  // The cursor stays at its row or falls back to the last one: with row 4 of five entries removed,
  // qMin(4, 3) gives 3. An emptied list gives -1 and selects nothing.
  const int row = qMin(current, lbxStringList->count() - 1);
  if (row >= 0) {
    lbxStringList->setCurrentRow(row);
    lbxStringList->item(row)->setSelected(true);
  }
}

void TEditHistListDialog::btnEditClick()
{
  QListWidgetItem* item = lbxStringList->currentItem();
  if (!item)
    return;
  QString text = item->text();
  if (!AskTextWithHistory(GetBottomRightPos(btnEdit), DialogText("Edit item"), lbDesc->text(), false, QString(),
                          nullptr, false, text))
    return;
  // An edit may not create a second entry that differs only in case. The item itself is skipped,
  // so "abc" may become "ABC"; a clash keeps the old text and ends the edit.
  for (int i = 0; i < lbxStringList->count(); ++i)
    if (lbxStringList->item(i) != item && lbxStringList->item(i)->text().compare(text, Qt::CaseInsensitive) == 0) {
      ErrorMessageAt(GetTopLeftPos(btnEdit), SafeFormat(DialogText("Item \"%s\" already exists!"), {text}),
                     TDefaultMonitor::dmActiveForm);
      return;
    }
  item->setText(text);
  item->setSelected(true);
}

// Moves the selected entries one place, up for -1 and down for 1, keeping their order. With four
// rows and 1 and 2 selected, up gives 0 and 1; a further up changes nothing, since 0 is at the
// edge and 1 has a selected neighbour.
void TEditHistListDialog::MoveSelected(int step)
{
  const QVector<int> rows = SelectedRows(lbxStringList);
  if (rows.isEmpty())
    return;
  const int n = lbxStringList->count();
  QVector<bool> selected(n, false);
  for (int r : rows)
    selected[r] = true;
  // Up: ascending, each past an unselected neighbour; a block at the end stays.
  QVector<int> moved;
  for (int k = 0; k < n; ++k) {
    // The walk starts at the end the entries move towards, so the one ahead has made room before
    // the next is tried.
    const int i = step < 0 ? k : n - 1 - k;
    const int j = i + step;
    if (!selected[i] || j < 0 || j >= n || selected[j])
      continue;
    lbxStringList->insertItem(j, lbxStringList->takeItem(i));
    std::swap(selected[i], selected[j]);
    moved.append(j);
  }
  // takeItem drops an item's selection, so it is put back from the flags. NoUpdate then moves the
  // current row without touching it.
  for (int i = 0; i < n; ++i)
    lbxStringList->item(i)->setSelected(selected[i]);
  if (!moved.isEmpty())
    lbxStringList->setCurrentRow(moved.first(), QItemSelectionModel::NoUpdate);
}

void TEditHistListDialog::UpBtnClick()
{
  MoveSelected(-1);
}

void TEditHistListDialog::DownBtnClick()
{
  MoveSelected(1);
}

void TEditHistListDialog::keyPressEvent(QKeyEvent* event)
{
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

bool EditListEntries(const QPoint& pos, const QString& titel, const QString& desc, TStringList& hList, bool allowDelete,
                     bool edit, int& index)
{
  TEditHistListDialog dlg(MainForm());
  return dlg.Execute(pos, titel, desc, hList, allowDelete, edit, index);
}

// index starts at -1 so that no entry is made current, and its result is not needed.
bool RemoveListEntries(const QPoint& pos, const QString& titel, const QString& desc, TStringList& hList)
{
  int index = -1;
  return EditListEntries(pos, titel, desc, hList, true, false, index);
}
