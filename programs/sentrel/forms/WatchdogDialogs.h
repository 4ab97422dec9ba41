#pragma once
// Two small windows of the watchdog: the read-only display of an entry's
// filters, and the choice of one source directory of a task. GUI thread.

#include <QDialog>
#include <QPoint>
#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
struct TMonFilter;

// The lines of a filter's conditions as the display lists them: "All
// files" when it is off, else "only :" or "all except :" and the masks.
QStringList FilterLines(const TMonFilter& filter);

class TShowFilterDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowFilterDialog(QWidget* parent = nullptr);
  // Shows the filters modally; nothing is changed.
  void Execute(const TMonFilter& filter);
  // Fills the controls (Execute without showing).
  void Fill(const TMonFilter& filter);

  QGroupBox* gbDirs;
  QLabel* laSubDirs;
  QListWidget* lbSubDirs;
  QLabel* laDirFilt;
  QListWidget* lbDirFilt;
  QGroupBox* gbFileFilter;
  QLabel* laFileFilt;
  QListWidget* lbFileFilt;
  QLabel* laFileExt;
  QListWidget* lbFileExt;
  QLabel* laRegular;
  QPushButton* OKBtn;
};

class TSelectListItemDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectListItemDialog(QWidget* parent = nullptr);
  // The chosen index; -1 when cancelled or the list is empty.
  int Execute(const QPoint& pos, const QString& title, const QString& desc, const QStringList& items);

  QLabel* lbDesc;
  QListWidget* lbxStringList;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
};
