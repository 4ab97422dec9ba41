#pragma once
// brisken::TShortcutDialog: composes a command line of the starter for a
// desktop shortcut or a scheduled task: the groups to run, the action
// after the backups, the log, the lock screen and the settings folder
// (scheduling/ShortcutCmdLine.h reads and writes the options). GUI thread
// only.

#include "scheduling/ShortcutCmdLine.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace brisken {

class TShortcutDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShortcutDialog(QWidget* parent = nullptr);

  // title, caption: the window's and the name's label (the name hidden when
  // caption is empty); configList: every group; name and cmdLine in the
  // preset, out the result (the chosen groups, then the options); settings
  // folder: shown when cmdLine names none. False on Cancel.
  bool Execute(const QString& title, const QString& caption, bool showLock, const QStringList& configList,
               QString& name, QStringList& cmdLine, const QString& okCaption, const QString& settingsFolder);

  std::function<void(const QString& text)> Error;

  QLabel* Label2;
  QListWidget* lbConfigs;
  QLabel* laName;
  QLineEdit* edName;
  QGroupBox* rgAction;
  QButtonGroup* FActions;
  QCheckBox* cbWritelog;
  QCheckBox* cbTerm;
  QCheckBox* cbLockScreen;
  QLabel* lbIniPath;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void accept() override;

private:
  void rgActionClick();
  bool FormCloseQuery();

  TShortcutOptions FOptions;
};

}  // namespace brisken
