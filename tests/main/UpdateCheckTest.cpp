// The update check without windows: versions compared part by part, the
// server's files read as they are published, the weekly due date, the
// settings as Python's configparser sees them (the proxy password never in
// the clear), and downloads from a real HTTPS server on 127.0.0.1 that are
// kept only when their SHA-256 digest (as sha256sum writes it) matches.
#include "foundation/IniFileUtils.h"
#include "foundation/Preferences.h"
#include "main/UpdateCheck.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/HttpsTestServer.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// Each row gives the installed version, the offered one and whether the offer counts as newer.
// Equal versions give false, so a check that finds the installed release again offers nothing.
TEST(UpdateVersions, ComparedPartByPart)
{
  struct TCase {
    const char* Old;
    const char* New;
    bool Newer;
  };
  const TCase cases[] = {
      {"6.3.11.5", "6.3.12.0", true},  {"6.3.99.0", "6.4", true},      {"6.3.12.0", "6.3.12", false},
      {"6.3.12", "6.3.12.0", false},   {"6.3.12.0", "6.3.11.9", false}, {"6.3.99", "6.3.100", true},
      {"6.3.100", "6.3.99", false},    {"6.3.0", "6.3.0.1", true},      {"6.3.0", "garbage", false},
      {"", "6.3.0", true},             {"6.3.0.0.9", "6.3.0.0.1", false}, {"6.3.x.1", "6.3.0.2", true},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(IsNewerVersion(c.Old, c.New), c.Newer) << c.Old << " -> " << c.New;
  // With five levels the fifth part is compared as well, and 9 against 1 decides.
  EXPECT_TRUE(IsNewerVersion("6.3.0.0.1", "6.3.0.0.9", 5)) << "levels limit the parts";
}

TEST(UpdateFiles, VersionLocationAndDigestAsPublished)
{
  // The version ends at a bar or a line break, whichever comes first, and the spaces, tabs and
  // carriage returns around it are dropped.
  for (const char* text : {"6.3.12.0|build", "6.3.12.0\r\nbuild", "6.3.12.0\nbuild", " 6.3.12.0 \t\n", "6.3.12.0"})
    EXPECT_EQ(ParseVersionFile(text), "6.3.12.0") << text;
  EXPECT_EQ(ParseVersionFile(""), "");

  // The address ends with a slash because file names are appended to it directly.
  const QString base = "https://up.example/tarnwick/download/";
  // The location file lies beside the version file and differs from it in the extension alone.
  EXPECT_EQ(LocationFileUrl(base + UpdateVersionFile), base + "tn-setup-x64-63.loc");
  struct TCase {
    const char* Text;
    QString Url;
    bool Ok;
  };
  // A single field is a file name below the base address. Two fields, split by a bar or a line
  // break, are a directory address and a file name that are joined. Refused are a plain http
  // directory, a name that contains a path (it could lead out of the download folder), and text
  // without any name.
  const TCase cases[] = {
      {"tn-setup-x64-6312.run", base + "tn-setup-x64-6312.run", true},
      {"tn-setup-x64-6312.run\r\n", base + "tn-setup-x64-6312.run", true},
      {"https://mirror.example/files/|tn-setup-x64-6312.run", "https://mirror.example/files/tn-setup-x64-6312.run", true},
      {"https://mirror.example/files/\ntn-setup-x64-6312.run", "https://mirror.example/files/tn-setup-x64-6312.run",
       true},
      {"http://mirror.example/files/|tn-setup-x64-6312.run", "", false},
      {"https://mirror.example/|../../.bashrc", "", false},
      {"https://mirror.example/|sub/file.run", "", false},
      {"", "", false},
      {"|", "", false},
  };
  for (const TCase& c : cases) {
    const TDownloadInfo info = ParseLocationFile(c.Text, base);
    EXPECT_EQ(info.Ok(), c.Ok) << c.Text << ": " << info.Error.toStdString();
    // A refused row has no address to compare, so its empty Url is a filler.
    if (c.Ok)
      EXPECT_EQ(info.Url, c.Url) << c.Text;
  }
  EXPECT_TRUE(ParseLocationFile("http://x/|f.run", base).Error.contains("only https"));

  // The digest address replaces the last extension, so .run becomes .sha256 in the same directory.
  EXPECT_EQ(DigestFileUrl(base + "tn-setup-x64-6312.run"), base + "tn-setup-x64-6312.sha256");
  // A SHA-256 digest has 32 bytes, written as 64 hexadecimal digits.
  const QString hex(64, 'a');
  // Capital digits come back in lower case, and the file name that sha256sum writes after the
  // digest is ignored.
  EXPECT_EQ(ParseSha256((hex.toUpper() + "  tn-setup.run\n").toLatin1()), hex);
  EXPECT_EQ(ParseSha256(("\r\n " + hex + " \r\n").toLatin1()), hex);
  // No text, one digit too few, one too many and a letter beyond f all give an empty result, not a
  // shortened or padded digest.
  for (const QByteArray bad : {QByteArray(), QByteArray(63, 'a'), QByteArray(65, 'a'), QByteArray(64, 'g')})
    EXPECT_EQ(ParseSha256(bad), "") << bad.toStdString();
}

TEST(UpdateDue, WeeklyOnTheChosenDay)
{
  const QDate wed(2025, 1, 22);  // a Wednesday, week day 3
  struct TCase {
    const char* Name;
    QDate Today;
    QDate Last;
    bool Due;
    QDate NewLast;
  };
  // A check falls due on the chosen day once a week has passed, or on a later day if that day was
  // missed. The recorded date is the chosen day, not today: on Friday 31 January the last check
  // becomes Wednesday 29 January, so the rhythm stays on Wednesdays. On Tuesday 4 February it is
  // still 29 January. Without an earlier check, Thursday 23 January is due and records the 22nd.
  const TCase cases[] = {
      {"six days later, a Tuesday", wed.addDays(6), wed, false, {}},
      {"the next Wednesday", wed.addDays(7), wed, true, wed.addDays(7)},
      {"a Wednesday checked yesterday", wed.addDays(7), wed.addDays(6), false, {}},
      {"after a pause, a Friday", wed.addDays(9), wed, true, wed.addDays(7)},
      {"after a pause, a Tuesday", wed.addDays(13), wed, true, wed.addDays(7)},
      {"never checked", wed.addDays(1), QDate(), true, wed},
  };
  for (const TCase& c : cases) {
    const TUpdateDue due = CheckUpdateDay(c.Today, 3, c.Last);
    EXPECT_EQ(due.Due, c.Due) << c.Name;
    // The new date has a meaning only when a check is due; the other rows leave it null.
    if (c.Due)
      EXPECT_EQ(due.LastCheck, c.NewLast) << c.Name;
  }
  // Many calls, because a single result within 1 to 7 would say little if the choice varies from
  // call to call.
  for (int i = 0; i < 50; ++i) {
    const int day = ChooseUpdateDay();
    EXPECT_TRUE(day >= 1 && day <= 7) << day;
  }
  EXPECT_EQ(LastCheckText(wed), "45679 ; 2025-01-22");
}

// The configuration file's sections as Python's configparser reads them.
QString PyCfg(const QString& file, const QString& section, const QString& key)
{
  // The options keep the reader strict: without interpolation a percent sign stays plain text, and
  // optionxform=str makes a key in other letter case count as missing. A missing key prints a
  // marker, while a missing section raises an error and so gives a nonzero exit code.
  const TToolResult r = RunPython("import configparser, sys\n"
                                  "c = configparser.ConfigParser(interpolation=None)\n"
                                  "c.optionxform = str\n"
                                  "c.read(sys.argv[1], encoding='utf-16')\n"
                                  "print(c[sys.argv[2]].get(sys.argv[3], '<missing>'))\n",
                                  {file, section, key});
  // EXPECT, since the ASSERT macros return without a value and do not compile in a function that
  // returns one.
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  return Out(r);
}

TEST(UpdateSettings, WrittenAsTheFileFormatAndReadBack)
{
  TTempDir tmp;
  const QString cfg = tmp.File("Tarnwick.cfg");
  // Written before the update settings, so that the later check shows whether saving them leaves a
  // foreign section alone.
  WriteIniBool(cfg, "Config", "DarkMode", true);
  TTnStartSettings prefs;
  prefs.CheckUpdates = true;
  prefs.ProxySettings = {true, "proxy.example", "alice", "pa55-w0rd", 3128};
  SaveUpdateSettings(cfg, prefs);
  TUpdateSettings s;
  s.DownloadDir = "/home/alice/Downloads/Tarnwick/Setup/";
  s.CleanUpDl = false;
  SaveUpdateState(cfg, s, "6.3.12.0");
  SaveUpdateDay(cfg, 3);
  SetLastCheck(cfg, QDate(2025, 1, 22));

  EXPECT_EQ(PyCfg(cfg, "Config", "DarkMode"), "1") << "other sections stay";
  EXPECT_EQ(PyCfg(cfg, "Updates", "AutoUpdate"), "1");
  EXPECT_EQ(PyCfg(cfg, "Updates", "LastCheckedVersion"), "6.3.12.0");
  EXPECT_EQ(PyCfg(cfg, "Updates", "DeleteOlderVersion"), "0");
  // The test never sets this value; it is what a default TUpdateSettings saves.
  EXPECT_EQ(PyCfg(cfg, "Updates", "UseHashCheck"), "2");
  EXPECT_EQ(PyCfg(cfg, "Updates", "WeekDay"), "3");
  // Python's parser does not treat a semicolon after a value as a comment by default, so the whole
  // text comes back, day number and date.
  EXPECT_EQ(PyCfg(cfg, "Updates", "LastCheck"), "45679 ; 2025-01-22");
  EXPECT_EQ(PyCfg(cfg, "Proxy", "Server"), "proxy.example");
  EXPECT_EQ(PyCfg(cfg, "Proxy", "Port"), "3128");
  const QString stored = PyCfg(cfg, "Proxy", "Password");
  EXPECT_FALSE(stored.isEmpty());
  EXPECT_FALSE(stored.contains("pa55")) << stored.toStdString();
  EXPECT_FALSE(QFile(cfg).readAll().contains("pa55"));
  // In Qt's permission flags 0x0070 are the group's bits and 0x0007 those of all others, so the
  // mask finds any access beyond the owner's.
  EXPECT_EQ(QFileInfo(cfg).permissions() & 0x0077, 0) << "a file with a password is the owner's only";

  // Fresh objects, so that the values compared below come from the file and not from what was
  // saved.
  TUpdateSettings read;
  TTnStartSettings readPrefs;
  LoadUpdateSettings(cfg, read, readPrefs);
  // The comparison includes the password, so the stored form must be reversible although it does
  // not show the clear text.
  EXPECT_EQ(readPrefs.ProxySettings, prefs.ProxySettings);
  EXPECT_TRUE(readPrefs.CheckUpdates);
  EXPECT_EQ(read.LastCheckedVersion, "6.3.12.0");
  EXPECT_EQ(read.DownloadDir, s.DownloadDir);
  EXPECT_FALSE(read.CleanUpDl);
  EXPECT_EQ(read.UpdateDay, 3);
  EXPECT_EQ(read.LastUpdateCheck, QDate(2025, 1, 22));
  // No address was saved, so the built-in one is filled in.
  EXPECT_EQ(read.Url, DefaultUpdateUrl());
  EXPECT_TRUE(DefaultUpdateUrl().startsWith("https://") && DefaultUpdateUrl().endsWith("/tarnwick/download/"));

  // Older files: the MD5 choice and odd values read as the safe defaults.
  WriteIniString(cfg, "Updates", "UseHashCheck", "1");
  // Week days run from 1 to 7; 9 is read as 0, no chosen day.
  WriteIniString(cfg, "Updates", "WeekDay", "9");
  // A text without a usable day is read as yesterday.
  WriteIniString(cfg, "Updates", "LastCheck", "0 ; none");
  WriteIniString(cfg, "Updates", "Url", "https://mirror.example/t/");
  // The same objects are loaded again, so a rejected value must overwrite the earlier one: the
  // week day goes from 3 to 0 and does not stay at 3.
  LoadUpdateSettings(cfg, read, readPrefs);
  EXPECT_EQ(read.CheckHash, 2);
  EXPECT_EQ(read.UpdateDay, 0);
  EXPECT_EQ(read.LastUpdateCheck, QDate::currentDate().addDays(-1));
  EXPECT_EQ(read.Url, "https://mirror.example/t/");
}

// A server with an installer and the digest sha256sum writes for it.
class UpdateServer : public ::testing::Test {
protected:
  // Runs before each test of the fixture; if an ASSERT fails here, googletest skips the test body.
  void SetUp() override
  {
    ASSERT_TRUE(FServer.Ok()) << FServer.Error().toStdString();
    // The numbers 0 to 19999, each with a space, make 108890 bytes that do not repeat as a block,
    // so a lost or swapped piece changes the digest.
    for (int i = 0; i < 20000; ++i)
      FInstaller += QByteArray::number(i) + ' ';
    FServer.Put("tarnwick/download/tn-setup-x64-6312.run", FInstaller);
    // The digest is taken from a second copy under another name. The name in the digest line thus
    // differs from the download's, and the check must rely on the digest alone.
    const TToolResult sum = RunTool("sha256sum", {FServer.Put("tarnwick/download/x.run", FInstaller)});
    ASSERT_EQ(sum.ExitCode, 0);
    FDigest = sum.Out;
    FServer.Put("tarnwick/download/tn-setup-x64-6312.sha256", FDigest);
  }
  // Options that accept the server's certificate through its own CA file; the same request without
  // that file is refused.
  THttpsOptions Trusted() const
  {
    THttpsOptions o;
    o.CaFile = FServer.CaFile();
    return o;
  }
  QString Download() const { return FServer.Url("tarnwick/download/tn-setup-x64-6312.run"); }

  THttpsTestServer FServer;
  TTempDir FTarget;
  QByteArray FInstaller;
  QByteArray FDigest;
};

TEST_F(UpdateServer, DownloadIsKeptWhenItsDigestMatches)
{
  const QString file = FTarget.File("tn-setup-x64-6312.run");
  THttpsClient client(Trusted());
  QString error;
  // Holds the last progress value, which must reach the full size by the end.
  qint64 seen = 0;
  ASSERT_TRUE(DownloadVerified(client, Download(), file, [&](qint64 done, qint64) { seen = done; }, &error))
      << error.toStdString();
  EXPECT_EQ(ReadWholeFile(file), FInstaller);
  EXPECT_EQ(seen, FInstaller.size());
  EXPECT_FALSE(QFileInfo(file).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther))
      << "nothing downloaded is made executable";
  // The stored file is hashed again by the outside tool. Only the first 64 characters are
  // compared, because the file names after them differ.
  const TToolResult check = RunTool("sha256sum", {file});
  EXPECT_EQ(check.Out.left(64), FDigest.left(64));
  // Hidden files are listed too, so a temporary file left behind would show.
  EXPECT_EQ(QDir(FTarget.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({"tn-setup-x64-6312.run"}));
}

TEST_F(UpdateServer, DownloadIsRefusedWithoutAMatchingDigestAndLeavesNothing)
{
  FServer.Put("tarnwick/download/wrong.run", FInstaller);
  // Well formed but not the digest of the data, so the failure comes from the comparison and not
  // from reading the file.
  FServer.Put("tarnwick/download/wrong.sha256", QByteArray(64, '0') + "  wrong.run\n");
  FServer.Put("tarnwick/download/nodigest.run", FInstaller);
  FServer.Put("tarnwick/download/baddigest.run", FInstaller);
  // An error page in place of the digest is reported like a missing digest file.
  FServer.Put("tarnwick/download/baddigest.sha256", "<html>not found</html>");
  struct TCase {
    const char* Name;
    QString Url;
    QString CaFile;
    const char* Error;
  };
  const QString base = FServer.Url("tarnwick/download/");
  // The last two rows use the installer that has a matching digest, so the certificate or the
  // scheme is the sole reason for refusal.
  const TCase cases[] = {
      {"wrong digest", base + "wrong.run", FServer.CaFile(), "SHA256 verification failed!"},
      {"no digest file", base + "nodigest.run", FServer.CaFile(), "SHA256 hash file not found!"},
      {"no digest in the file", base + "baddigest.run", FServer.CaFile(), "SHA256 hash file not found!"},
      {"untrusted certificate", Download(), QString(), "refused"},
      {"plain http", QString(Download()).replace("https:", "http:"), FServer.CaFile(), "only https"},
  };
  const QString file = FTarget.File("tn-setup-x64-6312.run");
  // A failed download must leave an earlier file of the same name untouched, so each row checks
  // its content again.
  FTarget.Write("tn-setup-x64-6312.run", "the earlier download");
  for (const TCase& c : cases) {
    THttpsOptions o;
    o.CaFile = c.CaFile;
    THttpsClient client(o);
    QString error;
    EXPECT_FALSE(DownloadVerified(client, c.Url, file, {}, &error)) << c.Name;
    EXPECT_TRUE(error.contains(c.Error)) << c.Name << ": " << error.toStdString();
    EXPECT_EQ(ReadWholeFile(file), "the earlier download") << c.Name;
    EXPECT_EQ(QDir(FTarget.Path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << c.Name;
  }
  // The digest is asked for first; the server's request list shows that the installer was not
  // requested after that failed.
  EXPECT_FALSE(FServer.Requests().contains("/tarnwick/download/nodigest.run"))
      << "without a digest the download is not fetched";
}

TEST_F(UpdateServer, ThreadFindsANewerVersionOnlyOverVerifiedHttps)
{
  FServer.Put("tarnwick/download/tn-setup-x64-63.ver", "6.3.12.0|build 7\r\n");
  using WebUpdate::TUpdateStatus;
  struct TCase {
    const char* Name;
    QString Url;
    QString Version;
    QString CaFile;
    TUpdateStatus Status;
    QString Found;
  };
  const QString base = FServer.Url("tarnwick/download/");
  // Unless a newer version is found, Version() stays the one passed in: the second row expects
  // 6.3.12 and not the server's 6.3.12.0. Plain http, a certificate that cannot be verified and an
  // empty address all end as usNoServer.
  const TCase cases[] = {
      {"newer", base, "6.3.11.5", FServer.CaFile(), TUpdateStatus::usAvail, "6.3.12.0"},
      {"same", base, "6.3.12", FServer.CaFile(), TUpdateStatus::usNotAvail, "6.3.12"},
      {"plain http", QString(base).replace("https:", "http:"), "6.3.0", FServer.CaFile(), TUpdateStatus::usNoServer,
       "6.3.0"},
      {"untrusted", base, "6.3.0", QString(), TUpdateStatus::usNoServer, "6.3.0"},
      {"no address", QString(), "6.3.0", FServer.CaFile(), TUpdateStatus::usNoServer, "6.3.0"},
  };
  for (const TCase& c : cases) {
    THttpsOptions o;
    o.CaFile = c.CaFile;
    WebUpdate::TUpdateThread thread(c.Url, UpdateVersionFile, c.Version, o, 4, true);
    thread.start();
    // Once wait returns true the thread has ended, so its results are read while nothing writes
    // them.
    ASSERT_TRUE(thread.wait(60000)) << c.Name;
    EXPECT_EQ(thread.UpdateStatus(), c.Status) << c.Name;
    EXPECT_EQ(thread.Version(), c.Found) << c.Name;
    // A message is present exactly when no server could be used; finding no newer version is not
    // an error.
    EXPECT_EQ(thread.ErrorMsg().isEmpty(), c.Status != TUpdateStatus::usNoServer) << c.Name;
  }
}

TEST(UpdateDownloads, EarlierDownloadsAreRemovedButNothingElse)
{
  TTempDir tmp;
  // Two earlier installers to remove, the current one, and names that miss either the prefix or
  // the .run ending.
  for (const char* name : {"tn-setup-x64-6311.run", "tn-setup-x64-6310.run", "tn-setup-x64-6312.run",
                           "tn-setup-x64-6311.txt", "notes.run", ".tn-setup-x64-6312.run.AbCdEf12.tmp"})
    tmp.Write(name, "x");
  // A directory that fits both the prefix and the ending; it must stay because it is not a file.
  QDir().mkpath(tmp.File("tn-setup-x64-63.d.run"));
  const QStringList removed = RemoveEarlierDownloads(tmp.File("tn-setup-x64-6312.run"), "tn-setup-x64-63");
  // Compared as sets, since the order of the removed names is not part of the result.
  EXPECT_EQ(QSet<QString>(removed.begin(), removed.end()),
            QSet<QString>({"tn-setup-x64-6311.run", "tn-setup-x64-6310.run"}));
  for (const char* kept : {"tn-setup-x64-6312.run", "tn-setup-x64-6311.txt", "notes.run", "tn-setup-x64-63.d.run"})
    EXPECT_TRUE(QFileInfo::exists(tmp.File(kept))) << kept;
}

}  // namespace
