#pragma once
// The update check of the main window: the check on demand (menu "Check
// for update ...") and the weekly one, the notice that offers a newer
// version, and the download window. The newest version is fetched on a
// thread; the location file, the digest and the download run beside the GUI
// thread while it keeps processing events. A download is kept only when its
// SHA-256 digest matches, and is never started by the program: the user is
// told where it is and may open its folder. GUI thread only.

#include "foundation/MsgTypes.h"

#include <QDate>
#include <QDialog>
#include <QPointer>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;
class TBuMainForm;
class TNewProgressBar;
struct THttpsOptions;

// The notice "Tarnwick update": Yes (download), Later, No (not this version).
class TUpdateDialog : public QDialog {
  Q_OBJECT
public:
  explicit TUpdateDialog(QWidget* parent = nullptr);
  // mrYes, mrCancel (Later, also after the automatic close) or mrNo; on Yes
  // cleanDownload and checkHash take the dialog's values.
  TModalResult Execute(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload, int& checkHash);

  QLabel* laText = nullptr;
  QLabel* laQuestion = nullptr;
  QCheckBox* cbDeleteOld = nullptr;
  QGroupBox* rgVerify = nullptr;
  QRadioButton* rbNoCheck = nullptr;
  QRadioButton* rbMd5 = nullptr;
  QRadioButton* rbSha256 = nullptr;
  QPushButton* btYes = nullptr;
  QPushButton* btLater = nullptr;
  QPushButton* btNo = nullptr;
  QTimer* tmAutoClose = nullptr;
};

TModalResult ShowUpdateDialog(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                              int& checkHash);
// Brings the notice to the front while it is open (application activation).
void BringUpdateDialogToFront();

// The window that shows a download with its progress.
class TDownload : public QDialog {
  Q_OBJECT
public:
  explicit TDownload(QWidget* parent = nullptr);
  // Ends a transfer still going and waits for it.
  ~TDownload() override;
  // Downloads url into fileName, verified by its SHA-256 digest, on a
  // thread of its own; returns at once. done gets false with the reason
  // when it failed; closing the window cancels it.
  void Start(const QString& title, const QString& url, const QString& fileName, const THttpsOptions& options,
             std::function<void(bool ok, const QString& error)> done);
  // The caption, the two texts and an empty bar, as Start shows them.
  void Prepare(const QString& title, const QString& url, const QString& fileName);

  QLineEdit* edUrl = nullptr;
  QLineEdit* edFile = nullptr;
  TNewProgressBar* pbDownload = nullptr;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  QPointer<QObject> FWork;        // the transfer's thread
  std::function<void()> FCancel;  // while it runs
};

// The download in a window of its own, which goes when done has been called.
void DownloadFile(const QString& title, const QString& url, const QString& fileName, const THttpsOptions& options,
                  std::function<void(bool ok, const QString& error)> done);

// Reads the sections "Updates" and "Proxy" of the configuration file into
// the form's update state and the preferences (at start).
void LoadUpdateSettings(TBuMainForm& form);
// Writes the update and proxy preferences (after the preferences changed them).
void SaveUpdateSettings(TBuMainForm& form);
// interactive: the check on demand, with a status window and every result
// shown; otherwise only a newer version is reported, once no run is shown.
// Returns at once; IsUpdating() holds until the check and what the user
// chose from its result (a download) are over.
void CheckForUpdate(TBuMainForm& form, bool interactive = true);
// The weekly check (after the start dispatch and after a resume); returns at once.
void CheckUpdateDue(TBuMainForm& form);
// Asks a running check to end (the program ends).
void StopUpdateThread(TBuMainForm& form);
bool IsUpdating(TBuMainForm& form);

// What the flow asks of the desktop; tests replace them.
struct TUpdateHooks {
  // The file to save the download as, starting from suggested; empty: cancelled.
  std::function<QString(const QString& suggested)> ChooseFile;
  // Shows the folder of a finished download.
  std::function<void(const QString& folder)> ShowFolder;
  // The day the weekly check takes as today.
  std::function<QDate()> Today;
};
void SetUpdateHooks(TBuMainForm& form, const TUpdateHooks& hooks);
