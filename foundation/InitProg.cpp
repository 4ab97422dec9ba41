/*
 * Finds out which program is running and derives from that where its settings, data, help and
 * temporary files lie; it also manages the lock file of a backup run. ProgPath and ProgName feed
 * the version, data and settings lookups, so the test overrides reach those too. InitProgramInfo
 * fills ProgInfo, which the title, caption and about texts read, so it belongs before them.
 * GetSettingsLocation layers the stored folder over the per-user one and the command line over
 * both. CreateLockFile, ReadLockFile and DeleteLockFile hand state to each other through gLock and
 * gLockPath.
 */
#include "foundation/InitProg.h"

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/ValueStore.h"
#include "foundation/RunLocks.h"
#include "foundation/StringUtils.h"
#include "foundation/TextCodec.h"
#include "foundation/Translation.h"
#include "platform/DesktopServices.h"
#include "platform/FileHandle.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "foundation/TextLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>

#ifndef TN_BUILD_DATA_DIR
#define TN_BUILD_DATA_DIR ""
#endif

namespace {

// Overrides set by tests; an empty field means that the real value is used.
struct TIdentity {
  QString Path;
  QString Name;
  QString DataDir;
};

// A function-local static is built on first use, so the identity is ready even for calls made
// during static initialisation.
TIdentity& TestIdentity()
{
  static TIdentity id;
  return id;
}

QString ExecutablePath()
{
  // applicationFilePath needs the application object; before it exists, the process's own link
  // under /proc gives the same file.
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString gCfgFileName;

constexpr int FirstProductYear = 2025;

}  // namespace

// Empty until InitProgramInfo has run; GetVersionText then asks the program file instead.
TFileVersionInfo ProgInfo;

// ----------------------------------------------------------- program identity

QString ProgPath()
{
  if (!TestIdentity().Path.isEmpty())
    return TestIdentity().Path;
  // path() drops the trailing "/", which callers rely on because they append names directly.
  return AddPathDelimiter(QFileInfo(ExecutablePath()).path());
}

QString ProgName()
{
  if (!TestIdentity().Name.isEmpty())
    return TestIdentity().Name;
  // Only the last extension goes: "tool.v2.bin" gives "tool.v2".
  return QFileInfo(ExecutablePath()).completeBaseName();
}

QStringList ProgramArguments()
{
  if (QCoreApplication::instance())
    return QCoreApplication::arguments().mid(1);
  QFile f(QStringLiteral("/proc/self/cmdline"));
  QStringList args;
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& a : f.readAll().split('\0'))
      args.append(QString::fromLocal8Bit(a));
  // Each argument ends with a NUL, so "prog\0/a\0" splits into "prog", "/a" and an empty piece.
  // Just that one piece is dropped, which keeps a real empty last argument.
  if (!args.isEmpty() && args.last().isEmpty())
    args.removeLast();
  return args.mid(1);
}

QString ProgDataDir()
{
  if (!TestIdentity().DataDir.isEmpty())
    return TestIdentity().DataDir;
  // cleanPath resolves the "..": "/usr/bin/" leads to "/usr/share/tarnwick". It leaves no trailing
  // "/", hence AddPathDelimiter on return.
  const QString installed = QDir::cleanPath(ProgPath() + QStringLiteral("../share/tarnwick"));
  if (QFileInfo(installed).isDir())
    return AddPathDelimiter(installed);
  if (QFileInfo(ProgPath() + QStringLiteral("locale")).isDir())
    return ProgPath();
  return AddPathDelimiter(QStringLiteral(TN_BUILD_DATA_DIR));
}

void SetProgramIdentityForTesting(const QString& progPath, const QString& progName)
{
  // An empty path must stay empty, because ProgPath takes an empty override as none.
  TestIdentity().Path = progPath.isEmpty() ? QString() : AddPathDelimiter(progPath);
  TestIdentity().Name = progName;
}

void SetProgDataDirForTesting(const QString& dir)
{
  TestIdentity().DataDir = dir.isEmpty() ? QString() : AddPathDelimiter(dir);
}

QString FormatVersionText(const QString& version, int parts)
{
  QString v = version;
  qsizetype dots = v.count(u'.');
  while (dots >= parts && dots > 0) {
    v.truncate(v.lastIndexOf(u'.'));
    --dots;
  }
  return _("Version") + u' ' + v;
}

QString GetVersionText(int parts, const QString& fallback)
{
  if (!ProgInfo.Version.isEmpty())
    return FormatVersionText(ProgInfo.Version, parts);
  const QString fileVersion = GetFileVersionText(ProgPath() + ProgName(), QString());
  return fileVersion.isEmpty() ? fallback : FormatVersionText(fileVersion, parts);
}

void InitProgramInfo(const QString& name, const QString& version, const QString& extra, int parts,
                     QString& title, QString& date)
{
  const QString exe = ProgPath() + ProgName();
  // When the file supplies its own information, the version and extra arguments go unused, and
  // name only fills an empty InternalName.
  if (ReadFileVersionInfo(exe, ProgInfo)) {
    if (ProgInfo.InternalName.isEmpty())
      ProgInfo.InternalName = name;
  } else {
    // Starts from a blank record so that no field of an earlier call or a failed read survives.
    ProgInfo = TFileVersionInfo();
    ProgInfo.InternalName = name;
    ProgInfo.Version = version;
    ProgInfo.Copyright = extra;
  }
  // Must follow the assignments above, since GetVersionText reads ProgInfo.Version.
  ProgInfo.Comments = GetVersionText(parts, QStringLiteral("0.0.0.0"));
  title = ProgInfo.InternalName + QStringLiteral(" (") + ProgInfo.Comments + u')';
  date = TextLocale().toString(QFileInfo(exe).lastModified().date(), QLocale::ShortFormat);
}

QString GetBitnessText()
{
  return Is64BitProcess ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit");
}

QString GetProgramTitle(int versionParts)
{
  QString title = ProgInfo.InternalName + GetBitnessText();
  if (versionParts > 0)
    title += QStringLiteral(" (") + GetVersionText(versionParts, QStringLiteral("0.0.0.0")) + u')';
  return title;
}

QString GetProgramVersionText(const QString& extra)
{
  // Shows the version uncut, unlike GetProgramTitle, which limits the number of parts.
  return ProgInfo.InternalName + GetBitnessText() + QStringLiteral(" (") + _("Version") + u' ' + ProgInfo.Version +
         QStringLiteral(") - ") + extra + QStringLiteral("\r\n") + GetCopyrightText();
}

QString MakeWindowCaption(const QString& text, const QString& fileName)
{
  QString caption = ProgInfo.InternalName;
  if (!text.isEmpty())
    caption += QStringLiteral(" - ") + text;
  if (!fileName.isEmpty())
    caption += QStringLiteral(" [") + ExtractFileName(fileName) + u']';
  return caption;
}

QString GetUserNameLine()
{
  return _("User name: ") + CurUserName;
}

QString GetCopyrightLine()
{
  return QStringLiteral("\u00A9 %1-%2 ").arg(FirstProductYear).arg(QDate::currentDate().year())
         + _("The Tarnwick developers");
}

QString GetCopyrightText()
{
  return GetCopyrightLine();
}

// ---------------------------------------------------------------- folders

QString GetAppDataDir()
{
  return AddPathDelimiter(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

QString GetAppDataSubDir(const QString& subDir, bool create)
{
  const QString base = GetAppDataDir();
  if (base.isEmpty())
    return ProgPath();
  const QString dir = AddPathDelimiter(base + subDir);
  // mkpath also succeeds when the folder exists already. Without create, the returned folder may
  // not exist yet.
  if (create && !QDir().mkpath(dir))
    return ProgPath();
  return dir;
}

void GetStandardDirs(QString& iniDir, QString& documentsDir, QString& programsDir)
{
  iniDir = GetAppDataSubDir(SettingsSubDir, false);
  documentsDir = AddPathDelimiter(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  programsDir = QStringLiteral("/usr/bin/");
}

QString GetIniPath(const QString& fallback)
{
  QString path;
  // A stored value of blanks alone counts as not set.
  if (!ReadStoredValue(TValueRoot::CurrentUser, SuiteValueKey, IniPathValue, &path) || path.trimmed().isEmpty())
    return fallback;
  return AddPathDelimiter(path);
}

void SetIniPath(const QString& path)
{
  // Deleting the value, rather than storing an empty one, returns the user to the default folder.
  if (path.isEmpty())
    DeleteStoredValue(TValueRoot::CurrentUser, SuiteValueKey, IniPathValue);
  else
    WriteStoredValue(TValueRoot::CurrentUser, SuiteValueKey, IniPathValue, path);
}

void CopyFromPreviousVersion(const QString& appDataDir, const QString& fileName)
{
  const QString old = AddPathDelimiter(appDataDir) + PrevVersionSubDir + ExtractFileName(fileName);
  // An existing settings file is never overwritten, so calling this at each start does no harm.
  if (QFileInfo::exists(fileName) || !QFileInfo::exists(old))
    return;
  try {
    CopyFileChecked(old, fileName, -1, 0x10000);
  } catch (const Exception& e) {
    // A failed copy is only logged: the program can go on without the old settings.
    qCWarning(lcFoundation).noquote() << "previous settings not copied:" << e.Message();
  }
}

QString GetUsableDir(const QString& givenDir, const QString& defaultDir)
{
  const QString dir = givenDir.isEmpty() ? defaultDir : givenDir;
  // When creation fails, defaultDir is returned without an attempt to create it; it is created
  // only if givenDir was empty.
  return QDir().mkpath(dir) ? dir : defaultDir;
}

namespace {

// The private temporary folder of this process, removed at exit.
class TProgramTempDir {
public:
  TProgramTempDir()
  {
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QFileInfo(base).isDir())
      base = QDir::tempPath();
    // mkdtemp replaces the X's in place, so it needs a writable byte buffer in the file system's
    // encoding, and templ holds the final name afterwards.
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/Tn-XXXXXX"));
    if (mkdtemp(templ.data()))
      FPath = AddPathDelimiter(QFile::decodeName(templ));
  }
  ~TProgramTempDir()
  {
    // QDir takes an empty path as the current directory; without this test, a failed mkdtemp would
    // lead to that folder being deleted at exit.
    if (!FPath.isEmpty())
      QDir(FPath).removeRecursively();
  }
  const QString& Path() const { return FPath; }

private:
  QString FPath;
};

}  // namespace

QString GetProgramTempDir()
{
  // Created by the first call, so a program that never asks leaves no folder; the destructor runs
  // at normal process exit.
  static TProgramTempDir dir;
  return dir.Path().isEmpty() ? AddPathDelimiter(QDir::tempPath()) : dir.Path();
}

// ------------------------------------------------------- settings location

QString CfgFileName()
{
  return gCfgFileName;
}

void SetCfgFileName(const QString& fileName)
{
  gCfgFileName = fileName;
}

namespace {

// The folder that a settings option d names, for a settings folder that
// defaults to defaultFolder.
QString OptionFolder(const QString& d, bool portable, const QString& defaultFolder)
{
  if (d.endsWith(u'/'))
    return d;
  // An absolute file name fixes the folder by itself, whether portable or not.
  if (d.startsWith(u'/'))
    return ExtractFilePath(d);
  // With the program in "/opt/tn/", "conf/a.ini" gives "/opt/tn/conf/" and a bare "a.ini" gives
  // "/opt/tn/".
  if (portable)
    return d.contains(u'/') ? ExtractFilePath(QDir::cleanPath(ProgPath() + d)) : ProgPath();
  // A bare file name stays in the settings folder and is not looked for in the current directory.
  if (!d.contains(u'/'))
    return AddPathDelimiter(defaultFolder);
  // A relative name with a folder counts from the current directory: in "/home/u", "x/a.ini" gives
  // "/home/u/x/".
  return ExtractFilePath(QDir::cleanPath(QDir::current().absoluteFilePath(d)));
}

// The "/ini:" value, or the program folder under "/portable" without one.
QString EffectiveIniOption(const TSettingsOptions& o)
{
  // ProgPath ends with "/", so callers treat this as a folder and keep the default file names.
  if (o.Ini.isEmpty() && o.Portable)
    return ProgPath();
  return o.Ini;
}

}  // namespace

TSettingsOptions ParseSettingsOptions(const QStringList& args)
{
  TSettingsOptions o;
  // Works on a copy of each word, which holds the option's value after a match. When an option is
  // repeated, the last one wins.
  for (QString word : OptionWords(args)) {
    if (MatchesOptionValue(word, QStringLiteral("lang"))) {
      o.LangGiven = true;
      o.Lang = word.left(2);
    } else if (MatchesOptionValue(word, QStringLiteral("ini"))) {
      o.Ini = ExpandEnvInPath(word);
    } else if (MatchesOption(word, QStringLiteral("portable"))) {
      o.Portable = true;
    }
  }
  return o;
}

QString ApplySettingsOptions(const TSettingsOptions& options, const QString& cfgFile)
{
  const QString D = EffectiveIniOption(options);
  if (D.isEmpty())
    return cfgFile;
  // Portable with "/ini:work.ini" gives "work.cfg". Otherwise only the folder changes:
  // "/ini:/data/work.ini" turns "/home/u/tn.cfg" into "/data/tn.cfg".
  const QString name = options.Portable && !D.endsWith(u'/')
                           ? ReplaceFileExt(ExtractFileName(D), QStringLiteral(".cfg"))
                           : ExtractFileName(cfgFile);
  return OptionFolder(D, options.Portable, ExtractFilePath(cfgFile)) + name;
}

TSettingsLocation GetSettingsLocation(const QStringList& args, const QString& givenCfgName)
{
  TSettingsLocation loc;
  QString iniDir, docs, programs;
  GetStandardDirs(iniDir, docs, programs);
  QString folder = iniDir.isEmpty() ? ProgPath() : iniDir;
  // The empty fallback makes "not set" recognisable, so IniLoc changes only when a stored folder
  // is really used.
  const QString stored = GetIniPath(QString());
  if (!stored.isEmpty()) {
    folder = stored;
    loc.IniLoc = TIniLoc::ilValueStore;
  }
  const QString cfgName = givenCfgName.isEmpty() ? ProgName() + QStringLiteral(".cfg") : givenCfgName;
  const QString iniName = ProgName() + QStringLiteral(".ini");

  const TSettingsOptions opts = ParseSettingsOptions(args);
  const QString D = EffectiveIniOption(opts);
  if (D.isEmpty()) {
    loc.IniName = folder + iniName;
  } else {
    // A folder option keeps the program's own file name; a file option supplies the name as well.
    loc.IniName = OptionFolder(D, opts.Portable, folder) + (D.endsWith(u'/') ? iniName : ExtractFileName(D));
    loc.IniLoc = TIniLoc::ilCommand;
  }
  loc.IniFolder = ExtractFilePath(loc.IniName);
  // Starts from folder, so a stored folder also moves the shared file when no option is given.
  loc.CfgFileName = ApplySettingsOptions(opts, folder + cfgName);
  return loc;
}

// ------------------------------------------------------------------- help

QString GetHelpFileName()
{
  const QString untranslated = QStringLiteral("tne-help/index.html");
  const QString translated = ProgDataDir() + _("tne-help/index.html");
  // A translation may name a page that is not installed; the untranslated index then takes over.
  return QFileInfo::exists(translated) ? translated : ProgDataDir() + untranslated;
}

void ShowHelpTopic(const QString& topic)
{
  const QString index = GetHelpFileName();
  QString file = index;
  QString fragment;
  if (!topic.isEmpty()) {
    const qsizetype hash = topic.indexOf(u'#');
    // Topics are looked up beside the chosen index, so they follow its language. "a.html#b" is
    // split here because fromLocalFile would take the "#" as part of the file name.
    file = ExtractFilePath(index) + (hash < 0 ? topic : topic.left(hash));
    if (hash >= 0)
      fragment = topic.mid(hash + 1);
  }
  QUrl url = QUrl::fromLocalFile(file);
  if (!fragment.isEmpty())
    url.setFragment(fragment);
  if (!QFileInfo::exists(file) || !OpenUrlInBrowser(url.toString()))
    ErrorMessage(_("Help is not available on this system!"));
}

// -------------------------------------------------------------- lock file

namespace {

// The file DeleteLockFile acts on: set by CreateLockFile, or by ReadLockFile while this process
// holds no lock.
QString gLockPath;
TFileHandle gLock;  // the lock file of this run, from CreateLockFile

// The lock covers the first 10 bytes, through the open file description,
// so that every other opening of the file, in this process or another,
// conflicts.
bool LockRange(int fd, bool exclusive)
{
  return TryLockHandle(fd, exclusive, 0, 10) == SysErr::Success;
}

// The lock file at path, locked for this caller: empty when it is missing,
// is no plain file, or a live run holds it.
TFileHandle OpenUnheldLockFile(const QString& path)
{
  int code = SysErr::Success;
  TFileHandle file(OpenPath(path, TOpenMode::ReadWriteNoFollow, 0, &code));
  bool exclusive = true;
  // An exclusive lock needs write access. For a file that may only be read, a shared lock is
  // enough, since it still conflicts with the exclusive lock of a live run.
  if (!file.IsOpen() && code == SysErr::AccessDenied) {
    file = TFileHandle(OpenPath(path, TOpenMode::ReadNoFollow, 0, &code));
    exclusive = false;
  }
  TStatInfo info;
  // The type is checked on the open handle, not the path, so the check and the lock concern the
  // same file. The lock lasts while the returned handle stays open.
  if (!file.IsOpen() || StatHandle(file.Get(), &info) != SysErr::Success || !info.IsRegular() ||
      !LockRange(file.Get(), exclusive))
    return TFileHandle();
  return file;
}

// Removes path only while it still names the file open as fd.
void UnlinkIfSame(const QString& path, int fd)
{
  TStatInfo open, named;
  // Device and inode together identify a file; if the path names a different one by now, that one
  // is left alone.
  if (StatHandle(fd, &open) == SysErr::Success && StatPath(path, false, &named) == SysErr::Success &&
      open.Device == named.Device && open.Inode == named.Inode)
    RemoveFile(path);
}

}  // namespace

bool CreateLockFile(const QString& dir, const QString& text)
{
  if (gLock.IsOpen())
    return false;
  const QString path = AddPathDelimiter(dir) + LockFileName;
  int code = SysErr::Success;
  // CreateNew fails on an existing file, so a leftover one blocks a new run until it has been
  // removed.
  TFileHandle file(OpenPath(path, TOpenMode::CreateNew, 0644, &code));
  if (!file.IsOpen())
    return false;
  // Locked before anything is written, so no reader sees it half written.
  if (!LockRange(file.Get(), true) ||
      WriteFull(file.Get(), EncodeText(text, TTextEncoding::Utf16LE, false)) != SysErr::Success) {
    // The file was created just above, so this removes no other run's file, and the next attempt
    // is not blocked.
    RemoveFile(path);
    return false;
  }
  // The lock lives with the open handle; moving it to gLock keeps it beyond this function.
  gLock = std::move(file);
  gLockPath = path;
  AddOwnLockFile(gLock.Get());
  return true;
}

void DeleteLockFile()
{
  if (gLockPath.isEmpty())
    return;
  if (gLock.IsOpen()) {
    // Removed while still locked: no other process sees it unlocked.
    RemoveFile(gLockPath);
    // Needs the handle while it is still open, so it comes before Close, which releases the lock.
    RemoveOwnLockFile(gLock.Get());
    gLock.Close();
  } else if (const TFileHandle file = OpenUnheldLockFile(gLockPath); file.IsOpen()) {
    UnlinkIfSame(gLockPath, file.Get());
  }
  // Makes a second call return at once.
  gLockPath.clear();
}

bool ReadLockFile(const QString& dir, QString& text, TDateTime& time)
{
  // Set before any return: on False, text is empty and time is the current time.
  text.clear();
  time = NowDateTime();
  const QString path = AddPathDelimiter(dir) + LockFileName;
  // While this process holds a lock, gLockPath must keep naming its own file, or DeleteLockFile
  // would remove the wrong one.
  if (!gLock.IsOpen())
    gLockPath = path;
  const TFileHandle file = OpenUnheldLockFile(path);
  if (!file.IsOpen())
    return false;
  TStatInfo info;
  if (StatHandle(file.Get(), &info) == SysErr::Success)
    time = DateTimeFromQt(QDateTime::fromMSecsSinceEpoch(
        qint64(info.WriteTime.tv_sec) * 1000 + info.WriteTime.tv_nsec / 1000000, Qt::UTC));
  QByteArray data;
  ReadToEnd(file.Get(), &data);
  // UTF-16 LE without a mark; an odd last byte is no character.
  data.truncate(data.size() & ~qsizetype(1));
  text = DecodeWithoutMark(data, TTextEncoding::Utf16LE);
  // Deleted while file still holds its lock, so no other process can take over the leftover in
  // between.
  UnlinkIfSame(path, file.Get());
  return true;
}

bool LockFileExists(const QString& dir)
{
  // Tells only that the file is there, not whether a live run holds it.
  return QFileInfo::exists(AddPathDelimiter(dir) + LockFileName);
}
