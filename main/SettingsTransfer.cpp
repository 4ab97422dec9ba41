/*
 * Packs the settings file and the task files into one zip archive and brings such an archive back
 * in. The export adds the settings first, and the import relies on that place: entry 0 is the
 * settings, and tasks are looked for from entry 1 on. Classify sorts the entries once, at
 * construction. For an encrypted archive SetPassword comes next, before ReadPrefsSummary or Import
 * extracts anything.
 */
#include "main/SettingsTransfer.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/Translation.h"
#include "main/AutoTasks.h"
#include "transfer/AesLib.h"
#include "transfer/ZipRead.h"
#include "transfer/ZipWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// The preferences a settings file holds, as stored (its folders all read).
TTnSettings StoredPreferences(const TMemIniFile& ini)
{
  TTnSettings prefs;
  TTnDirectories& d = prefs.Directories;
  d.UseTaskDir = d.UseLogDir = d.UseTempDir = true;
  ReadTnSettings(ini, prefs);
  return prefs;
}

// WinZip AES-256.
constexpr int ExportKeyMode = 3;

// Prefers the system's reason and falls back to the exception's own message.
QString ZipErrorText(const EZipError& e)
{
  return e.SysErrorMsg().isEmpty() ? e.Message() : e.SysErrorMsg();
}

bool IsSettingsEntryName(const QString& name)
{
  return QFileInfo(name).suffix().compare(QStringLiteral("ini"), Qt::CaseInsensitive) == 0;
}

QString EntryName(const TZipRead& zip, int index)
{
  return zip.Entry(index).Header->Name();
}

}  // namespace

TExportResult ExportSettingsArchive(const QString& zipName, const QString& iniName, const QString& taskFolder,
                                    const QString& password)
{
  TExportResult result;
  try {
    // An empty password gives an empty key, and the key mode below is then 0 instead of
    // ExportKeyMode.
    const QByteArray key = password.isEmpty() ? QByteArray() : PasswordBytes(password);
    TZipWrite zip(zipName, QString(), key, key.isEmpty() ? 0 : ExportKeyMode, 0);
    // Must stay the first entry added, because the import finds the settings by index 0 and not by
    // name.
    zip.AddFile(iniName, ExtractFileName(iniName), true);
    zip.AddFiles(taskFolder, TaskFileMasks, TaskEntryFolder, result.Count, &result.Failures);
    zip.WriteDirectory();
  } catch (const EZipError& e) {
    result.Error = ZipErrorText(e);
  }
  return result;
}

// Gives the bare file name of an entry directly inside the task folder, or an empty string for
// everything else. Backslashes count as slashes and the folder's case is ignored.
QString TaskEntryFileName(const QString& entryName)
{
  QString name = entryName;
  name.replace(u'\\', u'/');
  const QString prefix = TaskEntryFolder + u'/';
  if (!name.startsWith(prefix, Qt::CaseInsensitive))
    return QString();
  const QString file = name.mid(prefix.size());
  // The name is later joined to the target folder, so it must be a single path component: "a/b"
  // and ".." yield nothing.
  if (file.isEmpty() || file == u"." || file == u".." || file.contains(u'/') || file.contains(QChar(0)))
    return QString();
  return file;
}

bool IsRefusedTaskEntry(const QString& entryName)
{
  QString name = entryName;
  name.replace(u'\\', u'/');
  // An entry ending in a slash is a folder and not a lost task, so it is not reported as refused.
  return name.startsWith(TaskEntryFolder, Qt::CaseInsensitive) && TaskEntryFileName(name).isEmpty() &&
         !name.endsWith(u'/');
}

// ------------------------------------------------------------------ import

TSettingsImport::TSettingsImport(const QString& zipName)
    : FArchiveName(zipName), FZip(std::make_unique<TZipRead>(zipName, QByteArray(), 0, TZip::DefaultBufferSize))
{
  // Classify walks the entries, so the directory has to be read first. An exception from either
  // call leaves the constructor, and no import object exists then.
  FZip->ReadDirectory();
  Classify();
}

TSettingsImport::~TSettingsImport() = default;

void TSettingsImport::Classify()
{
  for (int i = 0; i < FZip->Count(); ++i) {
    // One encrypted entry is enough, and the settings entry counts too, which is why this stands
    // before the skip of entry 0.
    FEncrypted = FEncrypted || FZip->IsEncrypted(i);
    // Entry 0 is the settings file, never a task.
    if (i == 0)
      continue;
    const QString name = EntryName(*FZip, i);
    const QString file = TaskEntryFileName(name);
    if (!file.isEmpty() && FZip->Entry(i).Header->ErrCode == 0) {
      // Both lists grow together: position i in each means the same task, and Import pairs them by
      // that position.
      FTaskFiles << file;
      FTaskIndexes << i;
    } else if (IsRefusedTaskEntry(name) || (!file.isEmpty() && FZip->Entry(i).Header->ErrCode != 0)) {
      // Holds task entries with an unusable name or a header error. Entries that do not belong to
      // the task folder are passed over without a report.
      FRefused << name;
    }
  }
}

// The constructor opens the archive with an empty key, so encrypted entries need this call before
// they are extracted.
void TSettingsImport::SetPassword(const QString& password)
{
  FZip->InitEncryption(PasswordBytes(password), ExportKeyMode);
}

QString TSettingsImport::SettingsEntry() const
{
  if (FZip->Count() == 0)
    return QString();
  const QString name = EntryName(*FZip, 0);
  return IsSettingsEntryName(name) ? name : QString();
}

// Gives an empty summary when the archive has no settings entry. Errors are thrown to the caller
// here, whereas Import turns a settings error into result text.
TSettingsImport::TPrefsSummary TSettingsImport::ReadPrefsSummary()
{
  TPrefsSummary summary;
  if (SettingsEntry().isEmpty())
    return summary;
  // The archive's settings are read from a private folder, then gone.
  QTemporaryDir dir(GetProgramTempDir() + QStringLiteral("import-XXXXXX"));
  if (!dir.isValid())
    throw EZipError(_("Cannot create a temporary folder"), 0, dir.errorString());
  // A fixed name, so the name stored in the archive has no part in the path.
  const QString copy = dir.filePath(QStringLiteral("settings.ini"));
  FZip->ExtractToFile(0, copy, false);
  const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(copy);
  const TTnSettings prefs = StoredPreferences(ini);
  summary.TaskFolder = prefs.Directories.TaskDir;
  summary.DefaultTask = prefs.OtherSettings.DefaultTask;
  summary.AutoBackups = StoredActiveSlotTasks(ini);
  return summary;
}

void TSettingsImport::ImportPrefs(const QString& iniName, const QString& taskFolder,
                                  const QString& defaultTaskFolder, TImportResult& result)
{
  FZip->ExtractToFile(0, iniName, false);
  // Set right after the extraction, so the result still tells that the settings file was replaced
  // when a later step here throws.
  result.PrefsImported = true;
  // The tasks go where the user confirmed: the imported settings say so too.
  const QString wanted = AddPathDelimiter(taskFolder) == AddPathDelimiter(defaultTaskFolder)
                             ? QString()
                             : AddPathDelimiter(taskFolder);
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(iniName, false);
  TTnSettings prefs = StoredPreferences(ini);
  const QString stored = prefs.Directories.TaskDir;
  // The default folder is stored as an empty value. Nothing is written when both sides are empty,
  // or when they differ only in the closing delimiter, as "/a" and "/a/" do.
  if (stored.isEmpty() ? wanted.isEmpty() : AddPathDelimiter(stored) == wanted)
    return;
  prefs.Directories.TaskDir = wanted;
  WriteTnSetting(ini, prefs, QStringLiteral("JobDir"));
  ini.Save();
}

TImportResult TSettingsImport::Import(bool withPrefs, const QString& iniName, const QString& taskFolder,
                                      const QString& defaultTaskFolder)
{
  TImportResult result;
  try {
    if (withPrefs) {
      // Tested before anything is written: if the preferences were asked for but are not there, no
      // task is imported either.
      if (SettingsEntry().isEmpty()) {
        result.Error = _("Program preferences not found - Import canceled!");
        return result;
      }
      ImportPrefs(iniName, taskFolder, defaultTaskFolder, result);
    }
  } catch (const Exception& e) {
    // A settings error ends the import before the task folder is created, though the settings file
    // may already have been replaced.
    result.Error = e.Message();
    return result;
  }
  if (!QDir().mkpath(taskFolder)) {
    result.Error = SafeFormat(_("Cannot create directory \"%s\""), {taskFolder});
    return result;
  }
  for (int i = 0; i < FTaskIndexes.size(); ++i) {
    try {
      // A task that fails with a zip error is listed in Failures and the loop goes on. With three
      // tasks and one such failure, Count ends at 2.
      FZip->ExtractToFile(FTaskIndexes[i], JoinPath(taskFolder, FTaskFiles[i]), false);
      ++result.Count;
    } catch (const EZipError& e) {
      result.Failures << FTaskFiles[i] + QStringLiteral(": ") + ZipErrorText(e);
    }
  }
  return result;
}
