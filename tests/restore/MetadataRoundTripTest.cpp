// A tree with every mode, owner, list, attribute, time and hole a Linux
// user's files carry, backed up and restored in each layout and form:
// rsync -rcnlAXtpgoD --delete finds only what the README says the layout
// does not keep, the files' times agree to the nanosecond; folders are never wider than their sources on the way;
// sparse files come back sparse; times more than a day ahead come back as
// the time of the restore with a warning line naming the stored time.
#include "backup/RunEnums.h"
#include "foundation/ProgramState.h"
#include "tests/restore/RestoreRunSupport.h"

#include "backup/FileOps.h"
#include "backup/ZipRun.h"
#include "restore/RestorePrefill.h"
#include "restore/SecCopySettings.h"
#include "tests/backup/RunTestSupport.h"
#include "tests/support/TempDir.h"

#include <QDateTime>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>

using ::testing::HasSubstr;

namespace {

// What a layout does not keep (the README's list), as rsync's letters of
// its itemized changes: a file name and the letters allowed for it.
using TAllowed = std::map<QString, QString>;

struct TRow {
  const char* Name;
  int DestMode;
  bool Compress = false;
  bool ZipCompress = false;
  bool Encrypt = false;
};

std::ostream& operator<<(std::ostream& os, const TRow& r)
{
  return os << r.Name;
}

constexpr char kPassword[] = "metadata secret";
constexpr qint64 kMiB = 1024 * 1024;
// Large in length, cheap on disk and to pack: mostly hole.
constexpr qint64 kSparseSize = 256 * kMiB;
constexpr char kFarFile[] = "far/t2100.txt";

bool IsRoot()
{
  return ::geteuid() == 0;
}

QString StatOf(const QString& format, const QString& path)
{
  return QString::fromUtf8(RunTool("stat", {"-c", format, path}).Out).trimmed();
}

void Tool(const QStringList& cmd)
{
  const TToolResult r = RunTool(cmd.first(), cmd.mid(1));
  ASSERT_EQ(r.ExitCode, 0) << cmd.join(' ').toStdString() << ": " << r.Err.toStdString();
}

// Writes bytes at offset into a file of the given length (holes elsewhere).
void WriteAt(const QString& path, qint64 length, const std::vector<std::pair<qint64, QByteArray>>& pieces)
{
  const int fd = ::open(QFile::encodeName(path).constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  for (const auto& [offset, data] : pieces)
    ASSERT_EQ(::pwrite(fd, data.constData(), size_t(data.size()), offset), data.size());
  ASSERT_EQ(::ftruncate(fd, length), 0);
  ::close(fd);
}

// The folders below root (root itself too), deepest first.
QStringList FoldersOf(const QString& root)
{
  QStringList dirs{root};
  for (QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
       it.hasNext();)
    dirs << it.next();
  std::sort(dirs.begin(), dirs.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  return dirs;
}

class MetadataRoundTrip : public testing::TestWithParam<TRow> {
protected:
  void SetUp() override
  {
    TN_REQUIRE_TOOL("rsync");
    TN_REQUIRE_TOOL("setfacl");
    TN_REQUIRE_TOOL("setfattr");
    const TRow& row = GetParam();
    SetRoundTripTask(Run, row.DestMode, row.Compress, row.ZipCompress, row.Encrypt ? kPassword : "");
    Src = Dir.File("src");
    MakeTree();
  }

  void Time(const QString& rel, const QString& stamp) { Tool({"touch", "-h", "-d", "@" + stamp, Src + "/" + rel}); }

  void MakeTree()
  {
    const auto write = [this](const QString& rel, const QByteArray& data, const char* mode) {
      Dir.Write("src/" + rel, data);
      Tool({"chmod", mode, Src + "/" + rel});
    };
    const auto folder = [this](const QString& rel, const char* mode) {
      QDir().mkpath(Src + "/" + rel);
      Tool({"chmod", mode, Src + "/" + rel});
    };
    // Owners first: a change of owner clears the set-user-id bit.
    Dir.Write("src/setuid.bin", "#!/bin/sh\necho set\n");
    Dir.Write("src/owned.txt", "owned by a user\n");
    Dir.Write("src/nobody.txt", "owned by nobody\n");
    Dir.Write("src/.ssh/id.txt", "a key\n");
    if (IsRoot()) {
      Tool({"chown", "1000:1000", Src + "/owned.txt", Src + "/.ssh", Src + "/.ssh/id.txt", Src + "/setuid.bin"});
      Tool({"chown", "65534:65534", Src + "/nobody.txt"});
    }
    Tool({"chmod", "4755", Src + "/setuid.bin"});
    Tool({"chmod", "0644", Src + "/.ssh/id.txt"});
    write("closed.txt", "nobody may read\n", "0000");
    write("private.txt", "private\n", "0600");
    write("run.sh", "#!/bin/sh\necho run\n", "0755");
    write("shared/note.txt", "in a sticky folder\n", "0644");
    write("group/g.txt", "for the group\n", "0640");
    write("readonly/r.txt", "read only\n", "0444");
    write("readonly/inner/i.txt", "deeper\n", "0600");
    write("t1970.txt", "1970\n", "0644");
    write("t1975.txt", "before 1980\n", "0644");
    write("t2040.txt", "after 2038\n", "0644");
    write(kFarFile, "in 2100\n", "0644");
    folder("empty", "0750");
    folder("emptyparent/emptychild", "0700");
    WriteAt(Src + "/sparse.img", kSparseSize,
            {{0, QByteArray(4096, 'a')}, {kSparseSize / 2 + 100, QByteArray(70000, 'b')},
             {kSparseSize - 5000, QByteArray(5000, 'c')}});
    WriteAt(Src + "/hole.img", 64 * kMiB, {});
    Tool({"setfattr", "-n", "user.note", "-v", "a file's note", Src + "/private.txt"});
    Tool({"setfattr", "-n", "user.note", "-v", "a folder's note", Src + "/group"});
    Tool({"setfacl", "-m", "u:65534:r", Src + "/private.txt"});
    Tool({"setfacl", "-m", "u:65534:rx", "-d", "-m", "u:65534:rwx", Src + "/group"});
    // Every file and folder a time with nanoseconds, then the special ones;
    // folders last (their files' changes move their times).
    qint64 t = 1700000000;
    for (QDirIterator it(Src, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
      t += 1000;
      Tool({"touch", "-h", "-d", QString("@%1.%2").arg(t).arg(123456789 - t % 1000), it.next()});
    }
    Time("t1970.txt", "864000.5");
    Time("t1975.txt", "160000000.25");
    Time("t2040.txt", "2208988800.987654321");  // beyond 32-bit seconds
    Time(kFarFile, "4102444800");
    folder("shared", "1777");
    folder(".ssh", "0700");
    folder("group", "0750");
    folder("readonly/inner", "0700");
    folder("readonly", "0555");
    for (const QString& dir : FoldersOf(Src))
      if (dir != Src)
        Tool({"touch", "-h", "-d", QString("@%1.5").arg(t += 1000), dir});
  }

  // The source's mode of each folder below the restore, by relative path.
  std::map<QString, int> SourceFolderModes() const
  {
    std::map<QString, int> modes;
    for (const QString& dir : FoldersOf(Src))
      modes[dir.mid(Src.size())] = QFileInfo(dir).isDir() ? StatOf("%a", dir).toInt(nullptr, 8) : 0;
    return modes;
  }

  // Restores the backup at dest; the restored copy of src lands at Restored.
  void Restore(const QString& dest)
  {
    const TRow& row = GetParam();
    Run.Task.Destination = dest;
    const TRestorePlaces places = RestorePlacesOf(Run.Task, Src);
    TRestoreHarness r;
    r.Task.RestMode = places.RestMode;
    r.Task.Source = places.Source;
    if (row.DestMode == DestModes::SeparateDrives)
      r.Task.Source = EntryDestinationDir(row.DestMode, Run.Task.DriveId, Run.Task.FnMode, dest, Src);
    r.Task.Dest = Restored = Dir.File("restored");
    if (row.DestMode == DestModes::ByRootDirectory)
      Restored += "/" + ExtractFileName(Src);
    r.Task.SetUnpackMode(!Run.Task.Compress ? 0 : Run.Task.ZipCompress ? 2 : 1);
    r.Task.DefPwd = row.Encrypt ? kPassword : "";
    r.Task.CopyPerms = r.Task.Xattrs = r.Task.EmptyDirs = true;
    ImportSecSettings(Run.Task, r.Task.BakSec, r.Task.SyncSec, Run.Env.Settings);
    // On the way, no folder is open to more than its source is.
    const std::map<QString, int> modes = SourceFolderModes();
    int looks = 0;
    r.Observer.OnProgress = [&](const TProgressValues&) {
      ++looks;
      for (const QString& dir : FoldersOf(Restored)) {
        const auto it = modes.find(dir.mid(Restored.size()));
        if (it == modes.end() || dir == Restored)
          continue;
        const int mode = StatOf("%a", dir).toInt(nullptr, 8);
        EXPECT_EQ(mode & 0077 & ~it->second, 0) << dir.toStdString() << " is " << std::oct << mode;
      }
    };
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const TRestoreCounts c = r.ScanAndRestore();
    EXPECT_EQ(c.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
    EXPECT_EQ(r.Errors(), QStringList());
    EXPECT_GT(looks, 0);
    Lines = r.Observer.Lines.join('\n');
    // The far time became the time of the restore, and the log says so.
    for (const QString& rel : {QString("t2040.txt"), QString(kFarFile)}) {
      const qint64 got = QFileInfo(Restored + "/" + rel).lastModified().toSecsSinceEpoch();
      EXPECT_GE(got, before - 1) << rel.toStdString();
      EXPECT_LE(got, QDateTime::currentSecsSinceEpoch() + 1) << rel.toStdString();
    }
    QStringList warned;
    for (const QString& line : r.Observer.Lines)
      if (line.contains("lay more than a day ahead"))
        warned << line;
    ASSERT_EQ(warned.size(), 2) << Lines.toStdString();
    EXPECT_THAT(warned.join('\n').toStdString(), HasSubstr("t2040.txt\" lay more than a day ahead (1 Jan 2040"));
    EXPECT_THAT(warned.join('\n').toStdString(), HasSubstr("t2100.txt\" lay more than a day ahead (1 Jan 2100"));
  }

  // rsync's itemized differences between from and to (for a restore: what
  // to has that from lacks as well), less the letters allowed per file.
  // The backup's copies carry the suite's marks (the archive bit) besides.
  QStringList Differences(const QString& from, const QString& to, const TAllowed& allowed, bool backup = false) const
  {
    QStringList args{IsRoot() ? "-rcnlAXtpgoD" : "-rcnlAXtpD", "--itemize-changes"};
    if (backup)
      args << "--filter=-x user.tarnwick.*";
    else
      args << "--delete";
    const TToolResult r = RunTool("rsync", args << from + "/" << to + "/");
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QStringList left;
    for (const QString& line : QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts)) {
      const QString name = line.mid(12);
      const auto it = allowed.find(name);
      QString letters = line.mid(2, 9);
      letters.remove('.');
      if (it != allowed.end() && line.startsWith(".f"))
        for (const QChar c : it->second)
          letters.remove(c);
      if (!letters.isEmpty() || !line.startsWith('.'))
        left << line;
    }
    return left;
  }

  // A sparse file takes about the space of its data.
  void ExpectSparse(const QString& path, qint64 data) const
  {
    const qint64 used = StatOf("%b", path).toLongLong() * StatOf("%B", path).toLongLong();
    EXPECT_LE(used, data + 256 * 1024) << path.toStdString() << " takes " << used << " bytes";
  }

  TTempDir Dir;
  TTestRun Run{Dir};
  QString Src;
  QString Restored;
  QString Lines;
};

TEST_P(MetadataRoundTrip, ComesBackAsItWas)
{
  const TRow& row = GetParam();
  const QString dest = Dir.File("dest");
  Run.Task.Destination = dest;
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  // A plain copy is the source's tree as it is, the time of 2100 too.
  const bool plain = !row.Compress && !row.ZipCompress && !row.Encrypt;
  if (plain && row.DestMode != DestModes::OneDirectory) {
    const QString copy = ExcludeTrailingPathDelimiter(
        EntryDestinationDir(row.DestMode, Run.Task.DriveId, Run.Task.FnMode, dest, Src));
    EXPECT_EQ(Differences(Src, copy, {}, true), QStringList());
    ExpectSparse(copy + "/sparse.img", 4096 + 70000 + 5000);
  }
  Restore(dest);
  if (HasFailure())
    return;
  // Times more than a day ahead are not kept (the README says so).
  const TAllowed allowed{{"t2040.txt", "t"}, {kFarFile, "t"}};
  EXPECT_EQ(Differences(Src, Restored, allowed), QStringList());
  const auto exactTimes = [&](const QString& dir) {
    QStringList lines = ModesAndTimes(dir, 1, false);
    lines.removeIf([&](const QString& line) { return allowed.count(line.section(' ', 0, 0)) != 0; });
    return lines;
  };
  EXPECT_EQ(exactTimes(Restored), exactTimes(Src));
  ExpectSparse(Restored + "/sparse.img", 4096 + 70000 + 5000);
  ExpectSparse(Restored + "/hole.img", 0);

  // A rerun of the unchanged tree copies nothing.
  ASSERT_EQ(Run.Run(), TBuResult::brOK) << Run.LogText.toStdString();
  EXPECT_THAT(Run.LogText.toStdString(), HasSubstr("No files copied")) << Run.LogText.toStdString();
}

// The zip copies of single files and the zip layouts.
const TRow kZipRows[] = {
    {"zip_copies", DestModes::FullPath, false, true},
    {"one_zip", DestModes::OneZip},
    {"zip_per_root_folder", DestModes::ZipPerRootDir},
    {"zip_per_folder", DestModes::ZipPerSubDir},
    {"zip_per_drive_and_folder", DestModes::ZipPerDriveAndSubDir},
};

// A backup of dir/src in the zip form of row and its restore into
// dir/restored; before the restore, prepare gets the folder the copy of
// src lands in, and observe sees each step of the restore.
struct TZipRestore {
  QString Restored;
  QString Lines;
  TRestoreCounts Counts;
};

TZipRestore BackUpAndRestore(const TRow& row, TTempDir& dir, const std::function<void(const QString&)>& prepare = {},
                             const std::function<void()>& observe = {})
{
  TTestRun run{dir};
  SetRoundTripTask(run, row.DestMode, false, row.ZipCompress);
  const QString src = dir.File("src");
  TZipRestore result;
  EXPECT_EQ(run.Run(), TBuResult::brOK) << run.LogText.toStdString();
  const TRestorePlaces places = RestorePlacesOf(run.Task, src);
  TRestoreHarness r;
  r.Task.RestMode = places.RestMode;
  r.Task.Source = places.Source;
  r.Task.Dest = dir.File("restored");
  r.Task.SetUnpackMode(row.ZipCompress ? 2 : 0);
  result.Restored = r.Task.Dest;
  if (row.DestMode == DestModes::OneZip)
    result.Restored = JoinPath(r.Task.Dest, MakeRelativePath(RunArchiveBase(run.Task, src), src));
  if (prepare)
    prepare(result.Restored);
  if (observe)
    r.Observer.OnProgress = [&](const TProgressValues&) { observe(); };
  result.Counts = r.ScanAndRestore();
  result.Lines = r.Observer.Lines.join('\n');
  return result;
}

// The zip layouts and the zip copies of single files replace times more
// than a day ahead as the other layouts do, with the same warning line.
TEST(MetadataRoundTripZip, TimesAheadBecomeTheTimeOfTheRestoreWithAWarning)
{
  for (const TRow& row : kZipRows) {
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    const QString src = dir.File("src");
    dir.Write("src/now.txt", "today\n");
    dir.Write("src/sub/far.txt", "in 2100\n");
    Tool({"touch", "-d", "@1700000000", src + "/now.txt"});
    Tool({"touch", "-d", "@4102444800", src + "/sub/far.txt"});
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const TZipRestore r = BackUpAndRestore(row, dir);
    EXPECT_EQ(r.Counts.Errors, 0) << r.Lines.toStdString();
    EXPECT_EQ(r.Counts.Count, 2) << r.Lines.toStdString();
    const qint64 far = QFileInfo(r.Restored + "/sub/far.txt").lastModified().toSecsSinceEpoch();
    EXPECT_GE(far, before - 1);
    EXPECT_LE(far, QDateTime::currentSecsSinceEpoch() + 1);
    EXPECT_EQ(QFileInfo(r.Restored + "/now.txt").lastModified().toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(r.Lines.count("lay more than a day ahead"), 1) << r.Lines.toStdString();
    EXPECT_THAT(r.Lines.toStdString(), HasSubstr("far.txt\" lay more than a day ahead (1 Jan 2100"));
  }
}

// A folder the restore makes is private while it fills, then it gets the
// mode the backup keeps: that of the backup's folder with an archive per
// folder, that of its folder entry in one archive of a tree. A folder of
// an archive made elsewhere without folder modes gets the mode mkdir gives;
// a folder that was there keeps its own.
TEST(MetadataRoundTripZip, FoldersFromArchivesGetTheModesTheBackupKeeps)
{
  const char* const dirs[] = {"sub", "sub/deep", "mine/inner", "mine"};
  const auto makeSource = [](TTempDir& dir) {
    for (const char* rel : {"top.txt", "sub/a.txt", "sub/deep/b.txt", "mine/c.txt", "mine/inner/d.txt"})
      dir.Write(QString("src/") + rel, rel);
    Tool({"chmod", "0700", dir.File("src/sub"), dir.File("src/sub/deep")});
    Tool({"chmod", "0711", dir.File("src/mine/inner")});
  };
  for (const TRow& row : kZipRows) {
    if (row.ZipCompress)
      continue;  // copies of single files: a file layout (MetadataRoundTrip)
    SCOPED_TRACE(row.Name);
    TTempDir dir;
    makeSource(dir);
    QString restored;
    int looks = 0;
    const auto prepare = [&](const QString& where) {
      restored = where;
      QDir().mkpath(where + "/mine");
      Tool({"chmod", "0750", where + "/mine"});
    };
    const auto observe = [&] {
      ++looks;
      for (const char* rel : {"sub", "sub/deep", "mine/inner"}) {
        const QString path = restored + "/" + rel;
        if (QFileInfo(path).isDir())
          EXPECT_EQ(StatOf("%a", path), "700") << rel;
      }
    };
    const TZipRestore r = BackUpAndRestore(row, dir, prepare, observe);
    EXPECT_EQ(r.Counts.Errors, 0) << r.Lines.toStdString();
    EXPECT_EQ(r.Counts.Restored, 5) << r.Lines.toStdString();
    EXPECT_GT(looks, 0);
    for (const char* rel : dirs)
      EXPECT_EQ(StatOf("%a", r.Restored + "/" + rel), StatOf("%a", dir.File("src/") + rel)) << rel;
  }

  // An archive without folder entries or modes, as other tools write them.
  TTempDir dir;
  makeSource(dir);
  const TToolResult packed = RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    for name in ('top.txt', 'sub/a.txt', 'sub/deep/b.txt', 'mine/c.txt', 'mine/inner/d.txt'):
        info = zipfile.ZipInfo(name, (2024, 1, 1, 12, 0, 0))
        info.create_system = 0
        z.writestr(info, name)
)",
                                       {dir.File("hand.zip")});
  ASSERT_EQ(packed.ExitCode, 0) << packed.Err.toStdString();
  const QString restored = dir.File("restored");
  QDir().mkpath(restored + "/mine");
  Tool({"chmod", "0750", restored + "/mine"});
  TRestoreHarness r;
  r.Task.Source = dir.File("hand.zip");
  r.Task.RestMode = RestModes::SingleZip;
  r.Task.Dest = restored;
  const TRestoreCounts c = r.ScanAndRestore();
  EXPECT_EQ(c.Errors, 0) << r.Observer.Lines.join('\n').toStdString();
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (const char* rel : dirs)
    EXPECT_EQ(StatOf("%a", restored + "/" + rel), QString(rel) == "mine" ? "750" : QString::number(0777 & ~mask, 8))
        << rel;
}

// The file layouts in every form; the zip layouts add their rows where
// their archives carry Unix modes.
INSTANTIATE_TEST_SUITE_P(
    Forms, MetadataRoundTrip,
    testing::Values(TRow{"drives_plain", DestModes::SeparateDrives},
                    TRow{"drives_gz", DestModes::SeparateDrives, true},
                    TRow{"drives_gze", DestModes::SeparateDrives, true, false, true},
                    TRow{"drives_enc", DestModes::SeparateDrives, false, false, true},
                    TRow{"full_path_plain", DestModes::FullPath},
                    TRow{"full_path_gz", DestModes::FullPath, true},
                    TRow{"full_path_gze", DestModes::FullPath, true, false, true},
                    TRow{"full_path_enc", DestModes::FullPath, false, false, true},
                    TRow{"one_directory_plain", DestModes::OneDirectory},
                    TRow{"one_directory_gz", DestModes::OneDirectory, true},
                    TRow{"one_directory_gze", DestModes::OneDirectory, true, false, true},
                    TRow{"one_directory_enc", DestModes::OneDirectory, false, false, true},
                    TRow{"root_folder_plain", DestModes::ByRootDirectory},
                    TRow{"root_folder_gz", DestModes::ByRootDirectory, true},
                    TRow{"root_folder_gze", DestModes::ByRootDirectory, true, false, true},
                    TRow{"root_folder_enc", DestModes::ByRootDirectory, false, false, true}),
    [](const testing::TestParamInfo<TRow>& info) { return std::string(info.param.Name); });

}  // namespace
