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
  return !name.isEmpty() && name != u'.' && name != QStringLiteral("..") && !name.contains(u'/') &&
         !name.contains(QChar(0));
}

void WriteCfg(const QString& cfgFile, const std::function<void(TMemIniFile&)>& write, bool secret = false)
{
  if (cfgFile.isEmpty())
    return;
  TMemIniFile ini(cfgFile);
  write(ini);
  ini.UpdateFile();
  if (secret)
    QFile::setPermissions(cfgFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace

QString DefaultUpdateUrl()
{
  return QStringLiteral("https://" TN_UPDATE_HOST "/tarnwick/download/");
}

bool IsNewerVersion(const QString& oldVersion, const QString& newVersion, int levels)
{
  return VersionParts(oldVersion, levels) < VersionParts(newVersion, levels);
}

QStringList ServerFields(const QByteArray& text)
{
  QString s = QString::fromUtf8(text);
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
  if (!IsPlainFileName(file))
    info.Error = SafeFormat(_("The location file names no plain file (\"%s\")."), {file});
  else if (!ParseHttpsUrl(info.Url).Ok)
    info.Error = SafeFormat(_("Refused \"%s\": only https addresses are allowed."), {info.Url});
  return info;
}

QString DigestFileUrl(const QString& downloadUrl)
{
  return ReplaceFileExt(downloadUrl, QStringLiteral(".sha256"));
}

QString ParseSha256(const QByteArray& text)
{
  static const QRegularExpression digest(QStringLiteral("^([0-9A-Fa-f]{64})(\\s|$)"));
  const QRegularExpressionMatch m = digest.match(QString::fromLatin1(text).trimmed());
  return m.hasMatch() ? m.captured(1).toLower() : QString();
}

TUpdateDue CheckUpdateDay(const QDate& today, int updateDay, const QDate& lastCheck)
{
  TUpdateDue due;
  const int d = today.dayOfWeek();
  const qint64 passed = lastCheck.isValid() ? lastCheck.daysTo(today) : 8;
  due.Due = (d == updateDay && passed > 6) || passed > 7;
  if (due.Due)
    due.LastCheck = today.addDays(-((d - updateDay + 7) % 7));
  return due;
}

int ChooseUpdateDay()
{
  return int(QRandomGenerator::system()->bounded(1, 8));
}

QString LastCheckText(const QDate& date)
{
  const qint64 days = DayZero.daysTo(date);
  return QString::number(days) + DateCommentStr(TDateTime(days));
}

void LoadUpdateSettings(const QString& cfgFile, TUpdateSettings& s, TTnStartSettings& prefs)
{
  s.Url = DefaultUpdateUrl();
  s.LastUpdateCheck = QDate::currentDate().addDays(-1);
  if (cfgFile.isEmpty() || !QFileInfo::exists(cfgFile))
    return;
  try {
    const TMemIniFile ini(cfgFile);
    s.Url = ini.ReadString(Updates, QStringLiteral("Url"), s.Url);
    s.CaFile = ini.ReadString(Updates, QStringLiteral("CaFile"), QString());
    s.DownloadPage = ini.ReadString(Updates, QStringLiteral("DownloadPage"), s.DownloadPage);
    s.DownloadDir = ini.ReadString(Updates, QStringLiteral("DownloadDir"), QString());
    s.LastCheckedVersion = ini.ReadString(Updates, QStringLiteral("LastCheckedVersion"), QString());
    s.CleanUpDl = ini.ReadBool(Updates, QStringLiteral("DeleteOlderVersion"), true);
    // Only SHA-256 verifies a download; the stored choice is kept as it is.
    s.CheckHash = 2;
    s.UpdateDay = ini.ReadInteger(Updates, QStringLiteral("WeekDay"), 0);
    if (s.UpdateDay < 0 || s.UpdateDay > 7)
      s.UpdateDay = 0;
    const qint64 day = IntBeforeChar(ini.ReadString(Updates, QStringLiteral("LastCheck"), QString()), u';', 0);
    if (day > 0)
      s.LastUpdateCheck = DayZero.addDays(day);
    prefs.CheckUpdates = ini.ReadBool(Updates, QStringLiteral("AutoUpdate"), prefs.CheckUpdates);
    TProxyParams& p = prefs.ProxySettings;
    p.UseProxy = ini.ReadBool(Proxy, QStringLiteral("UseProxy"), p.UseProxy);
    p.Server = ini.ReadString(Proxy, QStringLiteral("Server"), p.Server);
    p.Username = ini.ReadString(Proxy, QStringLiteral("Username"), p.Username);
    p.Port = ini.ReadInteger(Proxy, QStringLiteral("Port"), p.Port);
    p.Password.clear();
    const QString stored = ini.ReadString(Proxy, QStringLiteral("Password"), QString());
    if (!stored.isEmpty() && !TryDecryptPasswordText(StoredPasswordKey(cfgFile), stored, &p.Password))
      qCWarning(lcFoundation) << "the stored proxy password does not decipher";
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << "update settings not read:" << e.Message();
  }
}

void SaveUpdateSettings(const QString& cfgFile, const TTnStartSettings& prefs)
{
  const TProxyParams& p = prefs.ProxySettings;
  const QString password =
      p.Password.isEmpty() || cfgFile.isEmpty() ? QString() : EncryptPasswordText(StoredPasswordKey(cfgFile), p.Password);
  WriteCfg(
      cfgFile,
      [&](TMemIniFile& ini) {
        ini.WriteBool(Updates, QStringLiteral("AutoUpdate"), prefs.CheckUpdates);
        ini.WriteBool(Proxy, QStringLiteral("UseProxy"), p.UseProxy);
        ini.WriteString(Proxy, QStringLiteral("Server"), p.Server);
        ini.WriteString(Proxy, QStringLiteral("Username"), p.Username);
        ini.WriteInteger(Proxy, QStringLiteral("Port"), p.Port);
        ini.WriteString(Proxy, QStringLiteral("Password"), password);
      },
      !password.isEmpty());
}

void SaveUpdateState(const QString& cfgFile, const TUpdateSettings& s, const QString& version)
{
  WriteCfg(cfgFile, [&](TMemIniFile& ini) {
    ini.WriteString(Updates, QStringLiteral("DownloadDir"), s.DownloadDir);
    ini.WriteBool(Updates, QStringLiteral("DeleteOlderVersion"), s.CleanUpDl);
    ini.WriteInteger(Updates, QStringLiteral("UseHashCheck"), s.CheckHash);
    ini.WriteString(Updates, QStringLiteral("LastCheckedVersion"), version);
  });
}

void SaveUpdateDay(const QString& cfgFile, int updateDay)
{
  WriteCfg(cfgFile, [&](TMemIniFile& ini) { ini.WriteInteger(Updates, QStringLiteral("WeekDay"), updateDay); });
}

void SetLastCheck(const QString& cfgFile, const QDate& date)
{
  WriteCfg(cfgFile, [&](TMemIniFile& ini) { ini.WriteString(Updates, QStringLiteral("LastCheck"), LastCheckText(date)); });
}

THttpsOptions UpdateHttpsOptions(const TUpdateSettings& settings, const TProxyParams& proxy)
{
  THttpsOptions o;
  o.CaFile = settings.CaFile;
  o.TimeoutMs = 10000;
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
    TFileStream written(file.TempPath(), fmOpenRead, true);
    if (StreamHashHex(hkSha256, written).compare(expected, Qt::CaseInsensitive) != 0) {
      *error = SafeFormat(_("%s verification failed!"), {QStringLiteral("SHA256")});
      return false;
    }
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
  const QString suffix = keep.suffix().isEmpty() ? QString() : u'.' + keep.suffix();
  const QDir dir = keep.absoluteDir();
  for (const QFileInfo& f : dir.entryInfoList({stem + u'*' + suffix}, QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
    if (f.fileName() == keep.fileName() || IsTempFileName(f.fileName()))
      continue;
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
  FCancelled = true;
  FClient.Cancel();
}

void TUpdateThread::run()
{
  setPriority(QThread::LowPriority);
  FUpdateStatus = TUpdateStatus::usNoServer;
  QByteArray text;
  if (FUrl.isEmpty()) {
    FErrorMsg = _("Invalid IP Address");
  } else if (!FClient.GetText(FUrl + FVerName, &text, MaxServerText)) {
    FErrorMsg = FClient.LastError().isEmpty() ? _("Unknown error") : FClient.LastError();
    text.clear();
  }
  const QString version = ParseVersionFile(text);
  if (!version.isEmpty()) {
    if (IsNewerVersion(FVersion, version, FLevel)) {
      FUpdateStatus = TUpdateStatus::usAvail;
      FVersion = version;
    } else {
      FUpdateStatus = TUpdateStatus::usNotAvail;
    }
  }
  if (FCancelled)
    FUpdateStatus = TUpdateStatus::usCancel;
}

}  // namespace WebUpdate
