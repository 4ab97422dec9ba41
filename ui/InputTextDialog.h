#pragma once
// TInputTextDialog asks for one line of text in an editable combo box that
// can offer earlier entries and a character table. Without windows
// (unattended runs) it is not shown and answers Cancel. GUI thread only.

#include <QDialog>
#include <QPoint>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;

class TInputTextDialog : public QDialog {
  Q_OBJECT
public:
  explicit TInputTextDialog(QWidget* parent = nullptr);
  ~TInputTextDialog() override;

  // True on OK, with AText the text, which also goes to the front of the
  // entries (at most 15).
  bool Execute(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable,
               const QString& AFontName, QString& AText);
  // The entries come from, and go back to, this ini section.
  void LoadFromIni(const QString& AIniName, const QString& AIniSection);

  QLabel* Descriptor;
  QComboBox* TextFeld;
  QPushButton* CharTabBtn;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;

public slots:
  void CharTabBtnClick();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QString FIniName, FIniSection;
  int defWidth = 0;
};

// History (may be null) gives the entries, sorted when Sorted; on OK it
// receives them, the new text first.
bool AskTextWithHistory(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable,
                        const QString& AFontName, QStringList* History, bool Sorted, QString& AText);
bool AskText(const QPoint& APos, const QString& Titel, const QString& Desc, bool ShowTable, QString& AText);
