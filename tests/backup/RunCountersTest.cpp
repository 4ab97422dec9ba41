// The counts of a run's source entries: counted ahead while the copy
// starts, shown as the run's total, and written back to the task file.

#include "backup/JobResult.h"
#include "foundation/IniFileUtils.h"
#include "tests/backup/HandTaskJob.h"

#include <QThread>

#include <cstdio>

namespace {

// Records the total progress and amount a run shows; each file takes a
// moment, the first one longer, as on a slow destination.
class TTotalRecorder : public THeadlessObserver {
public:
  TTotalRecorder() : THeadlessObserver(nullptr) {}
  void UpdatePrompt(TSourceSelection source, const QString& hint, const QString& prompt, qint64 size) override
  {
    if (source == TSourceSelection::ssFile)
      QThread::msleep(Files++ == 0 ? 300 : 3);
    THeadlessObserver::UpdatePrompt(source, hint, prompt, size);
  }
  void SetProgress(const TProgressValues& values) override
  {
    Totals << values.TotalPercent;
    THeadlessObserver::SetProgress(values);
  }
  void SetTotalAmount(const QString& text) override { Amounts << text; }
  void Progress(const TJobProgress& progress) override { Typed << progress; }
  int Files = 0;
  QList<int> Totals;
  QStringList Amounts;
  QList<TJobProgress> Typed;
};

class RunCountersTest : public THandTaskJob {
protected:
  int Key(const QString& task, const QString& key) const
  {
    const TUnicodeIniFile ini(task, TIniOpen::ForRead);
    return ini.ReadInteger("Dir000", key, -99);
  }
};

}  // namespace

TEST_F(RunCountersTest, CountsOfATaskWithoutThemAreWrittenBackAsTheRunSelects)
{
  Dir.Write("src/a.txt", QByteArray(10, 'a'));
  Dir.Write("src/sub/b.txt", QByteArray(20, 'b'));
  Dir.Write("src/c.tmp", QByteArray(5000, 'c'));
  const QString task = WriteTask(QString(), "Exclude=TMP");
  const TJobResult r = Job(task);
  ASSERT_EQ(r.ExitCode, 0) << LogText.toStdString();
  EXPECT_EQ(Dir.CountFiles("dest"), 2);
  EXPECT_EQ(Key(task, "FileCount"), 2);
  EXPECT_EQ(Key(task, "ByteCountH"), 0);
  EXPECT_EQ(Key(task, "ByteCountL"), 30);

  // The next run finds them and keeps them.
  Dir.Write("src/d.txt", QByteArray(1, 'd'));
  ASSERT_EQ(Job(task).ExitCode, 0) << LogText.toStdString();
  EXPECT_EQ(Key(task, "FileCount"), 2);
}

TEST_F(RunCountersTest, TotalBarMovesFromTheStartWhileTheCountIsUnknown)
{
  for (int i = 0; i < 60; ++i)
    Dir.Write(QString("src/d%1/f%2.txt").arg(i % 6).arg(i), "x");
  const QString task = WriteTask(QString());
  TTotalRecorder recorder;
  const TJobResult r = DoBackupJob(0, task, Options, recorder, Context);
  ASSERT_EQ(r.ExitCode, 0);
  ASSERT_EQ(recorder.Files, 60);
  // First nothing (not "No files"), then the count.
  ASSERT_FALSE(recorder.Amounts.isEmpty());
  EXPECT_EQ(recorder.Amounts.first(), "");
  EXPECT_EQ(recorder.Amounts.last(), "60 files");
  EXPECT_FALSE(recorder.Amounts.contains("No files"));
  int moving = 0;
  for (const int percent : recorder.Totals)
    moving += percent > 0 && percent < 100;
  EXPECT_GT(moving, 0) << "total percentages seen: " << recorder.Totals.size();
  EXPECT_EQ(Key(task, "FileCount"), 60);
}

// Counts the task keeps that are wrong: none made yet (a new task keeps 0),
// or from an older state of the folder. The run counts anew beside its
// walk; the kept counts are not written back.
struct TKeptCountCase {
  const char* Name;
  const char* Entry;
  int KeptFiles;
};

class RunCountersKept : public RunCountersTest, public ::testing::WithParamInterface<TKeptCountCase> {};

TEST_P(RunCountersKept, TheTotalComesFromTheCountBesideTheWalk)
{
  for (int i = 0; i < 60; ++i)
    Dir.Write(QString("src/d%1/f%2.txt").arg(i % 6).arg(i), QByteArray(100, 'x'));
  const QString task = WriteTask(QString(), GetParam().Entry);
  TTotalRecorder recorder;
  const TJobResult r = DoBackupJob(0, task, Options, recorder, Context);
  ASSERT_EQ(r.ExitCode, 0);
  ASSERT_EQ(recorder.Files, 60);
  EXPECT_FALSE(recorder.Amounts.contains("No files"));
  ASSERT_FALSE(recorder.Amounts.isEmpty());
  EXPECT_EQ(recorder.Amounts.last(), "60 files");
  // Typed, in files: the total is the count, what is done only rises.
  ASSERT_FALSE(recorder.Typed.isEmpty());
  qint64 done = -1;
  int moving = 0;
  for (const TJobProgress& p : recorder.Typed) {
    EXPECT_EQ(p.Unit, TJobUnit::Files);
    EXPECT_GE(p.Done, done);
    EXPECT_GE(p.Total, p.Done);
    done = p.Done;
    moving += SharePercent(p) > 0 && SharePercent(p) < 99;
  }
  EXPECT_EQ(recorder.Typed.last().Total, 60);
  EXPECT_GT(moving, 0);
  // The same as the percentage an observer without units gets.
  EXPECT_TRUE(std::any_of(recorder.Totals.begin(), recorder.Totals.end(), [](int t) { return t > 0 && t < 99; }));
  EXPECT_EQ(Key(task, "FileCount"), GetParam().KeptFiles);
}

INSTANTIATE_TEST_SUITE_P(Counts, RunCountersKept,
                         ::testing::Values(TKeptCountCase{"NoneYet", "FileCount=0\nByteCountH=0\nByteCountL=0", 0},
                                           TKeptCountCase{"Old", "FileCount=3\nByteCountH=0\nByteCountL=300", 3}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(HeadlessObserver, PrintsTheTotalOnlyOnceTheRunKnowsIt)
{
  FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  THeadlessObserver observer(out, 0);
  TProgressStart start;
  start.Task = "daily";
  observer.ShowProgress(start);
  TProgressValues v;
  v.TotalPercent = -1;
  observer.SetProgress(v);
  v.TotalPercent = 42;
  observer.SetProgress(v);
  std::rewind(out);
  char buffer[256] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
  std::fclose(out);
  const QString text = QString::fromUtf8(buffer, qsizetype(n));
  EXPECT_FALSE(text.contains("-1%")) << text.toStdString();
  EXPECT_TRUE(text.contains("daily: 42%")) << text.toStdString();
}
