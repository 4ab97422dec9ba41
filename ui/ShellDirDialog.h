#pragma once
// TShellDirDialog: the suite's directory chooser. A folder tree over the
// file system with root buttons (home, the XDG folders, the whole file
// system, network locations as the folders they are mounted on, mounted and
// removable volumes), an optional list of the files of the chosen folder, an
// editable combo box with the last 15 chosen directories, a free-space line,
// and creation and deletion of folders. Size, place, layout and history are
// kept in an ini section when one is set.
//
// One instance serves the whole program (ChooseDirectory). Without windows
// (unattended runs) it is not shown and answers Cancel. GUI thread only.

#include "foundation/HistoryList.h"

#include <QDialog>
#include <QVector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QToolButton;
class QTreeView;
class QWidget;

// A root button of the chooser: a caption and the folder it shows.
struct TDirRoot {
  QString Caption;
  QString Path;
};
// Home, Desktop, Documents, Computer ("/"), Network (the folder where gio
// mounts shares, when there is one), then every volume mounted below
// /media, /run/media or /mnt and every removable one, by its label.
QVector<TDirRoot> DirChooserRoots();

class TShellDirDialog : public QDialog {
  Q_OBJECT
public:
  static constexpr int MaxHistory = 15;
  // The fixed root buttons, in DirChooserRoots' order.
  enum TRootButton { rbHome, rbDesktop, rbDocuments, rbComputer, rbNetwork };

  explicit TShellDirDialog(QWidget* parent = nullptr);
  ~TShellDirDialog() override;

  // True on OK, with dir the chosen directory with a trailing "/". hidden:
  // hidden folders and files are listed; fileView: "Show files" is offered.
  bool Execute(const QString& givenTitle, bool hidden, bool fileView, const QString& homeDir, QString& dir);
  // Remembers where the state is kept and reads it; empty names keep nothing.
  void LoadFromIni(const QString& iniName, const QString& section);
  void SaveToIni();
  void ResetPosition();

  // The folder the tree shows as selected; empty when none.
  QString SelectedDir() const;
  QString RootPath() const;
  void GoToDir(const QString& givenDir);
  void AddDirToHistory(const QString& dir);
  void RemoveDirFromHistory(const QString& dir);
  const THistoryList& DirList() const { return FDirList; }
  // "<free> free of <total>" for the folder; empty when unknown.
  static QString GetFreeSpaceText(const QString& dir);

  QWidget* panRoot;
  QButtonGroup* RootButtons;
  QTreeView* ShellTreeView;
  QTreeView* ShellListView;
  QWidget* PanelRight;
  QSplitter* Splitter;
  QLabel* Label1;
  QCheckBox* cbxFiles;
  QToolButton* spbHome;
  QToolButton* spbUp;
  QToolButton* spbNew;
  QComboBox* cbxSelectedDir;
  QLabel* laVolHint;
  QPushButton* btbOK;
  QPushButton* btbCancel;
  QMenu* PopupMenu;

public slots:
  void spbHomeClick();
  void spbUpClick();
  void spbNewClick();
  void itmDeleteClick();
  void itmUpdateClick();
  void ShowFileList(bool show);

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

private:
  void SetRoot(int button);
  void SelectDir(const QString& dir);
  void ShellTreeViewChange();
  void cbxSelectedDirChange(const QString& text);
  void UpdateOk();
  void FillCombo();
  void ApplyHidden(bool hidden);

  QFileSystemModel* FTreeModel;
  QFileSystemModel* FListModel;
  QVector<TDirRoot> FRoots;
  QString FDefaultDir;
  QString FIniName, FIniSection;
  THistoryList FDirList;
  bool FFileView = false;
  bool FFollowTree = true;  // tree changes write the combo
};

// The program's chooser, made at the first call and kept.
TShellDirDialog* ShellDirDialog();
// Where the program's chooser keeps its state (before the first call).
void SetShellDirIni(const QString& iniName, const QString& section);
bool ChooseDirectory(const QString& title, bool hidden, bool fileView, const QString& homeDir, QString& dir);
