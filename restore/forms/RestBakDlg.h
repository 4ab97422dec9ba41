#pragma once
// The security copies a restore, verification or cleanup takes into
// account: the folder prefix and the file suffix of the copies a backup
// kept (BakSec) and of those a synchronisation kept (SyncSec), whether each
// kind is ignored or included, buttons that insert the suffix placeholders,
// and the import of the names from a backup task file.
//
// The records change only when the user closes the dialog with OK; an
// import changes the fields, never the records. A verification keeps its
// selection: the choices are hidden and come back as they went in. Where no
// windows are in use (unattended runs) the dialog is not shown and answers
// Cancel. GUI thread only.

#include "backup/RunEnumsFwd.h"
#include "backup/SecurityCopies.h"

#include <QDialog>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TRadioGroup;

class TRestBakDialog : public QDialog {
  Q_OBJECT
public:
  explicit TRestBakDialog(QWidget* parent = nullptr);

  bool Execute(TAction action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
               const QString& buTask);

  // The backup task file the import reads: a file dialog, started in dir
  // or at a preset file (a test's seam); empty: cancelled.
  std::function<QString(const QString& title, const QString& dir)> ChooseTaskFile;

  QGroupBox* gbBak;
  QLineEdit* edtBakPrefix;
  TRadioGroup* rgBakDir;
  QLineEdit* edtBakSuffix;
  QToolButton* btnFileDate;
  QToolButton* btnBuDate;
  QToolButton* btnBuTime;
  QToolButton* btnBuHist;
  TRadioGroup* rgBakFile;
  QGroupBox* gbSync;
  QLineEdit* edtSyncPrefix;
  TRadioGroup* rgSyncDir;
  QLineEdit* edtSyncSuffix;
  QToolButton* btnSyncFileDate;
  QToolButton* btnSyncBuDate;
  QToolButton* btnSyncBuTime;
  TRadioGroup* rgSyncFile;
  QLabel* laHint;
  QPushButton* btnImport;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void btnImportClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  QString BuJobName;
};

// The dialog for one call: made, executed and freed.
bool EditSecSettings(TAction action, const QString& title, TSecSettings& bakSec, TSecSettings& syncSec,
                     const QString& buTask);
