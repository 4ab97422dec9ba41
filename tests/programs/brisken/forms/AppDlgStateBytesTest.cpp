// The exact bytes of the application dialog's section of the settings
// file: its defaults and a section with every value set, each read back
// and written again.
#include "programs/brisken/forms/AppDlg.h"
#include "tests/support/WindowStateBytes.h"

#include <gtest/gtest.h>

namespace brisken {
namespace {

struct TCase {
  const char* Kept;
  const char* Input;
};

class AppDialogStateBytes : public ::testing::TestWithParam<TCase> {};

TEST_P(AppDialogStateBytes, TheDialogWritesTheKeptBytesAndReadsThemBack)
{
  ExpectWindowStateBytes<TAppDialog>(
      QString::fromLatin1(GetParam().Kept), GetParam().Input,
      [](TAppDialog& w, const QString& ini) { w.LoadFromIni(ini, QStringLiteral("Applications")); },
      [](TAppDialog& w) { w.SaveToIni(); });
}

INSTANTIATE_TEST_SUITE_P(
    Files, AppDialogStateBytes,
    ::testing::Values(TCase{"app-defaults.ini", ""},
                      TCase{"app-full.ini", "[Applications]\nTop=-10\nLeft=1990\nHeight=400\nWidth=700\n"
                                            "FileManager=/usr/bin/dolphin --select\nApplication=\"/opt/Bü ro/x\" -a\n"
                                            "App0=\"/opt/Bü ro/x\" -a\nApp1=/usr/bin/b\n[Other]\nKey=Wert ä\n"}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

}  // namespace
}  // namespace brisken
