#pragma once
// TDetailInfoDialog: the result box of a restore run with errors: an icon,
// a short result text and the list of details (the run's error lines),
// folded out by "Details". Not shown where no windows are in use
// (unattended), where it only logs that it was skipped. GUI thread only.

#include "ui/ImageList.h"

#include <QDialog>
#include <QPoint>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace ravelin {

enum class TInfoIcon { iiInfo, iiError };

class TDetailInfoDialog : public QDialog {
  Q_OBJECT
public:
  explicit TDetailInfoDialog(QWidget* parent = nullptr);

  // Shows the dialog modally at pos with its details folded; an empty
  // title keeps "Information".
  void Execute(const QPoint& pos, const QString& title, const QString& info, TInfoIcon icon,
               const QStringList& details);
  bool ShowDetails() const { return FShowDetails; }

  QWidget* pnTop;
  QLabel* imIcon;
  QLabel* laInfo;
  QPushButton* btDetails;
  QPushButton* OKBtn;
  QListWidget* lbDetails;

public slots:
  void btDetailsClick();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void SetDetailsShown(bool shown);

  TImageList ilIcon;
  TImageList ilButton;  // 0: details shown, 1: details folded
  bool FShowDetails = false;
};

// A dialog made for this call, shown and freed.
void ShowDetailInfo(const QPoint& pos, const QString& title, const QString& info, TInfoIcon icon,
                    const QStringList& details);

}  // namespace ravelin
