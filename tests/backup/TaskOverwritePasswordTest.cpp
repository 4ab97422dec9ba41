/*
 * Checks the stored form of the overwrite password: a hash matches only the password it was made
 * from, a plain text without the hash form is compared as it stands, and a damaged hash matches
 * nothing.
 */
#include "backup/TaskOverwritePassword.h"

#include <gtest/gtest.h>

TEST(TaskOverwritePasswordTest, HashAcceptsOnlyThePassword)
{
  const QString stored = HashOverwritePassword("Kennwort ä");
  EXPECT_TRUE(IsOverwritePasswordHash(stored));
  EXPECT_FALSE(stored.contains("Kennwort"));
  EXPECT_TRUE(OverwritePasswordMatches(stored, "Kennwort ä"));
  EXPECT_FALSE(OverwritePasswordMatches(stored, "Kennwort a"));
  EXPECT_FALSE(OverwritePasswordMatches(stored, ""));
  // Salted: the same password never gives the same text twice.
  EXPECT_NE(HashOverwritePassword("Kennwort ä"), stored);
  EXPECT_TRUE(HashOverwritePassword("").isEmpty());
}

TEST(TaskOverwritePasswordTest, PlainPasswordOfAnOlderFileIsStillAccepted)
{
  EXPECT_FALSE(IsOverwritePasswordHash("guard"));
  EXPECT_TRUE(OverwritePasswordMatches("guard", "guard"));
  EXPECT_FALSE(OverwritePasswordMatches("guard", "guar"));
}

TEST(TaskOverwritePasswordTest, DamagedHashMatchesNothing)
{
  // The second field is no number, zero or far too large, and the last text has an empty final
  // field, which must not match even an empty password.
  for (const QString& damaged : {QString("pbkdf2-sha256$x$AAAA$AAAA"), QString("pbkdf2-sha256$0$AAAA$AAAA"),
                                 QString("pbkdf2-sha256$999999999$AAAA$AAAA"), QString("pbkdf2-sha256$10$AAAA$")})
    EXPECT_FALSE(OverwritePasswordMatches(damaged, "")) << damaged.toStdString();
}
