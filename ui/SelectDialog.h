#pragma once
// TSelectDialog asks a question that a message box cannot: a text with the
// icon of its kind, any number of buttons named by the caller (three to a
// row, right-aligned, the cancel button last) and an optional check box.
// Without windows (unattended runs) it is not shown and answers -1.
// GUI thread only.

#include "foundation/MsgTypes.h"

#include <QDialog>
#include <QFont>
#include <QPoint>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QLabel;
class QPushButton;

using TButtonArray = QStringList;

// Where button index (0..n, n being the cancel button) of n caller buttons
// stands: rows of three, the last row holding the rest and the cancel
// button at its right end.
struct TButtonSlot {
  int Row = 0;
  int Column = 0;
};
TButtonSlot SelectButtonSlot(int index, int n);

// The result of a pressed button with the option box ticked.
inline constexpr int SelectOptionFlag = 256;

class TSelectDialog : public QDialog {
  Q_OBJECT
public:
  explicit TSelectDialog(QWidget* parent = nullptr);

  // The index of the pressed button in buttons, + 256 when the option is
  // ticked; -1 for cancel or close (0 when the cancel button is the only
  // one). preSelection: the button that has the focus (-1 the cancel
  // button), with bit 8 ticking the option. buttonWidth 0: the default.
  int Execute(const QPoint& pos, const QString& givenTitle, const QString& caption, TMsgDlgType dlgType,
              bool captionBold, const TButtonArray& buttons, const QString& option, int buttonWidth,
              int preSelection, const QString& defaultButton);

  QLabel* imgIcon;
  QLabel* stCaption;
  QCheckBox* cbOption;
  QVector<QPushButton*> Buttons;  // the caller's, then the cancel button

public slots:
  void reject() override;

private:
  void LayOut(const TButtonArray& captions, const QString& option, int buttonWidth, int preSelection,
              const QString& cancelCaption);
  void ButtonClick(int tag);

  int FSelection = -1;
};

int ChooseButtonAt(const QPoint& pos, const QString& title, const QString& caption, TMsgDlgType dlgType,
                   bool captionBold, const TButtonArray& buttons, const QString& option = QString(),
                   int buttonWidth = 0, int preSelection = 0, const QString& defaultButton = QString());
int ChooseButton(const QString& title, const QString& caption, TMsgDlgType dlgType, bool captionBold,
                 const TButtonArray& buttons, const QString& option = QString(), int buttonWidth = 0,
                 int preSelection = 0, const QString& defaultButton = QString());
