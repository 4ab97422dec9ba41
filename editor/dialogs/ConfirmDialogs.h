#pragma once
// The editor's confirmation and file dialogs: removing a source folder from
// a task (optionally with its backed-up files), deleting source files after
// a backup, trusting an FTP server's certificate, showing the content of a
// folder and choosing single files of a folder for a source entry.
//
// The certificate question shows the SHA-256 fingerprint and whether the
// chain and the host name checked out; it is asked only where the settings
// ask for it, and never in an unattended run (there it answers No, so an
// unchecked server is refused). Without windows every dialog here answers as
// Cancel or No. GUI thread only.

#include "foundation/MsgTypes.h"
#include "foundation/TextFilter.h"

#include <QDialog>
#include <QPoint>
#include <QStringList>

class QCheckBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QTreeView;
class TLamp;
struct TCertificateInfo;

// ---- rules without windows

// Source deletion flags: 1 empty subdirectories, 2 empty root directories.
int SourceDeleteFlags(bool subDirs, bool rootDirs);
// One attribute per line: "/C=XX/O=Org/CN=host" and OpenSSL's one-line form
// "C = XX, O = Org, CN = host" both give C=XX, O=Org, CN=host.
QStringList IssuerLines(const QString& issuer);
// The selected names of a single-files entry ("|"-joined; empty: none).
QStringList SelectedFileNames(const QString& expression);
// names plus the ones of add that it does not hold yet (without regard to case).
QStringList AddFileNames(const QStringList& names, const QStringList& add);
// OK of the file selection: the names joined with "|" as masks, exclude
// when invert; false (and the filter unchanged) when the filter refuses them.
bool ApplyFileSelection(TTextFilter& filter, const QStringList& names, bool invert);
// Whether "One directory up" may go above dir when the view is rooted at root.
bool CanGoUp(const QString& dir, const QString& root);

// ---- dialogs

class TConfirmDelDirDialog : public QDialog {
  Q_OBJECT
public:
  explicit TConfirmDelDirDialog(QWidget* parent = nullptr);
  TModalResult Execute(const QPoint& pos, const QString& sourceDir, const QString& destDir);

  QLabel* laSource;
  QCheckBox* cbDelete;
  QLabel* laDest;
  QPushButton* YesBtn;
  QPushButton* NoBtn;
};

class TConfirmDeleteDialog : public QDialog {
  Q_OBJECT
public:
  explicit TConfirmDeleteDialog(QWidget* parent = nullptr);
  bool Execute(const QString& title, int& delDirs);

  QCheckBox* cbSubDirs;
  QCheckBox* cbRootDirs;
  QPushButton* YesBtn;
  QPushButton* NoBtn;
};

class TConfirmCertDialog : public QDialog {
  Q_OBJECT
public:
  explicit TConfirmCertDialog(QWidget* parent = nullptr);
  bool Execute(const TCertificateInfo& certInfo);

  QLabel* laServer;
  QLabel* laVersion;
  QLabel* laSerial;
  QPlainTextEdit* meIssuer;
  QLabel* laValidUntil;
  TLamp* lpValid;
  QLabel* laVerdict;
  TLamp* lpVerdict;
  QLineEdit* edFingerprint;
  QPushButton* btnCopyFp;
  QPushButton* YesBtn;
  QPushButton* NoBtn;
};

class TShowFilesDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowFilesDialog(QWidget* parent = nullptr);
  void Execute(const QString& title, const QString& dir);
  // Shows dir (below the root) in the list.
  void ShowFolder(const QString& dir);

  QLabel* paFolder;
  QToolButton* btnDirUp;
  QTreeView* lvFiles;
  QPushButton* btnClose;

public slots:
  void btnDirUpClick();

private:
  QFileSystemModel* FModel;
  QString FRoot, FCurrent;
};

class TSelectFilesDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectFilesDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, const QString& dir, TTextFilter& filter);

  QListWidget* lbSelected;
  QListWidget* lbExisting;
  QLineEdit* edDir;
  QCheckBox* cbInvert;
  QPushButton* btnAdd;
  QPushButton* btnRemove;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void btnAddClick();
  void btnRemoveClick();
};

// ---- wrappers

// mrCancel for No; mrYes with "Delete all files backed-up" ticked, else mrOk.
TModalResult ConfirmRemoveDirectory(const QPoint& pos, const QString& sourceDir, const QString& destDir);
bool ConfirmSourceDelete(const QString& title, int& delDirs);
bool ConfirmServerCertificate(const TCertificateInfo& certInfo);
void ShowDirectoryFiles(const QString& title, const QString& dir);
// A refused name is reported; the filter then keeps what it had.
bool SelectSingleFilesAt(const QPoint& pos, const QString& dir, TTextFilter& filter);
bool SelectSingleFiles(const QString& dir, TTextFilter& filter);
