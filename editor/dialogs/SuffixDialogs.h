#pragma once
// The dialogs of security copies: TSuffixDialog for the old versions a
// backup keeps (TSecSettings BakSec), TSyncSuffixDialog for the copies a
// synchronisation keeps (SyncSec). Where the copies go (beside the file, a
// subfolder, a separate folder, a folder at the root, by backup date or by
// drive), how they are named and how many stay.
//
// Every suffix and prefix is checked as part of one file-name component
// (backup/SecSuffix.h IsSecNameComponent): "/", ".." and the characters a
// file name cannot hold are refused, and a backup copy left in the original
// folder needs a suffix, or it would replace the file itself. Without
// windows (unattended runs) neither dialog is shown. GUI thread only.

#include "backup/SecurityCopies.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TRangeEdit;

enum class TBakOptions { boDefault, boFTP, boZip };

// ---- rules without windows

// "%fdate%", "%bdate%" or "%btime%" in any case.
bool IsDatedSuffix(const QString& suffix);
// The suffix field of stored settings: with history copies without its
// trailing "#" and then "-" characters.
QString SuffixFieldOf(const TSecSettings& sec);
// The stored suffix: as typed below two history copies, else without leading
// full stops and with "-#" ("#" alone for an empty field).
QString StoredFileSuffix(const QString& field, int maxHist);
// The refusal of a backup suffix ("" when it is taken).
QString BackupSuffixProblem(const QString& field, TSecDirMode mode, int maxHist);
// Whether a synchronisation suffix or prefix may be stored (empty is fine).
bool SyncPartAccepted(const QString& part);
// The corrections made before the dialogs show (kept on Cancel too).
void CorrectBackupCopySettings(TSecSettings& sec, TBakOptions options, bool sepDrives);
void CorrectSyncCopySettings(TSecSettings& sec, bool isFtp, bool sepDrives);

// ---- dialogs

class TSuffixDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSuffixDialog(QWidget* parent = nullptr);
  bool Execute(TBakOptions options, bool sepDrives, TSecSettings& bakSec);
  void done(int result) override;

  QRadioButton* rbOrg;
  QRadioButton* rbDir;
  QRadioButton* rbSepDir;
  QRadioButton* rbRoot;
  QCheckBox* cbUseBuDate;
  QCheckBox* cbSepDrives;
  QLabel* laPrefix;
  QLineEdit* edPrefix;
  QLineEdit* edtDir;
  QGroupBox* gbRename;
  QLineEdit* edtSuffix;
  QToolButton* btFDate;
  QToolButton* btBDate;
  QToolButton* btBTime;
  QGroupBox* gbHistory;
  QLabel* laMaxHist;
  TRangeEdit* seMaxHist;
  QLabel* laMinHist;
  TRangeEdit* seMinHist;
  QGroupBox* gbAge;
  TRangeEdit* seWeeks;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void LocationClick();
  void cbUseBuDateClick();
  void SuffixChange();
  void HistChange();

private:
  TSecDirMode ChosenMode() const;

  bool FSepDrives = false;
  TBakOptions FOptions = TBakOptions::boDefault;
};

class TSyncSuffixDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSyncSuffixDialog(QWidget* parent = nullptr);
  bool Execute(bool isFtp, bool sepDrives, TSecSettings& syncSec);
  void done(int result) override;

  QRadioButton* rbOrg;
  QRadioButton* rbDir;
  QRadioButton* rbSepDir;
  QRadioButton* rbRoot;
  QCheckBox* cbSepDrives;
  QLabel* laPrefix;
  QLineEdit* edPrefix;
  QLineEdit* edtDir;
  QLabel* laPrefix1;
  QLineEdit* edPrefix1;
  QLineEdit* edDirSuffix;
  QLineEdit* edtSuffix;
  QToolButton* btFDate;
  QToolButton* btDirDate;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void LocationClick();

private:
  void ApplyViewRules();

  bool FSepDrives = false;
};

bool EditBackupCopySettings(TBakOptions options, bool sepDrives, TSecSettings& bakSec);
bool EditSyncCopySettings(bool isFtp, bool sepDrives, TSecSettings& syncSec);
