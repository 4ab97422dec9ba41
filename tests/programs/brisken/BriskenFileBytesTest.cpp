// The exact bytes of "Brisken.ini" as the starter writes it, for the
// defaults and for a file with every value set (passwords as stored),
// against kept files; a kept file read back gives the same values and,
// written again, its bytes.
#include "programs/brisken/BriskenSettings.h"

#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"
#include "transfer/Crypt.h"

#include <gtest/gtest.h>

namespace brisken {
namespace {

const QByteArray Key = StoredPasswordKey(QString());
const TReadDefaults Defaults{QPoint(5, 6), true, QStringLiteral("Bericht")};

// A written file holds the window's place.
TBriskenSettings DefaultSettings(const TTempDir&)
{
  const TMemIniFile empty{QString()};
  TBriskenSettings s = ReadBriskenSettings(empty, Defaults, Key);
  s.Placed = true;
  return s;
}

TBriskenSettings FullSettings(const TTempDir& dir)
{
  TBriskenSettings s;
  s.Top = -3;
  s.Left = 1280;
  s.Placed = true;
  s.LastTask = QStringLiteral("Wöchentlich");
  s.LastDir = QStringLiteral("/home/jörg/Aufträge/");
  TMailData& m = s.Mail;
  m.SMTP = QStringLiteral("smtp.example.org");
  m.Port = 587;
  m.Username = QStringLiteral("jörg");
  m.Password = QStringLiteral("mäil pass");
  m.Sender = QString();
  m.ReplyTo = QStringLiteral("ops@example.org");
  m.Recipients = QStringLiteral("a@example.org,b@example.org");
  m.Subject = QStringLiteral("Sicherung %result%");
  m.SecureMode = TSecTransfer::stImplicit;
  m.Enabled = true;
  TTaskProperties g(QStringLiteral("Wöchentlich"));
  g.AltLogDir = QStringLiteral("/var/log/tarnwick/");
  g.User = QStringLiteral("backup");
  g.Pwd = QStringLiteral("grüße 1234");
  g.PwdPrompt = false;
  g.NoSplash = true;
  g.PlaySound = false;
  g.ParProc = true;
  g.RunAs = true;
  g.StartDelay = 3600;
  g.Delay = 0;
  g.Status = 4;
  g.AddTask(dir.Write(QStringLiteral("tasks/Büro.buj"), "[Global]\r\n"), true);
  g.AddTask(dir.Write(QStringLiteral("tasks/off.buj"), "[Global]\r\n"), false);
  s.Groups.push_back(g);
  TTaskProperties empty(QStringLiteral("Leer"));
  empty.Index = 1;
  s.Groups.push_back(empty);
  return s;
}

struct TCase {
  const char* Kept;
  TBriskenSettings (*Make)(const TTempDir& dir);
};

class BriskenFileBytes : public ::testing::TestWithParam<TCase> {};

// The ciphers salt every password afresh: the stored forms of a written
// file stand in the kept file as placeholders, which the kept file read
// back gets fresh stored forms for.
TKeptPlaceholders Placeholders(const TTempDir& dir, const QString& written, const TBriskenSettings& s)
{
  TKeptPlaceholders p{{QStringLiteral("@VERSION@"), GetVersionText(4, QStringLiteral("0.0.0.0"))},
                      {QStringLiteral("@BASE@"), dir.Path()}};
  const TMemIniFile ini(written);
  const QString mail = ini.ReadString(QStringLiteral("Mail"), QStringLiteral("Password"), QString());
  const QString group = ini.ReadString(QStringLiteral("Task00"), QStringLiteral("Password"), QString());
  if (!s.Mail.Password.isEmpty())
    p.push_back({QStringLiteral("@MAILPASSWORD@"), written.isEmpty() ? EncryptPasswordText(Key, s.Mail.Password) : mail});
  if (!s.Groups.empty() && !s.Groups[0].Pwd.isEmpty())
    p.push_back({QStringLiteral("@GROUPPASSWORD@"), written.isEmpty() ? EncryptPasswordText(Key, s.Groups[0].Pwd) : group});
  return p;
}

}  // namespace

TEST_P(BriskenFileBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TBriskenSettings s = GetParam().Make(dir);
  const QString kept = QString::fromLatin1(GetParam().Kept);
  const QString out = dir.File(QStringLiteral("out.ini"));
  SaveBriskenSettings(out, s, Key);
  ExpectKeptBytes(dir.Read(QStringLiteral("out.ini")), kept, Placeholders(dir, out, s));

  const QString in = PutKeptFile(kept, dir.File(QStringLiteral("in.ini")), Placeholders(dir, QString(), s));
  const TBriskenSettings read = LoadBriskenSettings(in, Defaults, Key);
  EXPECT_EQ(read, s);
  const QString again = dir.File(QStringLiteral("again.ini"));
  SaveBriskenSettings(again, read, Key);
  ExpectKeptBytes(dir.Read(QStringLiteral("again.ini")), kept, Placeholders(dir, again, s));
}

INSTANTIATE_TEST_SUITE_P(Files, BriskenFileBytes,
                         ::testing::Values(TCase{"defaults.ini", DefaultSettings}, TCase{"full.ini", FullSettings}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).toStdString();
                         });

}  // namespace brisken
