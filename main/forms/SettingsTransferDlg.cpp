/*
 * Exports the preferences and task files to a zip archive and imports them again, each as a
 * command with its own question dialog. The dialogs only collect answers; the commands do the work
 * through ExportSettingsArchive and TSettingsImport and report the outcome afterwards. An export
 * asks for the password, then the folder, saves the current settings and writes the archive. An
 * import opens the archive, reads a summary of its preferences, lets the user choose what goes
 * where, and only then writes. Imported preferences are loaded back into the main form before the
 * result is shown.
 */
#include "main/forms/SettingsTransferDlg.h"

#include "editor/dialogs/ListDialogs.h"
#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/InitProg.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/Translation.h"
#include "main/ProgramSettings.h"
#include "main/SettingsTransfer.h"
#include "main/forms/BuMainForm.h"
#include "transfer/ZipBase.h"
#include "ui/DialogKit.h"
#include "ui/PasswordDialogs.h"
#include "ui/ShellDirDialog.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString ExportTitle()
{
  return _("Export program preferences and task files");
}

QString ImportTitle()
{
  return _("Import program preferences and task files");
}

// A warning line with the style's warning icon in front.
QWidget* WarningLine(const QString& text, QWidget* parent)
{
  auto* line = new QWidget(parent);
  auto* l = new QHBoxLayout(line);
  l->setContentsMargins(0, 0, 0, 0);
  auto* icon = new QLabel(line);
  icon->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
  auto* label = new QLabel(text, line);
  label->setWordWrap(true);
  l->addWidget(icon, 0, Qt::AlignTop);
  l->addWidget(label, 1);
  return line;
}

// A hourglass cursor for the life of the object.
class TBusyCursor {
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Used on import when the archive's preferences name no task folder, and handed to the import
// itself as the default.
QString DefaultTaskFolder()
{
  return AddPathDelimiter(DocFolder) + QStringLiteral("Tarnwick/");
}

}  // namespace

// ================================================================ export dialog

TExportSettingsDialog::TExportSettingsDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("ExportSettingsDialog"));
  setWindowTitle(ExportTitle());
  auto* l = new QVBoxLayout(this);
  // The line breaks are replaced after the translation lookup, so the text passed to the lookup
  // must keep its \r\n.
  auto* text = new QLabel(
      _("Export the program preferences and all configured tasks (backups, restores, etc.),\r\npreferably to a USB "
        "stick, so that you can import them later if necessary,\r\ne.g. in the event of problems or for use on "
        "another computer?")
          .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
      this);
  text->setWordWrap(true);
  l->addWidget(text);
  l->addWidget(WarningLine(_("The task files hold their stored passwords (for encryption, FTP, mail and network "
                             "accounts). They are only obscured: anyone who gets the archive can read them, unless "
                             "you protect the archive with a password."),
                           this));
  auto* box = new QGroupBox(this);
  auto* form = new QVBoxLayout(box);
  cbEncrypt = new QCheckBox(_("Protect the archive with a password (AES-256)"), box);
  cbEncrypt->setChecked(true);
  edPassword = new QLineEdit(box);
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setPlaceholderText(_("Password"));
  edConfirm = new QLineEdit(box);
  edConfirm->setEchoMode(QLineEdit::Password);
  edConfirm->setPlaceholderText(_("Repeat password"));
  form->addWidget(cbEncrypt);
  form->addWidget(edPassword);
  form->addWidget(edConfirm);
  l->addWidget(box);
  laProblem = new QLabel(this);
  laProblem->setStyleSheet(QStringLiteral("QLabel { color: #d03030; }"));
  l->addWidget(laProblem);
  btContinue = new QPushButton(_("Continue"), this);
  btCancel = new QPushButton(_("Cancel"), this);
  l->addLayout(KitButtonRow({btContinue, btCancel}, btContinue));
  // The signal comes only on a change. The box starts checked and the edits start enabled, so the
  // two agree without a first call.
  connect(cbEncrypt, &QCheckBox::toggled, this, [this](bool on) {
    edPassword->setEnabled(on);
    edConfirm->setEnabled(on);
  });
  connect(btContinue, &QPushButton::clicked, this, &TExportSettingsDialog::ContinueClicked);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdScaleGlyphs | kdFitWorkArea, "default");
  resize(560, sizeHint().height());
}

// Checks the password before the dialog may close. With a minimum of 8, a password of 5 characters
// shows the length message and the dialog stays open; 8 characters that differ from the repetition
// show the second message. With protection off, nothing typed in the edits is checked.
void TExportSettingsDialog::ContinueClicked()
{
  if (cbEncrypt->isChecked()) {
    const int minLength = TnSettings.OtherSettings.MinPwdLength;
    if (edPassword->text().size() < minLength) {
      laProblem->setText(SafeFormat(_("The password needs at least %d characters."), {minLength}));
      return;
    }
    if (edPassword->text() != edConfirm->text()) {
      laProblem->setText(_("The passwords do not match."));
      return;
    }
  }
  accept();
}

// Returns false without touching password when the dialog may not be shown or is cancelled.
bool TExportSettingsDialog::Execute(QString& password)
{
  if (!KitDialogMayShow(windowTitle()) || exec() != QDialog::Accepted)
    return false;
  // With the box unchecked the result is empty, even if text is still in the disabled edits.
  password = cbEncrypt->isChecked() ? edPassword->text() : QString();
  return true;
}

// ================================================================ import dialog

TImportSettingsDialog::TImportSettingsDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("ImportSettingsDialog"));
  setWindowTitle(ImportTitle());
  auto* l = new QVBoxLayout(this);
  laArchive = new QLabel(this);
  laArchive->setWordWrap(true);
  l->addWidget(laArchive);
  l->addWidget(WarningLine(_("Do you want to import the formerly exported program preferences and task files?\r\n"
                             "The current preferences (if selected) and all existing tasks of same name will be "
                             "overwritten!")
                               .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                           this));
  l->addWidget(new QLabel(_("Content of the archive:"), this));
  lbContent = new QListWidget(this);
  // The list only informs: single tasks cannot be picked for the import.
  lbContent->setSelectionMode(QAbstractItemView::NoSelection);
  l->addWidget(lbContent, 1);
  cbImportPrefs = new QCheckBox(_("Import program preferences"), this);
  l->addWidget(cbImportPrefs);
  laPrefsInfo = new QLabel(this);
  laPrefsInfo->setWordWrap(true);
  laPrefsInfo->setIndent(20);
  l->addWidget(laPrefsInfo);
  auto* target = new QGroupBox(_("Write the task files into"), this);
  auto* t = new QVBoxLayout(target);
  rbCurrentFolder = new QRadioButton(target);
  rbArchiveFolder = new QRadioButton(target);
  rbOtherFolder = new QRadioButton(_("another folder:"), target);
  edOtherFolder = new QLineEdit(target);
  btBrowse = new QPushButton(_("Browse ..."), target);
  t->addWidget(rbCurrentFolder);
  t->addWidget(rbArchiveFolder);
  auto* other = new QHBoxLayout;
  other->addWidget(rbOtherFolder);
  other->addWidget(edOtherFolder, 1);
  other->addWidget(btBrowse);
  t->addLayout(other);
  l->addWidget(target);
  btImport = new QPushButton(_("Import"), this);
  btCancel = new QPushButton(_("Cancel"), this);
  l->addLayout(KitButtonRow({btImport, btCancel}, btImport));
  rbCurrentFolder->setChecked(true);
  // Changing the radio button fires this twice, once for the button going off and once for the one
  // going on. That does no harm, since UpdateControls derives everything from the current state.
  for (QRadioButton* rb : {rbCurrentFolder, rbArchiveFolder, rbOtherFolder})
    connect(rb, &QRadioButton::toggled, this, &TImportSettingsDialog::UpdateControls);
  connect(cbImportPrefs, &QCheckBox::toggled, this, &TImportSettingsDialog::UpdateControls);
  connect(edOtherFolder, &QLineEdit::textChanged, this, &TImportSettingsDialog::UpdateControls);
  connect(btBrowse, &QPushButton::clicked, this, &TImportSettingsDialog::BrowseClicked);
  connect(btImport, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  SetupKitDialog(this, kdScaleGlyphs | kdFitWorkArea, "default");
  resize(600, 520);
}

// Brings the enabled states in line with the choices. Import is blocked only when another folder
// is selected and its trimmed text is not an absolute path: an empty edit or "backup/tasks" keeps
// the button disabled.
void TImportSettingsDialog::UpdateControls()
{
  edOtherFolder->setEnabled(rbOtherFolder->isChecked());
  btBrowse->setEnabled(rbOtherFolder->isChecked());
  laPrefsInfo->setEnabled(cbImportPrefs->isChecked());
  btImport->setEnabled(!rbOtherFolder->isChecked() || QDir::isAbsolutePath(edOtherFolder->text().trimmed()));
}

void TImportSettingsDialog::BrowseClicked()
{
  // The chooser starts at the folder already typed, or at the current task folder while the edit
  // is empty.
  QString dir = edOtherFolder->text().isEmpty() ? FCurrent : edOtherFolder->text();
  // Setting the text fires textChanged, which runs UpdateControls and so re-evaluates the Import
  // button.
  if (ChooseDirectory(_("Select folder for backup tasks"), true, false, DocFolder, dir))
    edOtherFolder->setText(dir);
}

// Fills the dialog from the archive's content, runs it and writes choice only on "Import". An
// empty archiveFolder means there is no separate folder to offer.
bool TImportSettingsDialog::Execute(const QString& archiveName, const QStringList& tasks,
                                    const QStringList& refused, bool hasPrefs, const QString& prefsInfo,
                                    const QString& currentFolder, const QString& archiveFolder,
                                    TImportChoice& choice)
{
  // Kept for BrowseClicked, which runs while the dialog is open.
  FCurrent = currentFolder;
  FArchiveFolder = archiveFolder;
  laArchive->setText(SafeFormat(_("Archive: %s"), {archiveName}));
  lbContent->clear();
  if (hasPrefs)
    lbContent->addItem(_("Program preferences"));
  for (const QString& task : tasks)
    lbContent->addItem(task);
  // Refused entries are listed in red so that the user sees they were in the archive but are not
  // among its tasks.
  for (const QString& name : refused) {
    auto* item = new QListWidgetItem(SafeFormat(_("%s (refused)"), {name}), lbContent);
    item->setForeground(QColor(0xd0, 0x30, 0x30));
  }
  cbImportPrefs->setEnabled(hasPrefs);
  // Overwriting the preferences has to be chosen explicitly on each run, even when the archive
  // holds some.
  cbImportPrefs->setChecked(false);
  laPrefsInfo->setText(prefsInfo);
  laPrefsInfo->setVisible(hasPrefs && !prefsInfo.isEmpty());
  rbCurrentFolder->setText(SafeFormat(_("the current task folder: %s"), {currentFolder}));
  rbArchiveFolder->setText(SafeFormat(_("the task folder of the imported preferences: %s"), {archiveFolder}));
  rbArchiveFolder->setVisible(!archiveFolder.isEmpty());
  // Resets the choice of an earlier run, so the archive folder's button cannot stay checked while
  // it is hidden.
  rbCurrentFolder->setChecked(true);
  // Needed because the calls above send a signal only when a state really changes; on a first run
  // the buttons may already have these values.
  UpdateControls();
  if (!KitDialogMayShow(windowTitle()) || exec() != QDialog::Accepted)
    return false;
  choice.ImportPrefs = cbImportPrefs->isChecked();
  // A typed folder is trimmed here as in UpdateControls, so the path used is the one that was
  // checked. The other two folders are passed on as they came in.
  choice.TaskFolder = rbArchiveFolder->isChecked() ? archiveFolder
                      : rbOtherFolder->isChecked() ? AddPathDelimiter(edOtherFolder->text().trimmed())
                                                   : currentFolder;
  return true;
}

// ================================================================ commands

namespace {

// Shows exactly one message. An archive error hides the count; otherwise failures come before
// success, so 3 exported tasks and 1 failed one give the failure list with the count of 3 in it.
// No tasks and no failures is reported as an error.
void ReportExport(const TExportResult& result, const QString& zipName)
{
  const QPoint at = MainFormCenter;
  if (!result.Error.isEmpty()) {
    ErrorMessageAt(at, _("Error writing to zip archive") + QStringLiteral(": ") + result.Error,
                   TDefaultMonitor::dmMainForm);
    return;
  }
  const QString done = SafeFormat(_("%u tasks successfully exported to \"%s\""), {result.Count, zipName});
  if (!result.Failures.isEmpty())
    ShowTextList(at, ExportTitle(), _("These tasks could not be exported:"), done, result.Failures);
  else if (result.Count > 0)
    InfoMessageAt(at, done, TDefaultMonitor::dmMainForm);
  else
    ErrorMessageAt(at, SafeFormat(_("No tasks found in \"%s\"!"), {TaskFolder}), TDefaultMonitor::dmMainForm);
}

// The task folder line is always present, the other two only when they have content. The text is
// therefore never empty, and the dialog needs hasPrefs to decide whether to show it.
QString PrefsInfoText(const TSettingsImport::TPrefsSummary& summary)
{
  QStringList lines;
  lines << SafeFormat(_("Task folder of the preferences: %s"),
                      {summary.TaskFolder.isEmpty() ? _("the default folder") : summary.TaskFolder});
  if (!summary.DefaultTask.isEmpty())
    lines << SafeFormat(_("Default backup task: %s"), {summary.DefaultTask});
  if (!summary.AutoBackups.isEmpty())
    lines << SafeFormat(_("Automatic backups: %s"), {summary.AutoBackups.join(QStringLiteral(", "))});
  return lines.join(u'\n');
}

// The archive's task folder when it differs from the current one; empty else.
QString OtherArchiveFolder(const QString& stored, const QString& current)
{
  // Both sides get their delimiter before the comparison, so the same folder stored without a
  // trailing one still counts as equal and is not offered twice.
  const QString folder = stored.isEmpty() ? DefaultTaskFolder() : AddPathDelimiter(stored);
  return folder == AddPathDelimiter(current) ? QString() : folder;
}

// Unlike the export report, an error does not end the report. The tally follows in a second
// message, since result carries a count and failures beside the error.
void ReportImport(const TImportResult& result, const QString& zipName, const QString& taskFolder)
{
  const QPoint at = MainFormCenter;
  if (!result.Error.isEmpty())
    ErrorMessageAt(at, SafeFormat(_("Error reading from zip archive: %s"), {result.Error}), TDefaultMonitor::dmMainForm);
  if (!result.Failures.isEmpty())
    ShowTextList(at, ImportTitle(), _("These tasks could not be imported:"),
                 SafeFormat(_("%u tasks successfully imported from \"%s\" to \"%s\""),
                            {result.Count, zipName, taskFolder}),
                 result.Failures);
  else if (result.Count > 0)
    InfoMessageAt(at,
                  SafeFormat(_("%u tasks successfully imported from \"%s\" to \"%s\""),
                             {result.Count, zipName, taskFolder}),
                  TDefaultMonitor::dmMainForm);
  else
    ErrorMessageAt(at, SafeFormat(_("No tasks imported from \"%s\"!"), {zipName}), TDefaultMonitor::dmMainForm);
}

// Opens the archive and asks for its password when it has one; nullptr
// after a message when it cannot be read or the user cancelled.
std::unique_ptr<TSettingsImport> OpenImport(const QString& zipName)
{
  // Opening, the password query and setting the password share one handler, so an EZipError from
  // any of them ends in the same message.
  try {
    auto import = std::make_unique<TSettingsImport>(zipName);
    if (import->NeedsPassword()) {
      QString password;
      // A cancelled password query returns without a message, as the user already knows.
      if (!AskPasswordAt(MainFormCenter, ImportTitle(), _("Password of the archive:"), password))
        return nullptr;
      import->SetPassword(password);
    }
    return import;
  } catch (const EZipError& e) {
    // The system's error text is preferred; the exception's own message is used when there is
    // none.
    ErrorMessageAt(MainFormCenter,
                   SafeFormat(_("Error reading from zip archive: %s"),
                              {e.SysErrorMsg().isEmpty() ? e.Message() : e.SysErrorMsg()}),
                   TDefaultMonitor::dmMainForm);
    return nullptr;
  }
}

}  // namespace

// Runs the export from question to report. A given folder skips the folder chooser; an empty one
// starts the chooser at the last export folder.
void ExportSettings(TBuMainForm& form, const QString& folder)
{
  TExportSettingsDialog question(&form);
  QString password;
  if (!question.Execute(password))
    return;
  TMainSettings settings = form.Settings();
  QString dir = folder.isEmpty() ? settings.LastExportDir : folder;
  if (folder.isEmpty() &&
      !ChooseDirectory(_("Select folder to which the program preferences and task files are to be exported"), true,
                       true, DocFolder, dir))
    return;
  // Remembered before the question about replacing an archive, so the folder is kept even if the
  // user then answers no.
  settings.LastExportDir = dir;
  form.SetSettings(settings);
  const QString zipName = JoinPath(dir, ExportArchiveName);
  // The archive name is fixed, so a second export to the same folder meets the first one and has
  // to ask.
  if (QFileInfo::exists(zipName) &&
      !ConfirmMessageAt(MainFormCenter,
                        SafeFormat(_("Archive \"%s\" already exists.\r\nDo you want to replace it?"), {zipName}),
                        TMsgDlgBtn::mbNo, TDefaultMonitor::dmMainForm))
    return;
  // The inner block ends the busy cursor before ReportExport opens a message.
  TExportResult result;
  {
    TBusyCursor busy;
    // The settings file must be up to date first, because the archive is made from the file
    // IniName and not from the settings in memory.
    form.SaveSettings();
    result = ExportSettingsArchive(zipName, settings.IniName, settings.TaskFolder, password);
  }
  ReportExport(result, zipName);
}

// Returns false only when no archive was selected in the file dialog. From then on it returns
// true, also after a read error, a cancel or a failed import, so true does not mean that anything
// was imported.
bool ImportSettings(TBuMainForm& form, const QString& zipName)
{
  QString name = zipName;
  if (name.isEmpty()) {
    QFileDialog dialog(&form, ImportTitle(), form.Settings().LastExportDir, _("Zip archives") + QStringLiteral(" (*.zip)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.selectFile(ExportArchiveName);
    if (!KitDialogMayShow(dialog.windowTitle()) || dialog.exec() != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
      return false;
    name = dialog.selectedFiles().first();
  }
  std::unique_ptr<TSettingsImport> import = OpenImport(name);
  if (!import)
    return true;
  TSettingsImport::TPrefsSummary summary;
  try {
    // Read before the dialog opens, so an archive whose preferences cannot be read is turned down
    // before the user makes choices.
    summary = import->ReadPrefsSummary();
  } catch (const EZipError& e) {
    ErrorMessageAt(MainFormCenter, SafeFormat(_("Error reading from zip archive: %s"), {e.Message()}),
                   TDefaultMonitor::dmMainForm);
    return true;
  }
  const TMainSettings& settings = form.Settings();
  TImportSettingsDialog dialog(&form);
  TImportChoice choice;
  const bool hasPrefs = !import->SettingsEntry().isEmpty();
  // The archive folder is offered only along with preferences. Without this test an empty stored
  // folder would be taken for the default one and offered although the archive names none.
  if (!dialog.Execute(name, import->TaskFiles(), import->RefusedEntries(), hasPrefs, PrefsInfoText(summary),
                      settings.TaskFolder, hasPrefs ? OtherArchiveFolder(summary.TaskFolder, settings.TaskFolder) : QString(),
                      choice))
    return true;
  TImportResult result;
  {
    TBusyCursor busy;
    result = import->Import(choice.ImportPrefs, settings.IniName, choice.TaskFolder, DefaultTaskFolder());
    // The import has changed the settings file, so the settings in memory are loaded from it
    // again; otherwise the form would go on with the old values.
    if (result.PrefsImported) {
      try {
        form.SetSettings(LoadMainSettings(form.CommandLine(), settings.SettingsFolder, settings.IniLoc));
      } catch (const Exception& e) {
        ErrorMessage(e.Message());
      }
      // Runs even if loading failed above; the form then still has its previous main settings.
      form.ReloadSettings();
    }
  }
  // Called after the block, when the normal cursor is back.
  ReportImport(result, name, choice.TaskFolder);
  return true;
}
