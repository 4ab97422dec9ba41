#pragma once
// TDesktopIconDialog: the options of a desktop shortcut that starts the
// main program with one task, several tasks or an automatic-backup slot:
// name, description, the status window, the end action with its handling
// on errors, splash screen, elevation and parallel processing. The given
// options are read into the controls (TaskShortcuts.h), so none is passed
// on twice.
//
// CreateShortcut and CreateMultiShortcut are the editor's commands that
// make the shortcut file on the desktop. GUI thread only.

#include "editor/TaskShortcuts.h"

#include <QDialog>
#include <QVector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TDesktopIconDialog : public QDialog {
  Q_OBJECT
public:
  explicit TDesktopIconDialog(QWidget* parent = nullptr);

  // tasks: task files, each quoted, separated by blanks; autoTasks: a
  // comma list of "n: name" entries in double quotes, or empty. runAsStat
  // < 0 hides "Run with administrator rights", else returns its state on OK.
  // autoTask: the slot chosen (-1 none, 0 the slots that run by request).
  bool Execute(const QString& caption, const QString& tasks, const QString& autoTasks, QString& shortcut,
               QString& description, QString& options, int& runAsStat, int& autoTask);
  // Arranges the dialog as Execute does, without showing it.
  void Prepare(const QString& caption, const QString& tasks, const QString& autoTasks, const QString& shortcut,
               const QString& description, const QString& options, int runAsStat);
  // The options as the controls stand.
  TShortcutOptions ChosenOptions() const;
  int AutoTaskNr() const { return FAutoTaskNr; }

  QLineEdit* edShortcut;
  QLineEdit* edDescription;
  QLineEdit* edTasks;
  QToolButton* btAutoTask;
  QComboBox* cbAutoTask;
  QGroupBox* gbAction;
  QVector<QRadioButton*> rbActions;  // rbNone ... rbHybridDown in TShortcutAction order
  QButtonGroup* FActionGroup;
  QCheckBox* cbAction;
  QGroupBox* rgStatus;
  QButtonGroup* FStatusGroup;
  QPushButton* bbErrorAction;
  QCheckBox* cbSplash;
  QCheckBox* cbRunAs;
  QCheckBox* cbParallel;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void rbActionClick();
  void bbErrorActionClick();
  void btAutoTaskClick();
  void cbAutoTaskCloseUp(int index);
  void cbParallelClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ShowOptions(const TShortcutOptions& options);

  int FAutoTaskNr = -1;
  QStringList FOpt;
  QString FTask;
  QString FAct;
  QString FDesc;
  int FActErr = 0;
};

bool EditDesktopIcon(const QString& caption, const QString& tasks, const QString& autoTasks, QString& shortcut,
                     QString& description, QString& options, int& runAsStat, int& autoTask);


// The editor's shortcut of one task: proposals from its name, the dialog,
// and the desktop entry "Tn-Bu-<name>.desktop" on the desktop that runs
// program (the running one when empty) with the task, "/force" and the
// options. autoTasks: the automatic slots as the dialog lists them.
// False when cancelled or not written (the error was shown).
bool CreateShortcut(const QString& taskName, const QString& autoTasks = QString(),
                    const QString& program = QString());
// One shortcut for several tasks (quoted paths separated by blanks).
bool CreateMultiShortcut(const QString& name, const QString& desc, const QString& taskNames,
                         const QString& program = QString());
