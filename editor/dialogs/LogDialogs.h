#pragma once
// TLogDialog edits how a task writes its log (the log mode word: level,
// warnings or skipped files, printing, error summary, deleting previous
// entries) and, optionally, the task's own log file. TMailTestDialog shows
// the outcome of a test mail with the SMTP communication log to view or
// delete.
//
// A log name is a file below the log folder or the destination ("%dest%"),
// or an absolute path the user typed; a name with a ".." part or a control
// character is refused, so a task file from elsewhere cannot point its log
// anywhere by a relative climb. Without windows (unattended runs) neither
// dialog is shown. GUI thread only.

#include "foundation/MsgTypes.h"
#include "services/mail/forms/MailDialog.h"

#include <QDialog>
#include <QPoint>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

enum class TLogKind { lkBackup, lkFtpBackup, lkVerify, lkRestore, lkCleanup };

namespace LogModeBits {
inline constexpr int LevelMask = 3;
inline constexpr int Warnings = 4;  // short: warnings; long: skipped files
inline constexpr int Print = 0x40;
inline constexpr int ErrSummary = 0x80;
inline constexpr int DeleteLog = 0x100;
inline constexpr int TaskNamedLog = 0x200;  // preferences only
}  // namespace LogModeBits

// ---- rules without windows

QString LogNamePrefix(TLogKind kind);
QString LogDialogTitle(TLogKind kind);
// Whether the warnings box is offered for the level, and its caption.
bool WarningOffered(TLogKind kind, int level);
QString WarningCaption(int level);
bool ErrSummaryOffered(int level);
// The name as stored: ".log" appended unless it ends so (in any case), then
// relative to the log folder when it lies below it.
QString StoredLogName(const QString& typed, const QString& logDir);
// The folder shown below a name: empty for "%dest%..." and absolute names.
QString ShownLogFolder(const QString& name, const QString& logDir);
// No ".." component, no control character, a file name at the end.
bool IsSafeLogName(const QString& name);

// ---- dialogs

class TLogDialog : public QDialog {
  Q_OBJECT
public:
  explicit TLogDialog(QWidget* parent = nullptr);
  bool Execute(const QPoint& pos, TLogKind logKind, bool fileSelect, int& logMode, QString& logName);
  void done(int result) override;

  QGroupBox* rgMode;
  QRadioButton* rbLevel[4];
  QGroupBox* gbOptions;
  QCheckBox* cbWarning;
  QCheckBox* cbPrint;
  QCheckBox* cbErrSummary;
  QGroupBox* gbLogFile;
  QRadioButton* rbDefLog;
  QRadioButton* rbTaskLog;
  QLineEdit* edLogname;
  QToolButton* btLogPh;
  QPushButton* btLogReset;
  QCheckBox* cbDelLog;
  QLabel* laFolder;
  QPushButton* bbPrefs;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void ModeClick();
  void rbDefLogClick();
  void rbTaskLogClick();
  void btLogResetClick();
  void bbPrefsClick();

private:
  int Level() const;
  void ShowValues(int mode, const QString& name);
  void ShowOptions(bool untickWarning);

  TLogKind FKind = TLogKind::lkBackup;
  QString FPrefix;
  QButtonGroup* FLevels;
};

class TMailTestDialog : public QDialog {
  Q_OBJECT
public:
  explicit TMailTestDialog(QWidget* parent = nullptr);
  bool Execute(const QString& caption, const QString& logFile, TMsgDlgType dlgType);

  QLabel* imgIcon;
  QLabel* stInfo;
  QPushButton* btbShowLog;
  QPushButton* btbDelLog;
  QPushButton* OKBtn;

public slots:
  void btbShowLogClick();
  void btbDelLogClick();

private:
  QString FLogFile;
};

// ---- wrappers

bool EditLogSettings(const QPoint& pos, TLogKind logKind, int& logMode, QString& logName);
bool EditLogMode(const QPoint& pos, TLogKind logKind, int& logMode);
// The mail test window is made at its first use and kept.
bool ShowMailTest(const QString& caption, const QString& logFile, TMsgDlgType dlgType);
// The mail dialog's questions with its test mail reported in the mail test
// window (the SMTP log of the log folder).
TMailDialogPrompts EditorMailDialogPrompts();
