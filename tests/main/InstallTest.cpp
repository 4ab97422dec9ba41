// What the install target puts beside the programs for a desktop: the
// manual page, written from the usage text, and the application entry of
// the main window, checked with the tools a distribution checks them with.
#include "tests/main/ProgramSandbox.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

struct TToolRun {
  int ExitCode = -1;
  QString Out, Err;
};

TToolRun RunTool(const QString& program, const QStringList& args, const QStringList& env = {})
{
  QProcess p;
  QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
  for (const QString& pair : env)
    e.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
  p.setProcessEnvironment(e);
  p.start(program, args);
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(Install, TheManualPageAndTheDesktopEntryAreInstalledAndValid)
{
  TTempDir prefix;
  const TToolRun install =
      RunTool(TN_CMAKE, {"--install", TN_BINARY_DIR, "--component", "desktop", "--prefix", prefix.Path()});
  ASSERT_EQ(install.ExitCode, 0) << install.Err.toStdString();

  const QString page = prefix.File("share/man/man1/tarnwick.1");
  const TToolRun lint = RunTool("groff", {"-man", "-Tutf8", "-ww", "-z", page});
  EXPECT_EQ(lint.ExitCode, 0);
  EXPECT_EQ(lint.Err, "") << "groff warns";
  // As man shows it, without bold and underline.
  const TToolRun shown = RunTool("groff", {"-man", "-Tutf8", "-P-cbou", "-rLL=100n", page}, {"LC_ALL=C"});
  ASSERT_EQ(shown.ExitCode, 0) << shown.Err.toStdString();
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"})
    EXPECT_TRUE(shown.Out.contains(QStringLiteral("\n%1\n").arg(heading))) << heading;

  // Every option of the usage text, and every exit code, has its entry.
  TProgramSandbox box;
  const TProgramRun help = box.Run({"--help"});
  ASSERT_EQ(help.ExitCode, 0);
  const QRegularExpression entry(QStringLiteral("^  +(\\S+(?: \\S+)*)  +"), QRegularExpression::MultilineOption);
  int entries = 0;
  for (auto it = entry.globalMatch(QString::fromUtf8(help.Out)); it.hasNext(); ++entries) {
    const QString term = it.next().captured(1);
    EXPECT_TRUE(shown.Out.contains(QStringLiteral("\n       ") + term)) << term.toStdString();
  }
  EXPECT_GT(entries, 40) << "the usage lists the options and exit codes";

  const QString desktop = prefix.File("share/applications/tarnwick.desktop");
  const TToolRun valid = RunTool("desktop-file-validate", {desktop});
  EXPECT_EQ(valid.ExitCode, 0) << valid.Out.toStdString() << valid.Err.toStdString();
  EXPECT_EQ(valid.Out + valid.Err, "");
  EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(desktop)).contains("\nExec=tarnwick\n"));
}
