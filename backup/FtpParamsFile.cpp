/*
 * Reads and writes the FTP and proxy settings of a task or job file through two tables of rows,
 * one for each record. A row ties a key to a field with its default and range, or to a pair of
 * functions where the stored form differs from the field. The same table drives both directions,
 * so a key added there is read and written alike. The task cipher travels with the row source and
 * sink, which the password rows use.
 */
#include "backup/FtpParamsFile.h"

#include "backup/TaskIniReader.h"
#include "backup/TaskRowSource.h"
#include "backup/TaskSecrets.h"
#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"


namespace {

constexpr int TimeOffsetBias = 720;
// This bit lies just above the twelve bits that hold the biased minutes, so flag and offset share
// one number without overlap.
constexpr int TimeOffsetInUse = 0x1000;

// "ReplChar" is quoted when it holds a blank or begins with a quote, and
// unquoted on reading, so the set never grows by its own quotes.
QString QuoteInvalidChars(const QString& chars)
{
  if (chars.contains(u' ') || chars.startsWith(u'"'))
    return QuoteIfContains(chars, QString());
  return chars;
}

QString UnquoteInvalidChars(const QString& stored)
{
  // The size test keeps a lone quote, which is both first and last character, from being stripped
  // to nothing. Example: "a ""b" in the file loses its outer quotes and becomes a "b.
  if (stored.size() >= 2 && stored.startsWith(u'"') && stored.endsWith(u'"'))
    return stored.mid(1, stored.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
  return stored;
}

namespace R = SettingRows;
using P = TFtpParams;
using TRow = TSettingRow<P, TTaskRowSource, TTaskRowSink>;

// Kept only when the user chose so.
void WritePassword(const TTaskRowSink& out, const TRowPlace& at, const P& par)
{
  // Without RememberPassword an empty text goes to the sink in place of the password; the record
  // in memory keeps its own.
  const QString stored = par.RememberPassword ? par.Password : QString();
  out.Text(at.Section, at.Key, out.StoredPassword(at.Section, at.Key, stored));
}

void ReadPassword(const TTaskRowSource& in, const TRowPlace& at, P& par)
{
  par.Password = in.Password(at.Section, at.Key);
}

// The offset in minutes, biased, with the bit that it is in use.
void ReadTimeOffset(const TTaskRowSource& in, const TRowPlace& at, P& par)
{
  // A missing key yields the record's own offset without the flag bit, so TimeOffset stays and
  // UseTimeOffset becomes false. Example: 4876 has the bit 4096 set, and the remaining 780 less
  // 720 gives 60 minutes.
  const int offset = in.Number(at.Section, at.Key, par.TimeOffset + TimeOffsetBias);
  par.UseTimeOffset = (offset & TimeOffsetInUse) != 0;
  par.TimeOffset = (offset & 0xFFF) - TimeOffsetBias;
}

void WriteTimeOffset(const TTaskRowSink& out, const TRowPlace& at, const P& par)
{
  // The biased sum must fit twelve bits, so offsets from -720 to 3375 come back unchanged.
  out.Number(at.Section, at.Key, (par.TimeOffset + TimeOffsetBias) | (par.UseTimeOffset ? TimeOffsetInUse : 0));
}

// Missing: the answer's timeout as it stood before "Timeout" is read.
void ReadConnTimeout(const TTaskRowSource& in, const TRowPlace& at, P& par)
{
  par.ConnTimeout = in.Clamped(at.Section, at.Key, par.ResponseTimeOut, 0, 3600000);
}

void WriteConnTimeout(const TTaskRowSink& out, const TRowPlace& at, const P& par)
{
  out.Number(at.Section, at.Key, par.ConnTimeout);
}

void ReadInvalidChars(const TTaskRowSource& in, const TRowPlace& at, P& par)
{
  par.InvalidChars = UnquoteInvalidChars(in.Text(at.Section, at.Key, QString()));
}

void WriteInvalidChars(const TTaskRowSink& out, const TRowPlace& at, const P& par)
{
  out.Text(at.Section, at.Key, QuoteInvalidChars(par.InvalidChars));
}

// The keys of the FTP section in the order they are written; times in
// milliseconds, at most an hour.
const std::vector<TRow>& FtpRows()
{
  // Row order matters beyond the layout of the file: "ConnTimeout" must stay before "Timeout",
  // because its fallback is the ResponseTimeOut the record held before reading. Some keys differ
  // from their fields, such as "Retry" for ConnAttempts, and renaming a key would lose the value
  // in existing files.
  static const std::vector<TRow> rows{
      R::Text<TRow>(QStringLiteral("Host"), &P::Host),
      R::Clamped<TRow, &P::Port>(QStringLiteral("Port"), 21, 0, 65535),
      R::Text<TRow>(QStringLiteral("Username"), &P::Username),
      R::Custom<TRow>(QStringLiteral("Password"), ReadPassword, WritePassword),
      R::Text<TRow>(QStringLiteral("SubDir"), &P::Directory),
      R::Clamped<TRow, &P::SecureMode>(QStringLiteral("UseFTPS"), 0, 0, 3),
      R::Flag<TRow>(QStringLiteral("Passive"), &P::Passive, true),
      R::Flag<TRow>(QStringLiteral("ForceUtf8"), &P::ForceUtf8, false),
      R::Flag<TRow>(QStringLiteral("UseIPv6"), &P::UseIPv6, false),
      R::Flag<TRow>(QStringLiteral("UseOpts"), &P::UseOpts, false),
      R::Flag<TRow>(QStringLiteral("UseExtensions"), &P::UseExts, false),
      R::Flag<TRow>(QStringLiteral("UseHost"), &P::UseHost, false),
      R::Custom<TRow>(QStringLiteral("TimeOffset"), ReadTimeOffset, WriteTimeOffset),
      R::Clamped<TRow, &P::ConnAttempts>(QStringLiteral("Retry"), 1, 0, 100),
      R::Custom<TRow>(QStringLiteral("ConnTimeout"), ReadConnTimeout, WriteConnTimeout),
      R::Clamped<TRow, &P::ResponseTimeOut>(QStringLiteral("Timeout"), 60000, 0, 3600000),
      R::Clamped<TRow, &P::CertVerify>(QStringLiteral("PeerVerify"), 0, 0, 2),
      R::Text<TRow>(QStringLiteral("PeerFingerprint"), &P::Fingerprint),
      R::Clamped<TRow, &P::KeepAlive>(QStringLiteral("KeepAlive"), 0, 0, 3600),
      R::Flag<TRow>(QStringLiteral("LogFile"), &P::WriteLog, false),
      R::InRange<TRow, &P::CaseMode>(QStringLiteral("ChangeNames"), TTextChange::tcLower, TTextChange::tcNone,
                                     TTextChange::tcUpper),
      R::Custom<TRow>(QStringLiteral("ReplChar"), ReadInvalidChars, WriteInvalidChars),
      R::Flag<TRow>(QStringLiteral("Quotes"), &P::Quotes, false),
  };
  return rows;
}

using X = TFtpProxyParams;
using TProxyRow = TSettingRow<X, TTaskRowSource, TTaskRowSink>;

const std::vector<TProxyRow>& ProxyRows()
{
  // The proxy password has no remember switch, unlike the account's.
  static const std::vector<TProxyRow> rows{
      R::Text<TProxyRow>(QStringLiteral("Server"), &X::Server),
      R::Clamped<TProxyRow, &X::Port>(QStringLiteral("Port"), 2121, 0, 65535),
      R::Text<TProxyRow>(QStringLiteral("Username"), &X::Username),
      R::Password<TProxyRow>(QStringLiteral("Password"), &X::Password),
      R::InRange<TProxyRow, &X::Mode>(QStringLiteral("ProxyType"), TFtpProxyType::fpcmNone, TFtpProxyType::fpcmNone,
                                      TFtpProxyType::fpcmUserHostFireWallID),
  };
  return rows;
}

}  // namespace

void ReadFtpParams(const TTaskIniReader& in, const QString& section, TFtpParams& par, const TTaskCipher& cipher)
{
  const TTaskRowSource source(in, &cipher);
  ReadSettingRows(FtpRows(), source, section, par);
  // The proxy section has a fixed name whatever section is passed, so FTP sections in one file
  // share one proxy.
  ReadSettingRows(ProxyRows(), source, ProxySection, par.Proxy);
}

void WriteFtpParams(TMemIniFile& ini, const QString& section, const TFtpParams& par, const TTaskCipher& cipher)
{
  // Erasing first drops keys that have no row and lets the new ones follow the table's order. Only
  // section is erased here, not "Proxy".
  ini.EraseSection(section);
  const TTaskRowSink sink(ini, &cipher);
  WriteSettingRows(FtpRows(), sink, section, par);
  WriteSettingRows(ProxyRows(), sink, ProxySection, par.Proxy);
}
