#pragma once
// TMainForm: the window of the restore program. It is made once at start,
// reads "Ravelin.ini" and the command line into its controls, takes the
// suite's dark mode, and writes the settings back when it closes (by
// "Quit", the window frame, or an interrupt from the session).
//
// Two pages: the directory page (the backup folder, the restore mode, the
// restore options, the destination) and the zip page (one archive or one
// per folder, the archive's tree and file list). GUI thread only.

#include "programs/ravelin/RavelinCommandLine.h"
#include "programs/ravelin/RavelinFiles.h"
#include "programs/ravelin/RavelinSettings.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSplitter;
class QStackedWidget;
class QTreeWidget;

namespace ravelin {

class TMainForm : public QWidget {
  Q_OBJECT
public:
  // args: the command line without the program.
  explicit TMainForm(const QStringList& args, QWidget* parent = nullptr);
  ~TMainForm() override;

  const TRavelinFiles& Files() const { return FFiles; }
  // The names given on the command line to be selected in the folder's list.
  const QStringList& FileList() const { return FStart.FileList; }
  bool OnZipPage() const;

  QStackedWidget* pcMain;
  QWidget* tsDirectories;
  QWidget* tsZipArchive;
  // directory page
  QComboBox* edFolder;
  QRadioButton* rbFiles;
  QRadioButton* rbDirs;
  QRadioButton* rbSched;
  QCheckBox* cbSubdirs;
  QCheckBox* cbEmptyDirs;
  QCheckBox* cbProtected;
  QCheckBox* cbResArchive;
  QWidget* paUnpack;
  QCheckBox* GzUnPackCB;
  QCheckBox* ZipUnpackCB;
  QCheckBox* cbDecrypt;
  QCheckBox* cbCreationTime;
  QComboBox* cbTarget;
  QPushButton* bbZipMode;
  // zip page
  QRadioButton* rbZipFile;
  QRadioButton* rbZipDir;
  QComboBox* edZipArchive;
  QWidget* pnZipCenter;
  QSplitter* VSplitter;
  QTreeWidget* tvFiles;
  QTreeWidget* lvFiles;
  QPushButton* bbDirMode;
  QPushButton* bbQuit;

public slots:
  void btQuitClick();
  void bbDirModeClick();
  void bbZipModeClick();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  QWidget* BuildDirectoryPage();
  QWidget* BuildOptions(QWidget* parent);
  QWidget* BuildZipPage();
  QWidget* BuildButtons();
  void ReadSettings();
  void ApplyConfig();
  void PlaceWindow();
  void ApplyStyle();
  void FormShow();
  void FormClose();
  TRavelinConfig CollectConfig() const;
  TRavelinHistories CollectHistories() const;
  void SaveSettings();
  void ShowCaption();
  void ShowPageButtons();

  QString FProgVersName;  // the program's title with its version
  QString FProgVersDate;  // the date of the program file
  TRavelinFiles FFiles;
  TRavelinConfig FConfig;
  TRavelinHistories FHistories;
  TStartState FStart;
  QSize FDefSize;
  bool FSplitApplied = false;
  bool FSplitMoved = false;
  bool FShown = false;
  bool FClosed = false;
};

}  // namespace ravelin
