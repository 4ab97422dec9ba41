/*
 * Decides when a check for a newer program version is due, asks the server for its version, and
 * downloads a file that is put in place only after its SHA-256 digest matches. LoadUpdateSettings
 * fills the settings from [Updates] and [Proxy], and UpdateHttpsOptions turns them into the
 * options for the HTTPS client. TUpdateThread fetches and compares the version in the background;
 * the location file then names the download, which DownloadVerified fetches. The save functions
 * each write just their own rows, so one does not overwrite what another stored. Row tables
 * describe the keys for both reading and writing.
 */
#include "main/UpdateCheck.h"

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "foundation/TempNames.h"
#include "foundation/LogCategories.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/SettingRows.h"
#include "foundation/StreamHash.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "transfer/Crypt.h"
#include "transfer/FileStreams.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#ifndef TN_UPDATE_HOST
// A build may define its own host. It must be a plain string literal without scheme or slashes,
// since DefaultUpdateUrl joins it with the neighbouring literals at compile time.
#define TN_UPDATE_HOST "www.tarnwick.org"
#endif

namespace {

const QString Updates = QStringLiteral("Updates");
const QString Proxy = QStringLiteral("Proxy");
// Day numbers of the settings count from here.
const QDate DayZero(1899, 12, 30);
// A version, location or digest file is a few bytes.
constexpr qint64 MaxServerText = 64 * 1024;

// The parts of a version as numbers, padded to levels.
QList<qint64> VersionParts(const QString& version, int levels)
{
  // The result has exactly levels entries, which lets two lists be compared place by place. With
  // three levels, "7.2" gives 7, 2, 0. A part that is negative or no number, such as "3b", counts
  // as 0.
  QList<qint64> parts;
  const QStringList texts = version.trimmed().split(u'.');
  for (int i = 0; i < levels; ++i) {
    bool ok = false;
    const qint64 n = i < texts.size() ? texts[i].trimmed().toLongLong(&ok) : 0;
    parts << (ok && n >= 0 ? n : 0);
  }
  return parts;
}

// A name from the server used as a local file name: one plain component.
bool IsPlainFileName(const QString& name)
{
  // The name is joined to a local folder, so separators and the two dot names are refused;
  // otherwise the server could choose a place outside that folder.
  return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'/') &&
         !name.contains(QChar(0));
}

// An empty file name means there is nowhere to save, and nothing happens. Errors while writing are
// not caught here and reach the caller.
void WriteCfg(const QString& cfgFile, const std::function<void(TMemIniFile&)>& write, bool secret = false)
{
  if (cfgFile.isEmpty())
    return;
  TMemIniFile ini(cfgFile);
  write(ini);
  ini.UpdateFile();
  // Done after UpdateFile, when the file is sure to exist: a file that holds the proxy password is
  // left readable and writable by its owner only.
  if (secret)
    QFile::setPermissions(cfgFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace R = SettingRows;
using TUpdateRow = TSettingRow<TUpdateSettings>;
using U = TUpdateSettings;

// 1 to 7 are Monday to Sunday, as QDate numbers them, and 0 means no day is chosen. As 0 equals no
// weekday, CheckUpdateDay then goes by the days passed alone.
const TUpdateRow WeekDayRow = R::InRange<TUpdateRow, &U::UpdateDay>(QStringLiteral("WeekDay"), 0, 0, 7);
// Days since DayZero, with the date as a comment; none keeps the reader's.
const TUpdateRow LastCheckRow = R::Custom<TUpdateRow>(
    QStringLiteral("LastCheck"),
    [](const TSettingSource& in, const TRowPlace& at, U& s) {
      // Only the number before the semicolon counts; the readable date after it is for people. 0
      // or less leaves the value the caller had set.
      const qint64 day = IntBeforeChar(in.Text(at.Section, at.Key, QString()), u';', 0);
      if (day > 0)
        s.LastUpdateCheck = DayZero.addDays(day);
    },
    [](const TSettingSink& out, const TRowPlace& at, const U& s) {
      out.Text(at.Section, at.Key, LastCheckText(s.LastUpdateCheck));
    });

// What a check leaves, in the order it writes it.
std::vector<TUpdateRow> StateRowList()
{
  // Returned by value, so that UpdateRows can move the rows out of its own copy while StateRows
  // keeps another.
  return {
      R::Text<TUpdateRow>(QStringLiteral("DownloadDir"), &U::DownloadDir),
      R::Flag<TUpdateRow>(QStringLiteral("DeleteOlderVersion"), &U::CleanUpDl, true),
      // Only SHA-256 verifies a download; the stored choice is kept as it is.
      R::Custom<TUpdateRow>(
          QStringLiteral("UseHashCheck"), [](const TSettingSource&, const TRowPlace&, U& s) { s.CheckHash = 2; },
          [](const TSettingSink& out, const TRowPlace& at, const U& s) { out.Number(at.Section, at.Key, s.CheckHash); }),
      R::Text<TUpdateRow>(QStringLiteral("LastCheckedVersion"), &U::LastCheckedVersion),
  };
}

const std::vector<TUpdateRow>& StateRows()
{
  static const std::vector<TUpdateRow> rows = StateRowList();
  return rows;
}

// Every key of [Updates] the reader takes; the server's addresses are only
// ever set by hand.
const std::vector<TUpdateRow>& UpdateRows()
{
  static const std::vector<TUpdateRow> rows = [] {
    std::vector<TUpdateRow> r{
        R::Kept(R::Text<TUpdateRow>(QStringLiteral("Url"), &U::Url)),
        R::Text<TUpdateRow>(QStringLiteral("CaFile"), &U::CaFile),
        R::Kept(R::Text<TUpdateRow>(QStringLiteral("DownloadPage"), &U::DownloadPage)),
    };
    // The state rows are taken over here rather than listed again, so a key added to StateRowList
    // is both written after a check and read at the next start.
    for (TUpdateRow& row : StateRowList())
      r.push_back(std::move(row));
    r.push_back(WeekDayRow);
    r.push_back(LastCheckRow);
    return r;
  }();
  return rows;
}

using TStartRow = TSettingRow<TTnStartSettings>;
// Kept apart from UpdateRows because it fills TTnStartSettings, although its key lies in the same
// section.
const TStartRow AutoUpdateRow =
    R::Kept(R::Flag<TStartRow>(QStringLiteral("AutoUpdate"), &TTnStartSettings::CheckUpdates, false));

// The proxy's password, enciphered with the key of the file it is kept in.
class TCfgSource : public TIniSettingSource {
public:
  TCfgSource(const TMemIniFile& ini, const QString& cfgFile) : TIniSettingSource(ini), FFile(cfgFile) {}
  QString Password(const QString& section, const QString& key) const override
  {
    QString password;
    const QString stored = Text(section, key, QString());
    // A password that does not decipher is logged and not raised, so the remaining settings still
    // load.
    if (!stored.isEmpty() && !TryDecryptPasswordText(StoredPasswordKey(FFile), stored, &password))
      qCWarning(lcFoundation) << "the stored proxy password does not decipher";
    return password;
  }

private:
  // A reference, not a copy: the file name passed to the constructor must outlive this object. The
  // same holds for TCfgSink.
  const QString& FFile;
};

class TCfgSink : public TSettingSink {
public:
  TCfgSink(TMemIniFile& ini, const QString& cfgFile) : TSettingSink(ini), FFile(cfgFile) {}
  QString StoredPassword(const QString&, const QString&, const QString& password) const override
  {
    // An empty password is stored as empty text, which the reader takes as no password without
    // trying to decipher it. Reader and writer make the key from the file name, so both must be
    // given the same one.
    return password.isEmpty() ? QString() : EncryptPasswordText(StoredPasswordKey(FFile), password);
  }

private:
  const QString& FFile;
};

using TProxyRow = TSettingRow<TProxyParams, TCfgSource, TCfgSink>;
using P = TProxyParams;

// The keys of [Proxy]; missing ones keep the preferences' values.
const std::vector<TProxyRow>& ProxyRows()
{
  static const std::vector<TProxyRow> rows{
      R::Kept(R::Flag<TProxyRow>(QStringLiteral("UseProxy"), &P::UseProxy, false)),
      R::Kept(R::Text<TProxyRow>(QStringLiteral("Server"), &P::Server)),
      R::Kept(R::Text<TProxyRow>(QStringLiteral("Username"), &P::Username)),
      R::Kept(R::Number<TProxyRow, &P::Port>(QStringLiteral("Port"), 0)),
      R::Password<TProxyRow>(QStringLiteral("Password"), &P::Password),
  };
  return rows;
}

}  // namespace

QString DefaultUpdateUrl()
{
  // The closing slash is needed, as TUpdateThread appends the version file's name directly.
  return QStringLiteral("https://" TN_UPDATE_HOST "/tarnwick/download/");
}

bool IsNewerVersion(const QString& oldVersion, const QString& newVersion, int levels)
{
  // The lists compare from the left, as numbers: 7.10 is newer than 7.9. Parts beyond levels are
  // ignored, so with two levels 7.2.5 is not newer than 7.2.1.
  return VersionParts(oldVersion, levels) < VersionParts(newVersion, levels);
}

QStringList ServerFields(const QByteArray& text)
{
  QString s = QString::fromUtf8(text);
  // CR LF is replaced first, or each such line end would give two separators and an empty field
  // between them. The line ends must also become separators before the control characters are
  // removed, or neighbouring fields would run together.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("|")).replace(u'\r', u'|').replace(u'\n', u'|');
  return RemoveControlChars(s).split(u'|');
}

QString ParseVersionFile(const QByteArray& text)
{
  return ServerFields(text).value(0).trimmed();
}

QString LocationFileUrl(const QString& versionUrl)
{
  return ReplaceFileExt(versionUrl, QStringLiteral(".loc"));
}

TDownloadInfo ParseLocationFile(const QByteArray& text, const QString& baseUrl)
{
  TDownloadInfo info;
  const QStringList fields = ServerFields(text);
  QString base = baseUrl;
  QString file = fields.value(0).trimmed();
  // With two fields the first is the base address and the second the file; with one field, or an
  // empty second one as after a closing line end, the file is taken from baseUrl. Base and file
  // are joined as they are, so the base must end in a slash.
  if (fields.size() > 1 && !fields[1].trimmed().isEmpty()) {
    base = fields[0].trimmed();
    file = fields[1].trimmed();
  }
  if (file.isEmpty()) {
    info.Error = _("The location file names no download.");
    return info;
  }
  info.Url = base + file;
  info.File = file;
  // Url and File are already filled when a check fails here, so callers must look at Error before
  // using them.
  if (!IsPlainFileName(file))
    info.Error = SafeFormat(_("The location file names no plain file (\"%s\")."), {file});
  else if (!ParseHttpsUrl(info.Url).Ok)
    info.Error = SafeFormat(_("Refused \"%s\": only https addresses are allowed."), {info.Url});
  return info;
}

QString DigestFileUrl(const QString& downloadUrl)
{
  // The extension is replaced, not extended: "setup.zip" has its digest in "setup.sha256". Two
  // downloads that differ only in extension would share one digest file.
  return ReplaceFileExt(downloadUrl, QStringLiteral(".sha256"));
}

QString ParseSha256(const QByteArray& text)
{
  // Takes the usual form of a digest followed by a file name, as well as a bare digest. The space
  // or end required after the 64 digits keeps a longer run of hex digits from being accepted by
  // its beginning.
  static const QRegularExpression digest(QStringLiteral("^([0-9A-Fa-f]{64})(\\s|$)"));
  const QRegularExpressionMatch m = digest.match(QString::fromLatin1(text).trimmed());
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

TUpdateDue CheckUpdateDay(const QDate& today, int updateDay, const QDate& lastCheck)
{
  TUpdateDue due;
  const int d = today.dayOfWeek();
  // Without a valid earlier date, 8 days are assumed, just enough to make a check due on any
  // weekday.
  const qint64 passed = lastCheck.isValid() ? lastCheck.daysTo(today) : 8;
  // On the chosen weekday a full week is enough; on other days a check is due only once that day
  // was missed, after more than 7 days.
  due.Due = (d == updateDay && passed > 6) || passed > 7;
  if (due.Due)
    due.LastCheck = today.addDays(-((d - updateDay + 7) % 7));
  return due;
}

int ChooseUpdateDay()
{
  // The upper bound is excluded, so this gives 1 to 7. A random day spreads the checks of many
  // installations over the week.
  return int(QRandomGenerator::system()->bounded(1, 8));
}

QString LastCheckText(const QDate& date)
{
  // An invalid date gives 0 days, which the reader of LastCheckRow skips.
  const qint64 days = DayZero.daysTo(date);
  return QString::number(days) + DateCommentStr(TDateTime(days));
}

void LoadUpdateSettings(const QString& cfgFile, TUpdateSettings& s, TTnStartSettings& prefs)
{
  // Both values are set before the file is read, because a missing key leaves them as they are.
  // With yesterday as the last check, only one day has passed and no check is due at once.
  s.Url = DefaultUpdateUrl();
  s.LastUpdateCheck = QDate::currentDate().addDays(-1);
  if (cfgFile.isEmpty() || !QFileInfo::exists(cfgFile))
    return;
  try {
    const TMemIniFile ini(cfgFile);
    const TCfgSource in(ini, cfgFile);
    ReadSettingRows(UpdateRows(), in, Updates, s);
    ReadSettingRow(AutoUpdateRow, in, Updates, prefs);
    ReadSettingRows(ProxyRows(), in, Proxy, prefs.ProxySettings);
  } catch (const Exception& e) {
    // A failure is only logged; the caller goes on with whatever s and prefs hold by then.
    qCWarning(lcFoundation).noquote() << "update settings not read:" << e.Message();
  }
}

void SaveUpdateSettings(const QString& cfgFile, const TTnStartSettings& prefs)
{
  const TProxyParams& p = prefs.ProxySettings;
  WriteCfg(
      cfgFile,
      [&](TMemIniFile& ini) {
        const TCfgSink out(ini, cfgFile);
        WriteSettingRow(AutoUpdateRow, out, Updates, prefs);
        WriteSettingRows(ProxyRows(), out, Proxy, p);
      },
      !p.Password.isEmpty());
}

void SaveUpdateState(const QString& cfgFile, const TUpdateSettings& s, const QString& version)
{
  // Works on a copy, so the caller's settings keep their old LastCheckedVersion. The weekday and
  // the date of the last check are not among these rows and stay untouched in the file.
  TUpdateSettings state = s;
  state.LastCheckedVersion = version;
  WriteCfg(cfgFile, [&](TMemIniFile& ini) { WriteSettingRows(StateRows(), TSettingSink(ini), Updates, state); });
}

void SaveUpdateDay(const QString& cfgFile, int updateDay)
{
  // The other fields hold mere defaults, which is harmless because only the weekday's row is
  // written. SetLastCheck works the same way.
  TUpdateSettings s;
  s.UpdateDay = updateDay;
  WriteCfg(cfgFile, [&](TMemIniFile& ini) { WriteSettingRow(WeekDayRow, TSettingSink(ini), Updates, s); });
}

void SetLastCheck(const QString& cfgFile, const QDate& date)
{
  TUpdateSettings s;
  s.LastUpdateCheck = date;
  WriteCfg(cfgFile, [&](TMemIniFile& ini) { WriteSettingRow(LastCheckRow, TSettingSink(ini), Updates, s); });
}

THttpsOptions UpdateHttpsOptions(const TUpdateSettings& settings, const TProxyParams& proxy)
{
  THttpsOptions o;
  o.CaFile = settings.CaFile;
  o.TimeoutMs = 10000;
  // A ticked proxy without a server name counts as none, and the connection is direct.
  if (proxy.UseProxy && !proxy.Server.isEmpty()) {
    o.Proxy.Host = proxy.Server;
    o.Proxy.Port = quint16(proxy.Port);
    o.Proxy.User = proxy.Username;
    o.Proxy.Password = proxy.Password;
  }
  return o;
}

bool DownloadVerified(THttpsClient& client, const QString& url, const QString& fileName,
                      const THttpsClient::TProgress& progress, QString* error)
{
  QByteArray digestText;
  const QString digestUrl = DigestFileUrl(url);
  // The digest is fetched first, so without a usable one no download starts. A failed request and
  // a text holding no digest give the same message, with the client's own error added when there
  // is one. The error pointer must not be null.
  if (!client.GetText(digestUrl, &digestText, MaxServerText) || ParseSha256(digestText).isEmpty()) {
    *error = SafeFormat(_("%s hash file not found!"), {QStringLiteral("SHA256")});
    if (!client.LastError().isEmpty())
      *error += QStringLiteral(" (") + client.LastError() + u')';
    return false;
  }
  const QString expected = ParseSha256(digestText);
  try {
    TSafeFile file(fileName, 0644);
    if (!client.Get(url, [&file](const char* data, qint64 size) {
          file.Write(data, size);
          return true;
        }, progress)) {
      *error = client.LastError();
      return false;
    }
    // The digest is taken from the temporary file as it was written, not from the data in passing,
    // so a fault in writing is noticed too.
    TFileStream written(file.TempPath(), fmOpenRead, true);
    if (StreamHashHex(hkSha256, written).compare(expected, Qt::CaseInsensitive) != 0) {
      *error = SafeFormat(_("%s verification failed!"), {QStringLiteral("SHA256")});
      return false;
    }
    // Only this step puts the download under its final name; the returns above leave before it.
    file.Commit();
  } catch (const Exception& e) {
    *error = e.Message();
    return false;
  }
  return true;
}

QStringList RemoveEarlierDownloads(const QString& keepFile, const QString& stem)
{
  QStringList removed;
  const QFileInfo keep(keepFile);
  // With "app-2.zip" to keep and the stem "app", the pattern is "app*.zip". The stem must not be
  // empty, or each file with that extension would match.
  const QString suffix = keep.suffix().isEmpty() ? QString() : u'.' + keep.suffix();
  const QDir dir = keep.absoluteDir();
  for (const QFileInfo& f : dir.entryInfoList({stem + u'*' + suffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    // The new file matches the pattern as well and must be spared, as must temporary files, which
    // may belong to a download still running.
    if (f.fileName() == keep.fileName() || IsTempFileName(f.fileName()))
      continue;
    // A file that cannot be removed is left out of the result and does not stop the loop.
    if (QFile::remove(f.absoluteFilePath()))
      removed << f.fileName();
  }
  return removed;
}

namespace WebUpdate {

TUpdateThread::TUpdateThread(const QString& url, const QString& verName, const QString& version,
                             const THttpsOptions& options, int level, bool showFault, QObject* parent)
    : QThread(parent), FUrl(url), FVerName(verName), FVersion(version), FLevel(level), FShowFault(showFault),
      FClient(options)
{
  setObjectName(QStringLiteral("TUpdateThread"));
}

void TUpdateThread::Cancel()
{
  // The flag is set before the client is stopped, so run finds it set when the broken request
  // returns.
  FCancelled = true;
  FClient.Cancel();
}

void TUpdateThread::run()
{
  // Qt sets a priority only on a running thread, hence here and not in the constructor.
  setPriority(QThread::LowPriority);
  // This stays the result unless a version is read, so a failed request and an empty answer both
  // end as no server.
  FUpdateStatus = TUpdateStatus::usNoServer;
  QByteArray text;
  if (FUrl.isEmpty()) {
    FErrorMsg = _("Invalid IP Address");
  } else if (!FClient.GetText(FUrl + FVerName, &text, MaxServerText)) {
    FErrorMsg = FClient.LastError().isEmpty() ? _("Unknown error") : FClient.LastError();
    // Drops what arrived before the failure, so that part of an answer is not taken for a version.
    text.clear();
  }
  const QString version = ParseVersionFile(text);
  if (!version.isEmpty()) {
    if (IsNewerVersion(FVersion, version, FLevel)) {
      FUpdateStatus = TUpdateStatus::usAvail;
      // FVersion holds the installed version until here and the server's from now on; it changes
      // only when that one is newer.
      FVersion = version;
    } else {
      FUpdateStatus = TUpdateStatus::usNotAvail;
    }
  }
  // Tested last, so a cancelled check reports the cancel even if an answer had already come in.
  if (FCancelled)
    FUpdateStatus = TUpdateStatus::usCancel;
}

}  // namespace WebUpdate
