// The exact bytes of the main program's preferences (section "Config" of its
// settings file) for the defaults and for every value changed, against kept
// files; a kept file read back gives the same values and, written again,
// its bytes.
#include "foundation/Preferences.h"

#include "foundation/IniFileUtils.h"
#include "foundation/StringUtils.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// What a program without a settings file starts with.
TTnSettings Defaults()
{
  // Loads from a file that is not there, so the values are those the loader falls back to and not
  // merely those a new TTnSettings holds.
  TTnSettings s;
  const TTempDir dir;
  LoadTnSettings(dir.File(QStringLiteral("none.ini")), s);
  return s;
}

// Starts from the defaults and changes them group by group. Many numbers sit at the very end of
// their allowed range, so a limit applied one step too early would show up as a difference.
TTnSettings Full()
{
  TTnSettings s = Defaults();
  // The list has to be in sorted order here, or the settings read back would not be equal to
  // these.
  s.CopySettings.NoCompress = SortCommaText(QStringLiteral("iso,vdi,") + DefaultNoCompress);  // as read
  s.CopySettings.BufferSize = TnLimits::BufferSize.Max;
  s.CopySettings.FTPBufferSize = TnLimits::FtpBufferSize.Min;
  s.CopySettings.CompMode = 2;
  // Mixes a letter outside ASCII, an empty text and a placeholder, which all have to come back
  // from the file unchanged.
  s.SecCopySettings = {QStringLiteral("älter_"), QString(), QStringLiteral("%bdate%_old"), QStringLiteral("spiegel")};
  TTnViewSettings& v = s.ViewSettings;
  v.SizeProgress = v.InstantShowTask = v.StatusOnTop = true;
  v.PlaySound = v.ShowToolTips = false;
  v.ShowNotifications = true;
  v.AutoWaitTime = TnLimits::AutoWaitTime.Max;
  v.ComBgCol = 0x123456;
  v.ComFgCol = 0;
  v.CustomCols = QStringLiteral("ColorA=FFFFFF,ColorB=00FF00");
  TTnStartSettings& st = s.StartSettings;
  st.StartupDelay = TnLimits::StartupDelay.Min;
  st.NoSplashScreen = true;
  st.FailNotification = st.ScanOnStart = false;
  s.ShutdownSettings = {TDownMode::dmRestart, true, TnLimits::ShutdownDelay.Max};
  TTnLogSettings& l = s.LogSettings;
  l.LogMode = 0x239;
  l.LogSize = TnLimits::LogSize.Max;
  l.DecimalSizes = true;
  l.MailLogPrefix = QStringLiteral("Bericht ü");
  l.LogDelSettings = {1, 14, 2, s.LogSettings.LogDelSettings.Date};
  s.Directories.TaskDir = QStringLiteral("/srv/Aufträge/");
  s.Directories.LogDir = QStringLiteral("/var/log/tn/");
  s.Directories.TempDir = QStringLiteral("/var/tmp/tn/");
  TTnOtherSettings& o = s.OtherSettings;
  o.DefaultTask = QStringLiteral("/srv/Aufträge/täglich.buj");
  o.DefDriveId = QStringLiteral("Datenträger?");
  o.MinPwdLength = TnLimits::MinPwdLength.Min;
  o.MaxWaitTime = TnLimits::MaxWaitTime.Max;
  o.UseWizard = false;
  o.VssLog = o.SMTPLog = true;
  return s;
}

// Folders that are not the user's own are not stored.
TTnSettings OwnFoldersOff()
{
  // The paths set in Full() stay in place and just the flags are cleared, so the writer has to go
  // by the flags and not by whether a path is empty.
  TTnSettings s = Full();
  s.Directories.UseTaskDir = s.Directories.UseLogDir = s.Directories.UseTempDir = false;
  return s;
}

// Holds a function instead of finished settings, so the temporary folder and the loading belong to
// the running test and not to the registration of its cases.
struct TCase {
  const char* Kept;
  TTnSettings (*Make)();
};

class TnSettingsBytes : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(TnSettingsBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TTnSettings s = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  SaveTnSettings(dir.File(QStringLiteral("out.ini")), s);
  ExpectKeptBytes(dir.Read(QStringLiteral("out.ini")), kept);

  TTnSettings read;
  // Takes the date from s, so the comparisons below do not depend on the one a new TTnSettings
  // starts with.
  read.LogSettings.LogDelSettings.Date = s.LogSettings.LogDelSettings.Date;
  read.Directories = s.Directories;  // which folders are the user's own is not in this section
  ASSERT_TRUE(LoadTnSettings(PutKeptFile(kept, dir.File(QStringLiteral("in.ini"))), read));
  // Set again because the load may have changed the folders. The comparison with s therefore
  // proves nothing about them, but the second save needs the same flags to give the same bytes.
  read.Directories = s.Directories;
  // The groups are compared one by one so that a failure names the group; the comparison of the
  // whole at the end also covers what lies outside them.
  EXPECT_EQ(read.CopySettings, s.CopySettings);
  EXPECT_EQ(read.SecCopySettings, s.SecCopySettings);
  EXPECT_EQ(read.ViewSettings, s.ViewSettings);
  EXPECT_EQ(read.StartSettings, s.StartSettings);
  EXPECT_EQ(read.ShutdownSettings, s.ShutdownSettings);
  EXPECT_EQ(read.LogSettings, s.LogSettings);
  EXPECT_EQ(read.OtherSettings, s.OtherSettings);
  EXPECT_EQ(read, s);
  // Saves what was read and not s, so a value that changes its written form on the way through the
  // reader is noticed.
  SaveTnSettings(dir.File(QStringLiteral("again.ini")), read);
  ExpectKeptBytes(dir.Read(QStringLiteral("again.ini")), kept);
}

INSTANTIATE_TEST_SUITE_P(Files, TnSettingsBytes,
                         ::testing::Values(TCase{"defaults.ini", Defaults}, TCase{"full.ini", Full},
                                           TCase{"own-folders-off.ini", OwnFoldersOff}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so hyphens
                           // and the extension go: own-folders-off.ini becomes ownfoldersoff.
                           return QString::fromLatin1(info.param.Kept).remove(u'-').section(u'.', 0, 0).toStdString();
                         });
