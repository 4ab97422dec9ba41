// Names, links and look-alike files through every layout and stored form: a
// tree with the names a Linux folder may hold (UTF-8, letters code page 437
// has, bytes that are no UTF-8, a backslash), links of each kind and user
// files that look like the suite's own is backed up by `tarnwick /force` and
// restored by `tarnwick /restore`. rsync -rcnl --delete between source and
// restored tree lists only what the README says the layout cannot keep;
// unzip, 7-Zip, bsdtar and Python's zipfile see every name as its bytes.
#include "foundation/ProgramState.h"
#include "tests/main/ProgramSandbox.h"
#include "tests/main/ToolTaskSupport.h"

#include "backup/BackupTask.h"
#include "backup/BackupTaskFile.h"
#include "backup/RunLog.h"
#include "foundation/PathUtils.h"
#include "restore/RestoreTask.h"
#include "restore/RestoreTaskFile.h"
#include "tests/support/ExternalTool.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kPassword[] = "names secret";
constexpr uid_t kOtherId = 65534;

// The files of the tree as their bytes, below the source.
const QByteArray kFiles[] = {
    "plain.txt",
    "na\xc3\xafve caf\xc3\xa9.txt",       // letters code page 437 has
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt",  // letters it lacks
    "caf\xe9.txt",                           // no UTF-8: two names that
    "caf\xe8.txt",                           // a "?" would make one
    "back\\slash.txt",
    "sub/inner.txt",
    "sub/deep/deep.txt",
    "sub/a.tnlink",              // look-alikes of the suite's own files
    "sub/z.enc",
    "sub/$TimeStamp.tnu",
};

struct TLayout {
  const char* Name;
  int DestMode;
  bool Compress = false;
  bool ZipCompress = false;
  bool Encrypt = false;
};

std::ostream& operator<<(std::ostream& os, const TLayout& l)
{
  return os << l.Name;
}

bool Zipped(const TLayout& l)
{
  return DestModes::IsZipMode(l.DestMode);
}

// Hex of each name (bytes) below dir for which Python's os.walk finds a file.
QStringList FileNamesBelow(const QString& dir)
{
  const TToolResult r = RunPython(R"(
import os, sys
for root, dirs, files in os.walk(os.fsencode(sys.argv[1])):
    for f in files:
        print(f.hex())
)",
                                  {dir});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QStringList names = QString::fromLatin1(r.Out).split('\n', Qt::SkipEmptyParts);
  names.sort();
  return names;
}

// bsdtar's listing turns "\" into "\\" and other bytes it will not print
// into "\ooo".
QByteArray BsdtarUnescaped(const QByteArray& line)
{
  QByteArray out;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (line[i] == '\\' && i + 3 < line.size()) {
      out += char(line.mid(i + 1, 3).toInt(nullptr, 8));
      i += 3;
    } else {
      out += line[i];
    }
  }
  return out;
}

QByteArray LastPart(const QByteArray& path)
{
  return path.mid(path.lastIndexOf('/') + 1);
}

class NamesAndLinks : public testing::TestWithParam<TLayout> {
protected:
  void SetUp() override
  {
    const QByteArray src = QFile::encodeName(Src());
    for (const QByteArray& rel : kFiles)
      PutRaw(src + '/' + rel, "content of " + rel + '\n');
    ASSERT_TRUE(QDir().mkpath(Src() + "/empty"));
    ASSERT_TRUE(QDir().mkpath(Box.Path("elsewhere")));
    // A gzip file and a zip file the source holds itself.
    ASSERT_EQ(RunTool("sh", {"-c", "printf 'made by gzip\\n' | gzip -c > \"$0\"", Src() + "/sub/user.gz"}).ExitCode, 0);
    ASSERT_EQ(RunPython("import sys, zipfile; zipfile.ZipFile(sys.argv[1], 'w').writestr('in.txt', 'x')",
                        {Src() + "/sub/user.zip"})
                  .ExitCode,
              0);
    // Links: to folders (relative, up, absolute outside), to a file, to nothing.
    Link("deep", "sub/rel-dir");
    Link("..", "sub/up");
    Link(Box.Path("elsewhere"), "abs-dir");
    Link("plain.txt", "file-link.txt");
    Link("nothing-here", "dangling");
    // Modes and times a copy must keep: older than DOS dates, odd seconds
    // (times after tomorrow are the restore's to replace).
    Mode("plain.txt", 0755, 170856000);         // 1975-06-01
    Mode("sub/inner.txt", 0600, 1000000001);    // 2001-09-09, odd second
    Mode("sub/deep", 0750, 946684799);          // 1999-12-31
    Mode("empty", 0700, 473385600);             // 1985-01-01
    Mode("sub", 0755, 981173106);               // 2001-02-03
    // An owner other than the one who runs the restore, where one can be given.
    if (::geteuid() == 0) {
      ASSERT_EQ(::lchown(QFile::encodeName(Src() + "/sub/inner.txt").constData(), kOtherId, kOtherId), 0);
    }
  }

  // Names that are no UTF-8 are more than QTemporaryDir removes.
  void TearDown() override
  {
    RunTool("sh", {"-c", "chmod -R u+rwX \"$0\" && rm -rf \"$0\"/*", Box.Path("")});
  }

  void Mode(const QString& rel, mode_t mode, qint64 time) const
  {
    const QByteArray path = QFile::encodeName(Src() + "/" + rel);
    ASSERT_EQ(::chmod(path.constData(), mode), 0);
    const timespec times[2] = {{time_t(time), 0}, {time_t(time), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
  }

  static void PutRaw(const QByteArray& path, const QByteArray& data)
  {
    QDir().mkpath(QFile::decodeName(path.left(path.lastIndexOf('/'))));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
    ::close(fd);
  }

  void Link(const QString& target, const QString& rel) const
  {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(Src() + "/" + rel).constData()), 0);
  }

  QString Src() const { return Box.Path("src"); }
  QString Dest() const { return Box.Path("dest"); }

  // ignoreLinks: the default, links to folders not followed are left out.
  QString WriteBackupTask(bool ignoreLinks = false)
  {
    const TLayout& l = GetParam();
    TBackupTask t = BackupTaskOf(Src());
    t.Destination = Dest();
    t.DestMode = l.DestMode;
    t.ZipName = "Names";
    SetStoredForm(t, l.Compress, l.ZipCompress, l.Encrypt ? kPassword : "");
    t.IgnoreJunctions = ignoreLinks;  // else kept where the layout can
    t.CopyPerms = t.Xattrs = Zipped(l);  // asked for where no zip entry holds them
    t.TaskProtMode = TLogLevel::Long;
    const QString path = Box.Path("backup.buj");
    EXPECT_TRUE(WriteTaskFile(path, t, {}, DefaultTaskFileEnv()).Ok);
    return path;
  }

  // Where the backup keeps the source's top: the folder of its stored
  // "sub/inner.txt" (any form), or the top's own archive.
  QString StoredTop() const
  {
    const TLayout& l = GetParam();
    for (QDirIterator it(Dest(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = it.next();
      if ((l.DestMode == DestModes::OneZip || l.DestMode == DestModes::ZipPerRootDir) && path.endsWith(".zip"))
        return path;
      if (l.DestMode >= DestModes::ZipPerDriveAndSubDir && path.endsWith("/sub/deep/Names.zip"))
        return ExtractFileDir(ExtractFileDir(ExtractFileDir(path))) + "/Names.zip";
      if (!Zipped(l) && ExtractFileName(path).startsWith("inner.txt") && path.contains("/sub/"))
        return ExtractFileDir(ExtractFileDir(path));
    }
    return QString();
  }

  QString WriteRestoreTask(const QString& source, const QString& dest)
  {
    const TLayout& l = GetParam();
    TRestoreTask r(TnSettings);
    r.Source = source;
    r.RestMode = l.DestMode == DestModes::OneZip || l.DestMode == DestModes::ZipPerRootDir ? RestModes::SingleZip
                 : Zipped(l)                                                             ? RestModes::ZipPerDirectory
                                                                                         : RestModes::SeparateFiles;
    r.Origin = false;
    r.Dest = dest;
    r.Overwrite = OverwriteModes::All;
    r.GzUnPack = r.ZipUnpack = true;
    r.EmptyDirs = true;
    r.Junctions = true;
    r.DefPwd = kPassword;
    r.CopyPerms = Zipped(l);  // owners, where an entry holds them
    r.ProtMode = TLogLevel::Long;
    r.TaskLogName = Box.Path("restore.log");
    const QString path = Box.Path("restore.rsj");
    EXPECT_TRUE(::WriteRestoreTask(path, r, DefaultTaskFileEnv()).Ok);
    return path;
  }

  // The folder below dest that holds the restored "sub/inner.txt".
  QString RestoredTop(const QString& dest) const
  {
    for (QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
      const QString path = it.next();
      if (path.endsWith("/sub/inner.txt"))
        return ExtractFileDir(ExtractFileDir(path));
    }
    return QString();
  }

  // The archives, or the single-file zip copies, linked to plain names
  // below "zips" (a copy's own name may be no UTF-8, which a tool's argument
  // cannot carry).
  QStringList ZipFiles() const
  {
    QDir().mkpath(Box.Path("zips"));
    const TToolResult r = RunPython(R"(
import os, sys
n = 0
for root, dirs, files in os.walk(os.fsencode(sys.argv[1])):
    for f in sorted(files):
        if f.endswith(b'.zip') and f != b'user.zip':
            os.link(os.path.join(root, f), os.path.join(os.fsencode(sys.argv[2]), b'%d.zip' % n))
            n += 1
print(n)
)",
                                    {Dest(), Box.Path("zips")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    QStringList zips;
    for (int i = 0; i < Out(r).toInt(); ++i)
      zips << Box.Path(QString("zips/%1.zip").arg(i));
    return zips;
  }

  QString Log(const QString& name) const { return QString::fromUtf8(ReadWhole(Box.Path(name))); }

  // Every log the backup run wrote below the sandbox's home.
  QString BackupLogs() const
  {
    QString logs;
    for (QDirIterator it(Box.Home(), {"*.log"}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      logs += QString::fromUtf8(ReadWhole(it.next()));
    return logs;
  }

  static QByteArray ReadWhole(const QString& path)
  {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  TDefaultPreferences FPreferences;
  TProgramSandbox Box;
};

// The names of the files the zip entries hold, as hex: every file of the tree.
QStringList ExpectedEntryNames()
{
  QStringList names;
  for (const QByteArray& rel : kFiles)
    names << QString::fromLatin1(LastPart(rel).toHex());
  for (const char* more : {"user.gz", "user.zip", "file-link.txt"})
    names << QString::fromLatin1(QByteArray(more).toHex());
  names.sort();
  return names;
}

TEST_P(NamesAndLinks, ComeBackUnderTheirBytesWithTheirLinksAndOnlyWhatTheLayoutCannotKeepDiffers)
{
  TN_REQUIRE_TOOL("rsync");
  const TLayout& l = GetParam();
  const TProgramRun backup = Box.Run({"/force", WriteBackupTask()});
  const QString logs = BackupLogs();
  ASSERT_EQ(backup.ExitCode, 0) << logs.toStdString() << backup.Err.toStdString();
  // What a zip entry cannot hold is said once for the run.
  EXPECT_EQ(logs.count("Zip archives keep no access lists (ACLs) and no extended attributes"), Zipped(l) ? 1 : 0)
      << logs.toStdString();
  // Each link the backup leaves out has its line.
  EXPECT_TRUE(logs.contains("Skipped - the link leads nowhere: \"dangling\" => \"nothing-here\"")) << logs.toStdString();
  if (Zipped(l)) {
    for (const char* link : {"sub/rel-dir/", "sub/up/", "abs-dir/"}) {
      const QRegularExpression line(QString("Symbolic link: \"%1\" => \"[^\"]+\" - ignored")
                                        .arg(QRegularExpression::escape(Src() + '/' + link)));
      EXPECT_TRUE(logs.contains(line)) << link << logs.toStdString();
    }
  }

  const QString stored = StoredTop();
  ASSERT_FALSE(stored.isEmpty());
  // Links planted in the backup folder are not followed, each with its line.
  QStringList planted;
  if (QFileInfo(stored).isDir()) {
    planted << stored + "/planted-dir";
    if (!Zipped(l))
      planted << stored + "/planted.txt";
    PutRaw(QFile::encodeName(Box.Path("elsewhere/outside.txt")), "outside\n");
    ASSERT_EQ(::symlink(QFile::encodeName(Box.Path("elsewhere")).constData(), QFile::encodeName(planted[0]).constData()), 0);
    if (planted.size() > 1) {
      ASSERT_EQ(::symlink(QFile::encodeName(Box.Path("elsewhere/outside.txt")).constData(),
                          QFile::encodeName(planted[1]).constData()),
                0);
    }
  }
  const QString dest = Box.Path("restored");
  const TProgramRun restore = Box.Run({"/restore", WriteRestoreTask(stored, dest)});
  const QString restoreLog = Log("restore.log");
  for (const QString& link : planted)
    EXPECT_TRUE(restoreLog.contains("Skipped - symbolic link in the backup: \"" + link + "\""))
        << link.toStdString() << restoreLog.toStdString();
  // A link that leads outside the restored tree is refused with its line.
  EXPECT_EQ(restore.ExitCode, Zipped(l) ? 0 : 4) << restoreLog.toStdString();
  if (!Zipped(l)) {
    EXPECT_TRUE(restoreLog.contains("The link \"" + dest + "/abs-dir\" points outside the restored folder"))
        << restoreLog.toStdString();
  }
  const QString top = RestoredTop(dest);
  ASSERT_FALSE(top.isEmpty()) << restoreLog.toStdString();

  const TToolResult r = RunTool("rsync", {"-rcnl", "--delete", "--out-format=%n", Src() + '/', top + '/'});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
  QStringList differences = QString::fromUtf8(r.Out).split('\n', Qt::SkipEmptyParts);
  differences.removeAll("./");
  differences.sort();
  // README: links to files are stored as their files, links to nothing are
  // not stored, links leading outside the restored tree are not made; zip
  // layouts keep no links to folders.
  QStringList expected{"abs-dir", "dangling", "file-link.txt"};
  if (Zipped(l))
    expected << "sub/rel-dir" << "sub/up";
  expected.sort();
  EXPECT_EQ(differences, expected) << restoreLog.toStdString();
  EXPECT_EQ(ReadWhole(top + "/file-link.txt"), "content of plain.txt\n");
  // Modes and times (to the second) too, of files and of the folders a zip
  // archive holds as entries; the modes of folders the backup makes as
  // folders are the restore engine's to give back, not the stored form's.
  const TToolResult meta = RunTool("rsync", {"-rcnlptJ", "--delete", "--out-format=%i %n", Src() + '/', top + '/'});
  ASSERT_EQ(meta.ExitCode, 0) << meta.Err.toStdString();
  const bool folderEntries = l.DestMode == DestModes::OneZip || l.DestMode == DestModes::ZipPerRootDir;
  QStringList metaDifferences;
  for (const QString& line : QString::fromUtf8(meta.Out).split('\n', Qt::SkipEmptyParts)) {
    const QString item = line.section(' ', 0, 0), name = line.section(' ', 1);
    if (name != "./" && (folderEntries || item != ".d...p....."))
      metaDifferences << name;
  }
  metaDifferences.sort();
  EXPECT_EQ(metaDifferences, expected) << meta.Out.toStdString();
  // A zip entry keeps the owner ids, which the restore gives back.
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(top + "/sub/inner.txt").constData(), &st), 0);
  if (Zipped(l) && ::geteuid() == 0) {
    EXPECT_EQ(st.st_uid, kOtherId);
    EXPECT_EQ(st.st_gid, kOtherId);
  }
}

// With the default setting links to folders are left out of every layout,
// and each one left out is named in the log, as is a link to nothing.
class NamesAndLinksByDefault : public NamesAndLinks {};

TEST_P(NamesAndLinksByDefault, EveryLinkLeftOutHasItsLogLine)
{
  const TProgramRun backup = Box.Run({"/force", WriteBackupTask(true)});
  const QString logs = BackupLogs();
  ASSERT_EQ(backup.ExitCode, 0) << logs.toStdString() << backup.Err.toStdString();
  EXPECT_TRUE(logs.contains("Skipped - the link leads nowhere: \"dangling\" => \"nothing-here\"")) << logs.toStdString();
  for (const char* link : {"sub/rel-dir/", "sub/up/", "abs-dir/"}) {
    const QRegularExpression line(QString("Symbolic link: \"%1\" => \"[^\"]+\" - ignored")
                                      .arg(QRegularExpression::escape(Src() + '/' + link)));
    EXPECT_TRUE(logs.contains(line)) << link << logs.toStdString();
  }
  // No descriptor of them either (the user's own "a.tnlink" is a file).
  for (QDirIterator it(Dest(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    const QString name = ExtractFileName(it.next());
    EXPECT_FALSE(name.startsWith("rel-dir") || name.startsWith("up") || name.startsWith("abs-dir")) << name.toStdString();
  }
}

// Every zip the layout writes: each tool lists each name as its bytes, and
// unzip and 7-Zip extract the files under those bytes.
TEST_P(NamesAndLinks, ZipToolsListAndExtractEveryNameAsItsBytes)
{
  const TLayout& l = GetParam();
  if (!Zipped(l) && !l.ZipCompress)
    GTEST_SKIP() << "no zip files in this layout";
  TN_REQUIRE_TOOL("unzip");
  TN_REQUIRE_TOOL("bsdtar");
  const QString sevenZip = FindSevenZip();
  if (sevenZip.isEmpty())
    GTEST_SKIP() << "7-Zip is not installed";
  ASSERT_EQ(Box.Run({"/force", WriteBackupTask()}).ExitCode, 0);
  QStringList unzipNames, sevenNames, bsdtarNames, bsdtarExpected, pythonNames;
  const auto files = [](const QList<QByteArray>& lines, QStringList& into) {
    for (const QByteArray& line : lines)
      if (!line.isEmpty() && !line.endsWith('/'))
        into << QString::fromLatin1(LastPart(line).toHex());
  };
  const QStringList zips = ZipFiles();
  ASSERT_FALSE(zips.isEmpty());
  int n = 0;
  for (const QString& zip : zips) {
    SCOPED_TRACE(zip.toStdString());
    const QList<QByteArray> exact = RunTool("unzip", {"-Z1", zip}).Out.split('\n');
    files(exact, unzipNames);
    // bsdtar takes "\\" for a separator in a name without "/", in Info-ZIP's
    // archives made on Unix as well: that name is expected so from it.
    QList<QByteArray> bsdtarReads;
    for (QByteArray name : exact)
      bsdtarReads << (name.contains('/') ? name : name.replace('\\', '/'));
    files(bsdtarReads, bsdtarExpected);
    QList<QByteArray> seven;
    bool entries = false;
    for (const QByteArray& line : RunTool(sevenZip, {"l", "-slt", zip}).Out.split('\n')) {
      if (line.startsWith("----------"))
        entries = true;
      else if (entries && line.startsWith("Path = "))
        seven << line.mid(7);
      else if (entries && line.startsWith("Folder = +") && !seven.isEmpty())
        seven.back() += '/';
    }
    files(seven, sevenNames);
    QList<QByteArray> listed;
    for (const QByteArray& line : RunTool("bsdtar", {"-tf", zip}).Out.split('\n'))
      listed << BsdtarUnescaped(line);
    files(listed, bsdtarNames);
    // zipfile decodes names without the UTF-8 flag as code page 437: encoded
    // back the same way they are the stored bytes.
    const TToolResult py = RunPython(R"(
import sys, zipfile
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    if not i.is_dir():
        print(i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437').split(b'/')[-1].hex())
)",
                                     {zip});
    ASSERT_EQ(py.ExitCode, 0) << py.Err.toStdString();
    pythonNames << QString::fromLatin1(py.Out).split('\n', Qt::SkipEmptyParts);
    // Extraction under the same bytes.
    const QString ux = Box.Path(QString("unzip-%1").arg(n)), sx = Box.Path(QString("7z-%1").arg(n));
    QDir().mkpath(ux);
    // Info-ZIP's unzip reads no AES entries: 7-Zip extracts those.
    EXPECT_EQ(RunTool(l.Encrypt ? sevenZip : "unzip", l.Encrypt ? QStringList{"x", "-p" + QString(kPassword), "-o" + ux, zip}
                                                                : QStringList{"-q", zip, "-d", ux})
                  .ExitCode,
              0);
    EXPECT_EQ(RunTool(sevenZip, {"x", "-p" + QString(kPassword), "-o" + sx, zip}).ExitCode, 0);
    ++n;
  }
  QStringList extractedUnzip, extracted7;
  for (int i = 0; i < n; ++i) {
    extractedUnzip << FileNamesBelow(Box.Path(QString("unzip-%1").arg(i)));
    extracted7 << FileNamesBelow(Box.Path(QString("7z-%1").arg(i)));
  }
  const QStringList expected = ExpectedEntryNames();
  for (QStringList* names :
       {&unzipNames, &sevenNames, &bsdtarNames, &bsdtarExpected, &pythonNames, &extractedUnzip, &extracted7})
    names->sort();
  EXPECT_EQ(unzipNames, expected) << "unzip -Z1";
  EXPECT_EQ(sevenNames, expected) << "7-Zip";
  EXPECT_EQ(bsdtarNames, bsdtarExpected) << "bsdtar";
  EXPECT_EQ(pythonNames, expected) << "zipfile";
  EXPECT_EQ(extractedUnzip, expected) << "unzip";
  EXPECT_EQ(extracted7, expected) << "7-Zip x";
}

INSTANTIATE_TEST_SUITE_P(Layouts, NamesAndLinks,
                         testing::Values(TLayout{"separate_drives", DestModes::SeparateDrives},
                                         TLayout{"full_path", DestModes::FullPath},
                                         TLayout{"plain", DestModes::OneDirectory},
                                         TLayout{"by_root", DestModes::ByRootDirectory},
                                         TLayout{"gz", DestModes::OneDirectory, true},
                                         TLayout{"zip_copies", DestModes::OneDirectory, false, true},
                                         TLayout{"enc", DestModes::OneDirectory, false, false, true},
                                         TLayout{"gze", DestModes::OneDirectory, true, false, true},
                                         TLayout{"one_zip", DestModes::OneZip, true},
                                         TLayout{"zip_per_root", DestModes::ZipPerRootDir},
                                         TLayout{"zip_per_drive_and_folder", DestModes::ZipPerDriveAndSubDir, true},
                                         TLayout{"zip_per_folder", DestModes::ZipPerSubDir},
                                         TLayout{"one_zip_aes", DestModes::OneZip, true, false, true},
                                         TLayout{"zip_per_folder_aes", DestModes::ZipPerSubDir, false, false, true}),
                         [](const testing::TestParamInfo<TLayout>& info) { return std::string(info.param.Name); });

INSTANTIATE_TEST_SUITE_P(Layouts, NamesAndLinksByDefault,
                         testing::Values(TLayout{"plain", DestModes::OneDirectory},
                                         TLayout{"zip_per_folder", DestModes::ZipPerSubDir}),
                         [](const testing::TestParamInfo<TLayout>& info) { return std::string(info.param.Name); });

}  // namespace
