/*
 * Checks that the kernel tells which user is at the other end of a local socket, and that a bad
 * descriptor or a plain file gives no answer.
 */
#include "platform/PeerCredentials.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

TEST(PeerCredentials, TheKernelNamesThePeersUser)
{
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  uint uid = 12345;
  // This process made both ends, so the peer is its own effective user.
  EXPECT_TRUE(GetSocketPeerUid(fds[0], uid));
  EXPECT_EQ(uid, uint(::geteuid()));
  EXPECT_EQ(uid, CurrentUserId());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(PeerCredentials, NoSocketNoAnswer)
{
  uint uid = 0;
  EXPECT_FALSE(GetSocketPeerUid(-1, uid));
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(GetSocketPeerUid(::fileno(f), uid));
  std::fclose(f);
}
