#include "foundation/InitProg.h"

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/RegistryStore.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "platform/DesktopServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TN_BUILD_DATA_DIR
#define TN_BUILD_DATA_DIR ""
#endif

namespace {

struct TIdentity {
  QString Path;
  QString Name;
  QString DataDir;
};

TIdentity& TestIdentity()
{
  static TIdentity id;
  return id;
}

QString ExecutablePath()
{
  if (QCoreApplication::instance())
    return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString gCfgFileName;

constexpr int FirstProductYear = 2025;

}  // namespace

TFileVersionInfo ProgInfo;

// ----------------------------------------------------------- program identity

QString ProgPath()
{
  if (!TestIdentity().Path.isEmpty())
    return TestIdentity().Path;
  return AddPathDelimiter(QFileInfo(ExecutablePath()).path());
}

QString ProgName()
{
  if (!TestIdentity().Name.isEmpty())
    return TestIdentity().Name;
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
  if (!args.isEmpty() && args.last().isEmpty())
    args.removeLast();
  return args.mid(1);
}

QString ProgDataDir()
{
  if (!TestIdentity().DataDir.isEmpty())
    return TestIdentity().DataDir;
  const QString installed = QDir::cleanPath(ProgPath() + QStringLiteral("../share/tarnwick"));
  if (QFileInfo(installed).isDir())
    return AddPathDelimiter(installed);
  if (QFileInfo(ProgPath() + QStringLiteral("locale")).isDir())
    return ProgPath();
  return AddPathDelimiter(QStringLiteral(TN_BUILD_DATA_DIR));
}

void SetProgramIdentityForTesting(const QString& progPath, const QString& progName)
{
  TestIdentity().Path = progPath.isEmpty() ? QString() : AddPathDelimiter(progPath);
  TestIdentity().Name = progName;
}

void SetProgDataDirForTesting(const QString& dir)
{
  TestIdentity().DataDir = dir.isEmpty() ? QString() : AddPathDelimiter(dir);
}

QString FormatVersionText(const QString& Version, int Parts)
{
  QString v = Version;
  qsizetype dots = v.count(u'.');
  while (dots >= Parts && dots > 0) {
    v.truncate(v.lastIndexOf(u'.'));
    --dots;
  }
  return _("Version") + u' ' + v;
}

QString GetVersionText(int Parts, const QString& Default)
{
  if (!ProgInfo.Version.isEmpty())
    return FormatVersionText(ProgInfo.Version, Parts);
  const QString fileVersion = GetFileVersionText(ProgPath() + ProgName(), QString());
  return fileVersion.isEmpty() ? Default : FormatVersionText(fileVersion, Parts);
}

void InitProgramInfo(const QString& Name, const QString& Version, const QString& Extra, int Parts,
                     QString& Title, QString& Date)
{
  const QString exe = ProgPath() + ProgName();
  if (ReadFileVersionInfo(exe, ProgInfo)) {
    if (ProgInfo.InternalName.isEmpty())
      ProgInfo.InternalName = Name;
  } else {
    ProgInfo = TFileVersionInfo();
    ProgInfo.InternalName = Name;
    ProgInfo.Version = Version;
    ProgInfo.Copyright = Extra;
  }
  ProgInfo.Comments = GetVersionText(Parts, QStringLiteral("0.0.0.0"));
  Title = ProgInfo.InternalName + QStringLiteral(" (") + ProgInfo.Comments + u')';
  Date = QLocale().toString(QFileInfo(exe).lastModified().date(), QLocale::ShortFormat);
}

QString GetBitnessText()
{
  return Is64BitProcess ? QStringLiteral(" - 64-bit") : QStringLiteral(" - 32-bit");
}

QString GetProgramTitle(int VersionParts)
{
  QString title = ProgInfo.InternalName + GetBitnessText();
  if (VersionParts > 0)
    title += QStringLiteral(" (") + GetVersionText(VersionParts, QStringLiteral("0.0.0.0")) + u')';
  return title;
}

QString MakeWindowCaption(const QString& Text, const QString& FileName)
{
  QString caption = ProgInfo.InternalName;
  if (!Text.isEmpty())
    caption += QStringLiteral(" - ") + Text;
  if (!FileName.isEmpty())
    caption += QStringLiteral(" [") + ExtractFileName(FileName) + u']';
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

QString GetAppDataSubDir(const QString& SubDir, bool Create)
{
  const QString base = GetAppDataDir();
  if (base.isEmpty())
    return ProgPath();
  const QString dir = AddPathDelimiter(base + SubDir);
  if (Create && !QDir().mkpath(dir))
    return ProgPath();
  return dir;
}

void GetStandardDirs(QString& IniDir, QString& DocumentsDir, QString& ProgramsDir)
{
  IniDir = GetAppDataSubDir(SettingsSubDir, false);
  DocumentsDir = AddPathDelimiter(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  ProgramsDir = QStringLiteral("/usr/bin/");
}

QString GetIniPath(const QString& Default)
{
  QString path;
  if (!RegReadString(TRegRoot::CurrentUser, SuiteRegKey, IniPathValue, &path) || path.trimmed().isEmpty())
    return Default;
  return AddPathDelimiter(path);
}

void SetIniPath(const QString& Path)
{
  if (Path.isEmpty())
    RegDeleteValue(TRegRoot::CurrentUser, SuiteRegKey, IniPathValue);
  else
    RegWriteString(TRegRoot::CurrentUser, SuiteRegKey, IniPathValue, Path);
}

void CopyFromPreviousVersion(const QString& AppDataDir, const QString& FileName)
{
  const QString old = AddPathDelimiter(AppDataDir) + PrevVersionSubDir + ExtractFileName(FileName);
  if (QFileInfo::exists(FileName) || !QFileInfo::exists(old))
    return;
  try {
    CopyFileChecked(old, FileName, -1, 0x10000);
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << "previous settings not copied:" << e.Message();
  }
}

QString GetUsableDir(const QString& Dir, const QString& DefaultDir)
{
  const QString dir = Dir.isEmpty() ? DefaultDir : Dir;
  return QDir().mkpath(dir) ? dir : DefaultDir;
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
    QByteArray templ = QFile::encodeName(base + QStringLiteral("/Tn-XXXXXX"));
    if (mkdtemp(templ.data()))
      FPath = AddPathDelimiter(QFile::decodeName(templ));
  }
  ~TProgramTempDir()
  {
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
  static TProgramTempDir dir;
  return dir.Path().isEmpty() ? AddPathDelimiter(QDir::tempPath()) : dir.Path();
}

QString GetLogDir()
{
  const QString& LogDir = TnSettings.Directories.LogDir;
  if (!LogDir.isEmpty())
    return AddPathDelimiter(LogDir);
  if (!IniFolder.isEmpty())
    return AddPathDelimiter(IniFolder);
  return GetAppDataDir();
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

// The folder that a settings option D names, for a settings folder that
// defaults to defaultFolder.
QString OptionFolder(const QString& D, bool portable, const QString& defaultFolder)
{
  if (D.endsWith(u'/'))
    return D;
  if (D.startsWith(u'/'))
    return ExtractFilePath(D);
  if (portable)
    return D.contains(u'/') ? ExtractFilePath(QDir::cleanPath(ProgPath() + D)) : ProgPath();
  if (!D.contains(u'/'))
    return AddPathDelimiter(defaultFolder);
  return ExtractFilePath(QDir::cleanPath(QDir::current().absoluteFilePath(D)));
}

// The "/ini:" value, or the program folder under "/portable" without one.
QString EffectiveIniOption(const TSettingsOptions& o)
{
  if (o.Ini.isEmpty() && o.Portable)
    return ProgPath();
  return o.Ini;
}

}  // namespace

TSettingsOptions ParseSettingsOptions(const QStringList& args)
{
  TSettingsOptions o;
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

QString ApplySettingsOptions(const TSettingsOptions& Options, const QString& CfgFile)
{
  const QString D = EffectiveIniOption(Options);
  if (D.isEmpty())
    return CfgFile;
  const QString name = Options.Portable && !D.endsWith(u'/')
                           ? ReplaceFileExt(ExtractFileName(D), QStringLiteral(".cfg"))
                           : ExtractFileName(CfgFile);
  return OptionFolder(D, Options.Portable, ExtractFilePath(CfgFile)) + name;
}

TSettingsLocation GetSettingsLocation(const QStringList& args, const QString& CfgName)
{
  TSettingsLocation loc;
  QString iniDir, docs, programs;
  GetStandardDirs(iniDir, docs, programs);
  QString folder = iniDir.isEmpty() ? ProgPath() : iniDir;
  const QString stored = GetIniPath(QString());
  if (!stored.isEmpty()) {
    folder = stored;
    loc.IniLoc = TIniLoc::ilRegistry;
  }
  const QString cfgName = CfgName.isEmpty() ? ProgName() + QStringLiteral(".cfg") : CfgName;
  const QString iniName = ProgName() + QStringLiteral(".ini");

  const TSettingsOptions opts = ParseSettingsOptions(args);
  const QString D = EffectiveIniOption(opts);
  if (D.isEmpty()) {
    loc.IniName = folder + iniName;
  } else {
    loc.IniName = OptionFolder(D, opts.Portable, folder) + (D.endsWith(u'/') ? iniName : ExtractFileName(D));
    loc.IniLoc = TIniLoc::ilCommand;
  }
  loc.IniFolder = ExtractFilePath(loc.IniName);
  loc.CfgFileName = ApplySettingsOptions(opts, folder + cfgName);
  return loc;
}

// ------------------------------------------------------------------- help

QString GetHelpFileName()
{
  const QString untranslated = QStringLiteral("tne-help/index.html");
  const QString translated = ProgDataDir() + _("tne-help/index.html");
  return QFileInfo::exists(translated) ? translated : ProgDataDir() + untranslated;
}

void ShowHelpTopic(const QString& Topic)
{
  const QString index = GetHelpFileName();
  QString file = index;
  QString fragment;
  if (!Topic.isEmpty()) {
    const qsizetype hash = Topic.indexOf(u'#');
    file = ExtractFilePath(index) + (hash < 0 ? Topic : Topic.left(hash));
    if (hash >= 0)
      fragment = Topic.mid(hash + 1);
  }
  QUrl url = QUrl::fromLocalFile(file);
  if (!fragment.isEmpty())
    url.setFragment(fragment);
  if (!QFileInfo::exists(file) || !OpenUrlInBrowser(url.toString()))
    ErrorMessage(_("Help is not available on this system!"));
}

// -------------------------------------------------------------- lock file

namespace {

QString gLockPath;
int gLockFd = -1;

// A lock on the first 10 bytes through the open file description, so that
// every other opening of the file, in this process or another, conflicts.
bool LockRange(int fd, short type)
{
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = 0;
  l.l_len = 10;
  return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

bool WriteAll(int fd, const QByteArray& data)
{
  qsizetype done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += n;
  }
  return true;
}

QByteArray ReadAll(int fd)
{
  QByteArray data;
  char buf[4096];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    data.append(buf, n);
  }
  return data;
}

// Opens the lock file at path and locks it for this caller: -1 when it is
// missing or a live run holds it.
int OpenUnheldLockFile(const QByteArray& path)
{
  int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  short type = F_WRLCK;
  if (fd < 0 && errno == EACCES) {
    fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    type = F_RDLCK;
  }
  if (fd < 0)
    return -1;
  if (!LockRange(fd, type)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Removes path only while it still names the file open as fd.
void UnlinkIfSame(const QByteArray& path, int fd)
{
  struct stat a {}, b {};
  if (fstat(fd, &a) == 0 && lstat(path.constData(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
    ::unlink(path.constData());
}

}  // namespace

bool CreateLockFile(const QString& Dir, const QString& Text)
{
  if (gLockFd >= 0)
    return false;
  const QString path = AddPathDelimiter(Dir) + LockFileName;
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return false;
  // Locked before anything is written, so no reader sees it half written.
  QByteArray data(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
  if (QSysInfo::ByteOrder == QSysInfo::BigEndian)
    for (qsizetype i = 0; i + 1 < data.size(); i += 2)
      std::swap(data[i], data[i + 1]);
  if (!LockRange(fd, F_WRLCK) || !WriteAll(fd, data)) {
    ::unlink(native.constData());
    ::close(fd);
    return false;
  }
  gLockFd = fd;
  gLockPath = path;
  return true;
}

void DeleteLockFile()
{
  if (gLockPath.isEmpty())
    return;
  const QByteArray native = QFile::encodeName(gLockPath);
  if (gLockFd >= 0) {
    // Removed while still locked: no other process sees it unlocked.
    ::unlink(native.constData());
    ::close(gLockFd);
    gLockFd = -1;
  } else if (const int fd = OpenUnheldLockFile(native); fd >= 0) {
    UnlinkIfSame(native, fd);
    ::close(fd);
  }
  gLockPath.clear();
}

bool ReadLockFile(const QString& Dir, QString& Text, TDateTime& Time)
{
  Text.clear();
  Time = NowDateTime();
  const QString path = AddPathDelimiter(Dir) + LockFileName;
  if (gLockFd < 0)
    gLockPath = path;
  const QByteArray native = QFile::encodeName(path);
  const int fd = OpenUnheldLockFile(native);
  if (fd < 0)
    return false;
  struct stat st {};
  if (fstat(fd, &st) == 0)
    Time = DateTimeFromQt(QDateTime::fromMSecsSinceEpoch(
        qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC));
  const QByteArray data = ReadAll(fd);
  QString text(data.size() / 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i)
    text[i] = QChar(quint16(uchar(data[2 * i])) | quint16(uchar(data[2 * i + 1])) << 8);
  Text = text;
  UnlinkIfSame(native, fd);
  ::close(fd);
  return true;
}

bool LockFileExists(const QString& Dir)
{
  return QFileInfo::exists(AddPathDelimiter(Dir) + LockFileName);
}
