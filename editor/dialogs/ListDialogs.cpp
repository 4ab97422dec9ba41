/*
 * Implements the editor's list dialogs: a selection list that can also be edited and reordered, a
 * list with a tick box per entry, and a display list that serves as a modal view or as a running
 * status window. The first two copy the caller's strings into a list widget, let the button
 * handlers change only that widget and read it back after exec() returns, so Cancel leaves the
 * caller's arguments as they were. The free functions at the top hold the rules that need no
 * window. The wrappers at the end create the first two dialogs afresh for each call, while the
 * display list is one shared window, reached through gListWindow: ShowListWindow opens and empties
 * it, AddListWindowItem fills it and CloseListWindow hides it.
 */
#include "editor/dialogs/ListDialogs.h"

#include "editor/dialogs/DialogBase.h"
#include "editor/dialogs/InputDialogs.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "ui/DialogKit.h"
#include "ui/ShowMessageDlg.h"
#include "ui/WindowUtils.h"

#include <QCursor>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

// ------------------------------------------------------------------- rules

QStringList ConvertEntries(const QStringList& entries, TTextChange convert)
{
  // The result keeps the number and order of the entries in both paths. Execute relies on this
  // when it uses a widget row as index into the converted list.
  if (convert == TTextChange::tcNone)
    return entries;
  QStringList out;
  out.reserve(entries.size());
  for (const QString& e : entries)
    out << (convert == TTextChange::tcLower ? e.toLower() : e.toUpper());
  return out;
}

QStringList DefaultEntries(const QString& commaText)
{
  return CommaTextToList(commaText);
}

QString JoinSelected(const QStringList& selected)
{
  return selected.join(u'|');
}

// count is the number of entries left after the removal. Removing row 1 of 5 gives qMin(1, 3) = 1,
// the entry that moved up; removing the last row 4 gives qMin(4, 3) = 3, the new last one. An
// emptied list gives -1, which the caller must check before selecting.
int SelectionAfterRemove(int index, int count)
{
  if (count <= 0)
    return -1;
  return qMin(index, count - 1);
}

// Only bit 0 carries the selection, the other bits pass through: 6 becomes 7 when selected, and 7
// becomes 6 when not.
int FlagWithSelection(int flags, bool selected)
{
  return selected ? (flags | 1) : (flags & ~1);
}

// --------------------------------------------------- TSelectFromListDialog

TSelectFromListDialog::TSelectFromListDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      lbDesc(new QLabel(this)),
      lbxList(new QListWidget(this)),
      gbEdit(new QGroupBox(QStringLiteral("Edit items"), this)),
      btnInsert(new QPushButton(QStringLiteral("Add"), gbEdit)),
      btnEdit(new QPushButton(QStringLiteral("Change"), gbEdit)),
      btnDelete(new QPushButton(QStringLiteral("Remove"), gbEdit)),
      btnDelAll(new QPushButton(QStringLiteral("Remove all"), gbEdit)),
      btnDefault(new QPushButton(QStringLiteral("Default"), gbEdit)),
      gbMove(new QGroupBox(QStringLiteral("Move item"), this)),
      UpBtn(new QToolButton(gbMove)),
      DownBtn(new QToolButton(gbMove)),
      lbHint(new QLabel(this)),
      btnPrompt(new QPushButton(QStringLiteral("Prompt"), this))
{
  // The buttons take gbEdit and gbMove as parents in the initialiser list. Members are initialised
  // in the order of their declaration, so both group boxes must stay declared before their buttons
  // in the class.
  setObjectName(QStringLiteral("SelectFromListDialog"));
  setWindowTitle(QStringLiteral("Select item from list"));
  // Both labels show text handed in by the caller, so they are marked as not to be translated.
  lbDesc->setProperty("tn_notranslate", true);
  lbHint->setProperty("tn_notranslate", true);
  lbHint->setWordWrap(true);
  lbxList->setObjectName(QStringLiteral("lbxList"));
  UpBtn->setArrowType(Qt::UpArrow);
  UpBtn->setToolTip(QStringLiteral("Move item up"));
  DownBtn->setArrowType(Qt::DownArrow);
  DownBtn->setToolTip(QStringLiteral("Move item down"));
  auto* edit = new QVBoxLayout(gbEdit);
  for (QPushButton* b : {btnInsert, btnEdit, btnDelete, btnDelAll, btnDefault})
    edit->addWidget(b);
  auto* move = new QHBoxLayout(gbMove);
  move->addWidget(UpBtn);
  move->addWidget(DownBtn);
  auto* column = new QVBoxLayout;
  column->addWidget(gbEdit);
  column->addWidget(gbMove);
  column->addWidget(lbHint);
  column->addStretch(1);
  column->addWidget(btnPrompt);
  auto* body = new QHBoxLayout;
  body->addWidget(lbxList, 1);
  body->addLayout(column);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbDesc);
  layout->addLayout(body, 1);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  resize(420, 320);

  connect(btnInsert, &QPushButton::clicked, this, &TSelectFromListDialog::btnInsertClick);
  connect(btnEdit, &QPushButton::clicked, this, &TSelectFromListDialog::btnEditClick);
  connect(btnDelete, &QPushButton::clicked, this, &TSelectFromListDialog::btnDeleteClick);
  connect(btnDelAll, &QPushButton::clicked, this, &TSelectFromListDialog::btnDelAllClick);
  connect(btnDefault, &QPushButton::clicked, this, &TSelectFromListDialog::btnDefaultClick);
  connect(UpBtn, &QToolButton::clicked, this, [this] { MoveSelected(-1); });
  connect(DownBtn, &QToolButton::clicked, this, [this] { MoveSelected(1); });
  // Closes with the number of mrYes instead of accept(), so that Execute can tell this button from
  // OK.
  connect(btnPrompt, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrYes)); });
  // The connection is made once, but FOptions is read at the time of the click, so the options of
  // the current Execute decide: an editable list opens the entry for editing, any other list takes
  // the double click as OK.
  connect(lbxList, &QListWidget::itemDoubleClicked, this, [this] {
    if (FOptions & soEdit)
      EditEntry(QCursor::pos() + QPoint(-20, 20));
    else
      accept();
  });
  SetupEditorDialog(this);
}

// Returns mrOk, mrYes for the Prompt button, or mrCancel. sList and text are written for both mrOk
// and mrYes; sList is written only with soEdit.
TModalResult TSelectFromListDialog::Execute(const QPoint& pos, const QString& title, const QString& desc,
                                            const QString& hint, TSelectOptions options, int cols,
                                            TTextChange convert, const QString& defaults, QStringList& sList,
                                            QString& text, bool showCancel, const TCheckEntry& checkEntry)
{
  if (!KitDialogMayShow(title))
    return TModalResult::mrCancel;
  setWindowTitle(title);
  // The handlers run inside exec() and see the arguments of this call only through these three
  // members, so they must be set before the dialog opens.
  FOptions = options;
  FCheckEntry = checkEntry;
  FDefault = defaults;
  CancelBtn->setVisible(showCancel);
  lbDesc->setText(desc);
  lbxList->setToolTip(desc);
  lbHint->setText(hint);
  lbHint->setVisible(!hint.isEmpty());
  lbHint->setFocusPolicy(hint.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
  gbEdit->setVisible(options & soEdit);
  // This button and btnDefault are children of gbEdit, so without soEdit they stay hidden whatever
  // is set here.
  btnDelAll->setVisible(options & soDelAll);
  btnDefault->setVisible(!defaults.isEmpty());
  gbMove->setVisible(options & soOrder);
  btnPrompt->setVisible(options & soPrompt);
  // Columns flow top to bottom, then left to right.
  if (cols > 1) {
    // Wrapping starts a new column when the height is used up, so the number of columns on screen
    // follows from the size of the list.
    lbxList->setFlow(QListView::TopToBottom);
    lbxList->setWrapping(true);
  }
  lbxList->setSelectionMode((options & soMulti) ? QAbstractItemView::ExtendedSelection
                                                : QAbstractItemView::SingleSelection);
  SetEntries(sList);
  // Looks for the entry equal to the incoming text. If there is none, nothing starts out selected,
  // and OK without a choice returns an empty text.
  const auto found = lbxList->findItems(text, Qt::MatchExactly);
  if (!found.isEmpty()) {
    lbxList->setCurrentItem(found.first());
    found.first()->setSelected(true);
  } else {
    lbxList->clearSelection();
  }
  SetFormPosition(this, pos, false);
  const int code = exec();
  // QDialog reports 0 for rejected and 1 for accepted, which are translated by hand here. Any
  // other code came from done() with a TModalResult and is cast back.
  const TModalResult r = code == 0 ? TModalResult::mrCancel : code == 1 ? TModalResult::mrOk : TModalResult(code);
  if (r == TModalResult::mrCancel)
    return r;
  // The case change is applied only now, so the open dialog shows the entries as they were typed.
  // It affects the returned text even when sList is not written back: with tcUpper and no soEdit,
  // choosing "Ab" returns "AB" while sList keeps "Ab".
  const QStringList entries = ConvertEntries(Entries(), convert);
  if (options & soEdit)
    sList = entries;
  QStringList selected;
  // Goes by row, so several selected entries are returned in list order, not in the order they
  // were clicked.
  for (int i = 0; i < lbxList->count(); ++i)
    if (lbxList->item(i)->isSelected())
      selected << entries[i];
  // With soMulti the entries are joined by a bar: selecting the first and third of A, B, C returns
  // "A|C".
  text = selected.isEmpty() ? QString() : (options & soMulti) ? JoinSelected(selected) : selected.first();
  return r;
}

// Folds OK and Prompt into true. A caller that must tell them apart has to use Execute.
bool TSelectFromListDialog::Select(const QPoint& pos, const QString& title, const QString& desc, const QString& hint,
                                   TSelectOptions options, int cols, TTextChange convert, const QString& defaults,
                                   QStringList& sList, QString& text, bool showCancel, const TCheckEntry& checkEntry)
{
  return Execute(pos, title, desc, hint, options, cols, convert, defaults, sList, text, showCancel, checkEntry) !=
         TModalResult::mrCancel;
}

QStringList TSelectFromListDialog::Entries() const
{
  QStringList out;
  for (int i = 0; i < lbxList->count(); ++i)
    out << lbxList->item(i)->text();
  return out;
}

void TSelectFromListDialog::SetEntries(const QStringList& entries)
{
  lbxList->clear();
  lbxList->addItems(entries);
}

bool TSelectFromListDialog::Confirmed(QWidget* button, const QString& question) const
{
  if (FOptions & soNoConfirm)
    return true;
  return ConfirmMessageAt(GetBottomLeftPosOffset(button, QPoint(-100, 10)), question, TMsgDlgBtn::mbYes,
                          TDefaultMonitor::dmActiveForm);
}

// Without a check function every text is accepted. A refusal is reported here, so callers just
// return and leave the list unchanged. Only entries typed by the user pass through here, not those
// loaded by SetEntries.
bool TSelectFromListDialog::EntryAccepted(const QString& text) const
{
  if (!FCheckEntry || FCheckEntry(text))
    return true;
  ErrorMessageAt(QCursor::pos(), SafeFormat(DialogText("Invalid entry: \"%s\""), {text}),
                 TDefaultMonitor::dmActiveForm);
  return false;
}

void TSelectFromListDialog::btnInsertClick()
{
  QString text;
  // The order matters: after Cancel the || stops, so the check and its error message run only for
  // a confirmed text.
  if (!EditString(GetBottomLeftPosOffset(btnInsert, QPoint(-100, 10)), DialogText("Add item"), lbDesc->text(), text) ||
      !EntryAccepted(text))
    return;
  lbxList->addItem(text);
  // In a list with multiple selection, making a row current does not drop the old selection, so it
  // is cleared first and the new entry ends up as the only selected one.
  lbxList->clearSelection();
  lbxList->setCurrentRow(lbxList->count() - 1);
}

void TSelectFromListDialog::btnEditClick()
{
  EditEntry(GetBottomLeftPosOffset(btnEdit, QPoint(-100, 10)));
}

void TSelectFromListDialog::EditEntry(const QPoint& pos)
{
  // An entry can stay current after its selection was cleared, so both are tested; otherwise an
  // entry that is not highlighted could be edited.
  QListWidgetItem* item = lbxList->currentItem();
  if (!item || !item->isSelected())
    return;
  // Works on a copy: the item changes only after OK and a passed check.
  QString text = item->text();
  if (EditString(pos, DialogText("Edit item"), lbDesc->text(), text) && EntryAccepted(text))
    item->setText(text);
}

void TSelectFromListDialog::btnDeleteClick()
{
  if (FOptions & soMulti) {
    const auto selected = lbxList->selectedItems();
    if (selected.isEmpty() || !Confirmed(btnDelete, DialogText("Remove all selected items?")))
      return;
    // Deleting a QListWidgetItem also takes it out of its list. selectedItems() returned a
    // separate list of pointers, so it is not disturbed while the items go.
    qDeleteAll(selected);
    return;
  }
  const int row = lbxList->currentRow();
  if (row < 0 || !lbxList->item(row)->isSelected())
    return;
  if (!Confirmed(btnDelete, SafeFormat(DialogText("Remove item: \"%s\"?"), {lbxList->item(row)->text()})))
    return;
  // takeItem hands the item over to the caller, so it must be deleted here. The count in the next
  // line has to be read after this, because SelectionAfterRemove expects the remaining number.
  delete lbxList->takeItem(row);
  const int next = SelectionAfterRemove(row, lbxList->count());
  lbxList->clearSelection();
  if (next >= 0) {
    lbxList->setCurrentRow(next);
    lbxList->item(next)->setSelected(true);
  }
}

void TSelectFromListDialog::btnDelAllClick()
{
  if (Confirmed(btnDelAll, DialogText("Clear whole list") + u'?'))
    lbxList->clear();
}

// Replaces the whole list, including entries the user added. FDefault is the comma text given to
// Execute, and the caller's list stays untouched until the dialog is confirmed.
void TSelectFromListDialog::btnDefaultClick()
{
  if (Confirmed(btnDefault, DialogText("Reset to default values") + u'?'))
    SetEntries(DefaultEntries(FDefault));
}

void TSelectFromListDialog::MoveSelected(int step)
{
  const int row = lbxList->currentRow();
  const int to = row + step;
  // Also ends the move at either edge of the list; entries do not wrap around.
  if (row < 0 || to < 0 || to >= lbxList->count())
    return;
  QListWidgetItem* item = lbxList->takeItem(row);
  // The target needs no correction for the removed row: moving B down in A, B, C takes it out,
  // leaving A, C, and inserting at 2 gives A, C, B. The same item is put back, so only the
  // selection has to be restored.
  lbxList->insertItem(to, item);
  lbxList->clearSelection();
  lbxList->setCurrentRow(to);
  item->setSelected(true);
}

// -------------------------------------------------- TSelectListItemsDialog

TSelectListItemsDialog::TSelectListItemsDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laDesc(new QLabel(this)),
      laName(new QLabel(this)),
      clbItems(new QListWidget(this)),
      btSelAll(new QPushButton(QStringLiteral("Select all"), this)),
      btSelNone(new QPushButton(QStringLiteral("Select none"), this))
{
  setObjectName(QStringLiteral("SelectListItemsDialog"));
  setWindowTitle(QStringLiteral("Select items"));
  laDesc->setProperty("tn_notranslate", true);
  laDesc->setWordWrap(true);
  laName->setProperty("tn_notranslate", true);
  clbItems->setObjectName(QStringLiteral("clbItems"));
  // Entries are shown sorted, so a row number here says nothing about the position in the caller's
  // list; Execute stores that position in each item.
  clbItems->setSortingEnabled(true);
  const auto tickAll = [this](bool on) {
    for (int i = 0; i < clbItems->count(); ++i)
      clbItems->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  };
  // tickAll is a local of the constructor and is therefore captured by copy; a reference would
  // dangle by the time of the click.
  connect(btSelAll, &QPushButton::clicked, this, [tickAll] { tickAll(true); });
  connect(btSelNone, &QPushButton::clicked, this, [tickAll] { tickAll(false); });
  auto* selRow = new QHBoxLayout;
  selRow->addWidget(btSelAll);
  selRow->addWidget(btSelNone);
  selRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laDesc);
  layout->addWidget(laName);
  layout->addWidget(clbItems, 1);
  layout->addLayout(selRow);
  layout->addLayout(OkCancelRow(this, OKBtn, CancelBtn));
  resize(320, 360);
  SetupEditorDialog(this);
}

// Bit 0 of the number stored with each string is its tick, read on opening and written back on OK.
// The strings and their order in sList are not changed.
bool TSelectListItemsDialog::Execute(const QPoint& pos, const QString& title, const QString& desc,
                                     const QString& name, TStringList& sList)
{
  if (!KitDialogMayShow(title))
    return false;
  setWindowTitle(title);
  laDesc->setText(desc);
  laDesc->setVisible(!desc.isEmpty());
  laName->setText(name);
  clbItems->setToolTip(name);
  clbItems->clear();
  for (int i = 0; i < sList.Count(); ++i) {
    auto* item = new QListWidgetItem(sList.Strings(i));
    // Remembers the index in sList, since sorting may place the item in another row.
    item->setData(Qt::UserRole, i);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState((sList.Objects(i).toInt() & 1) ? Qt::Checked : Qt::Unchecked);
    clbItems->addItem(item);
  }
  SetFormPosition(this, pos, false);
  if (exec() != QDialog::Accepted)
    return false;
  for (int i = 0; i < clbItems->count(); ++i) {
    const QListWidgetItem* item = clbItems->item(i);
    const int index = item->data(Qt::UserRole).toInt();
    // Keeps the other bits of the stored number: an entry with 4 that was ticked is stored as 5.
    sList.SetObject(index, FlagWithSelection(sList.Objects(index).toInt(), item->checkState() == Qt::Checked));
  }
  return true;
}

// --------------------------------------------------- TShowStringListDialog

TShowStringListDialog::TShowStringListDialog(QWidget* parent)
    : QDialog(parent, EditorDialogFlags),
      laDesc(new QLabel(this)),
      lbList(new QListWidget(this)),
      paBottom(new QWidget(this)),
      laStatus(new QLabel(paBottom)),
      btnClose(new QPushButton(QStringLiteral("Close"), paBottom))
{
  setObjectName(QStringLiteral("ShowStringListDialog"));
  laDesc->setProperty("tn_notranslate", true);
  laStatus->setProperty("tn_notranslate", true);
  lbList->setObjectName(QStringLiteral("lbList"));
  auto* bottom = new QHBoxLayout(paBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(laStatus, 1);
  bottom->addWidget(btnClose);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(laDesc);
  layout->addWidget(lbList, 1);
  layout->addWidget(paBottom);
  resize(420, 260);
  SetupEditorDialog(this);
}

void TShowStringListDialog::Execute(const QPoint& pos, const QString& title, const QString& desc,
                                    const QString& status, const QStringList& strList)
{
  if (!KitDialogMayShow(title))
    return;
  setWindowTitle(title);
  laDesc->setText(desc);
  laStatus->setText(status);
  lbList->clear();
  lbList->addItems(strList);
  // The window is shared with ShowList, which hides the bottom row and makes the window non-modal.
  // Both are set back here.
  paBottom->show();
  SetFormPosition(this, pos, false);
  setModal(true);
  exec();
}

// Shows the window without blocking and returns at once; entries follow through AddListItem. Each
// call starts with an empty list.
void TShowStringListDialog::ShowList(TStatusListPos pos, const QString& title, const QString& desc)
{
  if (!WindowMessagesInUse())
    return;
  setWindowTitle(title);
  laDesc->setText(desc);
  lbList->clear();
  // The status text and the Close button belong to the modal view; this form is closed from the
  // program by CloseList.
  paBottom->hide();
  setModal(false);
  // Lets the window appear without taking the keyboard focus from the window the user is working
  // in.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  const QRect area = (ScreenOf(this) ? ScreenOf(this) : QGuiApplication::primaryScreen())->availableGeometry();
  const bool right = pos == TStatusListPos::spTopRight || pos == TStatusListPos::spBottomRight;
  const bool bottomEdge = pos == TStatusListPos::spBottomLeft || pos == TStatusListPos::spBottomRight;
  if (pos == TStatusListPos::spCenter)
    SetFormPosition(this, ScreenCenter, false);
  else
    move(area.left() + (right ? area.width() - width() - 5 : 5),
         area.top() + (bottomEdge ? area.height() - height() - 5 : 5));
  show();
}

void TShowStringListDialog::AddListItem(const QString& s)
{
  lbList->addItem(s);
  lbList->scrollToBottom();
}

// Only hides the window. The object and its entries remain until the next Execute or ShowList
// clears them.
void TShowStringListDialog::CloseList()
{
  hide();
}

// ---------------------------------------------------------------- wrappers

bool SelectFromList(const QPoint& pos, const QString& title, const QString& desc, const QString& hint,
                    TSelectOptions options, int cols, TTextChange convert, const QString& defaults,
                    QStringList& sList, QString& text)
{
  // A new dialog for each call, so that settings such as the wrapping for several columns do not
  // carry over. Cancel is shown and entries are not checked.
  TSelectFromListDialog dlg(MainForm());
  return dlg.Select(pos, title, desc, hint, options, cols, convert, defaults, sList, text, true, {});
}

bool SelectListEntries(const QPoint& pos, const QString& title, const QString& desc, const QString& name,
                       TStringList& sList)
{
  TSelectListItemsDialog dlg(MainForm());
  return dlg.Execute(pos, title, desc, name, sList);
}

namespace {
// A QPointer turns null by itself when the window is destroyed, for instance together with its
// parent, and StringListWindow then creates a new one.
QPointer<TShowStringListDialog> gListWindow;
}

TShowStringListDialog* StringListWindow()
{
  if (!gListWindow)
    gListWindow = new TShowStringListDialog(MainForm());
  return gListWindow;
}

// Uses the same window as ShowListWindow, so its text replaces the entries of a status list that
// is still open.
void ShowTextList(const QPoint& pos, const QString& title, const QString& desc, const QString& status,
                  const QStringList& strList)
{
  StringListWindow()->Execute(pos, title, desc, status, strList);
}

void ShowListWindow(TStatusListPos pos, const QString& title, const QString& desc)
{
  StringListWindow()->ShowList(pos, title, desc);
}

// Does not create the window: without an earlier ShowListWindow or ShowTextList the entry is
// dropped.
void AddListWindowItem(const QString& s)
{
  if (gListWindow)
    gListWindow->AddListItem(s);
}

void CloseListWindow()
{
  if (gListWindow)
    gListWindow->CloseList();
}
