// The destination's look-ups made ahead of the walk: what it found is what
// a look-up of its own would find, a name the listing lacks is missing, and
// anything it could not look at is left to the caller.

#include "backup/DestLookAhead.h"
#include "tests/support/EventWait.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The answer for name once the thread had time to reach it.
TListedNames::TLook Settled(const TListedNames& names, const char* name, TStatInfo* info)
{
  TListedNames::TLook look = TListedNames::TLook::Unknown;
  ServeEventsUntil([&] { return (look = names.Find(name, info)) != TListedNames::TLook::Unknown; }, 2000);
  return look;
}

}  // namespace

TEST(DestLookAhead, FindsTheListedEntriesAsTheyAreAndLeavesTheRestToTheCaller)
{
  TTempDir dir;
  dir.Write("a.txt", "12345");
  dir.Write("sub/x", "");
  ASSERT_EQ(::symlink("a.txt", QFile::encodeName(dir.File("link")).constData()), 0);
  TDestLookAhead ahead;
  const int fd = ::open(QFile::encodeName(dir.Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // "gone" was listed but is removed before anyone looks at it.
  const auto names = ahead.Start(fd, {"a.txt", "sub", "link", "gone"});
  ::close(fd);  // the thread holds the folder itself
  ASSERT_TRUE(names);
  TStatInfo st;
  ASSERT_EQ(Settled(*names, "a.txt", &st), TListedNames::TLook::Found);
  EXPECT_EQ(st.Size, 5);
  EXPECT_TRUE(st.IsRegular());
  ASSERT_EQ(Settled(*names, "sub", &st), TListedNames::TLook::Found);
  EXPECT_TRUE(st.IsDir());
  ASSERT_EQ(Settled(*names, "link", &st), TListedNames::TLook::Found);
  EXPECT_TRUE(st.IsLink());
  EXPECT_EQ(Settled(*names, "gone", &st), TListedNames::TLook::Unknown);
  EXPECT_EQ(names->Find("new.txt", &st), TListedNames::TLook::Missing);
  EXPECT_EQ(names->Find("a.tx", &st), TListedNames::TLook::Missing);
}

TEST(DestLookAhead, FolderAfterFolderAndAnEndWhileOneIsLookedAt)
{
  TTempDir dir;
  std::vector<QByteArray> many;
  for (int i = 0; i < 2000; ++i) {
    const QByteArray name = "f" + QByteArray::number(i);
    dir.Write(QString::fromLatin1(name), QByteArray::number(i));
    many.push_back(name);
  }
  const int fd = ::open(QFile::encodeName(dir.Path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    TDestLookAhead ahead;
    const auto first = ahead.Start(fd, many);
    first->Cancel();
    const auto second = ahead.Start(fd, many);
    TStatInfo st;
    ASSERT_EQ(Settled(*second, "f1999", &st), TListedNames::TLook::Found);
    EXPECT_EQ(st.Size, 4);
    EXPECT_FALSE(ahead.Start(fd, {}));
    ahead.Start(fd, many);  // still at work when the walk ends
  }
  ::close(fd);
}
