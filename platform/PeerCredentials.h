#pragma once
// Who is at the other end of a connected local (Unix domain) socket: the
// user id the kernel recorded for the peer when it connected, which the peer
// cannot forge. Any thread may call this.

#include <QtGlobal>

// The user id of the peer of socketDescriptor; false when the descriptor is
// no connected local socket or the kernel cannot tell.
bool GetSocketPeerUid(qintptr socketDescriptor, uint& uid);

// The effective user id of this process.
uint CurrentUserId();
