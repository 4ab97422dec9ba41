// The exact bytes of "Almanor.ini" as the planner writes it, for the
// defaults and for a file with every value set, against kept files; a kept
// file read back gives the same values and, written again, its bytes.
#include "programs/almanor/AlmanorSettings.h"

#include "foundation/InitProg.h"
#include "foundation/IniFileUtils.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace almanor {
namespace {

// The position and folder stand in for what the caller supplies when the file has none; they end
// up in defaults.ini, so changing them means changing that kept file.
const QPoint Position(7, 8);
const QString JobDir = QStringLiteral("/home/jörg/Aufträge/");

// The settings come from the reader itself, given no keys, so the kept file pins the reader's
// defaults and not a copy of them written here.
TAlmanorSettings DefaultSettings()
{
  const TMemIniFile empty{QString()};
  return ReadAlmanorSettings(empty, Position, JobDir);
}

// Values are chosen at the edges: a negative Top, the largest and smallest Cycles, the most Steps,
// and umlauts in name and paths to test the encoding.
TAlmanorSettings FullSettings()
{
  TAlmanorSettings s;
  s.Top = -20;
  s.Left = 3000;
  s.JobDir = QStringLiteral("/srv/Sicherungsaufträge/");
  TSchedTask weekly;
  weekly.SName = QStringLiteral("Wöchentlich");
  weekly.Task = QStringLiteral("/srv/Sicherungsaufträge/Büro.buj");
  weekly.Cycles = MaxCycles;
  weekly.Steps = WeeklySteps;
  weekly.FirstDay = 7;
  weekly.NextCyc = 12;
  weekly.LastFull = 8;
  weekly.LastDay = 46000;
  weekly.Diff = false;
  weekly.Silent = true;
  TSchedTask steps;
  // An empty name must come back empty; it must not turn into "Sched01", the name a missing
  // section gets.
  steps.SName = QString();
  steps.Task = QString();
  steps.Cycles = MinCycles;
  steps.Steps = MaxSteps;
  steps.FirstDay = 0;
  s.Schedules = {weekly, steps};
  return s;
}

struct TCase {
  const char* Kept;
  TAlmanorSettings (*Make)();
};

class AlmanorFileBytes : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(AlmanorFileBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  // The version text changes with the program, so the kept files hold @VERSION@ in its place and
  // need no new bytes for each version.
  const TKeptPlaceholders placeholders{{QStringLiteral("@VERSION@"), GetVersionText(4, QStringLiteral("0.0.0.0"))}};
  const TAlmanorSettings s = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  SaveAlmanorSettings(dir.File(QStringLiteral("out.ini")), s);
  ExpectKeptBytes(dir.Read(QStringLiteral("out.ini")), kept, placeholders);

  // The kept file is read here, not out.ini, so a fault shared by writer and reader cannot hide.
  const QString in = PutKeptFile(kept, dir.File(QStringLiteral("in.ini")), placeholders);
  QString error;
  const TAlmanorSettings read = LoadAlmanorSettings(in, Position, JobDir, &error);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(read, s);
  SaveAlmanorSettings(dir.File(QStringLiteral("again.ini")), read);
  ExpectKeptBytes(dir.Read(QStringLiteral("again.ini")), kept, placeholders);
}

INSTANTIATE_TEST_SUITE_P(Files, AlmanorFileBytes,
                         ::testing::Values(TCase{"defaults.ini", DefaultSettings}, TCase{"full.ini", FullSettings}),
                         [](const auto& info) {
                           // A dot is not allowed in a test name, so "defaults.ini" is cut to
                           // "defaults".
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).toStdString();
                         });

}  // namespace almanor
