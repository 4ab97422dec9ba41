// The main window's place in [Config]: the older key of the left edge on
// a multi-monitor desktop is read and then replaced, sizes below the
// minimum give the designed size, and other keys of the section stay.
#include "foundation/IniFileUtils.h"
#include "main/WindowPlacement.h"
#include "tests/support/TempDir.h"
#include "ui/ViewEnums.h"

#include <gtest/gtest.h>

TEST(MainWindowPlacement, OlderKeysAreReadAndReplaced)
{
  TTempDir dir;
  TUnicodeIniFile ini = TUnicodeIniFile::CreateForWrite(dir.File("t.ini"), false);
  ini.WriteInteger("Config", "Left", 40);
  ini.WriteInteger("Config", "DualMonPos", 2000);
  ini.WriteInteger("Config", "Top", 30);
  ini.WriteInteger("Config", "Width", 100);
  ini.WriteInteger("Config", "Height", 600);
  ini.WriteInteger("Config", "ErrorCount", 2);
  TFormPos designed;
  designed.w = 780;
  designed.h = 520;
  designed.dpi = 96;
  TFormPos pos = ReadMainWindowPlacement(ini, designed, 700, 470);
  EXPECT_EQ(pos.xprim, 40);
  EXPECT_EQ(pos.xmult, 2000);
  EXPECT_EQ(pos.ymult, 30);
  EXPECT_EQ(pos.w, 780) << "below the minimum width";
  EXPECT_EQ(pos.h, 600);
  EXPECT_EQ(pos.dpi, 96);
  pos.wdiff = 10;
  WriteMainWindowPlacement(ini, pos);
  EXPECT_FALSE(ini.ValueExists("Config", "DualMonPos"));
  EXPECT_EQ(ini.ReadInteger("Config", "MultLeft", 0), 2000);
  EXPECT_EQ(ini.ReadInteger("Config", "Width", 0), 770);
  EXPECT_EQ(ini.ReadInteger("Config", "ErrorCount", 0), 2);
}
