/*
 * Drives the log viewer through its public calls and checks the caret line, status text, memo
 * content and files written; line breaking and stored printer settings are tested without a
 * viewer. The viewer tests write a log into the fixture's temporary folder, open it with Execute()
 * and keep calling the same window, so an expected caret line depends on the calls before it. The
 * printed PDF is read back by pdftotext and the stored settings by Python as well, so a reader
 * outside the program confirms both formats.
 */
#include "foundation/MessageBoxes.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"
#include "ui/PrinterSettings.h"
#include "ui/ShowMemo.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// A run log as the backup engine writes it: sections and numbered errors.
const char* const RunLog =
    "Tarnwick - Backup of task Daily\n"          // 0
    "  ==> Source: /home/anna\n"                 // 1
    "  ->  Copying files\n"                      // 2
    "  *** (1) G: Cannot open \"a.txt\"\n"       // 3
    "  ->  Done\n"                               // 4
    "  ==> Source: /srv/data\n"                  // 5
    "  *** (2) G: Access denied\n"               // 6
    "  *** (3) G: Disk full\n"                   // 7
    "  ==> Summary\n"                            // 8
    "    => 3 errors\n";                         // 9

// The message presenter is a global pointer, while Boxes belongs to the fixture. TearDown()
// therefore clears the pointer before Boxes is destroyed, or it would dangle into the next test.
class Viewer : public ::testing::Test {
protected:
  void SetUp() override { SetMessagePresenter(&Boxes); }
  void TearDown() override { SetMessagePresenter(nullptr); }

  // The two search texts are the marks that the section and error jumps look for. They include the
  // blanks around the mark, so "    => 3 errors" in RunLog is neither a section nor an error.
  TShowTextDialog::TShowArgs LogArgs(const QString& file) const
  {
    TShowTextDialog::TShowArgs a;
    a.Title = "Run log";
    a.FileName = file;
    a.SrchText1 = "  ==> ";
    a.SrchText2 = "  *** ";
    a.Line = 1;
    return a;
  }

  TTempDir Dir;
  TUnattendedPresenter Boxes;
};

}  // namespace

TEST_F(Viewer, JumpsBetweenSectionsAndErrors)
{
  TShowTextDialog viewer;
  viewer.Execute(LogArgs(Dir.Write("run.log", RunLog)), TPrinterSettings());
  ASSERT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.CaretLine(), 0);
  const struct {
    void (TShowTextDialog::*Jump)();
    int Line;
    bool NoMore;
  } steps[] = {
      {&TShowTextDialog::NextSection, 1, false}, {&TShowTextDialog::NextError, 3, false},
      {&TShowTextDialog::NextSection, 5, false}, {&TShowTextDialog::NextError, 6, false},
      {&TShowTextDialog::NextError, 7, false},   {&TShowTextDialog::NextError, 10, true},
      {&TShowTextDialog::PrevError, 7, false},   {&TShowTextDialog::PrevSection, 5, false},
      {&TShowTextDialog::PrevError, 3, false},   {&TShowTextDialog::PrevError, 0, true},
      {&TShowTextDialog::NextSection, 1, false}, {&TShowTextDialog::PrevSection, 0, true},
  };
  int i = 0;
  for (const auto& s : steps) {
    (viewer.*s.Jump)();
    EXPECT_EQ(viewer.CaretLine(), s.Line) << "step " << i;
    // A jump that succeeds must also clear the note left by an earlier miss, otherwise the row
    // after a miss fails here.
    EXPECT_EQ(!viewer.StatusText(1).isEmpty(), s.NoMore) << "step " << i;
    ++i;
  }
  EXPECT_EQ(viewer.StatusText(1), "No further sections!");
}

TEST_F(Viewer, SearchesBothWaysWithAndWithoutCase)
{
  TShowTextDialog viewer;
  viewer.Execute(LogArgs(Dir.Write("run.log", RunLog)), TPrinterSettings());
  // The flags are match case, whole word and search forward, in this order.
  const TFindOptions down{false, false, true}, up{false, false, false}, downCase{true, false, true};
  EXPECT_TRUE(viewer.FindText("source", down, false));
  EXPECT_EQ(viewer.CaretLine(), 1);
  EXPECT_TRUE(viewer.FindText("source", down, false));
  EXPECT_EQ(viewer.CaretLine(), 5);
  EXPECT_TRUE(viewer.FindText("SOURCE", up, false));
  EXPECT_EQ(viewer.CaretLine(), 1);
  // The log has the word only with a capital S, so matching case finds nothing.
  EXPECT_FALSE(viewer.FindText("source", downCase, false));
  EXPECT_TRUE(viewer.FindText("Disk", downCase, false));
  EXPECT_EQ(viewer.CaretLine(), 7);
  EXPECT_FALSE(viewer.FindText("", down, false));

  // "Done" at 0 differs in case and the "done" at 7 is part of a longer word, which leaves the one
  // at 12.
  QTextDocument doc("Done undone done");
  const QTextCursor hit = FindInDocument(doc, QTextCursor(&doc), "done", {true, true, true});
  EXPECT_EQ(hit.selectionStart(), 12);  // whole word: not inside "undone"
}

TEST_F(Viewer, CodePagesDecodeUmlautsAndZeroBytesAreDropped)
{
  TShowTextDialog viewer;
  // The literal is split after \xDF because a hex escape swallows every hex digit that follows,
  // and the next letter, e, is one.
  auto args = LogArgs(Dir.Write("ansi.log", QByteArray("Gr\xFC\xDF" "e \xE4\xF6\xFC\n")));
  viewer.Execute(args, TPrinterSettings());
  EXPECT_EQ(viewer.Memo()->document()->firstBlock().text(), QString::fromUtf8("Grüße äöü"));  // not UTF-8: 1252
  viewer.SetCodePage(1252);
  EXPECT_EQ(viewer.Memo()->document()->firstBlock().text(), QString::fromUtf8("Grüße äöü"));
  viewer.SetCodePage(28595);  // the same bytes as Cyrillic are other letters
  EXPECT_NE(viewer.Memo()->document()->firstBlock().text(), QString::fromUtf8("Grüße äöü"));

  const QByteArray utf8 = QString::fromUtf8("Grüße").toUtf8();
  // Code page 0 gives up the choice of 28595, so the two loads below go by the bytes of the file.
  viewer.SetCodePage(0);
  // The length 3 must be given: without it the QByteArray would end at the first zero byte and the
  // x would be lost.
  viewer.LoadTextFile(Dir.Write("utf8.log", utf8 + QByteArray("\0\0x", 3)));
  EXPECT_EQ(viewer.Memo()->toPlainText(), QString::fromUtf8("Grüßex"));

  // FF FE marks little-endian UTF-16, so the loop writes the low byte first: ä, U+00E4, becomes E4
  // 00.
  QByteArray utf16("\xFF\xFE", 2);
  for (const QChar c : QString::fromUtf8("Läuft"))
    utf16 += char(c.unicode() & 0xFF), utf16 += char(c.unicode() >> 8);
  viewer.LoadTextFile(Dir.Write("utf16.log", utf16));
  EXPECT_EQ(viewer.Memo()->toPlainText(), QString::fromUtf8("Läuft"));
}

TEST_F(Viewer, PrintsToAPdfThatPdftotextReads)
{
  TN_REQUIRE_TOOL("pdftotext");
  QByteArray log = RunLog;
  for (int i = 0; i < 200; ++i)
    log += "  ->  line " + QByteArray::number(i) + "\n";
  // With no blank or backslash to break at, this line has to be split between characters.
  log += "  ->  " + QByteArray(300, 'x') + "\n";
  TShowTextDialog viewer;
  viewer.Execute(LogArgs(Dir.Write("run.log", log)), TPrinterSettings());
  const QString pdf = Dir.File("run.pdf");
  ASSERT_TRUE(viewer.PrintToPdf(pdf));
  // The final "-" sends the extracted text to standard output, where r.Out picks it up.
  const TToolResult r = RunTool(FindTool("pdftotext"), {"-layout", pdf, "-"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
  const QString text = QString::fromUtf8(r.Out);
  EXPECT_TRUE(text.contains("Tarnwick - Backup of task Daily")) << text.left(500).toStdString();
  EXPECT_TRUE(text.contains("Page: 1"));
  EXPECT_TRUE(text.contains("Page: 3"));  // 210 lines of 3.8 mm take three A4 pages
  EXPECT_TRUE(text.contains("* xxx"));    // the 300 x broken with the continuation mark
  EXPECT_TRUE(text.contains("line 199"));
}

TEST(PrintLines, BreakAtBlanksBackslashesAndCharacters)
{
  // Up to 11 characters fit, and the "* " of a continued line counts towards them. That is why 25
  // x split into 11, 9 and 5.
  const auto fits = [](const QString& s) { return s.size() < 12; };
  EXPECT_EQ(BreakPrintLine("short", fits), QStringList{"short"});
  // "* three four" would have 12 characters, one too many, so the last word gets its own line. The
  // blank stays at the end of the line it closes.
  EXPECT_EQ(BreakPrintLine("one two three four", fits), (QStringList{"one two ", "* three ", "* four"}));
  EXPECT_EQ(BreakPrintLine("C:\\data\\backup\\x", fits), (QStringList{"C:\\data\\", "* backup\\x"}));
  EXPECT_EQ(BreakPrintLine(QString(25, 'x'), fits),
            (QStringList{QString(11, 'x'), "* " + QString(9, 'x'), "* " + QString(5, 'x')}));
  // Margins that leave no room still end, one character per line.
  const QStringList tiny = BreakPrintLine("abc", [](const QString&) { return false; });
  EXPECT_EQ(tiny, (QStringList{"a", "* b", "* c"}));
}

TEST_F(Viewer, DeletingASelectionRewritesTheLogAtomicallyInItsEncoding)
{
  const QByteArray ansi("Zeile \xE4 eins\nweg damit\nZeile drei\n");
  const QString name = Dir.Write("ansi.log", ansi);
  TShowTextDialog viewer;
  viewer.Execute(LogArgs(name), TPrinterSettings());
  QTextCursor c(viewer.Memo()->document()->findBlockByNumber(1));
  c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  viewer.Memo()->setTextCursor(c);
  ASSERT_TRUE(viewer.DeleteSelection());
  // The ä is still the single byte E4; a rewrite in UTF-8 would have made it C3 A4.
  EXPECT_EQ(ReadWholeFile(name), QByteArray("Zeile \xE4 eins\nZeile drei\n"));

  // A folder that refuses the new file: the log stays as it was.
  TUnwritableDir locked(Dir.Path());
  // Without a refusing folder the failure below cannot be provoked. The checks above have already
  // run and still count.
  if (!locked.Ok())
    GTEST_SKIP() << "cannot make the folder refuse writes";
  QTextCursor all(viewer.Memo()->document());
  all.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  viewer.Memo()->setTextCursor(all);
  EXPECT_FALSE(viewer.DeleteSelection());
  EXPECT_EQ(ReadWholeFile(name), QByteArray("Zeile \xE4 eins\nZeile drei\n"));
  // The failed delete must leave the viewer's text alone too, or window and file would disagree.
  EXPECT_EQ(viewer.Memo()->toPlainText(), QString::fromUtf8("Zeile ä eins\nZeile drei\n"));
}

TEST(PrinterSettings, DefaultsAndStoredValues)
{
  TTempDir dir;
  const QString ini = dir.File("Tarnwick.ini");
  TPrinterSettings s = LoadPrinterSettings(ini, "Printer");
  // Loading also sets the ini name that ViewIniName() reports, even though the file does not exist
  // yet.
  EXPECT_EQ(ViewIniName(), ini);
  EXPECT_EQ(s.Margins.Left, 200);
  EXPECT_EQ(s.Margins.Top, 150);
  EXPECT_EQ(s.Margins.Right, 100);
  EXPECT_EQ(s.Margins.Bottom, 150);
  EXPECT_EQ(s.FontName, "Courier New");
  EXPECT_EQ(s.FontSize, 10);
  EXPECT_EQ(s.Orientation, TPrinterOrientation::poPortrait);

  s.PrtName = "Office";
  s.Margins.Left = 250;
  s.FontStyle = fsBold | fsItalic;
  s.Orientation = TPrinterOrientation::poLandscape;
  SavePrinterSettings(ini, "Printer", s);
  const TPrinterSettings back = LoadPrinterSettings(ini, "Printer");
  EXPECT_EQ(back.PrtName, "Office");
  EXPECT_EQ(back.Margins.Left, 250);
  EXPECT_EQ(back.FontStyle, fsBold | fsItalic);
  EXPECT_EQ(back.Orientation, TPrinterOrientation::poLandscape);

  // Python's configparser reads what was stored (UTF-16 with its mark).
  const TToolResult r = RunPython(
      "import configparser,sys\nc=configparser.ConfigParser()\nc.read(sys.argv[1],encoding='utf-16')\n"
      "print(c['Printer']['LeftMargin'], c['Printer']['Orientation'])",
      {ini});
  // Landscape is stored as the number 1.
  EXPECT_EQ(r.Out.trimmed(), "250 1");

  // Stores an orientation outside the enum over the landscape saved before, so the portrait read
  // back can only come from the fallback for unknown values.
  SavePrinterSettings(ini, "Printer", [] {
    TPrinterSettings odd;
    odd.Orientation = TPrinterOrientation(2);
    return odd;
  }());
  EXPECT_EQ(LoadPrinterSettings(ini, "Printer").Orientation, TPrinterOrientation::poPortrait);
}
