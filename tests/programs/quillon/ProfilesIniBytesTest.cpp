// The exact bytes of the mail client's "profiles.ini" as an entry written
// back leaves it: a list the program makes itself, and an entry written into
// a UTF-8 list beside the client's own; a kept file read back gives the same
// entries and, with the entry written again, its bytes.
#include "programs/quillon/MailProfiles.h"

#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <QDir>

#include <gtest/gtest.h>

namespace quillon {
namespace {

struct TEntry {
  const char* Name;
  const char* Path;  // relative to the client's folder when Relative
  bool Relative;
  bool Default;
  int Section;
};

struct TCase {
  const char* Kept;
  const char* Before;  // the client's file before; nullptr: none
  TTextEncoding Encoding;
  TEntry Entry;
};

class ProfilesIniBytes : public ::testing::TestWithParam<TCase> {};

TProfileList ListOf(const TTempDir& dir, const TEntry& e)
{
  TProfileList list;
  const QString path = QString::fromUtf8(e.Path).replace(QStringLiteral("@BASE@"), dir.Path());
  const QString full = e.Relative ? dir.File(QStringLiteral("tb/") + path) : path;
  QDir().mkpath(full);
  list.AddProfile(QString::fromUtf8(e.Name), path, QDir::cleanPath(full), e.Relative, e.Default, e.Section);
  return list;
}

}  // namespace

TEST_P(ProfilesIniBytes, AnEntryWrittenGivesTheKeptBytesAndReadsBackAsWritten)
{
  TTempDir dir;
  const TCase& c = GetParam();
  const QString kept = QString::fromLatin1(c.Kept);
  const TKeptPlaceholders base{{QStringLiteral("@BASE@"), dir.Path()}};
  QDir().mkpath(dir.File(QStringLiteral("tb")));
  if (c.Before)
    dir.Write(QStringLiteral("tb/profiles.ini"), c.Before);
  const TProfileList list = ListOf(dir, c.Entry);
  const QString name = QString::fromUtf8(c.Entry.Name);
  QString error;
  ASSERT_TRUE(UpdateProfileEntry(dir.File(QStringLiteral("tb")), list, name, c.Encoding, &error)) << error.toStdString();
  ExpectKeptBytes(dir.Read(QStringLiteral("tb/profiles.ini")), kept, base);

  const TMailProfile& w = list.Item(0);
  QDir().mkpath(w.Relative ? dir.File(QStringLiteral("in/") + w.Path) : dir.File(QStringLiteral("in")));
  PutKeptFile(kept, dir.File(QStringLiteral("in/profiles.ini")), base);
  TProfileList read;
  TTextEncoding encoding{};
  ASSERT_TRUE(ReadProfiles(dir.File(QStringLiteral("in")), read, &encoding));
  EXPECT_EQ(encoding, c.Encoding);
  const int i = read.IndexOf(name);
  const TMailProfile* p = i >= 0 ? &read.Item(i) : nullptr;
  if (!p)
    for (const TMailProfile& lost : read.Lost)
      if (lost.Name == name)
        p = &lost;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Path, QDir::cleanPath(w.Path));
  EXPECT_EQ(p->Relative, w.Relative);
  EXPECT_EQ(p->Default, w.Default);
  EXPECT_EQ(p->Section, w.Section);
  ASSERT_TRUE(UpdateProfileEntry(dir.File(QStringLiteral("in")), list, name, encoding, &error)) << error.toStdString();
  ExpectKeptBytes(dir.Read(QStringLiteral("in/profiles.ini")), kept, base);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProfilesIniBytes,
    ::testing::Values(TCase{"profiles-made.ini", nullptr, TTextEncoding::Ansi,
                            {"default-release", "Profiles/abc.default-release", true, true, 0}},
                      TCase{"profiles-full.ini",
                            "[General]\nStartWithLastProfile=0\nVersion=2\n\n[Profile0]\nName=work\nIsRelative=1\n"
                            "Path=Profiles/w\nDefault=1\n\n[Install4F96D1932A9F858E]\nDefault=Profiles/w\n",
                            TTextEncoding::Utf8, {"Jörg Büro", "@BASE@/Post für Jörg/", false, true, 9}}),
    [](const auto& info) {
      return QString::fromLatin1(info.param.Kept).section(u'.', 0, 0).remove(u'-').toStdString();
    });

}  // namespace quillon
