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

  // True on OK, with text the text, which also goes to the front of the
  // entries (at most 15).
  bool Execute(const QPoint& pos, const QString& titel, const QString& desc, bool showTable,
               const QString& fontName, QString& text);
  // The entries come from, and go back to, this ini section.
  void LoadFromIni(const QString& iniName, const QString& iniSection);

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
  int FDefWidth = 0;
};

// history (may be null) gives the entries, sorted when sorted; on OK it
// receives them, the new text first.
bool AskTextWithHistory(const QPoint& pos, const QString& titel, const QString& desc, bool showTable,
                        const QString& fontName, QStringList* history, bool sorted, QString& text);
bool AskText(const QPoint& pos, const QString& titel, const QString& desc, bool showTable, QString& text);
