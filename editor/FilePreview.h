#pragma once
// TShowFilePreview: the window "Backup selection preview", which shows a
// preview list (FilePreviewList.h) in a virtual list: the view holds only
// a row count and asks for the rows it paints, and choosing which
// directories show rebuilds only the index of shown lines, so lists of
// very many files stay fast. A search finds lines by a file mask.
//
// The window never changes the list; its place and size are kept in the
// section "Preview" of the program's settings file. ShowSelectionPreview
// builds the list of a task's entry on a worker thread behind the status
// window (its Cancel stops the build) and then shows it.
//
// GUI thread only.

#include "editor/FilePreviewList.h"

#include <QDialog>
#include <QVector>

#include <functional>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class TPreviewModel;

// Bits of the options of Execute.
namespace TPreviewOption {
inline constexpr int NotExcluded = 1;   // "#" rows read "not excluded"
inline constexpr int OnlyNotEmpty = 2;  // the directory choice starts at "Only not empty"
inline constexpr int FixedNotEmpty = 4; // the choice is hidden and fixed to "Only not empty"
inline constexpr int CreationTimes = 8; // the time column reads "Created"
}  // namespace TPreviewOption

class TShowFilePreview : public QDialog {
  Q_OBJECT
public:
  // The choices of rgDirs.
  enum TDirChoice { dcAll, dcOnlySelected, dcOnlyNotEmpty };

  explicit TShowFilePreview(QWidget* parent = nullptr);
  ~TShowFilePreview() override;

  // Remembers the settings file and restores place and size (first call only).
  void Init(const QString& iniName);
  // Saves place and size into the settings file given to Init.
  void SavePosition();
  // Shows the list modally; the list stays the caller's.
  void Execute(const QString& title, const QString& base, const QString& hint, int options,
               const TPreviewList& list);
  // Arranges the window as Execute does, without showing it (tests, pictures).
  void Prepare(const QString& title, const QString& base, const QString& hint, int options,
               const TPreviewList& list);

  // The shown rows (list indexes), after the directory choice.
  const QVector<int>& FileIndex() const { return FFileIndex; }
  int FileCount() const { return int(FFileIndex.size()); }
  // The row selected by the last search; -1 for none.
  int FoundRow() const;

  QTreeView* lvwFiles;
  QLabel* lblBase;
  QLabel* lblNotice1;
  QGroupBox* rgDirs;
  QButtonGroup* FDirButtons;
  QLineEdit* edSearch;
  QPushButton* btSearch;
  QPushButton* btSearchNext;
  QPushButton* OKBtn;

public slots:
  void rgDirsClick();
  void btSearchClick();
  void btSearchNextClick();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  void ChooseRows();
  void ResizeColumns();

  QString FIniName;
  const TPreviewList* FFileList = nullptr;
  QVector<int> FFileIndex;
  int FFindIndex = 0;
  bool FCreationTimes = false;
  bool FNotExcluded = false;
  TPreviewModel* FModel;
};

// Creates the window, Init with the program's settings file, Execute, frees it.
void ShowFilePreview(const QString& title, const QString& base, const QString& hint, int options,
                     const TPreviewList& list);

// Builds the preview of entry entryIndex of task (copied) on a worker
// thread and returns at once; a status window shows when the build takes
// a while (its Cancel stops it). done gets the list on the GUI thread, and
// is not called when the build was cancelled.
void BuildPreviewInBackground(const TBackupTask& task, int entryIndex, const TPreviewRequest& request,
                              std::function<void(const TPreviewList& list)> done);

// The preview commands of the editor: builds and shows the files the entry
// backs up (inverse false) or leaves out (true).
void ShowSelectionPreview(const TBackupTask& task, int entryIndex, bool inverse);
