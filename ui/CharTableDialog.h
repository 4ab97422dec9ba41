#pragma once
// TCharTableDialog shows the characters 0 to 255 of a font in a 16 x 16
// grid with the hexadecimal codes on its edges; "Select" or a double click
// returns the character of the current cell. GUI thread only.

#include <QDialog>
#include <QPoint>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TCharTableDialog : public QDialog {
  Q_OBJECT
public:
  explicit TCharTableDialog(QWidget* parent = nullptr);

  // The characters shown are those of this font.
  void SetGridFont(const QString& fontName);
  // The character of the current cell.
  QChar CurrentChar() const;

  QTableWidget* CharGrid;
  QLabel* lbValue;
  QLineEdit* leValue;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void leValueChange();

private:
  QString FDefFontName;
};

// The chosen character, or QChar(0) on Cancel (or without windows).
QChar SelectChar(const QPoint& pos, const QString& fontName);
