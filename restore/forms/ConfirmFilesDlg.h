#pragma once
// The confirmation window of restore and cleanup runs: the list a scan
// filled, as a tree of its folders beside the files of the chosen folder,
// where the user selects and deselects files and folders, searches, views
// a backed-up file and compares it with the file at its destination, and
// answers Yes or No. The window works on the caller's list: every change
// of selection goes into the entries' IsSelected flags.
//
// A file is viewed from a copy restored into a private temporary folder
// (mode 0700) that goes when the window closes; viewer and compare
// programs (settings "Viewer", "CompareProg", "CompareOptions" of section
// "Utilities") start as a program with an argument list, never through a
// shell, and a file that is a program is opened only after a question.
//
// GUI thread only. Where no windows are in use the window is not shown and
// answers No.

#include "restore/RestoreRun.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTemporaryDir;
class QTreeWidget;
class QTreeWidgetItem;
class TFileTransferList;

class TConfirmFiles : public QDialog {
  Q_OBJECT
public:
  explicit TConfirmFiles(QWidget* parent = nullptr);
  ~TConfirmFiles() override;

  // The viewer and compare settings of iniName, once.
  void Init(const QString& iniName);
  // Shows list for the request; true when the user answered Yes.
  bool Execute(const TConfirmRequest& request, TFileTransferList& list);

  // Starts a program with its arguments (a test's seam).
  std::function<bool(const QString& program, const QStringList& args)> StartProgram;
  // Opens a file with the desktop's program for its type (a test's seam).
  std::function<bool(const QString& file)> OpenWithDesktop;

  QLabel* lblDir;
  QLabel* lblBase;
  QLabel* lblDest;
  QTreeWidget* tvFiles;
  QTreeWidget* lvFiles;
  QPushButton* bbExpand;
  QPushButton* bbCollaps;
  QPushButton* btSelNone;
  QPushButton* btSelAll;
  QRadioButton* rbDir;
  QRadioButton* rbFile;
  QLineEdit* edSearch;
  QPushButton* btSearch;
  QPushButton* btSearchNext;
  QLabel* lbCount;
  QLabel* lbSize;
  QLabel* lblNotice;
  QLabel* lblConfirm;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QMenu* pmFiles;
  QAction* itView;
  QAction* itCompare;

  QString ViewProg;
  QString CompProg;
  QString CompOpt;

  // Whether the tree shows file counts (at most this many folders).
  static constexpr int MaxCountedDirs = 5000;

protected:
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildTree();
  void ShowDirFiles();
  void ShowAllDirs();
  void AddFileLine(int index);
  void FileItemChanged(QTreeWidgetItem* item);
  void TreeItemChanged(QTreeWidgetItem* item);
  void SelectAll(bool value);
  void SelectSubTree(QTreeWidgetItem* node, bool value);
  void SelectDirFiles(int dirIndex, bool value);
  int DirFilesState(int dirIndex) const;
  void UpdateNodeState(QTreeWidgetItem* node);
  void UpdateParentStates(QTreeWidgetItem* node);
  void UpdateCounts();
  void Search(bool fromStart);
  bool FindNextFile(const QString& mask);
  bool FindNextDir(const QString& mask);
  void ViewFile();
  void CompareFile();
  bool PrepareViewFile(QString& file, QString& original);
  bool OpenFile(const QString& file);
  bool IsDirEntry(int index) const;

  QString FIniName;
  TConfirmRequest FRequest;
  TFileTransferList* FList = nullptr;
  std::unique_ptr<QTemporaryDir> FTempDir;
  bool CleanMode = false;
  bool DirMode = false;
  bool ShowCounts = true;
  bool FUpdating = false;
  int FindIndex = 0;
  int SelectCount = 0;
};

// The program's one confirmation window for a list; nothing to confirm
// (Count 0) says so and answers false without showing it.
bool ConfirmFileList(const TConfirmRequest& request, TFileTransferList& list);
