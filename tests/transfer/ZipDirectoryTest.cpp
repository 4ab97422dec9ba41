// Reading the central directory and local headers of archives from outside:
// fixtures of Python's zipfile, and damaged copies of them.

#include "tests/support/Fixtures.h"
#include "tests/support/TempDir.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipDirectory.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// On failure Entries keeps what was read up to that point, because the reader hands entries over
// one at a time. Locals[i] belongs to Entries[i].
struct TReadResult {
  std::vector<TZipDirEntry> Entries;
  std::vector<TZipFileInfo> Locals;
  int Number = 0;  // 0: read without failure
  QString Message;
};

// Reads the directory and every local header of a single-file archive.
TReadResult ReadAll(const QByteArray& bytes)
{
  TReadResult r;
  TMemoryStream s(bytes);
  try {
    const TZipDirInfo info = LocateZipDirectory(s);
    // The directory reader asks for segments by number. This archive is a single file, so the one
    // number it can serve is the disk of the end record; a damaged record naming another disk ends
    // in an error rather than in reading the wrong stream.
    const TZipSegmentSource source = [&](quint32 index) -> TStream& {
      if (index != info.ThisDisk)
        throw EZipFormatError(TCopyResult::ReadNextSegment, "no segment");
      return s;
    };
    ReadZipDirectory(info, source, [&](quint64, TZipDirEntry& e) { r.Entries.push_back(e); });
    for (const TZipDirEntry& e : r.Entries) {
      TZipFileInfo fi;
      // Checks the local header against its central entry. The directory's offset is passed as the
      // bound for the entry's data, which must end before the directory begins.
      ReadZipEntryHeader(s, e, qint64(info.DirOffset), fi);
      r.Locals.push_back(fi);
    }
  } catch (const EZipFormatError& e) {
    // Just EZipFormatError is caught: an exception of another type leaves the function and fails
    // the test, so damaged input has to end in this one type.
    r.Number = e.ErrorCode();
    r.Message = e.Message();
  }
  return r;
}

// Finds the signature's occurrence number nth, counted from 0; each search starts one byte after
// the last hit. Callers must ask for one that exists, since they use the result as an offset
// without a check.
qsizetype Find(const QByteArray& data, const char* sig, int nth = 0)
{
  qsizetype at = -1;
  for (int i = 0; i <= nth; ++i)
    at = data.indexOf(QByteArray(sig, 4), at + 1);
  return at;
}

// Overwrites two bytes in place, low byte first, without growing the array; both must lie inside
// it. Asking for data() on a non-const QByteArray detaches it, so a damaged copy leaves the
// original as it was.
void Put16(QByteArray& data, qsizetype at, quint16 v)
{
  qToLittleEndian(v, data.data() + at);
}

// The same for four bytes, as sizes and offsets need.
void Put32(QByteArray& data, qsizetype at, quint32 v)
{
  qToLittleEndian(v, data.data() + at);
}

const char* const kCentral = "PK\x01\x02";
const char* const kLocal = "PK\x03\x04";
const char* const kEnd = "PK\x05\x06";

}  // namespace

TEST(ZipDirectory, EntryCommentsAndTheArchiveCommentAreSkippedByTheirLengths)
{
  const TReadResult r = ReadAll(FixtureBytes("foreign-comments.zip"));
  ASSERT_EQ(r.Number, 0) << r.Message.toStdString();
  ASSERT_EQ(r.Entries.size(), 3u);
  EXPECT_EQ(ZipEntryDisplayName(r.Entries[0]), "first.txt");
  EXPECT_EQ(ZipEntryDisplayName(r.Entries[2]), "third.txt");
  EXPECT_EQ(r.Locals[1].USize, 13);
  // The fixed 46 bytes, 10 for the name and 300 for the comment: 356. The next record starts after
  // all of them, so a length that missed the comment would lose the third entry.
  EXPECT_EQ(r.Entries[1].RecordSize, 46 + 10 + 300);
}

TEST(ZipDirectory, DataDescriptorAndZip64RecordsOfOtherWritersRead)
{
  const TReadResult streamed = ReadAll(FixtureBytes("foreign-streamed-with-data-descriptor.zip"));
  ASSERT_EQ(streamed.Number, 0) << streamed.Message.toStdString();
  EXPECT_EQ(streamed.Locals[0].USize, 9);
  // The flag is kept in what the reader returns, although the sizes are already filled in.
  EXPECT_NE(streamed.Locals[0].Flag & TZipFlag::DataDescriptor, 0);
  const TReadResult zip64 = ReadAll(FixtureBytes("foreign-zip64-records.zip"));
  ASSERT_EQ(zip64.Number, 0) << zip64.Message.toStdString();
  EXPECT_EQ(zip64.Entries.size(), 1u);
  EXPECT_EQ(ReadAll(FixtureBytes("foreign-empty-archive.zip")).Entries.size(), 0u);
}

TEST(ZipDirectory, UnixNamesWithoutTheUtf8FlagAreReadAsUtf8WhenTheyAreValid)
{
  const TReadResult r = ReadAll(FixtureBytes("foreign-unix-utf8-name.zip"));
  ASSERT_EQ(r.Number, 0) << r.Message.toStdString();
  EXPECT_EQ(ZipEntryDisplayName(r.Entries[0]), QString::fromUtf8("caf\u00e9 \u00fc.txt"));
  // The same bytes from an MS-DOS host are code page 437.
  TZipDirEntry dos = r.Entries[0];
  // The high byte of this field is the host system and 0 there means MS-DOS; the low byte 20 is
  // version 2.0. The two UTF-8 bytes of the accented e then become two characters of the code
  // page, so U+00E9 must not appear.
  dos.VersionMadeBy = 20;
  EXPECT_FALSE(ZipEntryDisplayName(dos).contains(QChar(0xE9))) << ZipEntryDisplayName(dos).toStdString();
}

TEST(ZipDirectory, EveryTruncationRaisesAFormatErrorAndNeverReadsOutside)
{
  const QByteArray whole = FixtureBytes("foreign-comments.zip");
  // Cuts the file at each length from 0 to one byte short of the whole. Even the loss of the last
  // byte must be noticed, because the comment length then no longer matches the end of the file.
  for (qsizetype len = 0; len < whole.size(); ++len) {
    const TReadResult r = ReadAll(whole.left(len));
    ASSERT_NE(r.Number, 0) << len;
    EXPECT_TRUE(r.Number == 4 || r.Number == 32 || r.Number == 40) << len << " " << r.Number;
    EXPECT_FALSE(r.Message.isEmpty());
  }
}

TEST(ZipDirectory, DamagedFieldsGiveTheirNumberAndSayWhere)
{
  const QByteArray base = FixtureBytes("foreign-comments.zip");
  // Offsets used below from here: 8 and 10 hold the two entry counts and 16 the directory's
  // offset. Both counts are changed together, so that they agree with each other and the check
  // against the directory itself has to find the damage.
  const qsizetype end = Find(base, kEnd);
  // The second of three entries, so there is a good one before it and one after it.
  const qsizetype c1 = Find(base, kCentral, 1);
  // Damage changes a copy in place without moving anything, so the offsets found in the undamaged
  // archive hold for it. Number and Text are the code and a part of the message expected.
  struct TCase {
    const char* What;
    std::function<void(QByteArray&)> Damage;
    int Number;
    const char* Text;
  } cases[] = {
      {"directory offset one too far", [&](QByteArray& d) { Put32(d, end + 16, qFromLittleEndian<quint32>(d.constData() + end + 16) + 1); }, 40, "does not end at the end records"},
      {"one entry more than there are", [&](QByteArray& d) { Put16(d, end + 8, 4); Put16(d, end + 10, 4); }, 40, "runs past the end of the central directory"},
      {"central name length too long", [&](QByteArray& d) { Put16(d, c1 + 28, 5000); }, 40, "runs past the end of the central directory"},
      {"central signature broken", [&](QByteArray& d) { d[c1 + 3] = 9; }, 32, "signature 0x02014b50 expected"},
      // An entry of another method is listed; its local header must agree.
      {"central method alone differs", [&](QByteArray& d) { Put16(d, c1 + 10, 12); }, 4, "the local header says method 8, the central directory 12"},
      {"one entry fewer than there are", [&](QByteArray& d) { Put16(d, end + 8, 2); Put16(d, end + 10, 2); }, 40, "more than its 2 entries"},
      {"local name differs", [&](QByteArray& d) { d[Find(d, kLocal, 1) + 30] = 'S'; }, 4, "the local header names \"Second.txt\""},
      {"more entries than the directory can hold", [&](QByteArray& d) { Put16(d, end + 10, 60000); Put16(d, end + 8, 60000); }, 40, "cannot hold 60000 entries"},
      {"local header method differs", [&](QByteArray& d) { Put16(d, Find(d, kLocal, 1) + 8, 0); }, 4, "the local header says method 0"},
      {"local header offset into the data", [&](QByteArray& d) { Put32(d, c1 + 42, 40); }, 4, "missing"},
      {"local sizes differ", [&](QByteArray& d) { Put32(d, Find(d, kLocal, 2) + 22, 7); }, 4, "the central directory"},
      {"data runs into the directory", [&](QByteArray& d) {
         // The compressed size becomes 16384 in the local header and in the central entry alike.
         // Changed in one of them, it would be reported as a disagreement, and the check against
         // the directory's start would not be reached.
         Put32(d, Find(d, kLocal, 2) + 18, 0x4000);
         Put32(d, Find(d, kCentral, 2) + 20, 0x4000);
       }, 4, "run past offset"},
  };
  for (const TCase& c : cases) {
    // Starts from the undamaged bytes for each case, so the damages do not add up.
    QByteArray d = base;
    c.Damage(d);
    const TReadResult r = ReadAll(d);
    EXPECT_EQ(r.Number, c.Number) << c.What << ": " << r.Message.toStdString();
    EXPECT_TRUE(r.Message.contains(c.Text, Qt::CaseInsensitive)) << c.What << ": " << r.Message.toStdString();
  }
}
