// Runs that keep three old versions, killed with SIGKILL at random moments
// and then run to the end, in every stored form: after each pair every
// version that existed is still there under its next number, no temporary
// file is left, and the backup holds the source.
#include "backup/RunEnums.h"
#include "foundation/TempNames.h"
#include "tests/backup/CopyRunFixture.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <map>

namespace {

// One stored form; the fixture's constructor copies the fields into the task.
struct TLayout {
  const char* Name;
  int DestMode;
  bool Compress;
  bool Encrypt;
};

// Stored name -> contents of every file below dir.
using TSnapshot = std::map<QString, QByteArray>;

// Hidden files are included so that a leftover temporary file with a leading dot is seen too. The
// keys are relative to dir, which lets snapshots of different runs be compared by name.
TSnapshot Snapshot(const QString& dir)
{
  TSnapshot files;
  for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
    const QString path = it.next();
    files[path.mid(dir.size() + 1)] = ReadWholeFile(path);
  }
  return files;
}

// The mark of an old version in a stored name.
const QRegularExpression kVersion(R"(\.old-0?(\d+)(?=\.|$))");

class KilledVersionsTest : public TCopyRunFixture, public ::testing::WithParamInterface<TLayout> {
protected:
  // GoogleTest sets the parameter before it builds the fixture, so GetParam can be used here
  // already.
  KilledVersionsTest()
  {
    Task.Xattrs = false;
    Task.CopyPerms = false;
    Task.KeepBak = true;
    Task.BakSec.FileSuffix = "old-#";
    Task.BakSec.MaxHist = 3;
    Task.ZipName = "v";
    Task.DestMode = GetParam().DestMode;
    Task.Compress = GetParam().Compress;
    Task.Encrypt = GetParam().Encrypt;
    Task.FixPwd = GetParam().Encrypt;
    Task.CryptPwd = GetParam().Encrypt ? "kill test password" : "";
  }

  void WriteGeneration(int g)
  {
    for (int i = 0; i < 60; ++i) {
      // Files 0 and 1 are just over 2 MiB, the rest 200 to 20199 bytes: file 28 gets 200 + 20524 %
      // 20000 = 724. The size doesn't depend on g, so generations differ in contents and time
      // only.
      const int size = i < 2 ? (2 << 20) + i : 200 + (i * 733) % 20000;
      const QByteArray line = "generation " + QByteArray::number(g) + " file " + QByteArray::number(i) + "\n";
      const QString name = QString("src/d%1/f%2.txt").arg(i % 4).arg(i);
      Dir.Write(name, line.repeated(size / int(line.size()) + 1).left(size));
      // Sets the time g hours ahead, so each generation is clearly newer than the one before,
      // however quickly they are written.
      ASSERT_EQ(RunTool("touch", {"-d", QString("+%1 hours").arg(g), Dir.File(name)}).ExitCode, 0);
    }
  }

  // Version n of the stored file name: ".old-n" before its first dot.
  QString VersionName(const QString& name, int n) const
  {
    // Without a slash lastIndexOf gives -1, and the leaf starts at 0. Searching for the dot from
    // here on ignores dots in folder names.
    const qsizetype leaf = name.lastIndexOf(u'/') + 1;
    const qsizetype dot = name.indexOf(u'.', leaf);
    // Archives number with two digits, other forms with one: version 2 of "d1/f5.txt.gz" is
    // "d1/f5.old-2.txt.gz", that of "v.zip" is "v.old-02.zip". The comparison relies on the
    // archive layouts having the higher DestModes values.
    const QString number = Task.DestMode >= DestModes::OneZip ? QString("%1").arg(n, 2, 10, QChar('0')) : QString::number(n);
    return QString(name).insert(dot < 0 ? name.size() : dot, ".old-" + number);
  }

  // The contents a stored name had after the complete runs, without
  // repeats: a run that finds nothing changed keeps no version.
  static QList<QByteArray> StatesOf(const std::vector<TSnapshot>& history, const QString& name)
  {
    // Oldest first. Only neighbours are compared, so contents that came back after a change would
    // count as a new state; snapshots without the name are skipped.
    QList<QByteArray> states;
    for (const TSnapshot& s : history)
      if (const auto it = s.find(name); it != s.end() && (states.isEmpty() || states.back() != it->second))
        states << it->second;
    return states;
  }

  // Each stored copy's versions are the forms it had after the complete
  // runs before, newest first, and nothing else is left in the backup.
  void ExpectVersionsOf(const std::vector<TSnapshot>& history, int generation)
  {
    const TSnapshot& now = history.back();
    int versions = 0;
    for (const auto& [name, bytes] : now) {
      EXPECT_FALSE(IsTempFileName(QFileInfo(name).fileName())) << name.toStdString();
      if (kVersion.match(name).hasMatch()) {
        ++versions;
        continue;
      }
      // Passes over files that are not stored copies, which have no versions to look for.
      if (!name.endsWith(".txt") && !name.endsWith(".gz") && !name.endsWith(".enc") && !name.endsWith(".zip"))
        continue;
      const QList<QByteArray> states = StatesOf(history, name);
      // The last state is the current copy, so there is one version fewer than states, and at most
      // three. With five states, n = 1 is compared with states[3] and n = 3 with states[1].
      for (int n = 1; n <= qMin(int(states.size()) - 1, 3); ++n) {
        const auto version = now.find(VersionName(name, n));
        ASSERT_NE(version, now.end()) << VersionName(name, n).toStdString() << " after generation " << generation;
        EXPECT_TRUE(version->second == states[states.size() - 1 - n])
            << version->first.toStdString() << " after generation " << generation;
      }
    }
    // No version beyond the third, and none of another copy's.
    int expected = 0;
    // The loop above finds missing or wrong versions but not surplus ones, so the total is
    // compared too. In the plain form with 60 files it is 60, 120, 180 and 180 after generations 1
    // to 4.
    for (const auto& [name, bytes] : now)
      if (!kVersion.match(name).hasMatch() && (name.endsWith(".txt") || name.endsWith(".gz") ||
                                               name.endsWith(".enc") || name.endsWith(".zip")))
        expected += qMin(int(StatesOf(history, name).size()) - 1, 3);
    EXPECT_EQ(versions, expected) << "after generation " << generation;
  }

  void ExpectSourceInBackup()
  {
    if (Task.DestMode >= DestModes::OneZip) {
      // The script prints a line for each difference, so empty output means a match. The exit code
      // is checked as well, because a script that broke off might have printed nothing.
      const TToolResult r = RunPython(R"(
import os, sys, zipfile
src, dst = sys.argv[1], sys.argv[2]
seen = set()
for root, dirs, files in os.walk(dst):
    for f in files:
        if '.old-' in f or not f.endswith('.zip'):
            continue
        with zipfile.ZipFile(os.path.join(root, f)) as z:
            for e in z.infolist():
                if e.is_dir():
                    continue
                # Both layouts store the full path: in the entry's name or
                # in the archive's folder.
                name = '/' + os.path.normpath(os.path.join(os.path.relpath(root, dst), e.filename))
                if not name.startswith(src + '/'):
                    print('outside the source:', name)
                    continue
                name = name[len(src) + 1:]
                if open(os.path.join(src, name), 'rb').read() != z.read(e):
                    print('differs:', name)
                seen.add(name)
for root, dirs, files in os.walk(src):
    for f in files:
        name = os.path.relpath(os.path.join(root, f), src)
        if name not in seen:
            print('missing:', name)
)",
                                        {Dir.File("src"), Dir.File("dst")});
      EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
      EXPECT_EQ(r.Out.toStdString(), "");
    } else if (Task.Compress) {
      for (const QString& name : FilesBelow(Dir.File("src"))) {
        // -c writes the unpacked contents to standard output and leaves the stored file as it is.
        const TToolResult c = RunTool("gzip", {"-dc", Dir.File("dst/" + name + ".gz")});
        EXPECT_TRUE(c.Out == Dir.Read("src/" + name)) << name.toStdString();
      }
    } else if (!Task.Encrypt) {
      // -c compares contents, not size and time, and -n keeps rsync from changing the backup it
      // checks. Old versions are left out.
      const TToolResult r = RunTool("rsync", {"-rcn", "--itemize-changes", "--exclude=*.old-*",
                                              Dir.File("src") + "/", Dir.File("dst") + "/"});
      EXPECT_EQ(r.Out.toStdString(), "");
    } else {
      // One stored copy per source file; the decryption is tested elsewhere.
      for (const QString& name : FilesBelow(Dir.File("src")))
        EXPECT_TRUE(QFile::exists(Dir.File("dst/" + name + ".enc"))) << name.toStdString();
    }
  }
};

}  // namespace

TEST_P(KilledVersionsTest, EveryVersionSurvivesKillsAndTheNextRunFinishes)
{
  TN_REQUIRE_TOOL("rsync");
  TN_REQUIRE_TOOL("gzip");
  const quint32 seed = QRandomGenerator::system()->generate();
  QRandomGenerator random(seed);
  // Shows the seed with any failure, so the same delays can be drawn again.
  SCOPED_TRACE(seed);
  WriteGeneration(0);
  ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
  // history[g] is the backup after the complete run of generation g; the state right after a kill
  // is never recorded.
  std::vector<TSnapshot> history{Snapshot(Dir.File("dst"))};
  int killed = 0;
  for (int g = 1; g <= 4; ++g) {
    WriteGeneration(g);
    killed += RunKilledAfter(useconds_t(random.bounded(500, 40000))) ? 1 : 0;
    // Works on the same generation as the killed run, so both together may add only one version
    // per copy.
    ASSERT_EQ(Run(0), TBuResult::brOK) << LogText.toStdString();
    EXPECT_EQ(Counters.Errors, 0) << LogText.toStdString();
    history.push_back(Snapshot(Dir.File("dst")));
    ExpectVersionsOf(history, g);
    ExpectSourceInBackup();
  }
  // If no kill had struck a running backup, the checks above would say nothing about kills.
  EXPECT_GT(killed, 0);
}

// The archive forms are unencrypted because the Python script opens them without a password.
INSTANTIATE_TEST_SUITE_P(Forms, KilledVersionsTest,
                         ::testing::Values(TLayout{"plain", DestModes::OneDirectory, false, false},
                                           TLayout{"gz", DestModes::OneDirectory, true, false},
                                           TLayout{"enc", DestModes::OneDirectory, false, true},
                                           TLayout{"single_archive", DestModes::OneZip, false, false},
                                           TLayout{"archive_per_folder", DestModes::ZipPerSubDir, false, false}),
                         [](const ::testing::TestParamInfo<TLayout>& info) { return std::string(info.param.Name); });
