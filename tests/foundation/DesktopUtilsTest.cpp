// Shell services checked with the desktop's own tools: shortcuts with
// desktop-file-validate, the trash with its info files read by Python,
// folders and program kinds.

#include "foundation/DesktopUtils.h"
#include "platform/SysErrors.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

// A home of its own, so that the desktop folders and the trash are the test's.
struct THome {
  // Members are initialized in the order of declaration, so Dir has to come first: the variables
  // below take their values from its path. They are also destroyed before the folder is.
  TTempDir Dir;
  TEnvVar Home{"HOME", Dir.Path().toLocal8Bit()};
  TEnvVar Data{"XDG_DATA_HOME", Dir.File(".local/share").toLocal8Bit()};
  TEnvVar Config{"XDG_CONFIG_HOME", Dir.File(".config").toLocal8Bit()};
};

}  // namespace

// The parameter is the run-as-administrator flag; Bool() runs the test once with false and once
// with true.
class ShellLink : public ::testing::TestWithParam<bool> {};

TEST_P(ShellLink, PassesDesktopFileValidateAndReadsBackTheSame)
{
  TN_REQUIRE_TOOL("desktop-file-validate");
  TTempDir tmp;
  const bool runAsAdmin = GetParam();
  const QString link = tmp.File("Tarnwick backup.desktop");
  const QString target = "/opt/tarnwick/bin/tarnwick";
  // Quotes, $ and % have a meaning of their own in the Exec line of a desktop entry, and the path
  // holds a space. Each has to be escaped on writing and restored on reading for the arguments to
  // come back the same.
  const QString args = R"(/auto "/home/u/My Tasks/daily $HOME.buj" 100% /r)";
  const QString workDir = "/home/u/My Tasks";
  // The text holds one backslash followed by an n. Unless the backslash is escaped in the file, it
  // would be read back as a line break.
  const QString description = "Runs the daily backup\\now";
  ASSERT_EQ(CreateShellLink(link, target, args, workDir, description, runAsAdmin), 0);

  const TToolResult check = RunTool("desktop-file-validate", {link});
  EXPECT_EQ(check.ExitCode, 0) << check.Out.toStdString() << check.Err.toStdString();
  EXPECT_FALSE(check.Out.contains("error")) << check.Out.toStdString();

  QString t, a, w, d;
  // Starts as the opposite of the expected value, so an output that is never set fails the
  // comparison below.
  bool admin = !runAsAdmin;
  ASSERT_EQ(ReadShellLinkEx(link, t, a, w, d, admin), 0);
  EXPECT_EQ(t, target);
  EXPECT_EQ(a, args);
  EXPECT_EQ(w, workDir);
  EXPECT_EQ(d, description);
  EXPECT_EQ(admin, runAsAdmin);
  EXPECT_EQ(GetExeType(link), etShellLink);
}

INSTANTIATE_TEST_SUITE_P(RunAsAdmin, ShellLink, ::testing::Bool());

TEST(ShellLinkRead, MissingFileGives2AndEmptyOutputsAndIsNoSuccess)
{
  TTempDir tmp;
  // The outputs start filled, which shows that a failed read clears them and does not leave old
  // values to the caller.
  QString t = "x", a = "x", w = "x", d = "x";
  bool admin = true;
  EXPECT_EQ(ReadShellLinkEx(tmp.File("none.desktop"), t, a, w, d, admin), SysErr::FileNotFound);
  EXPECT_TRUE(t.isEmpty() && a.isEmpty() && w.isEmpty() && d.isEmpty());
  EXPECT_FALSE(admin);
  // The other call reports failure by a nonzero code, and that must become false here, not true.
  EXPECT_FALSE(ReadShellLink(tmp.File("none.desktop"), t, a, w, d));
  // A file that is no desktop entry fails too.
  EXPECT_LT(ReadShellLinkEx(tmp.Write("notes.desktop", "just text\n"), t, a, w, d, admin), 0);
}

TEST(ShellDelete, ToRecycleBinLeavesTheFileInTheTrashWithItsInfo)
{
  // The trash is looked up below XDG_DATA_HOME, so this object has to exist before the delete
  // call.
  THome home;
  const QString file = home.Dir.Write("old version.txt", "contents");
  ASSERT_EQ(ShellDeleteFile(nullptr, file, true, true), 0);
  EXPECT_FALSE(QFileInfo::exists(file));
  const QString trash = home.Dir.File(".local/share/Trash");
  EXPECT_EQ(ReadWholeFile(trash + "/files/old version.txt"), "contents");
  // The trash info file stores the path percent-encoded, with the space as %20, so the script
  // decodes it. Interpolation is switched off because ConfigParser would otherwise treat the %
  // signs as its own syntax.
  const TToolResult info = RunPython(
      "import configparser, sys, urllib.parse\n"
      "c = configparser.ConfigParser(interpolation=None)\nc.read(sys.argv[1])\n"
      "print(urllib.parse.unquote(c['Trash Info']['Path']))\nprint(c['Trash Info']['DeletionDate'])",
      {trash + "/info/old version.txt.trashinfo"});
  ASSERT_EQ(info.ExitCode, 0) << info.Err.toStdString();
  const QStringList lines = QString::fromUtf8(info.Out).trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], file);
  EXPECT_FALSE(lines[1].isEmpty());
}

TEST(ShellDelete, DirOfALinkRemovesTheLinkAndNeverWhatItPointsTo)
{
  TTempDir tmp;
  tmp.Write("kept/data.txt", "data");
  ASSERT_TRUE(QFile::link(tmp.File("kept"), tmp.File("link")));
  tmp.Write("tree/a/b.txt", "x");
  // With the trailing slash the system would follow the link into kept, so the slash has to go
  // before the link is removed.
  EXPECT_EQ(ShellDeleteDir(nullptr, tmp.File("link") + "/", false, true), 0);
  // isSymLink looks at the entry itself, while exists would follow the link.
  EXPECT_FALSE(QFileInfo(tmp.File("link")).isSymLink());
  EXPECT_EQ(tmp.Read("kept/data.txt"), "data");
  EXPECT_EQ(ShellDeleteDir(nullptr, tmp.File("tree"), false, true), 0);
  EXPECT_FALSE(QFileInfo::exists(tmp.File("tree")));
  EXPECT_EQ(ShellDeleteFile(nullptr, tmp.File("nothing"), false, true), SysErr::FileNotFound);
}

TEST(ShellCopy, CopiesIntoAMissingFolderKeepingTheWriteTime)
{
  TTempDir tmp;
  const QString src = tmp.Write("a.txt", "text");
  // The quarter second makes a copy that keeps only whole seconds fail the comparison below.
  ASSERT_EQ(RunTool("touch", {"-d", "2020-02-02 02:02:02.25", src}).ExitCode, 0);
  const QString dst = tmp.File("new/dir/a.txt");
  ASSERT_EQ(ShellCopyFile(nullptr, src, dst, true), 0);
  EXPECT_EQ(ReadWholeFile(dst), "text");
  EXPECT_EQ(QFileInfo(dst).lastModified(), QFileInfo(src).lastModified());
  EXPECT_EQ(ShellCopyFile(nullptr, tmp.File("missing"), dst, true), SysErr::FileNotFound);
}

TEST(ShellFolders, FollowTheXdgFoldersOfTheUser)
{
  THome home;
  EXPECT_EQ(GetAppDataFolder(), home.Dir.File(".config"));
  EXPECT_EQ(GetStartupFolder(), home.Dir.File(".config/autostart"));
  EXPECT_EQ(GetShellFolder(CSIDL_STARTUP), GetStartupFolder());
  EXPECT_EQ(GetDocumentsFolder(), home.Dir.File("Documents"));
  EXPECT_TRUE(GetFavoritesFolder().isEmpty());
  {
    // The value ends in a slash and the result does not.
    TEnvVar programFiles("ProgramW6432", "/srv/programs/");
    EXPECT_EQ(GetProgramFilesFolder(4), "/srv/programs");
  }
  // Libraries exist once their folder does.
  QStringList folders;
  EXPECT_FALSE(GetLibraryFolders("Music", folders));
  QDir().mkpath(home.Dir.File("Music"));
  // The name is matched in any case: "music" finds the folder Music.
  EXPECT_TRUE(GetLibraryFolders("music", folders));
  EXPECT_EQ(folders, QStringList({home.Dir.File("Music")}));
  EXPECT_FALSE(GetLibraryFolders("Recorded TV", folders));
}

namespace {

// The smallest header a Windows program needs for its kind to be read.
QByteArray WindowsProgram(const char* signature, quint16 subsystem)
{
  // The zeroed buffer stands for the rest of the header, so only the fields that decide the kind
  // are set.
  QByteArray b(0x200, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  // The four bytes at 0x3C hold the offset of the new header in little-endian order; the other
  // three stay zero, which gives 0x80.
  b[0x3C] = char(0x80);
  // The length is passed because the signature contains zero bytes, at which a plain C string
  // would end.
  b.replace(0x80, 4, QByteArray(signature, 4));
  // Skips 4 signature bytes and the 20-byte COFF header, then 68 bytes into the optional header:
  // 0x80 + 92 = 0xDC. Only the low byte is written, enough for subsystems up to 255.
  b[0x80 + 24 + 68] = char(subsystem & 0xFF);
  return b;
}

}  // namespace

TEST(ExeType, TellsProgramsScriptsLibrariesAndShortcutsApart)
{
  TTempDir tmp;
  EXPECT_EQ(GetExeType("/bin/ls"), etConsole);
  EXPECT_TRUE(IsConsoleProgram(QCoreApplication::applicationFilePath()));  // links no window toolkit
  EXPECT_EQ(GetExeType(tmp.Write("run.sh", "#!/bin/sh\necho hi\n")), etNone);
  // The path follows the multiarch layout; where the library is not found there, the check is left
  // out.
  const QString zlib = QFileInfo::exists("/lib/x86_64-linux-gnu/libz.so.1") ? "/lib/x86_64-linux-gnu/libz.so.1" : "";
  if (!zlib.isEmpty()) {
    EXPECT_EQ(GetExeType(zlib), etNone);
  }
  EXPECT_EQ(GetExeType(tmp.Write("gui.exe", WindowsProgram("PE\0\0", 2))), etGuiProgram);
  EXPECT_EQ(GetExeType(tmp.Write("cui.exe", WindowsProgram("PE\0\0", 3))), etConsole);
  EXPECT_EQ(GetExeType(tmp.Write("old.exe", WindowsProgram("NE\0\0", 0))), etWin16);
  // Two bytes have no room for the header offset at 0x3C, so only the DOS signature counts.
  EXPECT_EQ(GetExeType(tmp.Write("dos.com", "MZ")), etMsDos);
  // The header stops after 7 bytes and must give etNone without a read past the end. The literal
  // is split because the E of ELF would otherwise be taken as another digit of the hex escape.
  EXPECT_EQ(GetExeType(tmp.Write("cut.elf", QByteArray("\x7f" "ELF\x02\x01\x01", 7))), etNone);
  EXPECT_EQ(GetExeType(tmp.File("missing")), etNone);
}
