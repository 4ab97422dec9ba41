// The exact bytes of the viewer's printer section, for the defaults and for
// a section with every value set, against kept files; a kept file read back
// gives the same values and, written again, its bytes.
#include "ui/PrinterSettings.h"

#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TPrinterSettings DefaultPrinter()
{
  return TPrinterSettings();
}

TPrinterSettings FullPrinter()
{
  TPrinterSettings s;
  s.PrtName = QStringLiteral("Büro Drucker «2»");
  s.Margins = {.Left = 0, .Top = INT_MAX, .Right = -1, .Bottom = 2500};
  s.FontName = QString();
  s.FontSize = 72;
  s.FontStyle = fsBold | fsItalic | fsUnderline | fsStrikeOut;
  s.Orientation = TPrinterOrientation::poLandscape;
  return s;
}

struct TCase {
  const char* Kept;
  TPrinterSettings (*Make)();
};

class PrinterSettingsBytes : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(PrinterSettingsBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TPrinterSettings s = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  const QString section = QStringLiteral("Printer");
  SavePrinterSettings(dir.File(QStringLiteral("out.ini")), section, s);
  ExpectKeptBytes(dir.Read(QStringLiteral("out.ini")), kept);

  const TPrinterSettings read = LoadPrinterSettings(PutKeptFile(kept, dir.File(QStringLiteral("in.ini"))), section);
  EXPECT_EQ(read, s);
  SavePrinterSettings(dir.File(QStringLiteral("again.ini")), section, read);
  ExpectKeptBytes(dir.Read(QStringLiteral("again.ini")), kept);
}

INSTANTIATE_TEST_SUITE_P(Files, PrinterSettingsBytes,
                         ::testing::Values(TCase{"printer-defaults.ini", DefaultPrinter},
                                           TCase{"printer-full.ini", FullPrinter}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
                         });
