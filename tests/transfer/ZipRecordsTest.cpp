/*
 * Writes zip records to bytes, parses them back and compares, then feeds the parsers cut,
 * mismatched and hand-made input. The sample builders supply a local and a central header with
 * extra fields, and re-serialising a parsed record serves as the comparison of its fields. Further
 * tests look for the end records in whole streams, where markers in the end record decide whether
 * the zip64 records are used. The last ones convert names, write times and owner ids to and from
 * their stored forms, including forms that other writers use.
 */
#include "foundation/FileUtils.h"
#include "foundation/Streams.h"
#include "tests/support/Fixtures.h"
#include "transfer/ZipDirectory.h"
#include "transfer/ZipRecords.h"

#include <QtEndian>

#include <functional>
#include <gtest/gtest.h>

namespace {

// A local header in its fullest form: both sizes are all ones and their true values stand in the
// zip64 field, followed by the AES field.
TZipLocalHeader SampleLocal()
{
  TZipLocalHeader h;
  h.VersionNeeded = 45;
  h.Flags = 0x0881;
  h.Method = 99;
  h.DosTime = 0x5A6B7C8D;
  h.Crc = 0xDEADBEEF;
  h.CSize = 0xFFFFFFFF;
  h.USize = 0xFFFFFFFF;
  h.Name = "dir/file.txt";
  // The zip64 field takes 4 bytes of tag and length and two values of 8, so 20; the AES field
  // takes 4 + 7 = 11.
  h.Extra = Zip64LocalField(0x123456789ull, 0x23456789Aull) + TPKExtraEncField().Bytes();
  return h;
}

// Sizes, time, checksum and offset all differ, so a parser that swapped two of them would give
// other bytes when the record is written again.
TZipCentralHeader SampleCentral()
{
  TZipCentralHeader c;
  c.VersionMadeBy = c.VersionNeeded = 20;
  c.Flags = 0x0002;
  c.Method = 8;
  c.DosTime = 0x11223344;
  c.Crc = 0x55667788;
  c.CSize = 100;
  c.USize = 200;
  c.DiskStart = 3;
  c.ExternalAttr = 0x21;
  c.LocalOffset = 0x99;
  c.Name = "a.txt";
  // Four bytes of tag and length and five of data, the 9 in the size expected below.
  c.Extra = ZipExtraField(0x5455, "12345");
  c.Comment = "note";
  return c;
}

}  // namespace

TEST(ZipRecords, EachRecordHasItsSizeAndParsesBackToItsFields)
{
  const TZipLocalHeader local = SampleLocal();
  const QByteArray lb = local.Bytes();
  EXPECT_EQ(lb.size(), 30 + 12 + 20 + 11);
  EXPECT_EQ(lb.left(4), "PK\x03\x04");
  TByteReader lr(lb, "local");
  const TZipLocalHeader l2 = TZipLocalHeader::Parse(lr);
  // The reader must stand exactly behind the record, name and extra fields included, or whatever
  // follows it would be read from the wrong place.
  EXPECT_TRUE(lr.AtEnd());
  // Comparing bytes written again covers all fields at once: a value lost or changed in parsing
  // changes them.
  EXPECT_EQ(l2.Bytes(), lb);

  const TZipCentralHeader central = SampleCentral();
  const QByteArray cb = central.Bytes();
  EXPECT_EQ(cb.size(), 46 + 5 + 9 + 4);
  EXPECT_EQ(cb.left(4), "PK\x01\x02");
  TByteReader cr(cb, "central");
  EXPECT_EQ(TZipCentralHeader::Parse(cr).Bytes(), cb);

  TZipEndRecord end;
  end.DiskEntries = end.TotalEntries = 7;
  end.DirSize = 1234;
  end.DirOffset = 5678;
  EXPECT_EQ(end.Bytes().size(), 22);
  TZip64EndRecord z64;
  z64.TotalEntries = 70000;
  z64.DirOffset = 0x1'0000'0000ull;
  EXPECT_EQ(z64.Bytes().size(), 56);
  TZip64Locator loc;
  loc.Zip64Offset = 0x1'0000'1000ull;
  EXPECT_EQ(loc.Bytes().size(), 20);
  // Checksum, compressed size, uncompressed size. The data counts as larger when packed, 11
  // against 9, so the two cannot be confused below.
  TZipDataDescriptor dd{0xCAFEBABE, 11, 9};
  // Signature and checksum take 8 bytes; two sizes of 4 make 16, two of 8 make 24. The record does
  // not say which form it has, so Parse is told.
  EXPECT_EQ(dd.Bytes(false).size(), 16);
  EXPECT_EQ(dd.Bytes(true).size(), 24);

  const QByteArray endBytes = end.Bytes(), z64Bytes = z64.Bytes(), locBytes = loc.Bytes();
  TByteReader er(endBytes, "end"), zr(z64Bytes, "z64"), locr(locBytes, "loc");
  EXPECT_EQ(TZipEndRecord::Parse(er).Bytes(), end.Bytes());
  EXPECT_EQ(TZip64EndRecord::Parse(zr).Bytes(), z64.Bytes());
  EXPECT_EQ(TZip64Locator::Parse(locr).Bytes(), loc.Bytes());
  for (bool zip64 : {false, true}) {
    // The descriptor's signature is optional in the format. Dropping the first 4 bytes gives the
    // form without it, and the parser has to accept both.
    const QByteArray withBytes = dd.Bytes(zip64), withoutBytes = withBytes.mid(4);
    TByteReader with(withBytes, "dd"), without(withoutBytes, "dd");
    for (TByteReader* r : {&with, &without}) {
      const TZipDataDescriptor got = TZipDataDescriptor::Parse(*r, zip64);
      EXPECT_EQ(got.Crc, dd.Crc);
      EXPECT_EQ(got.CSize, 11u);
      EXPECT_EQ(got.USize, 9u);
    }
  }
}

TEST(ZipRecords, ARecordThatEndsEarlyOrHasAnotherSignatureRaises)
{
  // Same order as the records below: parser i belongs to record i.
  const std::function<void(TByteReader&)> parsers[] = {
      [](TByteReader& r) { TZipLocalHeader::Parse(r); },
      [](TByteReader& r) { TZipCentralHeader::Parse(r); },
      [](TByteReader& r) { TZipEndRecord::Parse(r); },
      [](TByteReader& r) { TZip64EndRecord::Parse(r); },
      [](TByteReader& r) { TZip64Locator::Parse(r); },
  };
  TZipEndRecord end;
  // With a comment the shorter cuts fall into it, so the parser has to compare the stated comment
  // length with the bytes that are there.
  end.Comment = "comment";
  const QByteArray records[] = {SampleLocal().Bytes(), SampleCentral().Bytes(), end.Bytes(),
                                TZip64EndRecord().Bytes(), TZip64Locator().Bytes()};
  for (int i = 0; i < 5; ++i) {
    // Lost are the last byte, the last five, or everything but the 4-byte signature, which is then
    // right but has nothing behind it.
    for (qsizetype cut : {qsizetype(1), qsizetype(5), records[i].size() - 4}) {
      const QByteArray chopped = records[i].chopped(cut);
      TByteReader r(chopped, "record");
      EXPECT_THROW(parsers[i](r), EFormatError) << i << " cut " << cut;
    }
    // Gives each parser the record of its neighbour, the last one wrapping round to the first, so
    // that the signature has to be checked and not just the length.
    TByteReader wrong(records[(i + 1) % 5], "record");
    EXPECT_THROW(parsers[i](wrong), EFormatError) << i;
  }
}

TEST(ZipRecords, ExtraFieldWalkStopsAtPaddingAndZip64ValuesFollowTheMarkers)
{
  // Three zero bytes are too few for another tag and length, which need four. They end the walk
  // without an error, and the two fields in front are kept.
  const QByteArray extra = ZipExtraField(0x000A, "abcd") + TPKExtraEncField().Bytes() + QByteArray(3, '\0');
  const QVector<TZipExtraField> fields = ParseZipExtraFields(extra);
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[1].Tag, TZipTag::Aes);
  TByteReader aes(fields[1].Data, "aes");
  const TPKExtraEncField f = TPKExtraEncField::Parse(aes);
  EXPECT_EQ(f.Vendor, 0x4541);
  EXPECT_EQ(f.Mode, 1);
  // The field states 8 bytes of data and 7 are left. It is dropped as a whole, not returned in
  // part and not raised as an error.
  EXPECT_TRUE(ParseZipExtraFields(ZipExtraField(1, "12345678").chopped(1)).isEmpty());
  // Null means the field is absent; a field that is present but has no data gives an empty array
  // that is not null. Callers can tell the two apart by isNull(), not by isEmpty().
  EXPECT_TRUE(FindZipExtraField(extra, TZipTag::Zip64).isNull());
  EXPECT_FALSE(FindZipExtraField(ZipExtraField(TZipTag::Zip64, {}), TZipTag::Zip64).isNull());

  const QByteArray two = TByteWriter().U64(0x1'0000'0001ull).U64(0x2'0000'0002ull).Data();
  // Values are taken in the fixed order uncompressed, compressed, offset, but just for those that
  // hold the marker. The 5 is a real size and takes none, so the first value goes to c and the
  // second to off.
  quint64 u = 5, c = ZipMax32, off = ZipMax32;
  ApplyZip64Field(two, u, c, &off);
  EXPECT_EQ(u, 5u);
  EXPECT_EQ(c, 0x1'0000'0001ull);
  EXPECT_EQ(off, 0x2'0000'0002ull);
  // Now three markers want 24 bytes and the field has 16, so it must raise instead of leaving the
  // marker as an offset.
  u = c = off = ZipMax32;
  EXPECT_THROW(ApplyZip64Field(two, u, c, &off), EFormatError);
}

TEST(ZipRecords, EndRecordsAreFoundBehindACommentAndThroughTheZip64Locator)
{
  TZipEndRecord end;
  end.TotalEntries = end.DiskEntries = 2;
  end.DirOffset = 10;
  end.Comment = "a comment";
  {
    TMemoryStream s(QByteArray(10, 'x') + end.Bytes());
    TZipEndInfo info;
    ASSERT_TRUE(ReadZipEnd(s, info));
    // Ten bytes of filler stand in front, so the record begins at 10.
    EXPECT_EQ(info.EndPos, 10);
    EXPECT_EQ(info.TotalEntries, 2u);
    EXPECT_FALSE(info.Zip64);
  }
  {
    // A comment that does not run to the end of the file is no end record.
    TMemoryStream s(end.Bytes() + "tail");
    TZipEndInfo info;
    EXPECT_FALSE(ReadZipEnd(s, info));
    // Four bytes with a valid signature, fewer than the 22 of an end record: the search must give
    // up without reading past the data.
    TMemoryStream tiny(QByteArray("PK\x05\x06", 4));
    EXPECT_FALSE(ReadZipEnd(tiny, info));
  }
  {
    // 65,535 entries, or an offset of 0xFFFFFFFF, without a locator: the
    // values as they stand (whether they fit the file is checked later).
    TZipEndRecord e;
    e.TotalEntries = e.DiskEntries = 0xFFFF;
    TMemoryStream s(e.Bytes());
    TZipEndInfo info;
    ASSERT_TRUE(ReadZipEnd(s, info));
    EXPECT_EQ(info.TotalEntries, 0xFFFFu);
    e.DirOffset = ZipMax32;
    TMemoryStream marked(e.Bytes());
    ASSERT_TRUE(ReadZipEnd(marked, info));
    EXPECT_EQ(info.DirOffset, ZipMax32);
    EXPECT_FALSE(info.Zip64);
    // The offset of 0xFFFFFFFF was read as a plain value above; against a stream of 22 bytes it
    // cannot hold, and this is the step that compares the two.
    EXPECT_THROW(LocateZipDirectory(marked), EZipFormatError);
  }
  {
    TZip64EndRecord z64;
    // More than the 65535 that the end record's 16-bit count can hold, so the true number has to
    // come from the zip64 record.
    z64.TotalEntries = z64.DiskEntries = 70000;
    z64.DirSize = 46 * 70000ull;
    z64.DirOffset = 0x1'2345'6789ull;
    TZip64Locator loc;
    // The 100 bytes of filler end where the zip64 record begins, so the locator points exactly at
    // it.
    loc.Zip64Offset = 100;
    TZipEndRecord e;
    // The markers in the end record send the reader on to the locator, which it expects directly
    // in front of this record.
    e.TotalEntries = e.DiskEntries = 0xFFFF;
    e.DirSize = ZipMax32;
    e.DirOffset = ZipMax32;
    TMemoryStream s(QByteArray(100, 'd') + z64.Bytes() + loc.Bytes() + e.Bytes());
    TZipEndInfo info;
    ASSERT_TRUE(ReadZipEnd(s, info));
    EXPECT_TRUE(info.Zip64);
    EXPECT_EQ(info.TotalEntries, 70000u);
    EXPECT_EQ(info.DirOffset, 0x1'2345'6789ull);
    // The whole stream has 100 + 56 + 20 + 22 = 198 bytes, so 5000 is outside it. A locator that
    // is there but points nowhere is an error, not a reason to fall back on the end record.
    loc.Zip64Offset = 5000;
    TMemoryStream bad(QByteArray(100, 'd') + z64.Bytes() + loc.Bytes() + e.Bytes());
    EXPECT_THROW(ReadZipEnd(bad, info), EFormatError);
  }
}

TEST(ZipRecords, ZipRecordsWithoutMarkersInTheEndRecordAreNotConsulted)
{
  // This tool writes zip64 end records even where the end record holds the
  // values itself.
  TMemoryStream s(FixtureBytes("foreign-zip64-records.zip"));
  TZipEndInfo info;
  ASSERT_TRUE(ReadZipEnd(s, info));
  EXPECT_FALSE(info.Zip64);
  EXPECT_EQ(info.TotalEntries, 1u);
  EXPECT_EQ(info.DirOffset, 60u);
  // One entry: 46 fixed bytes leave a single byte for its name.
  EXPECT_EQ(info.DirSize, 47u);
}

TEST(ZipRecords, NamesUseSlashesAndOnlyATrailingSlashOrTheAttributeMakesAFolder)
{
  bool utf8 = true;
  EXPECT_EQ(EncodeZipName("docs/2024/plan.txt", utf8), "docs/2024/plan.txt");
  // Backslashes become slashes when a name is read, so the rest of the program sees one separator
  // whatever the writer used.
  EXPECT_EQ(DecodeZipName("docs\\2024\\plan.txt", false), "docs/2024/plan.txt");
  EXPECT_TRUE(IsZipDirEntry("docs/", 0));
  EXPECT_TRUE(IsZipDirEntry("docs\\", 0));
  EXPECT_TRUE(IsZipDirEntry("docs", 0x10));
  EXPECT_FALSE(IsZipDirEntry("empty.txt", 0x20)) << "an empty file is no folder";
}

// The fields an entry made on Unix carries: the write time in the extended
// timestamp where 32 bits without sign hold it (whole seconds), else in an
// NTFS field as it is; owner ids in the Unix ids field.
TEST(ZipRecords, UnixFieldsKeepTheTimeInTheFieldThatHoldsItAndTheOwnerIds)
{
  // Seconds count from 1970 and may be negative; Extended says which of the two time fields is
  // expected.
  struct TCase {
    const char* What;
    qint64 Seconds;
    int Ticks;          // 100 ns beyond the second
    bool Extended;      // else NTFS
  };
  // The border lies between 4294967295, the last count that fits 32 bits without a sign, and
  // 4431168000. Negative counts go to the NTFS field too, as do the 100 ns beyond the second in
  // the row after 2106.
  const TCase cases[] = {
      {"before the first DOS date", 170856000, 0, true},
      {"odd second, fraction", 981173107, 4567, true},
      {"after 2038", 2208988800, 0, true},
      {"last second of 32 bits", 4294967295, 0, true},
      {"after 2106", 4431168000, 1, false},
      {"before 1970", -14182980, 0, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TZipUnixFields fields;
    fields.Mode = 0100755;
    fields.Uid = 1000;
    fields.Gid = 65534;
    // File times count 100 ns steps from 1601, which lies 11644473600 seconds before 1970. For
    // 170856000 this gives 11815329600 seconds, times ten million steps.
    fields.WriteTime = (c.Seconds + 11644473600LL) * 10000000 + c.Ticks;
    const QByteArray extra = ZipUnixExtra(fields);
    const QByteArray extended = FindZipExtraField(extra, 0x5455), ntfs = FindZipExtraField(extra, 0x000A);
    // Exactly one of the two fields may be present; with both, a reader could pick the other time.
    EXPECT_EQ(!extended.isEmpty(), c.Extended);
    EXPECT_EQ(!ntfs.isEmpty(), !c.Extended);
    const qint64 whole = fields.WriteTime - c.Ticks;
    // ZipStoredWriteTime tells beforehand what a reader will get back. For the odd second with
    // 4567 steps the extended field drops them; the NTFS field keeps the time to the last step.
    EXPECT_EQ(ZipStoredWriteTime(fields.WriteTime), c.Extended ? whole : fields.WriteTime);
    if (c.Extended) {
      // The DOS time goes along as a hint, since 32 bits alone do not say whether the count is
      // signed.
      EXPECT_EQ(ZipExtendedWriteTime(extended, quint32(FileTimeToDosTime(fields.WriteTime))), whole);
    }
    qint64 uid = -1, gid = -1;
    ASSERT_TRUE(ZipUnixIds(FindZipExtraField(extra, 0x7875), uid, gid));
    EXPECT_EQ(uid, 1000);
    EXPECT_EQ(gid, 65534);
  }
}

TEST(ZipRecords, ForeignUnixFieldsReadAsTheirWritersMeantThem)
{
  // A writer that keeps 1969 as a negative 32-bit count; the DOS time then
  // says 1980 at the earliest, which is nearer than 2106.
  const qint32 before1970 = -14182980;
  // The first byte is the flags, with bit 0 for a write time; the next four are overwritten with
  // the count, low byte first.
  QByteArray signedTime(5, '\x01');
  qToLittleEndian(before1970, signedTime.data() + 1);
  // Midnight on 1 January 1980: years since 1980 from bit 25, month from bit 21, day from bit 16.
  const quint32 dos1980 = (0u << 25 | 1u << 21 | 1u << 16);
  // Without a sign the same four bytes would be 4280784316. Both readings are possible, and the
  // one closer to the DOS time is taken.
  EXPECT_EQ(ZipExtendedWriteTime(signedTime, dos1980), (qint64(before1970) + 11644473600LL) * 10000000);
  EXPECT_EQ(ZipExtendedWriteTime(QByteArray("\x02\x00\x00\x00\x00", 5), dos1980), 0) << "no write time flagged";
  // Ids of two bytes, as older writers keep them; ids that are not there.
  qint64 uid = -1, gid = -1;
  // Version 1, then for each id its length and its bytes, low byte first: e8 03 is 1000 and 64 00
  // is 100.
  ASSERT_TRUE(ZipUnixIds(QByteArray("\x01\x02\xe8\x03\x02\x64\x00", 7), uid, gid));
  EXPECT_EQ(uid, 1000);
  EXPECT_EQ(gid, 100);
  EXPECT_FALSE(ZipUnixIds(QByteArray("\x02\x02\xe8\x03", 4), uid, gid)) << "another version";
  TZipUnixFields unknown;
  // One unknown id is enough to leave out the whole field, although the group is known: the field
  // has no way to mark an id as missing.
  unknown.Uid = -1;
  unknown.Gid = 5;
  EXPECT_TRUE(FindZipExtraField(ZipUnixExtra(unknown), 0x7875).isEmpty());
  // 4294967296 needs a fifth byte. It is left out rather than cut to its low four bytes, which
  // would name owner 0.
  unknown.Uid = qint64(1) << 32;
  EXPECT_TRUE(FindZipExtraField(ZipUnixExtra(unknown), 0x7875).isEmpty()) << "more than four bytes";
}
