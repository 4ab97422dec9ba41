/*
 * Checks the calls for names, folders and processes against independent answers: the id and
 * hostname tools, Qt, and variables set for the test. Where a call has no Linux counterpart, the
 * tests fix how it fails and what becomes of its output arguments, so callers can rely on both.
 */
#include "foundation/WinApiUtils.h"
#include "foundation/WinShell.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"

#include <QDir>
#include <gtest/gtest.h>

TEST(WinApiUtilsTest, NamesAreThoseTheSystemToolsReport)
{
  EXPECT_EQ(GetCurrentUserName(), Out(RunTool("id", {"-un"})));
  EXPECT_EQ(GetDomainUserName(), GetCurrentUserName());
  QString name = "untouched";
  // A failed call must leave the caller's string as it was.
  EXPECT_FALSE(GetUserNameExText(2, name));
  EXPECT_EQ(name, "untouched");
  if (!FindTool("hostname").isEmpty()) {
    EXPECT_EQ(GetLocalComputerName(), Out(RunTool("hostname", {})));
  }
  EXPECT_EQ(IsWindows64Bit(), QSysInfo::currentCpuArchitecture().contains("64"));
  EXPECT_FALSE(IsWine());
}

TEST(WinApiUtilsTest, FoldersComeFromTheEnvironmentAndXdg)
{
  {
    const TEnvVar tmp("TMPDIR", "/var/tmp");
    // The relative entry is passed over, and the first absolute one, "/opt//xdg/./", comes back
    // cleaned as "/opt/xdg".
    const TEnvVar dirs("XDG_CONFIG_DIRS", "relative:/opt//xdg/./:/etc/xdg");
    EXPECT_EQ(GetTempDir(), "/var/tmp/");
    EXPECT_EQ(GetAllUsersProfileDir(), "/opt/xdg");
    // The shell's folder of all users' program data is the same text.
    EXPECT_EQ(GetCommonAppDataFolder(), "/opt/xdg");
    EXPECT_EQ(GetKnownFolder(TKnownFolder::ProgramData), "/opt/xdg");
  }
  {
    const TEnvVar dirs("XDG_CONFIG_DIRS", QByteArray());
    EXPECT_EQ(GetAllUsersProfileDir(), "/etc/xdg");
  }
  EXPECT_EQ(GetUserProfileDir(), QDir::homePath());
}

TEST(WinApiUtilsTest, CallsLinuxLacksFailAsAMissingFunction)
{
  // Starts at -1 so that the 0 checked below proves the failed call wrote to it.
  qint64 pid = -1;
  EXPECT_FALSE(StartProcessWithLogon("u", "", "secret", 0, "/bin/true", "", 0, "/", &pid));
  EXPECT_EQ(pid, 0);
  TPowerCapabilities caps;
  EXPECT_FALSE(GetPowerCapabilities(caps));
  EXPECT_FALSE(CreateShutdownBlockReason(1, "backup"));
  // The stale entry shows that the list is emptied even when listing fails.
  QVector<TAppWindow> windows{{"stale", 1}};
  EXPECT_FALSE(ListAppWindows(windows));
  EXPECT_TRUE(windows.isEmpty());
  EXPECT_EQ(GetFirstAppWindow(), 0u);
  EXPECT_EQ(GetFileVersionText("/bin/sh", "6.3"), "6.3");
  void* lib = LoadLibraryQuiet("libc.so.6", 0x8000);
  EXPECT_NE(lib, nullptr);
  FreeLibraryQuiet(lib);
  EXPECT_EQ(LoadLibraryQuiet("libdoes-not-exist.so", 0x8000), nullptr);
}
