// The exact bytes of "Sentrel.ini" as the watchdog writes it on closing, for
// the defaults and for a file with every value set, against kept files; a
// kept file read back gives the same values and, written again, its bytes.
#include "programs/sentrel/SentrelSettings.h"

#include "foundation/IniFileUtils.h"
#include "foundation/InitProg.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"


#include <gtest/gtest.h>

namespace sentrel {
namespace {

// Both reads in the test fall back to these same values, so a setting a file leaves out comes back
// alike each time.
const TSentrelDefaults Defaults{QPoint(40, 30), QSize(600, 400), QStringLiteral("/home/me/Documents")};

// The folder is not used here; the parameter only gives this the same signature as FullConfig, so
// that both fit the pointer in TCase.
TSentrelConfig DefaultConfig(const TTempDir&)
{
  const TMemIniFile empty{QString()};
  return ReadSentrelConfig(empty, Defaults);
}

TSentrelConfig FullConfig(const TTempDir& dir)
{
  TSentrelConfig c;
  c.Top = -12;
  c.Left = 1900;
  // Just above the least height of 400 that reading gives back, so the value survives the round
  // trip unraised.
  c.Height = 401;
  c.Width = 0;
  c.JobDir = QStringLiteral("/home/jörg/Aufträge/");
  c.Interval = 7200;
  c.SysTray = true;
  c.WriteLog = true;
  // Both task files must exist on disk, because reading drops an entry whose task file is missing
  // and the result would no longer equal this one.
  const QString task = dir.Write(QStringLiteral("tasks/Tägliche Sicherung.buj"), "[Global]\r\n");
  const QString other = dir.Write(QStringLiteral("tasks/other.buj"), "[Global]\r\n");
  c.Entries.push_back({task, QStringLiteral("/home/jörg/Dokumente"), 3, true,
                       {QStringLiteral("Brief ä.odt"), QStringLiteral("sub/x=y.txt")},
                       QDateTime(QDate(2026, 3, 1), QTime(12, 30, 5, 250), Qt::UTC)});
  // The counterpart to the full entry: no folder, no files and an invalid time, so that empty
  // fields are compared too.
  c.Entries.push_back({other, QString(), 0, false, {}, QDateTime()});
  return c;
}

// As the watchdog's window saves it.
QByteArray Written(const QString& file, const TSentrelConfig& c)
{
  TUnicodeIniFile ini(file, TIniOpen::ForWrite);
  ini.DeleteKey(QStringLiteral("Unicode"), QStringLiteral("Sentrel"));
  ini.WriteProgramInfo(QStringLiteral("Program"), QStringLiteral("Sentrel"));
  ini.WriteProgramInfo(QStringLiteral("Version"), GetVersionText(4, QStringLiteral("0.0.0.0")));
  WriteSentrelConfig(ini, c);
  // Must come before the file is read below, which takes the bytes from the disk and not from the
  // ini object.
  ini.Save();
  return ReadWholeFile(file);
}

struct TCase {
  const char* Kept;
  TSentrelConfig (*Make)(const TTempDir& dir);
};

class SentrelFileBytes : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(SentrelFileBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  // Version and temporary folder differ between builds and runs, so the kept files carry these
  // marks in their place.
  const TKeptPlaceholders placeholders{{QStringLiteral("@VERSION@"), GetVersionText(4, QStringLiteral("0.0.0.0"))},
                                       {QStringLiteral("@BASE@"), dir.Path()}};
  const TSentrelConfig c = GetParam().Make(dir);
  const QString kept = QString::fromLatin1(GetParam().Kept);
  ExpectKeptBytes(Written(dir.File(QStringLiteral("out.ini")), c), kept, placeholders);

  // The marks are filled in with this run's folder, so the task paths in the kept file lead to the
  // files Make has just written.
  const QString in = PutKeptFile(kept, dir.File(QStringLiteral("in.ini")), placeholders);
  // Reads the kept file rather than out.ini, so an error that writer and reader share cannot
  // cancel itself out.
  const TSentrelConfig read = ReadSentrelConfig(TUnicodeIniFile(in, TIniOpen::ForRead), Defaults);
  EXPECT_EQ(read, c);
  ExpectKeptBytes(Written(dir.File(QStringLiteral("again.ini")), read), kept, placeholders);
}

INSTANTIATE_TEST_SUITE_P(Files, SentrelFileBytes,
                         ::testing::Values(TCase{"defaults.ini", DefaultConfig}, TCase{"full.ini", FullConfig}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "full.ini" becomes "full".
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).toStdString();
                         });

}  // namespace sentrel
