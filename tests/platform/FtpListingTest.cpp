/*
 * Checks the parsing of FTP directory listings, both the machine-readable MLSD form and the LIST
 * forms in Unix and DOS style. A table drives single lines through ParseMlsdLine or ParseListLine,
 * and a second test feeds a whole listing to ParseListing and takes time stamps both ways. LIST
 * lines may lack a year, so a fixed Now is passed in and the results do not depend on the day of
 * the run.
 */
#include "platform/net/FtpListing.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Dates without a year are placed by this moment: "Dec 16" would still lie ahead in 2026 and
// becomes 2025, while "Mar 9 23:59" is just past and stays in 2026.
const QDateTime Now(QDate(2026, 3, 10), QTime(12, 0));

struct TLineCase {
  const char* Line;
  bool Mlsd;
  // When false, the line must be rejected and the fields after this one are not compared.
  bool Parsed;
  const char* Name;
  TFtpItemType Type;
  qint64 Size;
  const char* Modified;  // ISO, empty when none
};

class ListingLines : public testing::TestWithParam<TLineCase> {};

TEST_P(ListingLines, Parse)
{
  const TLineCase& c = GetParam();
  TFtpListItem item;
  const bool ok = c.Mlsd ? ParseMlsdLine(c.Line, item) : ParseListLine(c.Line, Now, item);
  ASSERT_EQ(ok, c.Parsed) << c.Line;
  if (!ok)
    return;
  EXPECT_EQ(item.Name, QByteArray(c.Name));
  EXPECT_EQ(item.Type, c.Type);
  EXPECT_EQ(item.Size, c.Size);
  // An invalid time prints as an empty string, which is how the rows with "" pass.
  EXPECT_EQ(item.Modified.toString(Qt::ISODate), QString::fromLatin1(c.Modified));
}

// MLSD times are UTC and print with +00:00, LIST times carry no offset. Blanks inside a name are
// kept, and a link loses its " -> target" part.
const TLineCase Lines[] = {
    {"type=file;size=3;modify=20261216020506; a b.txt", true, true, "a b.txt", TFtpItemType::File, 3, "2026-12-16T02:05:06+00:00"},
    {"Type=DIR;Modify=20200101000000.123;UNIX.mode=0755; sub", true, true, "sub", TFtpItemType::Directory, 0, "2020-01-01T00:00:00+00:00"},
    {"type=cdir;modify=20200101000000; .", true, false, "", TFtpItemType::File, 0, ""},
    {"type=pdir;modify=20200101000000; ..", true, false, "", TFtpItemType::File, 0, ""},
    {"type=OS.unix=slink:/x;size=1; link", true, true, "link", TFtpItemType::Link, 1, ""},
    {"size=3; no type", true, false, "", TFtpItemType::File, 0, ""},
    {"-rw-r--r--    1 0        0               3 Dec 16 02:05 hostname", false, true, "hostname", TFtpItemType::File, 3, "2025-12-16T02:05:00"},
    {"-rw-r--r--    1 0        0               3 Mar  9 23:59 recent", false, true, "recent", TFtpItemType::File, 3, "2026-03-09T23:59:00"},
    {"drwxr-xr-x    2 ftp      ftp          4096 Jan  1  2020 two  blanks", false, true, "two  blanks", TFtpItemType::Directory, 4096, "2020-01-01T00:00:00"},
    {"lrwxrwxrwx    1 u        g               7 Feb 29  2024 cur -> target", false, true, "cur", TFtpItemType::Link, 7, "2024-02-29T00:00:00"},
    {"-rw-r--r--    1 owner              123456789012 Jun  5  2023 nogroup.iso", false, true, "nogroup.iso", TFtpItemType::File, 123456789012, "2023-06-05T00:00:00"},
    {"total 12", false, false, "", TFtpItemType::File, 0, ""},
    {"12-16-26  02:05PM       <DIR>          My Folder", false, true, "My Folder", TFtpItemType::Directory, 0, "2026-12-16T14:05:00"},
    {"01-02-2019  12:00AM                 42 file.txt", false, true, "file.txt", TFtpItemType::File, 42, "2019-01-02T00:00:00"},
    {"garbage line", false, false, "", TFtpItemType::File, 0, ""},
};

INSTANTIATE_TEST_SUITE_P(Lines, ListingLines, testing::ValuesIn(Lines));

TEST(FtpListing, WholeListingsAndTimes)
{
  // The folder's own entry and the blank line give no item, so two remain, with CRLF and bare LF
  // endings mixed.
  const QByteArray data = "type=cdir; .\r\ntype=file;size=1; x\r\ntype=dir; y\n\r\n";
  const QList<TFtpListItem> items = ParseListing(data, true, Now);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Name, "x");
  EXPECT_EQ(items[1].Type, TFtpItemType::Directory);
  EXPECT_TRUE(items[0].Name.size() == 1);

  // One digit short, then a month 13: neither may give a time.
  EXPECT_FALSE(ParseFtpTime("2026121602050").isValid());
  EXPECT_FALSE(ParseFtpTime("20261316020506").isValid());
  // The digits after the point are a fraction of a second, so .5 is 500 ms and not 5.
  EXPECT_EQ(ParseFtpTime("20240229131415.5").time().msec(), 500);
  const QDateTime t(QDate(2024, 2, 29), QTime(13, 14, 15), QTimeZone::utc());
  EXPECT_EQ(FormatFtpTime(t), "20240229131415");
  EXPECT_EQ(ParseFtpTime(FormatFtpTime(t)), t);
}

}  // namespace
