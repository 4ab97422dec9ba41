// The time before every verbose line of an entry's walk, and none before
// the headings and the summary.

#include "tests/backup/HandTaskJob.h"

#include <QRegularExpression>

namespace {

const QRegularExpression TimePrefix("^  \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: ");

class RunLogLinesTest : public THandTaskJob {
protected:
  // The first line of the log that holds text.
  QString LineWith(const QString& text) const
  {
    for (const QString& line : LogText.split("\r\n"))
      if (line.contains(text))
        return line;
    return QString();
  }
};

}  // namespace

TEST_F(RunLogLinesTest, VerboseLinesOfTheWalkCarryTheTimeAndHeadingsNone)
{
  Dir.Write("src/a.txt", "alpha");
  ASSERT_EQ(Job(WriteTask(QString())).ExitCode, 0) << LogText.toStdString();
  const QString copied = LineWith("Copied: \"a.txt\"");
  EXPECT_TRUE(TimePrefix.match(copied).hasMatch()) << copied.toStdString();
  // The marker follows the time with one blank.
  EXPECT_TRUE(copied.contains(QRegularExpression(": {1,2}-> Copied"))) << copied.toStdString();
  for (const QString& heading : {QString("1st Directory: "), QString("Source: "), QString("Dest.: "),
                                 QString("  Status: OK"), QString("End: ")}) {
    const QString line = LineWith(heading);
    ASSERT_FALSE(line.isEmpty()) << heading.toStdString() << "\n" << LogText.toStdString();
    EXPECT_FALSE(TimePrefix.match(line).hasMatch()) << line.toStdString();
  }
}
