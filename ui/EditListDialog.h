#pragma once
// TEditHistListDialog lets the user remove, edit and reorder the entries of
// a list (a history, a list of names), each with its object. The caller's
// list changes only on OK. Without windows (unattended runs) it is not shown
// and answers Cancel. GUI thread only.

#include "foundation/StringList.h"

#include <QDialog>
#include <QPoint>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

class TEditHistListDialog : public QDialog {
  Q_OBJECT
public:
  explicit TEditHistListDialog(QWidget* parent = nullptr);

  // True on OK, with hList refilled in the dialog's order; index: the
  // current entry when editing is allowed, else the new place of the entry
  // index named at the start (-1 when it was removed).
  bool Execute(const QPoint& pos, const QString& titel, const QString& desc, TStringList& hList, bool allowDelete,
               bool edit, int& index);

  QLabel* lbDesc;
  QListWidget* lbxStringList;
  QPushButton* btnEdit;
  QPushButton* btnDelete;
  QGroupBox* gbxMove;
  QToolButton* UpBtn;
  QToolButton* DownBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void btnDeleteClick();
  void btnEditClick();
  void UpBtnClick();
  void DownBtnClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void MoveSelected(int step);

  TStringList FDelList;
};

bool EditListEntries(const QPoint& pos, const QString& titel, const QString& desc, TStringList& hList, bool allowDelete,
                     bool edit, int& index);
// Removing only, nothing selected at the start.
bool RemoveListEntries(const QPoint& pos, const QString& titel, const QString& desc, TStringList& hList);
