// The exact bytes of the progress window's section of the settings file:
// its defaults and a section with every value set, each read back and
// written again.
#include "backup/forms/ProgressWindow.h"
#include "tests/support/WindowStateBytes.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
  const char* Kept;
  const char* Input;
};

class ProgressWindowStateBytes : public ::testing::TestWithParam<TCase> {};

TEST_P(ProgressWindowStateBytes, TheWindowWritesTheKeptBytesAndReadsThemBack)
{
  ExpectWindowStateBytes<TProgressWindow>(
      QString::fromLatin1(GetParam().Kept), GetParam().Input,
      [](TProgressWindow& w, const QString& ini) { w.LoadFromIni(ini); }, [](TProgressWindow& w) { w.SaveToIni(); });
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProgressWindowStateBytes,
    ::testing::Values(TCase{"status-defaults.ini", ""},
                      TCase{"status-full.ini", "[StatusWindow]\nLeft=-1900\nTop=0\nLeft2=2600\nTop2=-40\nWidth=900\n"
                                               "[Other]\nKey=Wert ä\n"}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

}  // namespace
