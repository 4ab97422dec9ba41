// The exact bytes of what the editor keeps of itself in the program
// settings file (last folder, destination and log, the destination
// history, the recent tasks, the type lists and the window's layout) and
// of a type-list file: defaults and every value set, each read back and
// written again.
#include "editor/pages/TypeListFile.h"
#include "foundation/IniFileUtils.h"
#include "tests/editor/BackupFormFixture.h"
#include "tests/support/KeptBytes.h"

namespace {

// Sends settings and type lists through the editor's readers and writers and compares the
// resulting bytes with kept files, found by name. A settings case loads its input into the form
// and saves it to a new file; then the kept file takes the same way and must come out unchanged.
// Type lists go through the same two steps without a form. Paths differ from run to run, so @BASE@
// stands for the temporary folder.
struct TCase {
  const char* Kept;
  const char* Input;
};

class EditorStateBytes : public BackupFormTest, public ::testing::WithParamInterface<TCase> {
protected:
  // The input is a full path, the output a name inside Dir. The second call in a test loads into
  // the same Form, over what the first one left there.
  QByteArray Saved(const QString& in, const QString& out)
  {
    const TMemIniFile ini(in);
    Form.LoadFromIni(ini);
    // The output name is new in Dir, so the file holds what SaveToIni wrote and no keys carried
    // over from the input.
    TMemIniFile saved(Dir.File(out));
    Form.SaveToIni(saved);
    // TMemIniFile keeps its values in memory until this call; without it the read below would find
    // no saved file.
    saved.UpdateFile();
    return Dir.Read(out);
  }
};

TEST_P(EditorStateBytes, TheEditorWritesTheKeptBytesAndReadsThemBack)
{
  const QString kept = QString::fromLatin1(GetParam().Kept);
  const TKeptPlaceholders base{{QStringLiteral("@BASE@"), Dir.Path()}};
  QByteArray input = GetParam().Input;
  input.replace("@BASE@", Dir.Path().toUtf8());
  ExpectKeptBytes(Saved(Dir.Write(QStringLiteral("in.ini"), input), QStringLiteral("out.ini")), kept, base);
  ExpectKeptBytes(Saved(PutKeptFile(kept, Dir.File(QStringLiteral("kept.ini")), base), QStringLiteral("again.ini")),
                  kept, base);
}

// The empty input gives the editor no key to read, so its defaults are written. Test names may
// hold just letters, digits and underscores, so the suffix and hyphen go: editor-full.ini becomes
// editorfull.
INSTANTIATE_TEST_SUITE_P(
    Files, EditorStateBytes,
    ::testing::Values(TCase{"editor-defaults.ini", ""},
                      TCase{"editor-full.ini",
                            "[Backup]\nLastDir=@BASE@/src1\nLastDest=/media/Sicherung/Jörg\nLastLog=@BASE@/läuft.log\n"
                            "FilterCount=3\n"
                            "[BDestination]\nHistory0=/media/Sicherung/Jörg\nHistory1=@BASE@/dest\n"
                            "[RecentBuTasks]\nHistory0=@BASE@/tasks/Büro.buj\n"
                            "[Filter0]\nName=Bilder äöü\nMode=0\nInclude=jpg,png,webp\nExclude=tmp\n"
                            "[Filter1]\nName=Ohne Müll\nMode=1\nInclude=x\nExclude=tmp,bak,~*\n"
                            "[Filter2]\nMode=0\nInclude=nameless\n"
                            "[MainWindow]\nWindowState=2\nLeft=-10\nTop=5\nWidth=1300\nHeight=900\n"
                            "AutoWidth=300‰\nSelectionsHeight=700‰\n"}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

struct TFileCase {
  const char* Kept;
  TTypeList List;
};

class TypeListFileBytes : public ::testing::TestWithParam<TFileCase> {};

TEST_P(TypeListFileBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBack)
{
  TTempDir dir;
  const QString kept = QString::fromLatin1(GetParam().Kept);
  const TTypeList& list = GetParam().List;
  // The last argument is a constant, the same in both writes, because whole files are compared
  // byte for byte.
  WriteTypeListFile(dir.File(QStringLiteral("out.but")), list, QStringLiteral("6.2.1.40"));
  ExpectKeptBytes(dir.Read(QStringLiteral("out.but")), kept);

  // Reads the kept file, not the one just written, so a reader and writer that agree on a wrong
  // format still fail. The fields are compared before writing again, which shows the one that got
  // lost.
  const TTypeList read = ReadTypeListFile(PutKeptFile(kept, dir.File(QStringLiteral("in.but"))));
  EXPECT_EQ(read.Name, list.Name);
  EXPECT_EQ(read.Mode, list.Mode);
  EXPECT_EQ(read.Types, list.Types);
  WriteTypeListFile(dir.File(QStringLiteral("again.but")), read, QStringLiteral("6.2.1.40"));
  ExpectKeptBytes(dir.Read(QStringLiteral("again.but")), kept);
}

INSTANTIATE_TEST_SUITE_P(
    Files, TypeListFileBytes,
    ::testing::Values(TFileCase{"types-defaults.but", TTypeList()},
                      TFileCase{"types-full.but", {QStringLiteral("Ohne Müll \"alt\""), TIncludeMode::buExclude,
                                                   {QStringLiteral("tmp"), QStringLiteral("bäk"), QStringLiteral("~*")}}}),
    [](const auto& info) { return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString(); });

}  // namespace
