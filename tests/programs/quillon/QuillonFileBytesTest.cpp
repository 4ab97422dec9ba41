// The exact bytes of "Quillon.ini" as the mail backup writes it, for the
// defaults and for a file with every value set, against kept files; a kept
// file read back gives the same values and, written again, its bytes.
#include "programs/quillon/QuillonSettings.h"

#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

const QString Version = QStringLiteral("6.2.1.40");

TQuillonSettings DefaultSettings()
{
  return TQuillonSettings();
}

TQuillonSettings FullSettings()
{
  TQuillonSettings s;
  s.Top = 0;
  s.Left = -1700;
  s.BackupDirectory = QStringLiteral("/media/Sicherung/Post für Jörg/");
  s.MailProfile = QStringLiteral("default-release");
  s.BackupCalendar = false;
  s.WaitTime = 0;
  s.StatusWindow = 4;
  s.ExcludedFiles = QString();
  s.ExcludedTypes = QStringLiteral("TMP,ÄLT");
  return s;
}

struct TCase {
  const char* Kept;
  TQuillonSettings (*Make)();
};

class QuillonFileBytes : public ::testing::TestWithParam<TCase> {};

}  // namespace

TEST_P(QuillonFileBytes, WriterGivesTheKeptBytesAndTheKeptFileReadsBackAsWritten)
{
  TTempDir dir;
  const TQuillonSettings s = GetParam().Make();
  const QString kept = QString::fromLatin1(GetParam().Kept);
  QString error;
  ASSERT_TRUE(SaveQuillonSettings(dir.File(QStringLiteral("out.ini")), s, Version, &error)) << error.toStdString();
  ExpectKeptBytes(dir.Read(QStringLiteral("out.ini")), kept);

  const TQuillonSettings read = LoadQuillonSettings(PutKeptFile(kept, dir.File(QStringLiteral("in.ini"))));
  EXPECT_EQ(read, s);
  ASSERT_TRUE(SaveQuillonSettings(dir.File(QStringLiteral("again.ini")), read, Version, &error));
  ExpectKeptBytes(dir.Read(QStringLiteral("again.ini")), kept);
}

INSTANTIATE_TEST_SUITE_P(Files, QuillonFileBytes,
                         ::testing::Values(TCase{"defaults.ini", DefaultSettings}, TCase{"full.ini", FullSettings}),
                         [](const auto& info) {
                           return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).toStdString();
                         });

}  // namespace quillon
