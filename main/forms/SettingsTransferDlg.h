#pragma once
// The main menu's "Export" and "Import" of "Tasks and preferences": the
// questions around main/SettingsTransfer.h. The export says that the task
// files carry their stored passwords and offers to protect the archive with
// a password (WinZip AES); the import opens an existing archive, shows what
// it brings (the task files, what its preferences would change) and writes
// only into the current task folder or one the user confirmed there.
//
// GUI thread only.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class TBuMainForm;

class TExportSettingsDialog : public QDialog {
  Q_OBJECT
public:
  explicit TExportSettingsDialog(QWidget* parent = nullptr);
  // True on "Continue"; password: empty for an archive without one.
  bool Execute(QString& password);

  QCheckBox* cbEncrypt = nullptr;
  QLineEdit* edPassword = nullptr;
  QLineEdit* edConfirm = nullptr;
  QLabel* laProblem = nullptr;
  QPushButton* btContinue = nullptr;
  QPushButton* btCancel = nullptr;

private:
  void ContinueClicked();
};

struct TImportChoice {
  bool ImportPrefs = false;
  QString TaskFolder;  // where the task files go
};

class TImportSettingsDialog : public QDialog {
  Q_OBJECT
public:
  explicit TImportSettingsDialog(QWidget* parent = nullptr);
  // Shows the archive's content; true on "Import" with the user's choice.
  // archiveFolder: the task folder of the archive's preferences (empty: the
  // same as the current one).
  bool Execute(const QString& archiveName, const QStringList& tasks, const QStringList& refused,
               bool hasPrefs, const QString& prefsInfo, const QString& currentFolder, const QString& archiveFolder,
               TImportChoice& choice);

  QLabel* laArchive = nullptr;
  QListWidget* lbContent = nullptr;
  QCheckBox* cbImportPrefs = nullptr;
  QLabel* laPrefsInfo = nullptr;
  QRadioButton* rbCurrentFolder = nullptr;
  QRadioButton* rbArchiveFolder = nullptr;
  QRadioButton* rbOtherFolder = nullptr;
  QLineEdit* edOtherFolder = nullptr;
  QPushButton* btBrowse = nullptr;
  QPushButton* btImport = nullptr;
  QPushButton* btCancel = nullptr;

private:
  void BrowseClicked();
  void UpdateControls();
  QString FCurrent;
  QString FArchiveFolder;
};

// "Export": the archive "TnSave.zip" in a folder the user chooses (folder
// given: no chooser), after the settings file was saved.
void ExportSettings(TBuMainForm& form, const QString& folder = QString());
// "Import": asks for the archive (zipName given: no file dialog) and
// imports it; false when no archive was chosen.
bool ImportSettings(TBuMainForm& form, const QString& zipName = QString());
