#pragma once
// System services that the suite needs in many places: system and user
// folders, user and host names, platform tests, the library loader, the
// named data streams of a file, and the calls that Linux does not offer,
// which report failure the way a missing function does.
//
// Folders are the XDG ones: the user's profile is the home folder, the
// machine-wide profile the first XDG configuration folder, the public folder
// the XDG public-share folder. Named data streams are the extended
// attributes of the "user." namespace, less the suite's own
// ("user.tarnwick."); a stream's name is ":<attribute name without
// user.>:$DATA", and a regular file's content is the unnamed stream
// "::$DATA". Stateless; any thread may call these.

#include <QString>
#include <QVector>
#include <memory>

struct TStreamSearch;

// One named data stream of a file.
struct TWin32FindStream {
  std::shared_ptr<TStreamSearch> FindHandle;  // empty when no search runs
  qint64 Size = 0;
  QString Name;
};

// The version block of a program file.
struct TFileVersionInfo {
  QString Company;
  QString Description;
  QString Version;
  QString InternalName;
  QString Copyright;
  QString Comments;
  QString ProductName;
  QString ProductVersion;
};

// What the power management of the system can do.
struct TPowerCapabilities {
  bool SystemS3 = false;  // suspend to memory
  bool SystemS4 = false;  // hibernate
};

// One application window: its title and handle.
struct TAppWindow {
  QString Title;
  quintptr Handle = 0;
};

// Names.
QString GetCurrentUserName();
// Linux has no extended name formats: false, Name untouched.
bool GetUserNameExText(int Format, QString& Name);
QString GetDomainUserName();
QString GetLocalComputerName();

// Folders, without a trailing "/" except GetTempDir.
QString GetWindowsDir();  // where the system is installed: /usr
QString GetSystemDir();   // the system's programs: /usr/bin
QString GetTempDir();
QString GetUserProfileDir();
QString GetAllUsersProfileDir();
QString GetPublicDir();  // empty when there is none

// Platform tests. Every feature the version tests guard exists here.
bool IsNT4OrNewer();
bool IsWin2000OrNewer();
bool IsVistaOrNewer();
bool IsWindows64Bit();  // the kernel is 64-bit
bool IsNative64Bit();   // a 64-bit program on a 64-bit kernel
bool IsWine();

// Loads a shared library (the error mode is accepted for callers; Linux
// shows no error box); nullptr on failure.
void* LoadLibraryQuiet(const QString& Name, unsigned ErrorMode);
void FreeLibraryQuiet(void* Library);

// The stream search: 0, HandleEof at the end, or the error.
int FindFirstFileStream(const QString& FileName, TWin32FindStream& Data);
int FindNextFileStream(TWin32FindStream& Data);
void FindCloseStream(TWin32FindStream& Data);
// The extended attribute that holds a named stream ("" for the unnamed one).
QString StreamAttributeName(const QString& StreamName);

// Calls Linux does not offer; they fail as a missing function does. Running
// a program as another user, suspending and shutdown blocks belong to the
// process and session services.
bool StartProcessWithLogon(const QString& User, const QString& Domain, const QString& Password,
                           quint32 LogonFlags, const QString& ApplicationName, const QString& CommandLine,
                           quint32 CreationFlags, const QString& CurrentDirectory, qint64* ProcessId);
bool SuspendSystem(bool Hibernate, bool Force, bool DisableWakeEvents);
bool GetPowerCapabilities(TPowerCapabilities& Caps);
bool CreateShutdownBlockReason(quintptr Wnd, const QString& Reason);
bool DestroyShutdownBlockReason(quintptr Wnd);

// Other programs' windows cannot be listed on Linux desktops: no entries.
bool IsAppWindow(quintptr Wnd);
bool ListAppWindows(QVector<TAppWindow>& List);
quintptr GetFirstAppWindow();
quintptr GetSecondAppWindow();

// Linux program files carry no version block: false, Default.
bool ReadFileVersionInfo(const QString& FileName, TFileVersionInfo& Info);
QString GetFileVersionText(const QString& FileName, const QString& Default);
