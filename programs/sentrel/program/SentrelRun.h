#pragma once
// The watchdog from its process arguments to its exit code: the
// translation, the application, the one running instance of the user and
// the main window.
//
// One instance runs per user: it listens on the local socket "sentrel" in
// the main program's channel folder ($XDG_RUNTIME_DIR/Tarnwick, the user's
// own with mode 0700; the kernel's peer check lets only the same user in).
// A second start hands its request to it and ends: with "force" the
// request "SentrelForce" (a backup of the waiting files at the next tick),
// else it brings the running window to the front. An interrupt (SIGINT,
// SIGTERM) and the end of the session save the settings.

#include <QString>

namespace sentrel {

// The request of a second start with "force", as the running instance reads it.
inline const QString ForceRequestName = QStringLiteral("SentrelForce");

// The socket of the running instance; empty when the channel folder is unusable.
QString SentrelSocketPath(QString* error = nullptr);

int RunSentrel(int argc, char** argv);

}  // namespace sentrel
