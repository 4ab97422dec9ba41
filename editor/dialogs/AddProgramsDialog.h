#pragma once
// TAddProgramsDialog edits the programs a task runs before and after a
// backup (TExternalProg: command, exit-code limit or flags, waiting bits)
// and whether the commands are stored enciphered. Each field keeps a
// history of commands in the settings file (sections "PreCommands" and
// "PostCommands", keys "History0", ...), stored as typed: the ini file
// holds double quotes and "#" as they are. Sections of earlier versions,
// which stored every double quote as "#", still read as before.
//
// The run splits a command into program and arguments before it expands
// anything (backup/ExternalProgs.h); the dialog names the program the same
// way. Without windows (unattended runs) it is not shown and answers
// Cancel. GUI thread only.

#include "backup/BackupTask.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TCheckGroupBox;
class TRangeEdit;

inline const QString PreCommandsSection = QStringLiteral("PreCommands");
inline const QString PostCommandsSection = QStringLiteral("PostCommands");

// ---- rules without windows

// The program of a command: a path in double quotes without them, else the
// text before the first blank.
QString ProgramOfCommand(const QString& command);
// The history form of a command: one pair of enclosing quotes removed when
// the whole command is one quoted string.
QString HistoryFormOfCommand(const QString& command);
// A history entry put back into a field: in double quotes when it holds no
// double quote, a blank, exactly one full stop and neither "-" nor "/"
// (before the backup), or when it holds no double quote, a blank and an
// extension without a blank (after the backup).
QString PreCommandFromHistory(const QString& entry);
QString PostCommandFromHistory(const QString& entry);

// The waiting bits of a record and back.
struct TWaitChoice {
  bool Enabled = false;
  bool Limited = false;  // "Do not wait more than"
  int Seconds = 5;       // 1 to 3600, kept when not limited
  bool IgnoreTimeout = false;
  bool AsAdmin = false;
  bool Console = false;
};
TWaitChoice WaitChoiceOf(int wait);
int WaitOf(const TWaitChoice& choice);

// The command histories: read (at most 50, empty ones and duplicates
// skipped), and written with the section erased first. A write failure is
// logged, never raised.
QStringList LoadCommandHistory(const QString& iniName, const QString& section);
void SaveCommandHistory(const QString& iniName, const QString& section, const QStringList& history);

// ---- dialog

class TAddProgramsDialog : public QDialog {
  Q_OBJECT
public:
  explicit TAddProgramsDialog(QWidget* parent = nullptr);
  // Writes both histories back.
  ~TAddProgramsDialog() override;

  void Init(const QString& iniName);
  bool Execute(const QString& path, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt);
  bool Execute(const QString& path, TExternalProg& preCmd, TExternalProg& postCmd);

  struct TProgControls {
    TCheckGroupBox* gb;
    QLineEdit* edCommand;
    QComboBox* edCmdList;
    QToolButton* CommandBtn;
    QToolButton* PhBtn;
    QRadioButton* rbWp;
    QRadioButton* rbWt;
    TRangeEdit* reTm;
    QCheckBox* cbIgnore;
    QCheckBox* cbAdmin;
    QCheckBox* cbConsole;
  };
  TProgControls Pre, Post;
  TRangeEdit* reErrorLevel;
  QCheckBox* cbCancel;
  QCheckBox* cbError;
  QCheckBox* cbIdle;
  QCheckBox* cbPostErrorLevel;
  QCheckBox* cbEncrypt;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  TProgControls MakeGroup(const QString& caption, bool before);
  void ShowProg(TProgControls& c, const TExternalProg& prog);
  // The Wait bits of a group; an empty command switches the group off.
  int TakeProg(TProgControls& c, int dropDownCount);
  void UpdateConsole(TProgControls& c);
  void ChooseProgram(TProgControls& c, bool before);
  void EditHistory(QComboBox* list);

  QString FIniName;
  QString FPath;
};

bool EditTaskPrograms(const QString& path, TExternalProg& preCmd, TExternalProg& postCmd, int& encrypt);
