#pragma once
// The desktop's shell services: known folders, program folders, shortcuts,
// copying and deleting as the file manager does, the kind of a program file
// and the folder groups that stand for libraries.
//
// On Linux: known folders are the XDG folders (QStandardPaths, user-dirs);
// the startup folder is the XDG autostart folder; shortcuts are freedesktop
// desktop entries (".desktop" files), and running one as administrator
// means starting its target through pkexec; the shell's copy is the plain
// checked copy (data, write time, attributes; an existing copy replaced
// only when the new one is complete); the recycle bin is the freedesktop
// trash; libraries are the XDG folders of documents, music, pictures and
// videos. No operation shows a window, so callers ask their confirmations
// themselves; Owner and Title are accepted and unused.
//
// Results: folders are empty when unknown; file operations 0 or the suite
// error number (platform/SysErrors.h); shortcuts 0, or the suite error
// number negated (ReadShellLinkEx: 2 when the file does not exist). Nothing
// raises. Stateless; any thread may call these. The tray icon half of the
// unit needs widgets and lives in ui/SystemTray.h.

#include <QString>
#include <QStringList>

class QObject;

// The known folders are always available here.
inline constexpr bool UseKnownFolders = true;

enum class TKnownFolder {
  Documents, RoamingAppData, Pictures, Videos, Music, Desktop, Startup, Favorites, ProgramData,
  ProgramFiles, ProgramFilesX86, ProgramFilesCommon, ProgramFilesCommonX86
};

// The special-folder numbers that callers pass to GetShellFolder.
inline constexpr int CSIDL_DESKTOP = 0;
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_FAVORITES = 6;
inline constexpr int CSIDL_STARTUP = 7;
inline constexpr int CSIDL_MYMUSIC = 13;
inline constexpr int CSIDL_MYVIDEO = 14;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_COMMON_APPDATA = 35;
inline constexpr int CSIDL_PROGRAM_FILES = 38;
inline constexpr int CSIDL_MYPICTURES = 39;
inline constexpr int CSIDL_PROGRAM_FILESX86 = 42;
inline constexpr int CSIDL_PROGRAM_FILES_COMMON = 43;
inline constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 44;

// Folders, without a trailing "/"; empty when there is none (the favorites
// folder has no counterpart here).
QString GetShellFolder(int csidl);
QString GetKnownFolder(TKnownFolder folderId);
QString GetDocumentsFolder();
QString GetAppDataFolder();        // the XDG configuration folder
QString GetPicturesFolder();
QString GetVideosFolder();
QString GetMusicFolder();
QString GetDesktopFolder();
QString GetStartupFolder();        // the XDG autostart folder
QString GetFavoritesFolder();
QString GetCommonAppDataFolder();  // the first XDG system configuration folder
// Kinds 2 to 5 first read "ProgramFiles(x86)", "CommonProgramFiles(x86)",
// "ProgramW6432", "CommonProgramW6432" from the environment. Program files
// are /opt (add-on programs), common files /usr/lib; both bitnesses share
// them.
QString GetProgramFilesFolder(int kind);

// Shortcuts as desktop entries. The entry's name is the link file's name
// without its extension; arguments is a command-line text (blanks separate,
// double quotes group, """ inside quotes is a quote), stored argument by
// argument; iconIndex has no counterpart.
int CreateShellLinkEx(const QString& linkName, const QString& target, const QString& iconFile,
                      const QString& arguments, const QString& workDir, const QString& description,
                      int iconIndex, bool runAsAdmin);
// The arguments text that stands for an argument list, whatever the
// arguments hold.
QString JoinShellLinkArguments(const QStringList& args);
// The target as icon.
int CreateShellLink(const QString& linkName, const QString& target, const QString& arguments,
                    const QString& workDir, const QString& description, bool runAsAdmin);
// Every output is cleared first. A link entry (Type=Link) gives its URL as
// target.
int ReadShellLinkEx(const QString& linkFile, QString& target, QString& arguments, QString& workDir,
                    QString& description, bool& runAsAdmin);
// True only when the shortcut was read.
bool ReadShellLink(const QString& linkFile, QString& target, QString& arguments, QString& workDir,
                   QString& description);

// File operations and their flags (the shell's values).
inline constexpr int FO_MOVE = 1;
inline constexpr int FO_COPY = 2;
inline constexpr int FO_DELETE = 3;
inline constexpr int FO_RENAME = 4;
inline constexpr quint32 FOF_MULTIDESTFILES = 0x0001;
inline constexpr quint32 FOF_SILENT = 0x0004;
inline constexpr quint32 FOF_NOCONFIRMATION = 0x0010;
inline constexpr quint32 FOF_ALLOWUNDO = 0x0040;
inline constexpr quint32 FOF_FILESONLY = 0x0080;
inline constexpr quint32 FOF_SIMPLEPROGRESS = 0x0100;
inline constexpr quint32 FOF_NOCONFIRMMKDIR = 0x0200;
inline constexpr quint32 FOF_NOERRORUI = 0x0400;
inline constexpr quint32 FOF_NO_CONNECTED_ELEMENTS = 0x2000;
inline constexpr quint32 FOFX_EARLYFAILURE = 0x100000;

// FO_DELETE removes source (a folder with everything in it, a link as the
// link), to the trash with FOF_ALLOWUNDO; FO_COPY copies the file source to
// dest (its folder made when missing); any other op moves source to dest.
int ShellItemOperation(QObject* owner, const QString& source, const QString& dest, int op, quint32 flags);
int ShellCopyFile(QObject* owner, const QString& source, const QString& dest, bool silent);
int ShellDeleteFile(QObject* owner, const QString& fileName, bool toRecycleBin, bool silent);
// dir is handed on without a trailing "/", so a link to a folder is removed
// as the link and never entered.
int ShellDeleteDir(QObject* owner, const QString& dir, bool toRecycleBin, bool silent);
int ShellFileOperation(QObject* owner, const QString& source, const QString& dest, const QString& title, int op,
                       quint32 flags);

// Kinds of program files.
inline constexpr int etNone = 0;
inline constexpr int etShellLink = 1;     // a desktop entry
inline constexpr int etMsDos = 2;
inline constexpr int etWin16 = 3;
inline constexpr int etGuiProgram = 4;    // an ELF program that links a window toolkit, or a Windows GUI program
inline constexpr int etConsole = 5;       // any other ELF program, or a Windows console program
// Scripts, libraries and other files are etNone.
int GetExeType(const QString& fileName);
bool IsConsoleProgram(const QString& fileName);

// A library: a named group of folders.
struct TShellLibrary {
  QString Name;
  QStringList Folders;
};
// The libraries are "Documents", "Music", "Pictures" and "Videos" (names
// compared without case), each with its XDG folder; true when name is one
// of them and its folder exists.
bool FindShellLibrary(const QString& name, TShellLibrary& library);
// Adds the folders of library name to list; false when there is none.
bool GetLibraryFolders(const QString& name, QStringList& list);
