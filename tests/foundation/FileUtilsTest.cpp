/*
 * Checks time conversions, file attributes, searches and file streams, mostly on real files in a
 * temporary folder. Times are compared with fixed numbers. Attributes are set through one function
 * and read back through another, through the permission bits or through a system tool, so that a
 * mistake shared by writer and reader shows up. Stream tests use a full device and a pipe to bring
 * about conditions that ordinary files rarely show.
 */
#include "foundation/FileLinkUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/HandleMeta.h"
#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns the permission bits only. It follows links, so for a link it tells the mode of the
// target, and a failed stat leaves the zeroed struct and gives 0.
mode_t ModeOf(const QString& path)
{
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

}  // namespace

TEST(FileTimesTest, ConversionsFollowTheirDefinitions)
{
  // Dates count in days, with 25569 as the start of 1970. Half a day later is 43200 seconds, and
  // half a day earlier is -43200, so times before 1970 keep their sign.
  EXPECT_EQ(DateTimeToUnixTime(25569.5), 43200);
  EXPECT_EQ(UnixTimeToDateTime(0), 25569.0);
  // Seconds are rounded to the nearest whole one, not cut off: 1.4 becomes 1 and 1.6 becomes 2.
  EXPECT_EQ(DateTimeToUnixTime(25569.0 + 1.4 / 86400), 1);
  EXPECT_EQ(DateTimeToUnixTime(25569.0 + 1.6 / 86400), 2);
  EXPECT_EQ(DateTimeToUnixTime(25568.5), -43200);
  // File times count steps of 100 nanoseconds, 10000000 to the second, and this is the value at
  // the start of 1970. One day later therefore adds 10000000 * 86400.
  const FILETIME epoch = 116444736000000000LL;
  EXPECT_DOUBLE_EQ(FileTimeToDateTime(epoch), 25569.0);
  EXPECT_EQ(DateTimeToFileTime(25569.0), epoch);
  EXPECT_EQ(FileTimeToUnixTime(epoch + 10000000LL * 86400), 86400u);
  EXPECT_EQ(UnixTimeToFileTime(86400), epoch + 10000000LL * 86400);
  TDateTime dt = 0;
  // A negative file time has no date. The Try form says so with false, the text form with question
  // marks.
  EXPECT_FALSE(TryFileTimeToDateTime(-1, dt));
  EXPECT_EQ(FileTimeToText(-1), "???");
  EXPECT_EQ(NullFileTime(), 0);
}

TEST(FileTimesTest, DosTimesPackDateHighAndTimeLow)
{
  // 2020-02-29 13:45:30 as a clock reading.
  const FILETIME ft = DateTimeToFileTime(DateTimeFromQt(QDateTime(QDate(2020, 2, 29), QTime(13, 45, 30), QTimeZone::utc())));
  const qint32 dos = FileTimeToDosTimeRaw(ft);
  // The high half holds the years since 1980 from bit 9, the month from bit 5 and the day below:
  // 2020 gives 40. The low half holds the hour from bit 11, the minute from bit 5 and the seconds
  // halved, so 30 is stored as 15.
  EXPECT_EQ(static_cast<quint32>(dos) >> 16, (40u << 9) | (2u << 5) | 29u);
  EXPECT_EQ(static_cast<quint32>(dos) & 0xFFFF, (13u << 11) | (45u << 5) | 15u);
  // The way back is exact only because 30 is even: halved seconds lose an odd one.
  EXPECT_DOUBLE_EQ(SafeFileDateToDateTime(dos), DateTimeFromQt(QDateTime(QDate(2020, 2, 29), QTime(13, 45, 30))));
  // Before 1980 there is no DOS time; month 0 is no date.
  EXPECT_EQ(FileTimeToDosTimeRaw(DateTimeToFileTime(25569.0)), 0);
  // For a time that DOS cannot express the raw form gives 0 and this one -1, so callers must test
  // for the value that belongs to the form they use.
  EXPECT_EQ(FileTimeToDosTime(DateTimeToFileTime(25569.0)), -1);
  // The fallback is the first day of 1980: 29221 - 25569 is 3652 days, ten years with two leap
  // days.
  EXPECT_DOUBLE_EQ(SafeFileDateToDateTime(0), 29221.0);
  EXPECT_EQ(DosTimeToUnixTime(0), 0u);
}

TEST(FileTimesTest, InvalidTimesBecomeNowAndCheckTimeCatchesTheFuture)
{
  TTempDir tmp;
  const QString f = tmp.Write("f", "x");
  // Taken before the call and in whole seconds, like the output of stat below, so a write within
  // the same second still passes.
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  TFileTimestamps times;
  ASSERT_EQ(ApplyFileTimes(f, times, false, true, false), 0);
  EXPECT_GE(Out(RunTool("stat", {"-c", "%Y", f})).toLongLong(), before);

  const FILETIME future = DateTimeToFileTime(NowDateTime() + 2);
  ASSERT_EQ(SetFileWriteTimeChecked(f, future, false), 0);
  // Both sides are cut to whole seconds, so that differences in the fraction do not matter.
  EXPECT_EQ(GetFileWriteTime(f) / 10000000, future / 10000000);
  ASSERT_EQ(SetFileWriteTimeChecked(f, future, true), 0);
  // The time asked for lies two days ahead. With the check on, the stored one must be more than a
  // day earlier than that, which leaves ample room for a slow run.
  EXPECT_LT(GetFileWriteTime(f), future - 10000000LL * 3600 * 24);
}

TEST(FileAttrTest, AttributesMapToModeNameAndOwnAttributes)
{
  TTempDir tmp;
  const QString f = tmp.Write("plain", "data");
  const QString hidden = tmp.Write(".hidden", "x");
  EXPECT_EQ(FileGetAttr(f, true), faArchive);  // never archived yet
  EXPECT_EQ(FileGetAttr(hidden, true) & faHidden, faHidden);
  EXPECT_EQ(FileGetAttr(tmp.File("missing"), true), -1);

  // The set replaces the whole attribute value: faArchive is not in it, so the archive bit the new
  // file started with is gone afterwards.
  ASSERT_EQ(FileSetAttr(f, faReadOnly | faSysFile, true), 0);
  EXPECT_EQ(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_EQ(FileGetAttr(f, true), faReadOnly | faSysFile);
  // Takes away just the named bits. Dropping read-only has to give the owner the write permission
  // back, or opening the file for appending below would fail.
  ASSERT_EQ(ChangeFileAttr(f, faReadOnly | faSysFile, true, true), 0);
  EXPECT_NE(ModeOf(f) & S_IWUSR, 0u);
  EXPECT_EQ(FileGetAttr(f, true), faNormal);  // archived, nothing else

  // Changing the file sets the archive bit again.
  QFile file(f);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("more");
  file.close();
  EXPECT_EQ(FileGetAttr(f, true), faArchive);
  // 0x421 is 0x400 + 0x20 + 0x1: link, archive and read-only. The L is added only for links, so
  // the plain text has four places and this one five.
  EXPECT_EQ(AttrToString(0x421), "ra--L");
  EXPECT_EQ(AttrToString(0), "----");
}

TEST(FileAttrTest, ClearingTheArchiveBitWritesTheArchiveMark)
{
  TN_REQUIRE_TOOL("getfattr");
  TTempDir tmp;
  const QString f = tmp.Write("f", "12345");
  ASSERT_EQ(ChangeFileAttr(f, faArchive, true, true), 0);
  const QString mark = Out(RunTool("getfattr", {"--only-values", "-n", "user.tarnwick.archived", f}));
  const QString stat = Out(RunTool("stat", {"-c", "%Y %s", f}));
  // The mark holds the file's write time and its size, here five bytes. Writing to the file later
  // changes these, so the mark no longer fits.
  EXPECT_EQ(mark.section(' ', 1), "5");
  // Only as many digits are compared as the whole seconds have, since the first field may carry a
  // finer time.
  EXPECT_EQ(mark.section(' ', 0, 0).left(stat.section(' ', 0, 0).size()), stat.section(' ', 0, 0));
}

// A listing's own look at an entry gives the attributes a look of its own gives.
TEST(FileAttrTest, AttributesOfAListedEntryAreThoseOfFileGetAttr)
{
  TTempDir tmp;
  const QString plain = tmp.Write("plain", "data");
  const QString archived = tmp.Write("archived", "data");
  ASSERT_EQ(ChangeFileAttr(archived, faArchive, true, true), 0);
  const QString marked = tmp.Write(".marked", "data");
  ASSERT_EQ(FileSetAttr(marked, faReadOnly | faSysFile | faArchive, true), 0);
  tmp.Write("dir/f", "x");
  ASSERT_EQ(::symlink("dir", QFile::encodeName(tmp.File("dirlink")).constData()), 0);
  const struct {
    QString Path;
    quint32 Expected;
  } cases[] = {
      {plain, faArchive},
      {archived, faNormal},
      {marked, faHidden | faReadOnly | faSysFile | faArchive},
      {tmp.File("dir"), faDirectory | faArchive},
      {tmp.File("dirlink"), faSymLink | faArchive | faDirectory},
  };
  const int dirFd = ::open(QFile::encodeName(tmp.Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  for (const auto& c : cases) {
    TStatInfo info;
    // With false the link itself is looked at, not its target. The expected value for dirlink
    // still has the directory bit, so that has to be found out beyond this record.
    ASSERT_EQ(StatPath(c.Path, false, &info), 0) << c.Path.toStdString();
    EXPECT_EQ(ListedEntryAttr(c.Path, info), c.Expected) << c.Path.toStdString();
    // FileGetAttr can return -1 and is signed, while the listing's value is unsigned. The cast to
    // 64 bits keeps the two from being compared with mixed signs.
    EXPECT_EQ(qint64(ListedEntryAttr(c.Path, info)), FileGetAttr(c.Path, false)) << c.Path.toStdString();
    const QByteArray name = QFile::encodeName(QFileInfo(c.Path).fileName());
    // This variant gets the bare name relative to the open folder as well as the full path, and
    // must agree with the others.
    EXPECT_EQ(ListedEntryAttrAt(dirFd, name.constData(), c.Path, info), c.Expected) << c.Path.toStdString();
  }
  ::close(dirFd);
}

TEST(FileAttrTest, LinksAreReportedAsLinksAndCarryNoAttributes)
{
  TTempDir tmp;
  const QString f = tmp.Write("dir/f", "x");
  ASSERT_EQ(::symlink("dir", QFile::encodeName(tmp.File("dirlink")).constData()), 0);
  ASSERT_EQ(::symlink("dir/f", QFile::encodeName(tmp.File("filelink")).constData()), 0);
  // With false the link itself is described, and the directory bit tells what kind of target it
  // has. With true the target is described and the link bit is gone.
  EXPECT_EQ(FileGetAttr(tmp.File("dirlink"), false) & (faSymLink | faDirectory), faSymLink | faDirectory);
  EXPECT_EQ(FileGetAttr(tmp.File("filelink"), false) & (faSymLink | faDirectory), faSymLink);
  EXPECT_EQ(FileGetAttr(tmp.File("filelink"), true) & faSymLink, 0u);
  EXPECT_FALSE(FileExists(tmp.File("dirlink"), false));
  EXPECT_TRUE(FileExists(tmp.File("filelink"), false));
  // Writing attributes onto the link itself leaves the target alone.
  ASSERT_EQ(FileSetAttr(tmp.File("filelink"), faReadOnly, false), 0);
  // ModeOf follows the link, so this looks at the target, which must still be writable.
  EXPECT_NE(ModeOf(f) & S_IWUSR, 0u);

  TSearchRec rec;
  QStringList links;
  for (int rc = FindFirst(tmp.File("*"), faAnyFile, rec); rc == 0; rc = FindNext(rec))
    if (rec.Attr & faSymLink)
      links << rec.Name + ":" + QString::number(rec.FindData.Reserved0, 16);
  FindClose(rec);
  // The order in which a folder lists its entries is not fixed, so the names are sorted before
  // they are compared.
  links.sort();
  EXPECT_EQ(links, QStringList({"dirlink:a000000c", "filelink:a000000c"}));
}

TEST(FileSearchTest, SearchFiltersByMaskAndAttributes)
{
  TTempDir tmp;
  tmp.Write("a.txt", "1");
  tmp.Write("b.TXT", "22");
  tmp.Write(".c.txt", "3");
  tmp.Write("d.log", "4");
  QDir().mkpath(tmp.File("e.txt"));
  // Runs a whole search and returns the names sorted. A result of 0 means that rec holds an entry;
  // any other code ends the loop, and the search is closed in either case.
  auto names = [&](const QString& mask, quint32 attr) {
    QStringList found;
    TSearchRec rec;
    for (int rc = FindFirst(tmp.File(mask), attr, rec); rc == 0; rc = FindNext(rec))
      found << rec.Name;
    FindClose(rec);
    found.sort();
    return found;
  };
  // The mask ignores case, so b.TXT matches. Hidden files are included with faFilesOnly but not
  // with faArchive alone, and the folder e.txt turns up only with faAnyFile.
  EXPECT_EQ(names("*.txt", faFilesOnly), QStringList({".c.txt", "a.txt", "b.TXT"}));
  EXPECT_EQ(names("*.txt", faArchive), QStringList({"a.txt", "b.TXT"}));
  EXPECT_EQ(names("*.txt", faAnyFile), QStringList({".c.txt", "a.txt", "b.TXT", "e.txt"}));
  TSearchRec rec;
  // A folder without a match and a folder that does not exist give different codes.
  EXPECT_EQ(FindFirst(tmp.File("*.none"), faAnyFile, rec), SysErr::NoMoreFiles);
  EXPECT_EQ(FindFirst(tmp.File("nodir/*"), faAnyFile, rec), SysErr::PathNotFound);

  TFileInfo info;
  ASSERT_TRUE(GetFileInfo(tmp.File("b.TXT"), info, false));
  EXPECT_EQ(info.Name, "b.TXT");
  EXPECT_EQ(info.Size, 2);
  EXPECT_FALSE(GetFileInfo(tmp.File("e.txt"), info, false));
  EXPECT_TRUE(GetFileInfo(tmp.File("e.txt"), info, true));
  EXPECT_EQ(info.Attr & faDirectory, faDirectory);

  // The hidden .c.txt is deleted too, which makes three. The folder e.txt matches the mask but is
  // left alone.
  EXPECT_EQ(DeleteFilesByMask(tmp.Path(), "*.txt"), 3);
  EXPECT_TRUE(QFileInfo::exists(tmp.File("d.log")));
  EXPECT_TRUE(QFileInfo::exists(tmp.File("e.txt")));
}

TEST(FileStreamTest, OpenFailuresRaiseWithTheErrorNumber)
{
  TTempDir tmp;
  const QString missing = tmp.File("missing");
  try {
    TExtFileStream s(missing, fmOpenRead | fmShareDenyNone);
    FAIL() << "opened a missing file";
  } catch (const EExtFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode(), SysErr::FileNotFound);
    EXPECT_EQ(e.Message(), "Cannot open file \"" + missing + "\". " + SysErrorMessage(SysErr::FileNotFound));
  }
  // The parent of the new path is a regular file, which is reported as a path that was not found.
  const QString underFile = tmp.Write("file", "x") + "/new";
  try {
    TExtFileStream s(underFile, fmCreate);
    FAIL() << "created a file below a file";
  } catch (const EExtFileStreamError& e) {
    EXPECT_EQ(e.ErrorCode(), SysErr::PathNotFound);
    EXPECT_TRUE(e.Message().startsWith("Cannot create file \"" + underFile + "\". "));
  }
  // The system itself lets a folder be opened for reading, so the stream has to refuse it on its
  // own.
  EXPECT_THROW(TExtFileStream(tmp.Path(), fmOpenRead), EExtFileStreamError);
}

TEST(FileStreamTest, WritesToAFullDeviceReportDiskFull)
{
  // This device opens normally and fails on writing as a full disk would. Starting written at -1
  // shows that the failed call really sets it to 0.
  TExtFileStream s("/dev/full", fmOpenWrite);
  const QByteArray data(4096, 'x');
  qint64 written = -1;
  EXPECT_EQ(s.Write(data.constData(), data.size(), written), SysErr::DiskFull);
  EXPECT_EQ(written, 0);
}

TEST(FileStreamTest, ReadsGoOnAcrossShortReadsToTheEnd)
{
  // A pipe delivers what its writer wrote so far: each read comes back short.
  TTempDir tmp;
  const QString fifo = tmp.File("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString writer = QStringLiteral(
      "import sys, time\n"
      "with open(sys.argv[1], 'wb', buffering=0) as f:\n"
      "    for i in range(5):\n"
      "        f.write(bytes([65 + i]) * 1000)\n"
      "        time.sleep(0.02)\n");
  QProcess p;
  p.start("/usr/bin/python3", {"-c", writer, fifo});
  ASSERT_TRUE(p.waitForStarted());
  // The writer sends five blocks of 1000 bytes with pauses between them. A copy that took a short
  // read for the end of the file would stop after the first block.
  EXPECT_EQ(CopyStreamData(fifo, tmp.File("copy"), 1 << 20), 0);
  p.waitForFinished();
  QByteArray expected;
  // The bytes 65 to 69 are the letters A to E, so a lost or swapped block would show.
  for (int i = 0; i < 5; ++i)
    expected += QByteArray(1000, static_cast<char>(65 + i));
  EXPECT_EQ(tmp.Read("copy"), expected);
}

TEST(FileStreamTest, Utf8FileStartsWithItsByteOrderMark)
{
  TTempDir tmp;
  const QString f = tmp.Write("log.txt", "old text");
  EXPECT_EQ(CreateUtf8File(f), 0);
  // The old text is gone and just the three bytes of the mark remain: an existing file is emptied,
  // not appended to.
  EXPECT_EQ(tmp.Read("log.txt"), QByteArray("\xEF\xBB\xBF"));
  // A missing parent folder gives FileNotFound here, whereas a search in a missing folder gives
  // PathNotFound.
  EXPECT_EQ(CreateUtf8File(tmp.File("no/dir/log.txt")), SysErr::FileNotFound);
}
