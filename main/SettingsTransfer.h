#pragma once
// Export and import of the program settings file with the task files, in
// one zip archive ("TnSave.zip"): entry 0 is the settings file under its
// bare name, then every task file of the task folder (not of its
// subfolders) as "Tasks/<name>". The archive may be AES-encrypted (WinZip
// AES-256), since the files hold the tasks' obscured passwords.
//
// An import never lets the archive choose where files go: task files land
// in the task folder the caller names (the current one, or one the user
// confirmed), under their bare names only; an entry whose name holds a
// folder, "..", a NUL or a backslash after "Tasks/" is refused and listed.
// The settings file replaces only the program's own settings file.
// Extracted files take their names only when complete and checked, so a
// failure leaves an existing file as it was.
//
// Widget-free; main thread only.

#include <QString>
#include <QStringList>

#include <memory>

class TZipRead;

inline const QString ExportArchiveName = QStringLiteral("TnSave.zip");
inline const QString TaskEntryFolder = QStringLiteral("Tasks");
// The kinds of task files: backup, restore, verification, cleanup, device.
inline const QString TaskFileMasks = QStringLiteral("*.buj;*.rsj;*.vfj;*.cuj;*.dbj");

struct TExportResult {
  int Count = 0;          // task files in the archive
  QStringList Failures;   // one text per task file that could not be added
  QString Error;          // the archive could not be written (empty: it was)
};

// Writes zipName anew with iniName and the task files of taskFolder; an
// empty password writes it unencrypted. A failure is reported in the
// result, never raised; a partly written archive never takes the name.
TExportResult ExportSettingsArchive(const QString& zipName, const QString& iniName, const QString& taskFolder,
                                    const QString& password);

struct TImportResult {
  int Count = 0;         // task files written
  bool PrefsImported = false;
  QStringList Failures;  // one text per entry that could not be written
  QString Error;         // the import stopped (empty: it went through)
};

// An opened export archive: what it holds, then the import.
class TSettingsImport {
public:
  // Opens the archive and reads its directory; raises EZipError.
  explicit TSettingsImport(const QString& zipName);
  ~TSettingsImport();

  const QString& ArchiveName() const { return FArchiveName; }
  // Some entry is encrypted: SetPassword before anything is read.
  bool NeedsPassword() const { return FEncrypted; }
  void SetPassword(const QString& password);

  // Entry 0 when it is a settings file (extension ".ini"), else empty.
  QString SettingsEntry() const;
  // The bare names of the task files, in archive order.
  const QStringList& TaskFiles() const { return FTaskFiles; }
  // The "Tasks" entries that are refused, with their names as stored.
  const QStringList& RefusedEntries() const { return FRefused; }
  // What the archive's settings would bring, for the user to see first.
  // Raises EZipError (a wrong password, damage).
  struct TPrefsSummary {
    QString TaskFolder;       // "JobDir"; empty for the default one; never used unasked
    QString DefaultTask;
    QStringList AutoBackups;  // the tasks of the active automatic-backup slots
  };
  TPrefsSummary ReadPrefsSummary();

  // With withPrefs, the settings file replaces iniName first; when the
  // archive's settings name another task folder than taskFolder, the
  // imported file is set to taskFolder (empty "JobDir" when it is
  // defaultTaskFolder), since the tasks go there. Then each task file is
  // written into taskFolder (created when missing). Nothing else is written.
  TImportResult Import(bool withPrefs, const QString& iniName, const QString& taskFolder,
                       const QString& defaultTaskFolder);

private:
  void Classify();
  void ImportPrefs(const QString& iniName, const QString& taskFolder, const QString& defaultTaskFolder,
                   TImportResult& result);

  QString FArchiveName;
  std::unique_ptr<TZipRead> FZip;
  bool FEncrypted = false;
  QStringList FTaskFiles;
  QVector<int> FTaskIndexes;
  QStringList FRefused;
};

// The bare name of a task entry ("Tasks/<name>", "\" read as "/"), or
// empty when the entry is no task file or its name is not a single safe
// file name.
QString TaskEntryFileName(const QString& entryName);
// True for an entry below "Tasks/" whose name TaskEntryFileName refuses.
bool IsRefusedTaskEntry(const QString& entryName);
