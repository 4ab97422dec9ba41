#pragma once
// Calls that may block for ever, made with a deadline.
//
// A file-system call on a network mount whose server has gone (a stale NFS
// or CIFS mount) can sleep in the kernel for minutes or for good, and no
// signal wakes it. Such calls run here on a thread of their own while the
// caller waits at most timeoutMs. When the deadline passes the caller gets
// false at once; the call goes on running detached and its result is
// dropped. Calls with the same key do not pile up: while an overrun call of
// a key still runs, further calls with that key fail at once.
//
// fn runs on another thread and may outlive the caller: it must own what it
// touches (capture by value, shared pointers), never the caller's locals.
// Thread-safe.

#include <QString>
#include <functional>

bool RunWithDeadline(const QString& key, int timeoutMs, std::function<void()> fn);

// Keys whose overrun call still runs (for tests and diagnostics).
bool DeadlineKeyBusy(const QString& key);
