#pragma once
// The list windows of the editor and the run:
//
// TSelectFromListDialog picks one or several entries of a list and, when
// asked, lets the user add, change, remove, reorder and reset them (file
// types not to compress, directory patterns, filter expressions).
// TSelectListItemsDialog ticks entries of a list whose objects are flag
// words (bit 0 = selected; the other bits are the caller's and stay).
// TShowStringListDialog shows lines, modally with a status line, or as a
// small window in a corner to which a run adds its errors.
//
// Without windows (unattended runs) the modal ones answer Cancel and the
// corner window stays hidden. GUI thread only.

#include "foundation/MsgTypes.h"
#include "foundation/StringList.h"
#include "foundation/StringUtils.h"

#include <QDialog>
#include <QPoint>
#include <QStringList>

#include <functional>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

// Bits 0 to 5 when passed as a number (54 = edit, order, remove all, no
// confirmation; 42 = edit, several, no confirmation).
enum TSelectOption : unsigned {
  soPrompt = 1,
  soEdit = 2,
  soOrder = 4,
  soMulti = 8,
  soDelAll = 16,
  soNoConfirm = 32,
};
using TSelectOptions = unsigned;

// Whether an entry the user typed may go into the list; none: every entry.
using TCheckEntry = std::function<bool(const QString& text)>;

enum class TStatusListPos { spCenter, spTopLeft, spTopRight, spBottomLeft, spBottomRight };

// ---- rules without windows

QStringList ConvertEntries(const QStringList& entries, TTextChange convert);
// The entries of the "Default" button: a comma text, where blanks separate
// unquoted entries too.
QStringList DefaultEntries(const QString& commaText);
// The result text: the selected entries in list order, joined with "|".
QString JoinSelected(const QStringList& selected);
// The entry selected after removing index from a list of count entries:
// the one now at its place, the new last one, or -1 for an empty list.
int SelectionAfterRemove(int index, int count);
// The flag word of a check-list entry with its selection set or cleared.
int FlagWithSelection(int flags, bool selected);

// ---- dialogs

class TSelectFromListDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectFromListDialog(QWidget* parent = nullptr);

  TModalResult Execute(const QPoint& pos, const QString& title, const QString& desc, const QString& hint,
                       TSelectOptions options, int cols, TTextChange convert, const QString& defaults,
                       QStringList& sList, QString& text, bool showCancel, const TCheckEntry& checkEntry);
  // Execute: true for every result but Cancel.
  bool Select(const QPoint& pos, const QString& title, const QString& desc, const QString& hint,
              TSelectOptions options, int cols, TTextChange convert, const QString& defaults, QStringList& sList,
              QString& text, bool showCancel, const TCheckEntry& checkEntry);

  QLabel* lbDesc;
  QListWidget* lbxList;
  QGroupBox* gbEdit;
  QPushButton* btnInsert;
  QPushButton* btnEdit;
  QPushButton* btnDelete;
  QPushButton* btnDelAll;
  QPushButton* btnDefault;
  QGroupBox* gbMove;
  QToolButton* UpBtn;
  QToolButton* DownBtn;
  QLabel* lbHint;
  QPushButton* btnPrompt;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void btnInsertClick();
  void btnEditClick();
  void btnDeleteClick();
  void btnDelAllClick();
  void btnDefaultClick();

private:
  bool Confirmed(QWidget* button, const QString& question) const;
  bool EntryAccepted(const QString& text) const;
  void EditEntry(const QPoint& pos);
  void MoveSelected(int step);
  QStringList Entries() const;
  void SetEntries(const QStringList& entries);

  TSelectOptions FOptions = 0;
  TCheckEntry FCheckEntry;
  QString FDefault;
};

class TSelectListItemsDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectListItemsDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, const QString& title, const QString& desc, const QString& name,
               TStringList& sList);

  QLabel* laDesc;
  QLabel* laName;
  QListWidget* clbItems;
  QPushButton* btSelAll;
  QPushButton* btSelNone;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};

class TShowStringListDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowStringListDialog(QWidget* parent = nullptr);
  void Execute(const QPoint& pos, const QString& title, const QString& desc, const QString& status,
               const QStringList& strList);
  void ShowList(TStatusListPos pos, const QString& title, const QString& desc);
  void AddListItem(const QString& s);
  void CloseList();

  QLabel* laDesc;
  QListWidget* lbList;
  QWidget* paBottom;
  QLabel* laStatus;
  QPushButton* btnClose;
};

// ---- wrappers

bool SelectFromList(const QPoint& pos, const QString& title, const QString& desc, const QString& hint,
                    TSelectOptions options, int cols, TTextChange convert, const QString& defaults,
                    QStringList& sList, QString& text);
bool SelectListEntries(const QPoint& pos, const QString& title, const QString& desc, const QString& name,
                       TStringList& sList);
// One string-list window serves the program: made at the first use, kept.
TShowStringListDialog* StringListWindow();
void ShowTextList(const QPoint& pos, const QString& title, const QString& desc, const QString& status,
                  const QStringList& strList);
void ShowListWindow(TStatusListPos pos, const QString& title, const QString& desc);
// Both do nothing before the window exists.
void AddListWindowItem(const QString& s);
void CloseListWindow();
