#pragma once
// The task editor's destination strip: local or network folder or FTP
// server, the destination with its history, the buttons that choose or
// complete it, "Start backup", and the task's last backup, totals and log
// mode. The strip owns its controls; the form hears the commands and the
// typed destination and tells the strip what to show.
//
// GUI thread only.

#include <QGroupBox>
#include <QHash>
#include <QPoint>
#include <QStringList>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

enum class TDestCommand { Local, Ftp, ChooseFolder, VolumeName, Placeholder, Account, FtpSettings, Start };

class TDestinationPanel : public QGroupBox {
  Q_OBJECT
public:
  explicit TDestinationPanel(QWidget* parent);

  // As a click on the command's button.
  void Run(TDestCommand command);
  // The hint of the command's button (the helper menu names it so).
  QString CommandHint(TDestCommand command) const;
  // A corner of the command's button on the screen, where its choices open.
  QPoint ScreenCorner(TDestCommand command, Qt::Corner corner) const;

  // The destination as typed.
  QString Destination() const;
  // Sets the text as a user would type it (DestinationEdited follows).
  void SetDestination(const QString& text);
  // The history in the list and the destination in the field.
  void ShowDestination(const QStringList& history, const QString& destination);
  // The token at the caret the field had when it was left, else at its end;
  // the new text.
  QString InsertIntoDestination(const QString& token);
  void FocusDestination();
  void SetDestinationHint(const QString& hint);

  // Which kind of destination is checked, and which one's fields are shown.
  void CheckFtp(bool ftp);
  void ShowFtpFields(bool ftp);
  bool ShowsFtpFields() const;
  void SetFtpAddress(const QString& url);

  // "Last backed up:" shows only when shown is set.
  void SetLastBackup(const QString& text, bool shown);
  void SetTotals(const QString& text);
  // The log mode as a link (LogLinkClicked).
  void SetLogMode(const QString& text);

signals:
  void CommandChosen(TDestCommand command);
  void DestinationEdited(const QString& text);
  // A destination picked from the history.
  void DestinationPicked();
  void LogLinkClicked();

private:
  QHash<TDestCommand, QAbstractButton*> FButtons;
  QComboBox* FDestination;
  QStackedWidget* FPages;
  QWidget* FLocalPage;
  QWidget* FFtpPage;
  QLineEdit* FFtpAddress;
  QLabel* FLastSaveLabel;
  QLabel* FLastSave;
  QLabel* FTotals;
  QLabel* FLogMode;
  int FCaret = 0;  // where a placeholder goes
};
