/*
 * Checks the translation between errno values and the suite's error numbers, with the texts that
 * belong to them, and then the reading of the mount table. The lookup test puts a parsed table in
 * place and clears it again at its end, since that table is shared by the whole process.
 */
#include "platform/MountTable.h"
#include "platform/SysErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

struct TErrnoCase {
  int Errno;
  int Code;
};

class ErrnoMapping : public ::testing::TestWithParam<TErrnoCase> {};

TEST_P(ErrnoMapping, MapsErrnoToSuiteNumberAndBack)
{
  const TErrnoCase c = GetParam();
  EXPECT_EQ(ErrnoToSysError(c.Errno), c.Code);
  // The way back need not give the errno that came in: EACCES and EPERM both become 5. The text is
  // therefore compared with that of the errno the number leads back to.
  EXPECT_EQ(SysErrorMessage(c.Code), QString::fromLocal8Bit(strerror(SysErrorToErrno(c.Code))));
}

INSTANTIATE_TEST_SUITE_P(Table, ErrnoMapping,
                         ::testing::Values(TErrnoCase{ENOENT, 2}, TErrnoCase{ENOTDIR, 3}, TErrnoCase{EACCES, 5},
                                           TErrnoCase{EPERM, 5}, TErrnoCase{ETXTBSY, 32}, TErrnoCase{ENOSPC, 112},
                                           TErrnoCase{EDQUOT, 112}, TErrnoCase{ENOSYS, 120},
                                           TErrnoCase{ENOTEMPTY, 145}, TErrnoCase{EEXIST, 183},
                                           TErrnoCase{ENAMETOOLONG, 206}, TErrnoCase{EIO, 1117}));

TEST(SysErrors, ErrnoWithoutCounterpartKeepsItsNumberAndText)
{
  const int code = ErrnoToSysError(EPROTO);
  // The bit marks a number that carries an errno inside it, which is how EPROTO can be recovered
  // below.
  EXPECT_EQ(code & SysErr::CustomerBit, SysErr::CustomerBit);
  EXPECT_EQ(SysErrorToErrno(code), EPROTO);
  EXPECT_EQ(SysErrorMessage(code), QString::fromLocal8Bit(strerror(EPROTO)));
}

TEST(SysErrors, NumbersWithoutErrnoHaveOwnTextsAndOthersNone)
{
  EXPECT_FALSE(SysErrorMessage(SysErr::HandleEof).isEmpty());
  EXPECT_FALSE(SysErrorMessage(SysErr::LogonFailure).isEmpty());
  // The bare bit carries no errno, so it has no text.
  EXPECT_TRUE(SysErrorMessage(SysErr::CustomerBit).isEmpty());
  EXPECT_TRUE(SysErrorMessage(0x1234567).isEmpty());
  EXPECT_EQ(ErrnoToSysError(0), 0);
}

TEST(MountTable, ParsesMountInfoWithEscapedNamesAndOptionalFields)
{
  // The optional fields before the lone dash vary in number: one in the first line, two in the
  // second, none in the third. The type and source must be found after the dash, not at a fixed
  // place. "\040" is a space in octal, and the line that does not parse is dropped, which leaves
  // three entries.
  const QByteArray text =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:35 / /media/u/My\\040Stick rw,nosuid shared:20 master:3 - vfat /dev/sdb1 rw,uid=1000\n"
      "41 22 0:40 /share /mnt/nas rw - cifs //nas/share rw,vers=3.0\n"
      "broken line\n";
  const QVector<TMountEntry> t = ParseMountInfo(text);
  ASSERT_EQ(t.size(), 3);
  EXPECT_EQ(t[1].MountPoint, "/media/u/My Stick");
  EXPECT_EQ(t[1].FsType, "vfat");
  EXPECT_EQ(t[1].Source, "/dev/sdb1");
  EXPECT_EQ(t[2].Root, "/share");
  EXPECT_EQ(t[2].Source, "//nas/share");

  SetMountTableForTesting(t);
  EXPECT_EQ(MountOf("/media/u/My Stick/a/b").MountPoint, "/media/u/My Stick");
  // A mount point matches whole path components only. "My Sticker" begins with "My Stick" but lies
  // outside it, so the root is the answer.
  EXPECT_EQ(MountOf("/media/u/My Sticker").MountPoint, "/");
  EXPECT_EQ(MountOf("/mnt/nas").FsType, "cifs");
  EXPECT_TRUE(IsNetworkFsType(MountOf("/mnt/nas/x").FsType));
  // Clears the parsed table for later tests; the root must still be found without it.
  SetMountTableForTesting({});
  EXPECT_EQ(MountOf("/").MountPoint, "/");
}
