/*
 * Answers Windows-style system calls on Linux, partly from the platform layer, partly with fixed
 * values or a plain failure. The stream search carries state between calls: FindFirstFileStream
 * lists the names once into a TStreamSearch held by the caller's record, FillStream hands out one
 * name per call, and FindCloseStream drops the list.
 */
#include "foundation/WinApiUtils.h"

#include "platform/SysErrors.h"
#include "platform/SysInfo.h"
#include "platform/XAttrs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace {

const QString kMainStream = QStringLiteral("::$DATA");
const QString kStreamSuffix = QStringLiteral(":$DATA");

// The suite's prefix lies inside the user prefix, so it has to be excluded separately: "user.note"
// passes, "user.tarnwick.x" does not.
bool IsStreamAttribute(const QString& name)
{
  return name.startsWith(QLatin1String(UserXAttrPrefix)) && !name.startsWith(QLatin1String(SuiteXAttrPrefix));
}

}  // namespace

// The streams of one file, listed when the search starts.
struct TStreamSearch {
  QString FileName;
  QStringList Names;  // stream names
  qsizetype Next = 0;
};

namespace {

int FillStream(TWin32FindStream& data)
{
  // The handle is dereferenced unchecked; both callers make sure that it is set.
  TStreamSearch& s = *data.FindHandle;
  // The end leaves handle, name and size as they were, so a further call reports HandleEof again.
  if (s.Next >= s.Names.size())
    return SysErr::HandleEof;
  data.Name = s.Names[s.Next++];
  data.Size = 0;
  if (data.Name == kMainStream) {
    data.Size = QFileInfo(s.FileName).size();
  } else {
    // Sizes are read now, not when the names were listed. An attribute that has gone or cannot be
    // read is still reported, with size 0, and the search goes on.
    QByteArray value;
    if (GetXAttr(s.FileName, StreamAttributeName(data.Name), true, &value) == SysErr::Success)
      data.Size = value.size();
  }
  return SysErr::Success;
}

}  // namespace

QString GetCurrentUserName()
{
  return CurrentUserName();
}

bool GetUserNameExText(int Format, QString& Name)
{
  Q_UNUSED(Format);
  Q_UNUSED(Name);
  return false;
}

QString GetDomainUserName()
{
  QString name;
  return GetUserNameExText(2, name) ? name : GetCurrentUserName();
}

QString GetLocalComputerName()
{
  return HostName();
}

QString GetWindowsDir()
{
  return QStringLiteral("/usr");
}

QString GetSystemDir()
{
  return QStringLiteral("/usr/bin");
}

QString GetTempDir()
{
  QString dir = QDir::tempPath();
  // "/tmp" becomes "/tmp/", so callers can append a file name directly.
  if (!dir.endsWith(u'/'))
    dir += u'/';
  return dir;
}

QString GetUserProfileDir()
{
  const QString home = HomeDir();
  return home.isEmpty() ? GetWindowsDir() : home;
}

QString GetAllUsersProfileDir()
{
  // Empty and relative entries are skipped: "conf:/etc/xdg/:/opt" gives "/etc/xdg". Without an
  // absolute entry the fixed default applies.
  const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
  for (const QString& dir : dirs.split(u':', Qt::SkipEmptyParts))
    if (QDir::isAbsolutePath(dir))
      return QDir::cleanPath(dir);
  return QStringLiteral("/etc/xdg");
}

QString GetPublicDir()
{
  return QStandardPaths::writableLocation(QStandardPaths::PublicShareLocation);
}

bool IsNT4OrNewer() { return true; }
bool IsWin2000OrNewer() { return true; }
bool IsVistaOrNewer() { return true; }

bool IsWindows64Bit()
{
  // Compares the machine name exactly, whatever the size of this program's pointers; a 32-bit
  // program on "x86_64" gets true here and false from IsNative64Bit.
  static const QStringList k64 = {"x86_64", "aarch64", "ppc64", "ppc64le", "s390x", "riscv64",
                                  "mips64", "loongarch64", "sparc64", "alpha", "ia64"};
  return k64.contains(MachineType());
}

bool IsNative64Bit()
{
  return IsWindows64Bit() && sizeof(void*) == 8;
}

bool IsWine()
{
  return false;
}

void* LoadLibraryQuiet(const QString& Name, unsigned ErrorMode)
{
  Q_UNUSED(ErrorMode);
  return LoadSharedLibrary(Name);
}

void FreeLibraryQuiet(void* Library)
{
  FreeSharedLibrary(Library);
}

int FindFirstFileStream(const QString& FileName, TWin32FindStream& Data)
{
  // Cleared before the first check, so after a failed start FindNextFileStream answers
  // InvalidHandle instead of continuing an earlier search.
  Data.FindHandle.reset();
  Data.Size = 0;
  Data.Name.clear();
  const QFileInfo fi(FileName);
  if (!fi.exists())
    return SysErr::FileNotFound;
  QStringList attrs;
  const int code = ListXAttrs(FileName, true, &attrs);
  // A file system without extended attributes is no error: a regular file still has its unnamed
  // stream.
  if (code != SysErr::Success && code != SysErr::NotSupported)
    return code;
  auto search = std::make_shared<TStreamSearch>();
  search->FileName = FileName;
  // Folders have no unnamed stream, so for them only attributes count.
  if (fi.isFile())
    search->Names.append(kMainStream);
  // "user.note" is listed as ":note:$DATA"; StreamAttributeName turns it back.
  for (const QString& attr : attrs)
    if (IsStreamAttribute(attr))
      search->Names.append(u':' + attr.mid(static_cast<qsizetype>(strlen(UserXAttrPrefix))) + kStreamSuffix);
  // A folder without such attributes ends here with the handle still empty.
  if (search->Names.isEmpty())
    return SysErr::HandleEof;
  Data.FindHandle = search;
  return FillStream(Data);
}

int FindNextFileStream(TWin32FindStream& Data)
{
  if (!Data.FindHandle)
    return SysErr::InvalidHandle;
  return FillStream(Data);
}

void FindCloseStream(TWin32FindStream& Data)
{
  Data.FindHandle.reset();
}

QString StreamAttributeName(const QString& StreamName)
{
  // ":note:$DATA" loses suffix and colon and becomes "user.note". "::$DATA" shrinks to ":" and
  // then to nothing, which gives the empty result. A bare "note" is accepted as well.
  QString name = StreamName;
  if (name.endsWith(kStreamSuffix))
    name.chop(kStreamSuffix.size());
  if (name.startsWith(u':'))
    name.remove(0, 1);
  return name.isEmpty() ? QString() : QLatin1String(UserXAttrPrefix) + name;
}

bool StartProcessWithLogon(const QString&, const QString&, const QString&, quint32, const QString&,
                           const QString&, quint32, const QString&, qint64* ProcessId)
{
  // Set although the call fails, so the caller does not read an uninitialised id.
  if (ProcessId)
    *ProcessId = 0;
  return false;
}

bool SuspendSystem(bool, bool, bool) { return false; }
bool GetPowerCapabilities(TPowerCapabilities&) { return false; }
bool CreateShutdownBlockReason(quintptr, const QString&) { return false; }
bool DestroyShutdownBlockReason(quintptr) { return false; }

bool IsAppWindow(quintptr) { return false; }

bool ListAppWindows(QVector<TAppWindow>& List)
{
  List.clear();
  return false;
}

quintptr GetFirstAppWindow() { return 0; }
quintptr GetSecondAppWindow() { return 0; }

bool ReadFileVersionInfo(const QString&, TFileVersionInfo& Info)
{
  Info = TFileVersionInfo();
  return false;
}

QString GetFileVersionText(const QString& FileName, const QString& Default)
{
  TFileVersionInfo info;
  if (!ReadFileVersionInfo(FileName, info))
    return Default;
  const qsizetype dot = info.Version.lastIndexOf(u'.');
  return dot < 0 ? info.Version : info.Version.left(dot);
}
