#pragma once
// The update check without windows: the server's version, location and
// digest files, the comparison of versions, the weekly due date, the
// sections "Updates" and "Proxy" of the shared configuration file, the
// verified download and the thread that fetches the version file.
//
// Every address is https (platform/net/HttpsClient.h); a location file that
// names anything else is refused. A download takes the final file name only
// after its SHA-256 digest matched the one published beside it, and is
// never made executable or started: the user is told where it is.

#include "foundation/PreferencesFwd.h"
#include "platform/net/HttpsClient.h"

#include <QDate>
#include <QThread>

#include <atomic>

// The version file on the server; the location file has the same stem.
inline const QString UpdateVersionFile = QStringLiteral("tn-setup-x64-63.ver");
// The base address of the update files (ends with "/").
QString DefaultUpdateUrl();

// True when newVersion is later than oldVersion, compared part by part as
// numbers over their first `levels` dotted parts; a missing or
// non-numeric part counts 0, so "6.4" equals "6.4.0.0".
bool IsNewerVersion(const QString& oldVersion, const QString& newVersion, int levels = 4);

// The fields of a server text: line breaks (CR, LF or both) and "|"
// separate, other control characters are dropped.
QStringList ServerFields(const QByteArray& text);
// The newest version named by a version file (its first field, trimmed).
QString ParseVersionFile(const QByteArray& text);

// Where the installer is: "file" below the base address, or "url|file".
struct TDownloadInfo {
  QString Url;    // the download address
  QString File;   // the name to save it under
  QString Error;  // why the location file was refused
  bool Ok() const { return Error.isEmpty() && !File.isEmpty(); }
};
// The address of the location file for a version file address.
QString LocationFileUrl(const QString& versionUrl);
TDownloadInfo ParseLocationFile(const QByteArray& text, const QString& baseUrl);
// The digest file of a download: its extension replaced by "sha256".
QString DigestFileUrl(const QString& downloadUrl);
// The SHA-256 digest a digest file holds (64 hexadecimal digits, lower
// case), ignoring blanks and line breaks around it and any name after it;
// empty when there is none.
QString ParseSha256(const QByteArray& text);

// The weekly check: due on the chosen week day (1 Monday to 7 Sunday) when
// more than 6 days passed since the last check, on any day after more than
// 7; LastCheck is then the most recent chosen week day on or before today.
struct TUpdateDue {
  bool Due = false;
  QDate LastCheck;
};
TUpdateDue CheckUpdateDay(const QDate& today, int updateDay, const QDate& lastCheck);
// A week day for a new install, so that not everyone asks on one day.
int ChooseUpdateDay();

// The update fields of the main window, kept in "Tarnwick.cfg".
struct TUpdateSettings {
  QString Url;                 // base address of the update files
  QString CaFile;              // further trusted roots for the update server (PEM)
  QString DownloadPage;        // offered to portable installs
  QString DownloadDir;         // last folder of a download
  QString LastCheckedVersion;  // declined, or offered without a download
  bool CleanUpDl = true;       // remove earlier downloads
  int CheckHash = 2;           // always 2 (SHA-256); kept for the file
  int UpdateDay = 0;           // 1 Monday to 7 Sunday; 0 not chosen
  QDate LastUpdateCheck;
};
// The "LastCheck" value: days since 1899-12-30 and " ; yyyy-mm-dd".
QString LastCheckText(const QDate& date);
// Reads both sections into settings and the preferences' update part; a
// missing file leaves the defaults, a file that cannot be read too (logged).
void LoadUpdateSettings(const QString& cfgFile, TUpdateSettings& settings, TTnStartSettings& prefs);
// The writers do nothing without a file name and raise EWriteError (or
// EFOpenError) when it cannot be written. The proxy password is stored
// enciphered and the file then readable by its owner only.
void SaveUpdateSettings(const QString& cfgFile, const TTnStartSettings& prefs);
void SaveUpdateState(const QString& cfgFile, const TUpdateSettings& settings, const QString& version);
void SaveUpdateDay(const QString& cfgFile, int updateDay);
void SetLastCheck(const QString& cfgFile, const QDate& date);

// The client options of the update requests.
THttpsOptions UpdateHttpsOptions(const TUpdateSettings& settings, const TProxyParams& proxy);

// Fetches url into fileName: the digest file first, then the download to a
// temporary file beside fileName, which takes the final name only when its
// SHA-256 digest equals the published one. On any failure nothing is left
// under fileName that was not there before; error says what failed. The
// client may be cancelled from another thread.
bool DownloadVerified(THttpsClient& client, const QString& url, const QString& fileName,
                      const THttpsClient::TProgress& progress, QString* error);
// Earlier downloads beside keepFile: regular files whose names begin with
// stem and end like keepFile's name. Returns the names removed.
QStringList RemoveEarlierDownloads(const QString& keepFile, const QString& stem);

namespace WebUpdate {

enum class TUpdateStatus { usNotAvail, usAvail, usCancel, usNoServer };

// Fetches the version file once and compares it with the version given.
// Its results are read after it finished (finished() on the GUI thread).
class TUpdateThread : public QThread {
  Q_OBJECT
public:
  TUpdateThread(const QString& url, const QString& verName, const QString& version, const THttpsOptions& options,
                int level, bool showFault, QObject* parent = nullptr);

  // Ends the request after its current block; the status becomes usCancel.
  void Cancel();
  TUpdateStatus UpdateStatus() const { return FUpdateStatus; }
  // The server's version after usAvail, else the one given.
  const QString& Version() const { return FVersion; }
  const QString& ErrorMsg() const { return FErrorMsg; }
  bool ShowFault() const { return FShowFault; }
  const QString& Url() const { return FUrl; }

protected:
  void run() override;

private:
  QString FUrl;
  QString FVerName;
  QString FVersion;
  QString FErrorMsg;
  int FLevel;
  bool FShowFault;
  THttpsClient FClient;
  std::atomic<bool> FCancelled{false};
  TUpdateStatus FUpdateStatus = TUpdateStatus::usNoServer;
};

}  // namespace WebUpdate
