// The exact bytes of a scheduled task's state file beside its definition:
// a task that never ran and one with every value set, each read back and
// written again.
#include "scheduling/TaskStore.h"

#include "scheduling/TaskIsoTexts.h"

#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

const QString Task = QStringLiteral("\\Sicherung Jörg");

bool operator==(const TTaskRunState& a, const TTaskRunState& b)
{
  return a.LastRunTime == b.LastRunTime && a.LastResult == b.LastResult && a.LastScheduled == b.LastScheduled &&
         a.MissedRuns == b.MissedRuns && a.Pid == b.Pid;
}

TTaskRunState NeverRan()
{
  return TTaskRunState();
}

TTaskRunState FullState()
{
  TTaskRunState s;
  s.LastRunTime = 46000.5;  // 2025-12-09 12:00:00
  s.LastResult = std::numeric_limits<qint32>::min();
  s.LastScheduled = QStringLiteral("2025-12-09T12:00:00+01:00");
  s.MissedRuns = 2147483647;
  s.Pid = 4194304;
  return s;
}

struct TCase {
  const char* Kept;
  TTaskRunState (*Make)();
};

class TaskStateBytes : public ::testing::TestWithParam<TCase> {};

TEST_P(TaskStateBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBack)
{
  TTempDir dir;
  const TTaskStore store(dir.Path());
  const TTaskRunState state = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  // The time of the last run is stored in UTC: it stands in the kept file as a placeholder.
  const TKeptPlaceholders time{{QStringLiteral("@LASTRUN@"), DateTimeToIsoText(state.LastRunTime, true)}};
  store.WriteState(Task, state);
  const QString file = store.StateFileName(Task);
  ExpectKeptBytes(ReadWholeFile(file), kept, time);

  PutKeptFile(kept, file, time);
  const TTaskRunState read = store.ReadState(Task);
  EXPECT_TRUE(read == state);
  store.WriteState(Task, read);
  ExpectKeptBytes(ReadWholeFile(file), kept, time);
}

INSTANTIATE_TEST_SUITE_P(Files, TaskStateBytes,
                         ::testing::Values(TCase{"state-never.state", NeverRan}, TCase{"state-full.state", FullState}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
                         });

}  // namespace
