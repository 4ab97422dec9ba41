#pragma once
// TFtpDirDialog: connects to an FTP server with a task's settings and lets
// the user pick a directory in a tree of the server's directories, below
// the task's remote directory (made where it is missing) or, one level up at
// a time, above it. The connection lives while the dialog is shown; a
// password typed for it is never handed back. GUI thread only.

#include "services/ftp/FtpParams.h"
#include "services/ftp/forms/FtpDialog.h"

#include <QDialog>

#include <memory>

class QLineEdit;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TExtFtp;
class TStatusWindow;

class TFtpDirDialog : public QDialog {
  Q_OBJECT
public:
  explicit TFtpDirDialog(QWidget* parent = nullptr);
  ~TFtpDirDialog() override;

  // Connects, fills the tree and shows the dialog: true and the chosen
  // directory in subDir on OK. A failed connection shows "Connection to FTP
  // server failed" and gives false.
  bool Execute(const TFtpParams& par, QString& subDir);
  // The whole tree anew from FRoot; false when the server could not be read.
  bool FillTree();
  // The server path a node stands for.
  QString NodePath(const QTreeWidgetItem* node) const;

  TFtpDialogPrompts Prompts;

  QLineEdit* edBaseDir;
  QTreeWidget* tvSubDirs;
  QLineEdit* edSubDir;
  QToolButton* btnDirUp;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void tvSubDirsExpanded(QTreeWidgetItem* node);
  void tvSubDirsClicked(QTreeWidgetItem* node);
  void btnDirUpClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool Connect(const TFtpParams& par);
  void FillLevel(QTreeWidgetItem* node);
  TStatusWindow& Status();

  QString FRoot;
  TFtpParams FPar;
  std::unique_ptr<TExtFtp> FTP;
  TStatusWindow* FStatus = nullptr;
};
