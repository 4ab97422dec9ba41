#pragma once
// The dialogs of the user's programs: TAppListDialog edits the utility
// programs of the utilities menu (add, remove, change, rename, reorder);
// TExternalViewerDialog edits the external file viewer and the
// file-comparison program with its options. Both work on a copy and change
// the caller's data only on "OK"; without windows (unattended runs) they
// are not shown and answer Cancel.
//
// GUI thread only.

#include "main/AppList.h"

#include <QDialog>
#include <QPoint>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

class TAppListDialog : public QDialog {
  Q_OBJECT
public:
  explicit TAppListDialog(QWidget* parent = nullptr);

  // appPath: where "Add" starts when nothing is selected.
  bool Execute(const QPoint& pos, const QString& title, const QString& appPath, TAppList& list);
  const TAppList& AppList() const { return FAppList; }

  QListWidget* lbxStringList;
  QGroupBox* gbApplication;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QPushButton* btnEdit;
  QPushButton* btnRename;
  QGroupBox* gbOrder;
  QToolButton* UpBtn;
  QToolButton* DownBtn;
  QLineEdit* edAppPath;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ShowList(int index);
  void ListClicked();
  void btnAddClick();
  void btnDeleteClick();
  void btnEditClick();
  void btnRenameClick();
  void MoveSelected(int step);
  // The program chosen in the open dialog; empty when cancelled.
  QString ChooseProgram(const QString& folder, const QString& fileName);
  // The description of a program; false when cancelled.
  bool AskDescription(QPushButton* button, const QString& program, QString& text);

  QString ProgPath;
  TAppList FAppList;
};

class TExternalViewerDialog : public QDialog {
  Q_OBJECT
public:
  explicit TExternalViewerDialog(QWidget* parent = nullptr);

  bool Execute(QString& viewProg, QString& compProg, QString& compOpt);

  QLineEdit* edViewer;
  QToolButton* btViewer;
  QLineEdit* edCompare;
  QLineEdit* edOptions;
  QToolButton* btCompare;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QString ChooseProgram(QLineEdit* edit, const QString& title);
  void btViewerClick();
  void btCompareClick();
};

// The main window's utilities list: the dialog at pos; true on "OK" with
// list holding the edited entries.
bool EditAppList(const QPoint& pos, const QString& title, const QString& appPath, TAppList& list);
// The external programs: true on "OK" with the three values edited.
bool EditExternalPrograms(QString& viewProg, QString& compProg, QString& compOpt);
