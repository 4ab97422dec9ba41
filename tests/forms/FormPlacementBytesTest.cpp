// The exact bytes of a window's stored place, for a designed place and for
// one with every value set, against kept files; a kept file read back gives
// the same place and, written again, its bytes. An older section's
// "DualMonPos" is read and written no more.
#include "backup/forms/FormPlacement.h"

#include "foundation/IniFileUtils.h"
#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const QString Section = QStringLiteral("MainWindow");

TFormPos Designed()
{
  return {.xprim = 100, .xmult = 100, .yprim = 80, .ymult = 80, .w = 800, .h = 600, .wdiff = 0, .dpi = 96};
}

TFormPos DesignedPlace()
{
  return Designed();
}

TFormPos FullPlace()
{
  return {.xprim = -1920, .xmult = INT_MAX, .yprim = 0, .ymult = INT_MIN, .w = 2560, .h = 1440, .wdiff = 0, .dpi = 192};
}

struct TCase {
  const char* Kept;
  TFormPos (*Make)();
};

class FormPlacementBytes : public ::testing::TestWithParam<TCase> {};

bool Same(const TFormPos& a, const TFormPos& b)
{
  return a.xprim == b.xprim && a.xmult == b.xmult && a.yprim == b.yprim && a.ymult == b.ymult && a.w == b.w &&
         a.h == b.h && a.wdiff == b.wdiff && a.dpi == b.dpi;
}

QByteArray Written(const TTempDir& dir, const QString& name, const TFormPos& pos)
{
  TUnicodeIniFile ini(dir.File(name), TIniOpen::ForWrite);
  WriteFormPlacement(ini, Section, pos);
  ini.Save();
  return dir.Read(name);
}

}  // namespace

TEST_P(FormPlacementBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TFormPos pos = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  ExpectKeptBytes(Written(dir, QStringLiteral("out.ini"), pos), kept);

  const TMemIniFile in(PutKeptFile(kept, dir.File(QStringLiteral("in.ini"))));
  const TFormPos read = ReadFormPlacement(in, Section, Designed(), 400, 300);
  EXPECT_TRUE(Same(read, pos));
  ExpectKeptBytes(Written(dir, QStringLiteral("again.ini"), read), kept);
}

INSTANTIATE_TEST_SUITE_P(Files, FormPlacementBytes,
                         ::testing::Values(TCase{"place-designed.ini", DesignedPlace},
                                           TCase{"place-full.ini", FullPlace}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
                         });

TEST(FormPlacementBytes, AnOlderSectionIsReadAndWrittenWithoutItsOldKey)
{
  TTempDir dir;
  const QString file =
      dir.Write(QStringLiteral("old.ini"), "[MainWindow]\r\nOther=kept\r\nDualMonPos=-1280\r\nLeft=5\r\nWidth=10\r\n");
  TFormPos read;
  {
    const TMemIniFile in(file);
    read = ReadFormPlacement(in, Section, Designed(), 400, 300);
  }
  // The old key stands for MultLeft; a width below the minimum gives the designed one.
  TFormPos expected = Designed();
  expected.xprim = 5;
  expected.xmult = -1280;
  EXPECT_TRUE(Same(read, expected));
  // The width of the window's frame is not stored.
  read.wdiff = 16;
  read.w += 16;
  TUnicodeIniFile ini(file, TIniOpen::ForWrite);
  WriteFormPlacement(ini, Section, read);
  ini.Save();
  ExpectKeptBytes(dir.Read(QStringLiteral("old.ini")), QStringLiteral("place-older.ini"));
}
