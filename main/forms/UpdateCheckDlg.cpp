/*
 * Checks for a newer program version, offers it in a notice, downloads it and shows where it was
 * saved. One TUpdateState per main window holds the settings, the check thread and the Updating
 * flag that keeps a second check from starting. Control passes along a chain of done callbacks:
 * the check thread ends, ShowResult offers the version, Download fetches the location file and
 * then the update itself, and the last done clears Updating. Transfers run in TBesideWork objects,
 * whose follow-up step returns to the GUI thread.
 */
#include "main/forms/UpdateCheckDlg.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "main/UpdateCheck.h"
#include "main/forms/BuMainForm.h"
#include "platform/DesktopServices.h"
#include "ui/DialogKit.h"
#include "ui/ProgressBar.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StatusWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

using WebUpdate::TUpdateStatus;
using WebUpdate::TUpdateThread;

namespace {

// Milliseconds, so an unanswered notice closes after 10 seconds, and only when Execute was told to
// close it by itself.
constexpr int AutoCloseMs = 10000;
constexpr int VersionLevels = 4;
constexpr int MinEditWidth = 420;
constexpr int MaxEditWidth = 900;
// The notice lives on the stack of ShowUpdateDialog; the QPointer turns null when it is destroyed,
// so BringUpdateDialogToFront never meets a stale pointer.
QPointer<TUpdateDialog> OpenNotice;

// Applied after translation and formatting, because the message ids themselves contain CRLF and
// must be looked up unchanged: "a\r\nb" becomes "a\nb".
QString Lines(const QString& text)
{
  return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Work on a thread of its own while the GUI thread goes on with its
// events; then follows on the GUI thread when it has ended. It goes with
// its owner, whose end waits for the work: the work keeps its state in
// what it captured, never in the owner.
class TBesideWork : public QObject {
public:
  TBesideWork(QObject* owner, std::function<void()> work, std::function<void()> then)
      : QObject(owner), FThread(QThread::create(std::move(work))), FThen(std::move(then))
  {
    // finished is emitted on the worker thread while this object lives on the GUI thread, so Qt
    // queues the lambda and it runs there.
    connect(FThread.get(), &QThread::finished, this, [this] {
      // finished comes shortly before the thread has really ended; waiting here makes the worker's
      // plain, unlocked results readable in then.
      FThread->wait();
      // The callback is moved to a local because it may show message boxes or lead to the end of
      // the owner; it must outlive this object.
      auto then = std::exchange(FThen, nullptr);
      deleteLater();
      then();
    });
    FThread->start();
  }
  // Blocks until the work returns, since destroying a running QThread aborts the program. If the
  // owner goes first, the queued finished call is dropped with this object and then is not called.
  ~TBesideWork() override { FThread->wait(); }

private:
  std::unique_ptr<QThread> FThread;
  std::function<void()> FThen;
};

// The update state of one main window.
class TUpdateState : public QObject {
public:
  explicit TUpdateState(TBuMainForm& form) : QObject(&form), Form(form)
  {
    // The name is the key by which StateOf and StopUpdateThread find this object among the form's
    // children.
    setObjectName(QStringLiteral("tnUpdateState"));
  }

  TBuMainForm& Form;
  TUpdateSettings Settings;
  bool Loaded = false;
  // True from Create until the done callback of Finish, so it covers the notice, the file dialog
  // and the download as well as the check thread.
  bool Updating = false;
  // Set in Create and cleared when the check is over; StopUpdateThread uses it to reach a running
  // check.
  QPointer<TUpdateThread> Thread;
  std::unique_ptr<TStatusWindow> Status;  // of the check on demand
  TUpdateHooks Hooks;

  void Load()
  {
    // Fills two places: this object's Settings and the program-wide StartSettings.
    LoadUpdateSettings(CfgFileName(), Settings, TnSettings.StartSettings);
    Loaded = true;
  }
  void EnsureLoaded()
  {
    if (!Loaded)
      Load();
  }
  // The hook replaces the system date when one is set.
  QDate Today() const { return Hooks.Today ? Hooks.Today() : QDate::currentDate(); }
  // Writers of the configuration file report a failure in the log only:
  // the check goes on without its state.
  void Store(const std::function<void()>& write)
  {
    try {
      write();
    } catch (const Exception& e) {
      qCWarning(lcFoundation).noquote() << "update state not saved:" << e.Message();
    }
  }
  void StoreState(const QString& version)
  {
    // Memory is updated before the file, so a failed write still leaves the version known for the
    // rest of the session.
    Settings.LastCheckedVersion = version;
    Store([&] { SaveUpdateState(CfgFileName(), Settings, version); });
  }
  // The thread of a check, not yet started.
  TUpdateThread* Create(const QString& version, bool showFault)
  {
    // The thread object is a child of the state and lives on the GUI thread; only its work runs
    // elsewhere. showFault marks a check on demand and later decides which results are shown.
    auto* thread = new TUpdateThread(Settings.Url, UpdateVersionFile, version,
                                     UpdateHttpsOptions(Settings, TnSettings.StartSettings.ProxySettings),
                                     VersionLevels, showFault, this);
    Thread = thread;
    Updating = true;
    return thread;
  }
  // A check that reports only a newer version, and none the user declined.
  void StartSilent()
  {
    // The version to beat is normally the program's own. A stored version takes its place unless
    // the installed program is newer: with 2.0 installed and 2.1 declined, 2.1 is the base, so
    // only something above 2.1 is reported. Once 2.2 is installed, the stored 2.1 no longer
    // counts.
    const QString& declined = Settings.LastCheckedVersion;
    const QString version =
        !declined.isEmpty() && !IsNewerVersion(declined, ProgInfo.Version, VersionLevels) ? declined : ProgInfo.Version;
    TUpdateThread* thread = Create(version, false);
    connect(thread, &QThread::finished, this, [this, thread] { FinishWhenIdle(thread); });
    thread->start();
  }
  // The result, and what the user chose from it; then the check is over.
  void Finish(TUpdateThread* thread)
  {
    // The callback may run much later, after a download, so the thread object and Updating are
    // released there and not after this call.
    ShowResult(*thread, [this, thread] {
      thread->deleteLater();
      Thread = nullptr;
      Updating = false;
    });
  }
  // The weekly result waits while a run or a status window is shown.
  void FinishWhenIdle(TUpdateThread* thread)
  {
    // Looks again every 200 ms while a backup runs. The state object is the timer's context, so
    // the polling stops when the window goes.
    if (Form.BackupIsRunning()) {
      QTimer::singleShot(200, this, [this, thread] { FinishWhenIdle(thread); });
      return;
    }
    Finish(thread);
  }

  // Each calls done when it is over.
  void ShowResult(const TUpdateThread& thread, const std::function<void()>& done);
  void OfferDownload(const QString& version, bool showNeg, const std::function<void()>& done);
  void Download(const QString& version, const std::function<void()>& done);
  void Downloaded(const QString& fileName);
};

TUpdateState& StateOf(TBuMainForm& form)
{
  // TUpdateState declares no Q_OBJECT, so qobject_cast cannot be used and dynamic_cast checks the
  // type. A missing state is created as a child of the form, which then owns it.
  auto* state = dynamic_cast<TUpdateState*>(
      form.findChild<QObject*>(QStringLiteral("tnUpdateState"), Qt::FindDirectChildrenOnly));
  return state ? *state : *new TUpdateState(form);
}

QString DefaultDownloadDir()
{
  // An empty location means the system names no download folder; the temporary folder then serves
  // as the base.
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  const QString base = downloads.isEmpty() ? QDir::tempPath() : downloads;
  return AddPathDelimiter(base) + QStringLiteral("Tarnwick/Setup/");
}

QString AskForFile(const QString& suggested)
{
  // suffix() is the part after the last dot. For "setup.zip" the filter becomes "Downloads
  // (*.zip);;all (*)" before translation; without a suffix only the "all" entry remains.
  const QString ext = QFileInfo(suggested).suffix();
  QString filter = _("all") + QStringLiteral(" (*)");
  if (!ext.isEmpty())
    filter.prepend(_("Downloads") + QStringLiteral(" (*.") + ext + QStringLiteral(");;"));
  QFileDialog dialog(QApplication::activeWindow(), _("Save update as"), suggested, filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.selectFile(QFileInfo(suggested).fileName());
  if (!ext.isEmpty())
    dialog.setDefaultSuffix(ext);
  // An empty result means that no file was chosen, whether the dialog could not be shown or was
  // cancelled; Download then ends without an error message.
  if (!KitDialogMayShow(dialog.windowTitle()) || dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().first();
}

void TUpdateState::ShowResult(const TUpdateThread& thread, const std::function<void()>& done)
{
  // Every path must reach done exactly once, or Updating stays set and later checks return at
  // once. The usAvail case hands done on and returns, so it does not also reach the call at the
  // end. The weekly check passes silently over the other results.
  switch (thread.UpdateStatus()) {
  case TUpdateStatus::usAvail:
    // The notice gets its No button only in the weekly check, because the check on demand does not
    // take a declined version into account.
    OfferDownload(thread.Version(), !thread.ShowFault(), done);
    return;
  case TUpdateStatus::usNotAvail:
    if (thread.ShowFault())
      InfoMessage(_("There is no new update available!"));
    break;
  case TUpdateStatus::usNoServer:
    if (thread.ShowFault())
      InfoMessage(Lines(_("Update server is not available!")) + u'\n' + thread.ErrorMsg());
    break;
  case TUpdateStatus::usCancel:
    break;
  }
  done();
}

void TUpdateState::OfferDownload(const QString& version, bool showNeg, const std::function<void()>& done)
{
  const QString notice = SafeFormat(_("There is an update available to\r\nTarnwick Version %s"), {version});
  // A portable program is not downloaded here: the page opens in the browser if the user agrees
  // and its address is https.
  if (Form.CommandLine().IsPortable) {
    if (ConfirmMessage(Lines(notice + QStringLiteral("\r\n") + _("Download updated portable version as zip file?"))) &&
        IsHttpsUrl(Settings.DownloadPage))
      OpenUrlInBrowser(Settings.DownloadPage);
    done();
    return;
  }
  const TModalResult answer =
      ShowUpdateDialog(version, showNeg, Form.CommandLine().StartTask, Settings.CleanUpDl, Settings.CheckHash);
  // No is remembered, so StartSilent will use this version as its base. Later and the automatic
  // close store nothing, and the version is offered again.
  if (answer == TModalResult::mrNo)
    StoreState(version);
  if (answer != TModalResult::mrYes) {
    done();
    return;
  }
  // Download calls its callback on each of its own ways out, including a cancelled file dialog and
  // a failed transfer, so the version is stored then too.
  Download(version, [this, version, done] {
    // Offered and answered: the weekly check does not ask again for it.
    StoreState(version);
    done();
  });
}

void TUpdateState::Download(const QString& version, const std::function<void()>& done)
{
  const THttpsOptions options = UpdateHttpsOptions(Settings, TnSettings.StartSettings.ProxySettings);
  struct TFetch {
    QByteArray Text;
    QString Error;
  };
  // Shared by the worker and the follow-up step. The worker writes it and the GUI thread reads it
  // only after the worker has ended, so no lock is needed.
  auto fetch = std::make_shared<TFetch>();
  const QString url = LocationFileUrl(Settings.Url + UpdateVersionFile);
  new TBesideWork(
      this,
      [fetch, options, url] {
        // This part must not touch the state object: it uses only its captured copies.
        THttpsClient client(options);
        if (!client.GetText(url, &fetch->Text, 64 * 1024))
          fetch->Error = client.LastError();
      },
      [this, fetch, options, version, done] {
        const TDownloadInfo info = ParseLocationFile(fetch->Text, Settings.Url);
        // A failed fetch leaves a text that may not parse either; the message then gives the fetch
        // error, as it is the cause.
        if (!fetch->Error.isEmpty() || !info.Ok()) {
          ErrorMessage(SafeFormat(_("The location of the update is not known (%s)."),
                                  {fetch->Error.isEmpty() ? info.Error : fetch->Error}));
          done();
          return;
        }
        const QString dir =
            Settings.DownloadDir.isEmpty() ? DefaultDownloadDir() : AddPathDelimiter(Settings.DownloadDir);
        QDir().mkpath(dir);
        // The hook or the dialog starts from the folder used last, or the default one, plus the
        // file name given by the location file.
        const QString fileName = Hooks.ChooseFile ? Hooks.ChooseFile(dir + info.File) : AskForFile(dir + info.File);
        if (fileName.isEmpty()) {
          done();
          return;
        }
        // Set before the transfer starts, because Downloaded opens this folder and the next
        // download suggests it.
        Settings.DownloadDir = ExtractFilePath(QFileInfo(fileName).absoluteFilePath());
        DownloadFile(SafeFormat(_("Download Tarnwick Version %s"), {version}), info.Url, fileName, options,
                     [this, info, fileName, done](bool ok, const QString& error) {
                       if (ok)
                         Downloaded(fileName);
                       else
                         ErrorMessage(Lines(SafeFormat(_("Error on downloading update (%s)\r\nfrom \"%s\"\r\nto \"%s\""),
                                                       {error, info.Url, fileName})));
                       done();
                     });
      });
}

void TUpdateState::Downloaded(const QString& fileName)
{
  // Runs only after a successful transfer, so a failed one does not cost the user the earlier
  // downloads.
  if (Settings.CleanUpDl)
    RemoveEarlierDownloads(fileName, RemoveFileExt(UpdateVersionFile));
  // Nothing downloaded is started here: the user installs it.
  if (ConfirmMessage(Lines(SafeFormat(_("Download was successful!\r\nThe update was saved as \"%s\". Install it as "
                                        "your system requires.\r\nDo you want to open its folder now?"),
                                      {fileName})))) {
    // Without a hook the folder is passed as a file URL to the desktop's opener.
    if (Hooks.ShowFolder)
      Hooks.ShowFolder(Settings.DownloadDir);
    else
      OpenUrlInBrowser(QUrl::fromLocalFile(Settings.DownloadDir).toString());
  }
}

}  // namespace

// ---------------------------------------------------------------- TUpdateDialog

TUpdateDialog::TUpdateDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("UpdateDialog"));
  setWindowTitle(_("Tarnwick update"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* l = new QVBoxLayout(this);
  laText = new QLabel(this);
  laText->setWordWrap(true);
  QFont bold = laText->font();
  bold.setBold(true);
  laText->setFont(bold);
  l->addWidget(laText);
  laQuestion = new QLabel(_("Download update from Internet?"), this);
  l->addWidget(laQuestion);
  cbDeleteOld = new QCheckBox(_("Delete previous downloads"), this);
  l->addWidget(cbDeleteOld);
  rgVerify = new QGroupBox(_("Verify download"), this);
  auto* g = new QHBoxLayout(rgVerify);
  rbNoCheck = new QRadioButton(_("No"), rgVerify);
  rbMd5 = new QRadioButton(_("Using MD5"), rgVerify);
  rbSha256 = new QRadioButton(_("Using SHA256"), rgVerify);
  for (QRadioButton* rb : {rbNoCheck, rbMd5, rbSha256})
    g->addWidget(rb);
  // A download is always verified by its SHA-256 digest.
  rbNoCheck->setEnabled(false);
  rbMd5->setEnabled(false);
  rbSha256->setChecked(true);
  l->addWidget(rgVerify);
  btYes = new QPushButton(_("Yes"), this);
  btLater = new QPushButton(_("Later"), this);
  btNo = new QPushButton(_("No"), this);
  l->addLayout(KitButtonRow({btYes, btLater, btNo}, btYes));
  // Only prepared here; Execute starts it when the notice is to close by itself.
  tmAutoClose = new QTimer(this);
  tmAutoClose->setSingleShot(true);
  tmAutoClose->setInterval(AutoCloseMs);
  connect(btYes, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrYes)); });
  // Later and the timer give the same answer, so an unattended notice counts as postponed, not as
  // declined.
  connect(btLater, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrCancel)); });
  connect(btNo, &QPushButton::clicked, this, [this] { done(int(TModalResult::mrNo)); });
  connect(tmAutoClose, &QTimer::timeout, this, [this] { done(int(TModalResult::mrCancel)); });
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, "default");
}

TModalResult TUpdateDialog::Execute(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                                    int& checkHash)
{
  laText->setText(Lines(SafeFormat(_("There is an update available to\r\nTarnwick Version %s"), {version})));
  btNo->setVisible(showNeg);
  cbDeleteOld->setChecked(cleanDownload);
  if (autoClose)
    tmAutoClose->start();
  if (!KitDialogMayShow(windowTitle()))
    return TModalResult::mrCancel;
  const int result = exec();
  tmAutoClose->stop();
  // The caller's two values change on Yes alone. The verification buttons leave the user no
  // choice, so checkHash gets a constant instead of being read from them.
  if (result == int(TModalResult::mrYes)) {
    cleanDownload = cbDeleteOld->isChecked();
    checkHash = 2;
    return TModalResult::mrYes;
  }
  // Anything but Yes and No becomes mrCancel, including Escape and closing the window, which end a
  // QDialog with Rejected.
  return result == int(TModalResult::mrNo) ? TModalResult::mrNo : TModalResult::mrCancel;
}

TModalResult ShowUpdateDialog(const QString& version, bool showNeg, bool autoClose, bool& cleanDownload,
                              int& checkHash)
{
  TUpdateDialog dialog(QApplication::activeWindow());
  OpenNotice = &dialog;
  return dialog.Execute(version, showNeg, autoClose, cleanDownload, checkHash);
}

void BringUpdateDialogToFront()
{
  // The QPointer test covers a notice that was never opened or is already destroyed.
  if (OpenNotice && OpenNotice->isVisible()) {
    OpenNotice->raise();
    OpenNotice->activateWindow();
  }
}

// -------------------------------------------------------------------- TDownload

TDownload::TDownload(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("Download"));
  auto* l = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  edUrl = new QLineEdit(this);
  edFile = new QLineEdit(this);
  for (QLineEdit* e : {edUrl, edFile}) {
    e->setReadOnly(true);
    e->setMinimumWidth(MinEditWidth);
  }
  form->addRow(DomainText("dialogs", "Download from URL:"), edUrl);
  form->addRow(DomainText("dialogs", "Save as:"), edFile);
  l->addLayout(form);
  pbDownload = new TNewProgressBar(this);
  pbDownload->SetMin(0);
  pbDownload->SetMax(100);
  pbDownload->setMinimumHeight(18);
  l->addWidget(pbDownload);
  SetupKitDialog(this, kdTranslate | kdScaleGlyphs | kdFitWorkArea, "dialogs");
}

void TDownload::keyPressEvent(QKeyEvent* event)
{
  // Keys the kit does not handle go on to QDialog, which closes on Escape and so cancels the
  // transfer.
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

void TDownload::Prepare(const QString& title, const QString& url, const QString& fileName)
{
  setWindowTitle(title);
  // Wide enough for both texts, within reason; a longer one shows its start.
  int width = MinEditWidth;
  // Both edits get the width of the longer text plus 16 pixels, held between 420 and 900: 200
  // gives 420, 600 gives 616 and 1200 gives 900. The tooltip carries the whole text when it is
  // cut.
  for (auto [edit, text] : {std::pair{edUrl, url}, std::pair{edFile, fileName}}) {
    edit->setText(text);
    edit->setToolTip(text);
    edit->setCursorPosition(0);
    width = std::max(width, edit->fontMetrics().horizontalAdvance(text) + 16);
  }
  edUrl->setMinimumWidth(std::min(width, MaxEditWidth));
  edFile->setMinimumWidth(std::min(width, MaxEditWidth));
  pbDownload->SetPosition(0);
  adjustSize();
}

// FCancel is set only while a transfer runs. It must come before the delete, which waits for the
// thread and would otherwise block until the whole file had arrived.
TDownload::~TDownload()
{
  // The transfer ends with its window.
  if (FCancel)
    FCancel();
  // Null when the work has already deleted itself; deleting null does nothing.
  delete FWork.data();
}

void TDownload::Start(const QString& title, const QString& url, const QString& fileName,
                      const THttpsOptions& options, std::function<void(bool ok, const QString& error)> done)
{
  Prepare(title, url, fileName);
  // When windows are not in use the transfer still runs and done is still called.
  if (WindowMessagesInUse()) {
    show();
    raise();
  }
  // Percent is atomic because the worker writes it while the GUI timer reads it. Ok and Error are
  // plain, as they are read only after the thread has ended.
  struct TTransfer {
    explicit TTransfer(const THttpsOptions& options) : Client(options) {}
    THttpsClient Client;
    std::atomic<int> Percent{0};
    bool Ok = false;
    QString Error;
  };
  auto transfer = std::make_shared<TTransfer>(options);
  // Holds its own reference to the transfer, so the client exists for as long as it can be
  // cancelled.
  FCancel = [transfer] { transfer->Client.Cancel(); };
  auto* tick = new QTimer(this);
  // The bar is polled every 50 ms, so the worker never touches a widget.
  connect(tick, &QTimer::timeout, this, [this, transfer] { pbDownload->SetPosition(transfer->Percent); });
  tick->start(50);
  // Closing the window ends the transfer.
  const QMetaObject::Connection stop = connect(this, &QDialog::rejected, this, FCancel);
  FWork = new TBesideWork(
      this,
      [transfer, url, fileName] {
        transfer->Ok = DownloadVerified(
            transfer->Client, url, fileName,
            [transfer](qint64 done, qint64 total) {
              // Without a known total the percentage stays as it was. With 512 of 2048 bytes done
              // it becomes 25.
              if (total > 0)
                transfer->Percent = int(qRound64(100.0 * double(done) / double(total)));
            },
            &transfer->Error);
      },
      [this, tick, stop, transfer, done = std::move(done)] {
        // The timer, the connection and FCancel are taken down before done is called, so closing
        // or destroying the window from here on cancels nothing.
        delete tick;
        disconnect(stop);
        FCancel = nullptr;
        pbDownload->SetPosition(100);
        hide();
        done(transfer->Ok, transfer->Error);
      });
}

void DownloadFile(const QString& title, const QString& url, const QString& fileName, const THttpsOptions& options,
                  std::function<void(bool ok, const QString& error)> done)
{
  auto* window = new TDownload(QApplication::activeWindow());
  // deleteLater only marks the window, which stays valid until control is back in the event loop;
  // done can therefore still run, even if it shows a message box.
  window->Start(title, url, fileName, options, [window, done = std::move(done)](bool ok, const QString& error) {
    window->deleteLater();
    done(ok, error);
  });
}

// ------------------------------------------------------------- the main window's check

void LoadUpdateSettings(TBuMainForm& form)
{
  // Reads the file again on each call, unlike EnsureLoaded, and so replaces values held in memory.
  StateOf(form).Load();
}

void SaveUpdateSettings(TBuMainForm& form)
{
  StateOf(form).Store([] { SaveUpdateSettings(CfgFileName(), TnSettings.StartSettings); });
}

void SetUpdateHooks(TBuMainForm& form, const TUpdateHooks& hooks)
{
  StateOf(form).Hooks = hooks;
}

bool IsUpdating(TBuMainForm& form)
{
  return StateOf(form).Updating;
}

void StopUpdateThread(TBuMainForm& form)
{
  // Called while the window goes: makes no state of its own.
  auto* state = dynamic_cast<TUpdateState*>(
      form.findChild<QObject*>(QStringLiteral("tnUpdateState"), Qt::FindDirectChildrenOnly));
  // Cancel comes first so that the wait is short. The thread must have ended before the form
  // deletes the state and with it the thread object.
  if (state && state->Thread) {
    state->Thread->Cancel();
    state->Thread->wait();
  }
}

void CheckForUpdate(TBuMainForm& form, bool interactive)
{
  TUpdateState& state = StateOf(form);
  state.EnsureLoaded();
  // A second request is dropped, not queued, while a check or the download that follows it is
  // still going on.
  if (state.Updating)
    return;
  if (!interactive) {
    state.StartSilent();
    return;
  }
  state.Status = std::make_unique<TStatusWindow>();
  state.Status->ShowStatus(ScreenCenter, _("Software update"), _("Searching for program update"), true, 10);
  // The day is stored before the check starts, so a check on demand also counts for the weekly
  // schedule, whatever its result.
  state.Settings.LastUpdateCheck = state.Today();
  state.Store([&] { SetLastCheck(CfgFileName(), state.Settings.LastUpdateCheck); });
  // Compares with the installed version, so a version declined earlier is offered again here.
  TUpdateThread* thread = state.Create(ProgInfo.Version, true);
  // Cancel (the button or Escape) answers at once; the check ends after its current block.
  QObject::connect(state.Status->btnCancel, &QPushButton::clicked, thread, &TUpdateThread::Cancel);
  // The status window is removed before Finish, so it does not stand beside the message or notice
  // that follows.
  QObject::connect(thread, &QThread::finished, &state, [&state, thread] {
    thread->wait();
    state.Status.reset();
    state.Finish(thread);
  });
  thread->start();
}

void CheckUpdateDue(TBuMainForm& form)
{
  TUpdateState& state = StateOf(form);
  state.EnsureLoaded();
  // Zero means that no day has been chosen yet. It is chosen once and saved, even when the checks
  // are switched off, because this comes before those tests.
  if (state.Settings.UpdateDay == 0) {
    state.Settings.UpdateDay = ChooseUpdateDay();
    state.Store([&] { SaveUpdateDay(CfgFileName(), state.Settings.UpdateDay); });
  }
  if (!TnSettings.StartSettings.CheckUpdates || !form.CommandLine().UpdateCheck || state.Updating)
    return;
  const TUpdateDue due = CheckUpdateDay(state.Today(), state.Settings.UpdateDay, state.Settings.LastUpdateCheck);
  if (!due.Due)
    return;
  // The date comes from CheckUpdateDay and is stored before the check, so a failed check is not
  // repeated at the next call on its account.
  state.Settings.LastUpdateCheck = due.LastCheck;
  state.Store([&] { SetLastCheck(CfgFileName(), due.LastCheck); });
  state.StartSilent();
}
