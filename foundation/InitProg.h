#pragma once
// Where every program of the suite keeps its settings, and the lock file of
// a backup run.
//
// The per-user settings folder is ~/.config/Tarnwick (the XDG configuration
// folder). The user may move it: the value "IniPath" of the suite's registry
// key (foundation/ValueStore.h) names another folder. On the command line
// "/ini:" names a settings file or folder and "/portable" keeps the settings
// beside the program; both override the stored folder. GetSettingsLocation
// is the one place that decides, so all programs find the same folder.
//
// The lock file "Tarnwick.lock" records the task of a running backup. It is
// created atomically, holds the task path as UTF-16 LE, and stays locked
// (an open-file-description lock on its first 10 bytes) while the run lasts.
// A lock held by a live run is never read or deleted by another process; one
// left behind by a run that ended abnormally is read and removed.
//
// Main thread only, except where a function says otherwise.

#include "foundation/DateTimeUtils.h"
#include "foundation/IniLocation.h"
#include "foundation/SystemUtils.h"

#include <QString>
#include <QStringList>

// ----------------------------------------------------------- program identity

// The folder of the running program, with a trailing "/".
QString ProgPath();
// The file name of the running program without folder and extension.
QString ProgName();
// The command line without the program itself.
QStringList ProgramArguments();
// The folder of the installed data (catalogues, language list, help), with
// "/": share/tarnwick of the install prefix, the program folder when it holds
// "locale", else the build tree's data folder.
QString ProgDataDir();
// Tests pretend to be another program; empty values restore the real ones.
void SetProgramIdentityForTesting(const QString& progPath, const QString& progName);
void SetProgDataDirForTesting(const QString& dir);

// The program information: display name (InternalName), version, extra
// text (Copyright) and the version text (Comments, as "Version 6.3").
extern TFileVersionInfo ProgInfo;

// "Version" and version cut to its first parts numbers ("6.3.1.0", 2: "Version 6.3").
QString FormatVersionText(const QString& version, int parts);
// FormatVersionText of ProgInfo.Version, else of the program file's version,
// else fallback.
QString GetVersionText(int parts, const QString& fallback);
// Fills ProgInfo (Linux programs carry no version block, so from the
// arguments); title: "Name (Version x.y)"; date: the program file's date in
// the user's short date format.
void InitProgramInfo(const QString& name, const QString& version, const QString& extra, int parts,
                     QString& title, QString& date);
// " - 64-bit" or " - 32-bit".
QString GetBitnessText();
// The display name, the bitness and, for versionParts > 0, " (Version x.y)".
QString GetProgramTitle(int versionParts);
// The first lines of an about box: "Name - 64-bit (Version 6.3.0) - extra",
// a line break (CR LF) and GetCopyrightText.
QString GetProgramVersionText(const QString& extra);
// "Name - Text [file name]"; the parts for an empty text or fileName left out.
QString MakeWindowCaption(const QString& text, const QString& fileName);
// "User name: " and the current user.
QString GetUserNameLine();
// "© 2025-<this year> The Tarnwick developers" for about boxes.
QString GetCopyrightLine();
QString GetCopyrightText();

// ---------------------------------------------------------------- folders

// Subfolder of the application-data folder that holds the settings, and the
// one of the previous major version.
inline const QString SettingsSubDir = QStringLiteral("Tarnwick/");
inline const QString PrevVersionSubDir = QStringLiteral("Tarnwick5/");
inline const QString IniPathValue = QStringLiteral("IniPath");

// The user's configuration folder (XDG), with "/"; empty when there is none.
QString GetAppDataDir();
// The application-data folder + subDir, created with its parents when asked;
// ProgPath() when there is no application-data folder or creation fails.
QString GetAppDataSubDir(const QString& subDir, bool create);
// iniDir: the per-user settings folder (not created); documentsDir: the
// user's documents folder; programsDir: where programs are installed. All with "/".
void GetStandardDirs(QString& iniDir, QString& documentsDir, QString& programsDir);
// The stored settings folder ("IniPath"), with "/"; fallback when it is not set.
QString GetIniPath(const QString& fallback);
// Stores the settings folder the user chose; an empty path removes the value.
// Raises EWriteError when the value cannot be stored.
void SetIniPath(const QString& path);
// Copies the previous version's settings file of the same name to fileName
// when fileName does not exist; errors are ignored.
void CopyFromPreviousVersion(const QString& appDataDir, const QString& fileName);
// givenDir (defaultDir when givenDir is empty), created with its parents; defaultDir,
// not created, when givenDir cannot be created.
QString GetUsableDir(const QString& givenDir, const QString& defaultDir);
// The program's own temporary folder, with "/": a private folder (mode 0700)
// made once per process below $XDG_RUNTIME_DIR or the temporary folder and
// removed when the program ends; the temporary folder itself when that fails.
QString GetProgramTempDir();

// ------------------------------------------------------- settings location

// The shared configuration file; set by InitTranslation (foundation/LangUtils.h).
QString CfgFileName();
void SetCfgFileName(const QString& fileName);

// The options of the command line that move the settings.
struct TSettingsOptions {
  bool LangGiven = false;
  QString Lang;           // the first two characters of "/lang:"
  QString Ini;            // the value of "/ini:", environment variables expanded
  bool Portable = false;
};
// Reads "/lang:", "/ini:" and "/portable" (or "-..."; any leading part of a
// keyword, without regard to case). A lone "/" or "-" is ignored.
TSettingsOptions ParseSettingsOptions(const QStringList& args);

// The configuration file that the options give, starting from cfgFile (the
// file in the settings folder). Ini may name a folder (ending with "/") or a
// settings file, absolute or relative; under Portable, a relative name is
// taken below the program folder and the file is named after Ini with ".cfg".
QString ApplySettingsOptions(const TSettingsOptions& options, const QString& cfgFile);

struct TSettingsLocation {
  QString IniFolder;    // with "/"
  QString IniName;      // the program's own settings file
  QString CfgFileName;  // the shared configuration file
  TIniLoc IniLoc = TIniLoc::ilNormal;
};
// The settings of this program for the given command line: the per-user
// folder, else the stored "IniPath", overridden by "/ini:" and "/portable".
// givenCfgName empty: the program's name + ".cfg".
TSettingsLocation GetSettingsLocation(const QStringList& args, const QString& givenCfgName);

// ------------------------------------------------------------------- help

// The index of the help: the translated name below the data folder, else the
// untranslated one.
QString GetHelpFileName();
// Opens a topic of the help (the index for an empty topic) in the desktop's
// browser; reports "Help is not available on this system!" through the
// message boxes when that cannot be done.
void ShowHelpTopic(const QString& topic);

// -------------------------------------------------------------- lock file

inline const QString LockFileName = QStringLiteral("Tarnwick.lock");

// Creates dir/Tarnwick.lock holding text and keeps it locked. False, with no
// file left behind, when it exists already, cannot be made, written or locked,
// or when this process holds a lock file already.
bool CreateLockFile(const QString& dir, const QString& text);
// Releases and deletes the lock file made by CreateLockFile. Without one, the
// file last named by ReadLockFile is deleted unless a live run holds it.
void DeleteLockFile();
// A lock file left behind: true with its task and its last-write time (UTC)
// when one was found that no live run holds; it is deleted then. False when
// there is none, or when a live run holds it (the file stays).
bool ReadLockFile(const QString& dir, QString& text, TDateTime& time);
bool LockFileExists(const QString& dir);
