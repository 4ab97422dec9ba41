/*
 * Asks the kernel, through SO_PEERCRED, which user is behind a socket.
 */
#include "platform/PeerCredentials.h"

#include <sys/socket.h>
#include <unistd.h>

bool GetSocketPeerUid(qintptr socketDescriptor, uint& uid)
{
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // On failure uid is left as the caller set it.
  if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 ||
      len != sizeof cred)
    return false;
  uid = cred.uid;
  return true;
}

uint CurrentUserId()
{
  return ::geteuid();
}
