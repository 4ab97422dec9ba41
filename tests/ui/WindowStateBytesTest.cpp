// The exact bytes of the viewer's and the folder chooser's sections of the
// settings file: a window's defaults and a section with every value set,
// each read back and written again.
#include "tests/support/WindowStateBytes.h"
#include "ui/ShellDirDialog.h"
#include "ui/ShowMemo.h"

#include <QCheckBox>

#include <gtest/gtest.h>

namespace {

// One round trip: the name of the file with the expected bytes, and the settings text the window
// starts from. An empty text stands for a window with its defaults.
struct TCase {
  const char* Kept;
  const char* Input;
};

// A class of its own per window keeps the two sets of cases apart, although both use TCase.
class ViewerStateBytes : public ::testing::TestWithParam<TCase> {};

TEST_P(ViewerStateBytes, TheViewerWritesTheKeptBytesAndReadsThemBack)
{
  // The viewer writes its section when it goes.
  ExpectWindowStateBytes<TShowTextDialog>(
      QString::fromLatin1(GetParam().Kept), GetParam().Input,
      [](TShowTextDialog& w, const QString& ini) { w.LoadViewSettings(ini); }, [](TShowTextDialog&) {});
}

// The lambda builds the test name from the file name: "view-defaults.ini" loses its extension and
// hyphen and becomes "viewdefaults". GoogleTest accepts just letters, digits and underscores
// there, and names must differ within a suite.
INSTANTIATE_TEST_SUITE_P(
    Files, ViewerStateBytes,
    ::testing::Values(TCase{"view-defaults.ini", ""},
                      TCase{"view-full.ini", "[View]\nTop=-20\nLeft=1930\nHeight=640\nWidth=980\n"
                                             "FontName=DejaVu Sans Mono\nFontSize=14\nFontStyle=15\n"
                                             "[Other]\nKey=Wert ä\n"}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

class ChooserStateBytes : public ::testing::TestWithParam<TCase> {};

TEST_P(ChooserStateBytes, TheFolderChooserWritesTheKeptBytesAndReadsThemBack)
{
  // Unlike the viewer, the chooser is told to save. SaveToIni takes neither file nor section; both
  // are named in the load step before it.
  ExpectWindowStateBytes<TShellDirDialog>(
      QString::fromLatin1(GetParam().Kept), GetParam().Input,
      [](TShellDirDialog& w, const QString& ini) { w.LoadFromIni(ini, QStringLiteral("Directories")); },
      [](TShellDirDialog& w) { w.SaveToIni(); });
}

// The full case has a negative Left and non-ASCII folder names, so signs and text encoding are
// covered by the byte comparison too.
INSTANTIATE_TEST_SUITE_P(
    Files, ChooserStateBytes,
    ::testing::Values(TCase{"chooser-defaults.ini", ""},
                      TCase{"chooser-full.ini", "[Directories]\nHistory0=@BASE@/Büro\nHistory1=/media/Sicherung\n"
                                                "Top=40\nLeft=-300\nHeight=520\nDirWidth=310\nFileWidth=250\n"
                                                "Fileview=1\n[Other]\nKey=Wert ä\n"}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

}  // namespace
