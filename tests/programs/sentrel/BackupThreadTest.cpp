// The copy thread: copies land where the task's own backup puts them, in
// the forms gzip and zip tools read, older versions move up by one, a
// failed copy leaves the previous copy and its versions as they were, and
// a file kept from an earlier run whose copy is current is left alone.
#include "backup/RunEnums.h"
#include "programs/sentrel/BackupThread.h"

#include "programs/sentrel/MonTaskFile.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/programs/sentrel/SentrelTestSupport.h"

#include <QDirIterator>
#include <QThread>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs a copy thread to its end; its log lines, and the names it gives back.
QStringList RunCopies(const TBackupJob& job, QStringList* failed = nullptr)
{
  QStringList lines;
  // The log calls run inside Done, on the caller's thread, so lines needs no lock.
  TBackupThread thread(job, [&](const QString& line) { lines << line; });
  while (!thread.Done())  // runs the thread's log calls
    QThread::msleep(1);
  // Asked for only after Done has returned true, when the list can no longer grow.
  if (failed)
    *failed = thread.FailedFiles();
  return lines;
}

QStringList FilesBelow(const QString& root)
{
  // Hidden files are included so that a temporary file with a dot name would show up as well. The
  // names are sorted because the iterator promises no order, and callers compare whole lists.
  QStringList names;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    names << QDir(root).relativeFilePath(it.next());
  names.sort();
  return names;
}

// An entry of the task file for src, read as the watchdog reads it.
std::unique_ptr<TMonTask> ReadEntry(const QString& taskFile, const QString& src)
{
  auto e = std::make_unique<TMonTask>(taskFile, src);
  // "Drv?" is also the DriveId the layout test gives to the main program's run, so both sides work
  // with the same drive name.
  EXPECT_EQ(ReadTaskSettings(*e, {"Drv?", ""}, {}), 0);
  return e;
}

struct TLayoutCase {
  const char* Name;
  int DestMode;
  bool Compress, Zip;
};

class CopyLayoutTest : public ::testing::TestWithParam<TLayoutCase> {};

// The same four files are copied twice, by the main program's run into "dest" and by the copy
// thread into "watch", and the two trees must hold the same relative names. Only names are
// compared here; contents are left to the tests below.
TEST_P(CopyLayoutTest, CopiesLandWhereTheTasksOwnBackupPutsThem)
{
  TTempDir dir;
  TTestRun run(dir);
  run.Task.DestMode = GetParam().DestMode;
  run.Task.DriveId = "Drv?";
  run.Task.Compress = GetParam().Compress;
  run.Task.ZipCompress = GetParam().Zip;
  run.Task.AktNoComp = {"jpg"};
  // Covers a file at the top, one in a subfolder, one deeper whose type is on the list of types
  // not to compress, and a name without an ending, where a suffix has no dot to go by.
  const QStringList files{"a.txt", "Sub/b.txt", "Sub/deep/photo.jpg", "noext"};
  for (const QString& f : files)
    dir.Write("src/" + f, "content of " + f.toUtf8());
  QDir().mkpath(dir.File("tasks"));
  ASSERT_TRUE(WriteTaskFile(dir.File("tasks/t.buj"), run.Task, {}, TestEnv()).Ok);
  ASSERT_EQ(run.Run(), TBuResult::brOK) << run.LogText.toStdString();

  auto entry = ReadEntry(dir.File("tasks/t.buj"), dir.File("src"));
  for (const QString& f : files)
    entry->FileList.Add(f);
  const QStringList lines = RunCopies(BackupJobOf(*entry, 1, dir.File("watch")));
  EXPECT_FALSE(lines.join('\n').contains("***")) << lines.join('\n').toStdString();
  const QStringList ours = FilesBelow(dir.File("watch"));
  // Two empty trees would also be equal, so the count makes sure that all four files arrived.
  EXPECT_EQ(ours.size(), files.size());
  EXPECT_EQ(ours, FilesBelow(dir.File("dest"))) << "the main program wrote: "
                                                 << FilesBelow(dir.File("dest")).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Layouts, CopyLayoutTest,
                         ::testing::Values(TLayoutCase{"DriveFoldersPlain", 0, false, false},
                                           TLayoutCase{"DriveFoldersGzip", 0, true, false},
                                           TLayoutCase{"FullStructurePlain", 1, false, false},
                                           TLayoutCase{"FullStructureGzip", 1, true, false},
                                           TLayoutCase{"FullStructureZip", 1, true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

class BackupThreadTest : public ::testing::Test {
protected:
  // Sets a job that tests adjust before running it. DestMode 1 keeps the full source path below
  // the destination, which is what Copies() rebuilds, and Id 3 appears as "03" in the log lines.
  // GoogleTest builds a new fixture for each test, so changes to Job do not carry over.
  BackupThreadTest()
  {
    QDir().mkpath(Dir.File("src"));
    Job.Id = 3;
    Job.Task = "t.buj";
    Job.DestDir = Dir.File("dst") + "/";
    Job.SourceDir = Dir.File("src");
    Job.DestMode = 1;
  }
  // The folder that holds the copies of src's files.
  QString Copies() const { return JoinPath(Dir.File("dst"), RemoveDrive(Dir.File("src"))); }

  TTempDir Dir;
  TBackupJob Job;
};

TEST_F(BackupThreadTest, PackedCopiesOpenInTheStandardTools)
{
  TN_REQUIRE_TOOL("gzip");
  const QByteArray text = QByteArray("a line of text\n").repeated(5000);
  Dir.Write("src/a.txt", text);
  Dir.Write("src/photo.jpg", text);
  Job.Files = {"a.txt", "photo.jpg"};
  Job.NoComp = "jpg,png";
  // Compress 1 makes gzip copies and 2 makes zip archives. The two treat a type listed in NoComp
  // differently: gzip mode copies it plain under its own name, while zip mode still wraps it in an
  // archive.
  Job.Compress = 1;
  RunCopies(Job);
  EXPECT_EQ(RunTool("gzip", {"-dc", Copies() + "/a.txt.gz"}).Out, text);
  EXPECT_EQ(ReadWholeFile(Copies() + "/photo.jpg"), text) << "a type never compressed is copied plain";

  Job.Compress = 2;
  RunCopies(Job);
  const TToolResult r = RunPython(
      "import sys, zipfile\n"
      "for name in sys.argv[1:]:\n"
      "    z = zipfile.ZipFile(name)\n"
      "    i = z.infolist()[0]\n"
      "    print(i.filename, i.compress_type, len(z.read(i)))\n",
      {Copies() + "/a.txt.zip", Copies() + "/photo.jpg.zip"});
  // In the zip format method 8 is deflate and 0 is stored, so photo.jpg lies in its archive
  // uncompressed. The size is 15 bytes a line times 5000 lines, 75000.
  EXPECT_EQ(r.Out.toStdString(), "a.txt 8 75000\nphoto.jpg 0 75000\n") << r.Err.toStdString();
}

TEST_F(BackupThreadTest, HourOfTheCopyFillsThePlaceholderAndTheLineShowsTheRootItWasGiven)
{
  Dir.Write("src/a.txt", "a");
  Job.DestDir = Dir.File("dst") + "/%hour%/";
  Job.Files = {"a.txt"};
  // A fixed clock makes the folder name predictable: 9:30 gives "09", with two digits. The log
  // line keeps "%hour%" as it was given.
  Job.Clock = [] { return QTime(9, 30); };
  const QStringList lines = RunCopies(Job);
  EXPECT_TRUE(QFile::exists(JoinPath(Dir.File("dst/09"), RemoveDrive(Dir.File("src/a.txt")))));
  EXPECT_EQ(lines, QStringList{"   => 03: " + Dir.File("src/a.txt") + " => " + Dir.File("dst") + "/%hour%/ (t.buj)"});
}

TEST_F(BackupThreadTest, AFifoIsSkippedWithALineAndTheCopiesAfterItGoOn)
{
  Dir.Write("src/a.txt", "a");
  const QByteArray fifo = QFile::encodeName(Dir.File("src/pipe"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  // The fifo comes first, so a copy of a.txt proves that the run went on past it.
  Job.Files = {"pipe", "a.txt"};
  // Should the copy open the fifo, a writer lets it go on after a while, so
  // that the test fails instead of waiting for ever.
  std::atomic<bool> done{false};
  // Waits up to 300 times 100 ms, about 30 seconds, before it steps in. Opening the fifo for
  // writing releases a reader stuck in open, and closing it gives that reader an end of file.
  // O_NONBLOCK makes the open fail at once when nobody is reading, so this thread cannot hang
  // itself.
  std::thread writer([&] {
    for (int i = 0; i < 300 && !done; ++i)
      QThread::msleep(100);
    if (!done) {
      const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0)
        ::close(fd);
    }
  });
  QStringList failed;
  const QStringList lines = RunCopies(Job, &failed);
  // Must be set before the join, which would otherwise wait out the rest of the 30 seconds.
  done = true;
  writer.join();
  EXPECT_EQ(ReadWholeFile(Copies() + "/a.txt"), "a");
  EXPECT_FALSE(QFileInfo::exists(Copies() + "/pipe"));
  // A skipped fifo is not given back as failed, unlike a copy that ran out of space.
  EXPECT_TRUE(failed.isEmpty());
  EXPECT_TRUE(lines.join('\n').contains("Skipped - not a regular file (fifo, socket or device): \"" + Dir.File("src/pipe")))
      << lines.join('\n').toStdString();
}

TEST_F(BackupThreadTest, AFailedCopyLeavesThePreviousCopyAndItsVersionsAndIsGivenBack)
{
  // The folder must exist to be mounted on, and the old copy and its version are written only
  // after the mount, which would hide anything put there before.
  QDir().mkpath(Copies());
  TSmallTmpfs full(Copies(), "1M");
  if (!full.Ok())
    GTEST_SKIP() << "needs root to mount a small tmpfs";
  // 3 << 20 is 3 MiB, which cannot fit on the 1 MiB file system, while the two small files below
  // can.
  Dir.Write("src/a.txt", QByteArray(3 << 20, 'n'));
  Dir.Write("src/gone.txt", "g");
  QFile old(Copies() + "/a.txt");
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("old copy");
  old.close();
  QFile version(Copies() + "/a.bak-1.txt");
  ASSERT_TRUE(version.open(QIODevice::WriteOnly));
  version.write("older");
  version.close();
  Job.Files = {"a.txt", "gone.txt"};
  Job.Retain = 2;
  // The job still names the file, so the thread meets a source that has disappeared. It gets a
  // failure line like a.txt but is missing from the failed list.
  QFile::remove(Dir.File("src/gone.txt"));
  QStringList failed;
  const QStringList lines = RunCopies(Job, &failed);
  // An assertion and not an expectation, because the next lines index into the list.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains("\r\n  *** ")) << lines[0].toStdString();
  EXPECT_TRUE(lines[1].contains("\r\n  *** ")) << lines[1].toStdString();
  // With Retain at 2, a versions move made ahead of the failed copy would have put "old copy" into
  // a.bak-1.txt.
  EXPECT_EQ(ReadWholeFile(Copies() + "/a.txt"), "old copy");
  EXPECT_EQ(ReadWholeFile(Copies() + "/a.bak-1.txt"), "older");
  EXPECT_EQ(FilesBelow(Copies()), (QStringList{"a.bak-1.txt", "a.txt"})) << "no temporary file is left";
  EXPECT_EQ(failed, QStringList{"a.txt"}) << "a source that is gone is not tried again";
}

// ---------------------------------------------------------------- older versions

struct TVersionCase {
  // Before and After describe the whole copy folder, so a file not named in After fails the test.
  // Kept is the number shown as "(+n)" in the log line: the files that moved up one place and were
  // kept. In the gap case only v0 moves, so it is 1 although three versions exist afterwards.
  const char* Name;
  int Retain;
  int Compress;
  std::vector<std::pair<const char*, const char*>> Before;  // name at the destination, content
  std::vector<std::pair<const char*, const char*>> After;
  int Kept;
};

// The parameters come from WithParamInterface because TestWithParam would bring in a second Test
// base beside the one of BackupThreadTest.
class VersionRotationTest : public BackupThreadTest, public ::testing::WithParamInterface<TVersionCase> {};

TEST_P(VersionRotationTest, OlderVersionsMoveUpByOne)
{
  TN_REQUIRE_TOOL("gzip");
  const TVersionCase& c = GetParam();
  const bool gz = c.Compress == 1;
  // Packed copies are compared by their content.
  const auto content = [&](const QString& path) {
    return gz ? RunTool("gzip", {"-dc", path}).Out : ReadWholeFile(path);
  };
  // The text and the path reach the shell as $1 and $2 and are not parsed as part of the command,
  // and printf %s adds no newline, so the unpacked content equals the text exactly. An ASSERT that
  // fails in here leaves only the lambda, not the test.
  const auto place = [&](const char* name, const char* text) {
    const QString path = Copies() + "/" + name;
    QDir().mkpath(Copies());
    if (gz)
      ASSERT_EQ(RunTool("sh", {"-c", "printf %s \"$1\" | gzip > \"$2\"", "sh", text, path}).ExitCode, 0);
    else
      Dir.Write(QDir(Dir.Path()).relativeFilePath(path), text);
  };
  for (const auto& [name, text] : c.Before)
    place(name, text);
  Dir.Write("src/a.txt", "new");
  Job.Files = {"a.txt"};
  Job.Retain = c.Retain;
  Job.Compress = c.Compress;
  const QStringList lines = RunCopies(Job);
  QStringList expected;
  for (const auto& [name, text] : c.After) {
    expected << name;
    EXPECT_EQ(content(Copies() + "/" + name), QByteArray(text)) << name;
  }
  expected.sort();
  EXPECT_EQ(FilesBelow(Copies()), expected);
  // With nothing kept the suffix disappears altogether instead of reading "(+0)".
  const QString kept = c.Kept > 0 ? QString(" (+%1)").arg(c.Kept) : QString();
  EXPECT_EQ(lines, QStringList{"   => 03: " + Dir.File("src/a.txt") + " => " + Dir.File("dst") + "/" + kept + " (t.buj)"});
}

// In ThreeKept v2 goes to 3, v1 to 2 and v0 to 1 before "new" takes the name a.txt. With a limit
// of 1, v0 replaces v1. The move stops at the first free number: with no version 1, v0 fills that
// place and v2 stays at 2, while v3 lies beyond the limit and is not touched.
INSTANTIATE_TEST_SUITE_P(
    Rotations, VersionRotationTest,
    ::testing::Values(
        TVersionCase{"ThreeKept",
                     3,
                     0,
                     {{"a.txt", "v0"}, {"a.bak-1.txt", "v1"}, {"a.bak-2.txt", "v2"}},
                     {{"a.txt", "new"}, {"a.bak-1.txt", "v0"}, {"a.bak-2.txt", "v1"}, {"a.bak-3.txt", "v2"}},
                     3},
        TVersionCase{"FirstVersion", 3, 0, {{"a.txt", "v0"}}, {{"a.txt", "new"}, {"a.bak-1.txt", "v0"}}, 1},
        TVersionCase{"OneKeptReplacesIt",
                     1,
                     0,
                     {{"a.txt", "v0"}, {"a.bak-1.txt", "v1"}},
                     {{"a.txt", "new"}, {"a.bak-1.txt", "v0"}},
                     1},
        TVersionCase{"AGapStaysAndVersionsBeyondTheLimitAreLeftAlone",
                     2,
                     0,
                     {{"a.txt", "v0"}, {"a.bak-2.txt", "v2"}, {"a.bak-3.txt", "v3"}},
                     {{"a.txt", "new"}, {"a.bak-1.txt", "v0"}, {"a.bak-2.txt", "v2"}, {"a.bak-3.txt", "v3"}},
                     1},
        TVersionCase{"NoneKeptReplacesTheCopyOnly",
                     0,
                     0,
                     {{"a.txt", "v0"}, {"a.bak-1.txt", "v1"}},
                     {{"a.txt", "new"}, {"a.bak-1.txt", "v1"}},
                     0},
        TVersionCase{"ANewFileLeavesStrayVersionsAlone", 3, 0, {{"a.bak-1.txt", "v1"}}, {{"a.txt", "new"}, {"a.bak-1.txt", "v1"}}, 0},
        TVersionCase{"GzippedVersionsKeepTheirEnding",
                     2,
                     1,
                     {{"a.txt.gz", "v0"}, {"a.bak-1.txt.gz", "v1"}},
                     {{"a.txt.gz", "new"}, {"a.bak-1.txt.gz", "v0"}, {"a.bak-2.txt.gz", "v1"}},
                     2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(BackupThreadTest, AReadOnlyPreviousCopyIsReplacedToo)
{
  Dir.Write("src/a.txt", "new");
  const QString old = Dir.Write(QDir(Dir.Path()).relativeFilePath(Copies() + "/a.txt"), "old");
  // An ordinary user cannot open this file for writing, so writing straight into the old copy
  // would fail. The folder around it stays writable.
  ASSERT_TRUE(QFile::setPermissions(old, QFileDevice::ReadOwner));
  Job.Files = {"a.txt"};
  RunCopies(Job);
  EXPECT_EQ(ReadWholeFile(old), "new");
}

// Kills a child process at several moments of the same job. After each kill the files present must
// be whole, and a second run must then reach the same end state wherever the first one stopped.
TEST_F(BackupThreadTest, AKilledCopyLeavesEveryCopyAndVersionWholeAndTheNextOneCompletesIt)
{
  constexpr int kFiles = 60;
  const auto name = [](int i, const char* infix = "") { return QString("f%1%2.txt").arg(i).arg(infix); };
  // The prefix tells the generation, and the length and letter tell the file: 0 and 26 share the
  // letter 'a' but are 20000 and 20026 letters long. A truncated or mixed-up file therefore
  // matches nothing expected.
  const auto content = [](const char* kind, int i) { return QByteArray(kind) + QByteArray(20000 + i, char('a' + i % 26)); };
  // Kills while copying, while versions move and while copies take their
  // names; -1: after the copy ended, before the emptied list was saved.
  for (int delayMs : {2, 10, 40, 150, -1}) {
    // Each delay starts from the same state, a copy v0 and a version v1 for every file, with
    // nothing left over from the round before.
    QDir(Dir.File("dst")).removeRecursively();
    QDir().mkpath(Copies());
    Job.Files.clear();
    for (int i = 0; i < kFiles; ++i) {
      Dir.Write("src/" + name(i), content("new", i));
      Dir.Write(QDir(Dir.Path()).relativeFilePath(Copies() + "/" + name(i)), content("v0", i));
      Dir.Write(QDir(Dir.Path()).relativeFilePath(Copies() + "/" + name(i, ".bak-1")), content("v1", i));
      Job.Files << name(i);
    }
    Job.Retain = 2;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child makes the copies and leaves through _exit, so it neither goes on with the test
      // nor runs the exit handlers inherited from the parent.
      RunCopies(Job);
      ::_exit(0);
    }
    // A delay of -1 sends no signal and lets the child finish. The waitpid is needed in both
    // cases: it returns when the child has ended, so nothing is still writing while the files are
    // read.
    if (delayMs >= 0) {
      ::usleep(useconds_t(delayMs * 1000));
      ::kill(child, SIGKILL);
    }
    ::waitpid(child, nullptr, 0);
    // Accepts any of the three generations, since the moment of the kill decides how far a file
    // got. A name may also be absent at this point, but a file that exists must be complete.
    const auto whole = [&](int i, const QString& file) {
      const QByteArray now = ReadWholeFile(Copies() + "/" + file);
      return now == content("v0", i) || now == content("v1", i) || now == content("new", i);
    };
    for (int i = 0; i < kFiles; ++i)
      for (const char* infix : {"", ".bak-1", ".bak-2"})
        if (QFile::exists(Copies() + "/" + name(i, infix)))
          EXPECT_TRUE(whole(i, name(i, infix))) << name(i, infix).toStdString() << " after a kill at " << delayMs;

    // The next start has the files from the settings file: copies made
    // before the kill are current, and their versions stay as they are.
    Job.CompareFirst = Job.Files;
    // Without CompareFirst, a file finished before the kill would be copied again: "new" would
    // move into version 1 and v0 into version 2, pushing v1 out.
    RunCopies(Job);
    Job.CompareFirst.clear();
    for (int i = 0; i < kFiles; ++i) {
      EXPECT_EQ(ReadWholeFile(Copies() + "/" + name(i)), content("new", i)) << name(i).toStdString();
      EXPECT_EQ(ReadWholeFile(Copies() + "/" + name(i, ".bak-1")), content("v0", i))
          << "the copy replaced is version 1: " << name(i).toStdString() << " after a kill at " << delayMs;
      EXPECT_EQ(ReadWholeFile(Copies() + "/" + name(i, ".bak-2")), content("v1", i))
          << name(i).toStdString() << " after a kill at " << delayMs;
    }
    // 60 files with a copy and two versions each make 180; anything above that would be a
    // leftover.
    EXPECT_EQ(FilesBelow(Copies()).size(), 3 * kFiles) << "no temporary file is left";
  }
}

// A file kept from an earlier run (CompareFirst) is copied when it changed
// since its copy, and left alone, its versions too, when its copy is current.
struct TCurrentCase {
  const char* Name;
  int Compress;
  const char* Ending;
};

class CurrentCopyTest : public BackupThreadTest, public ::testing::WithParamInterface<TCurrentCase> {};

// Three runs in a row: the first finds no copy and makes one, the second finds a changed source
// and moves the old copy to version 1, and the third finds nothing changed and must leave both
// files alone.
TEST_P(CurrentCopyTest, IsNotCopiedAgainNorPushesItsVersionOut)
{
  TN_REQUIRE_TOOL("gzip");
  TN_REQUIRE_TOOL("unzip");
  const TCurrentCase& c = GetParam();
  const auto content = [&](const QString& path) {
    if (c.Compress == 1)
      return RunTool("gzip", {"-dc", path}).Out;
    if (c.Compress == 2)
      return RunTool("unzip", {"-p", path}).Out;
    return ReadWholeFile(path);
  };
  const QString copy = Copies() + "/a.txt" + c.Ending;
  const QString version = Copies() + "/a.bak-1.txt" + c.Ending;
  Job.Files = {"a.txt"};
  Job.CompareFirst = {"a.txt"};
  // With room for a single version, one needless copy would be enough to replace "first" by
  // "again", which makes the mistake visible.
  Job.Retain = 1;
  Job.Compress = c.Compress;
  Dir.Write("src/a.txt", "first");
  RunCopies(Job);
  // Both texts are 5 bytes long, so a comparison of sizes alone would take the copy for current.
  Dir.Write("src/a.txt", "again");  // the same size, written later
  RunCopies(Job);
  EXPECT_EQ(content(copy), "again");
  EXPECT_EQ(content(version), "first");

  const QStringList lines = RunCopies(Job);
  EXPECT_EQ(content(copy), "again");
  EXPECT_EQ(content(version), "first") << "the previous version stays";
  EXPECT_EQ(lines, QStringList{"   => 03: " + Dir.File("src/a.txt") + " => " + Dir.File("dst") +
                               "/ (t.buj) - the copy is up to date"});
  // One copy and one version; the third run added nothing.
  EXPECT_EQ(FilesBelow(Copies()).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Forms, CurrentCopyTest,
                         ::testing::Values(TCurrentCase{"Plain", 0, ""}, TCurrentCase{"Gzip", 1, ".gz"},
                                           TCurrentCase{"Zip", 2, ".zip"}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
