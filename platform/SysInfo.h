#pragma once
// Names of this system and its user, and the shared-library loader.
// Stateless; any thread may call these.

#include <QString>

// The login name of the effective user; empty when the user database has none.
QString CurrentUserName();
// The host name; empty when it cannot be read.
QString HostName();
// uname's machine field, e.g. "x86_64"; empty on failure.
QString MachineType();
// The home folder: $HOME, else the user database's; empty when neither.
QString HomeDir();

// dlopen of a library by name or path; nullptr when it cannot be loaded.
void* LoadSharedLibrary(const QString& name);
void FreeSharedLibrary(void* handle);

// Lowers the scheduling of the calling thread: idle runs it only when
// nothing else wants the processor; otherwise niceness grows by
// niceIncrement (0 changes nothing). Raising is left alone: it needs rights
// a desktop program does not have. Failures are ignored.
void LowerCurrentThreadPriority(bool idle, int niceIncrement);
