// The exact bytes of the file preview's section of the settings file: its
// defaults and a section with every value set, each read back and written
// again.
#include "editor/FilePreview.h"
#include "tests/support/WindowStateBytes.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
  const char* Kept;
  const char* Input;
};

class FilePreviewStateBytes : public ::testing::TestWithParam<TCase> {};

TEST_P(FilePreviewStateBytes, TheWindowWritesTheKeptBytesAndReadsThemBack)
{
  ExpectWindowStateBytes<TShowFilePreview>(
      QString::fromLatin1(GetParam().Kept), GetParam().Input,
      [](TShowFilePreview& w, const QString& ini) { w.Init(ini); }, [](TShowFilePreview& w) { w.SavePosition(); });
}

INSTANTIATE_TEST_SUITE_P(
    Files, FilePreviewStateBytes,
    ::testing::Values(TCase{"preview-defaults.ini", ""},
                      TCase{"preview-full.ini", "[Preview]\nTop=-30\nLeft=2000\nHeight=700\nWidth=1100\n"
                                                "[Other]\nKey=Wert ä\n"}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

}  // namespace
