#pragma once
// TPlaceHolderDialog offers the placeholder tokens of one kind (date and
// time, paths, mail subject, external programs, log names, portable
// devices) as plain descriptions and returns the chosen token, which the
// caller inserts into its field. The tokens are the tables of
// foundation/PlaceHolders.h. Without windows (unattended runs) it is not
// shown and returns the empty text. GUI thread only.

#include <QDialog>
#include <QPoint>
#include <QVector>

class QButtonGroup;
class QGroupBox;
class QPushButton;
class QStackedWidget;
class TNumUpDown;
class TRangeEdit;

// Stored by callers as numbers: append only.
enum class TPhType { ptTime, ptPath, ptMail, ptPreEx, ptPostEx, ptBuLog, ptOtherLog, ptPortable };

class TPlaceHolderDialog : public QDialog {
  Q_OBJECT
public:
  // The pages, in the order of the page control.
  enum TPage { pgDateTime, pgTime, pgPath, pgSystem, pgMail, pgPreExec, pgPostExec, pgBuLog, pgOtherLog, pgPortable };

  explicit TPlaceHolderDialog(QWidget* parent = nullptr);

  // The token of the item chosen on the page shown when OK is pressed; the
  // empty text on Cancel. action completes the caption of the mail page.
  QString Execute(const QPoint& pos, TPhType phType, const QString& action);

  // The page shown now and its items.
  int CurrentPage() const;
  void ShowPage(int page);
  QButtonGroup* Group(int page) const { return FGroups[page]; }
  QGroupBox* GroupBox(int page) const { return FBoxes[page]; }
  // The token of the selected item of the page shown.
  QString SelectedToken() const;

  QStackedWidget* PageControl;
  TRangeEdit* reCycle;
  TNumUpDown* udCycle;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

private:
  void AddPage(int page, const char* title, const QVector<const char*>& items, int selected);
  void ItemClicked(int page, int item);
  void PlaceCycleEdit(int item);

  QVector<QButtonGroup*> FGroups;
  QVector<QGroupBox*> FBoxes;
  QWidget* FCycleBox;
};

QString SelectPlaceholder(const QPoint& pos, TPhType phType, const QString& action);
