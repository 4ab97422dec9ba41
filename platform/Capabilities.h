#pragma once
// Capabilities of the calling thread, Linux's form of privileges.
//
// Capability sets belong to a thread; threads started later inherit the
// sets of the thread that starts them. The numbers are the kernel's CAP_*.

// The capability is in the thread's effective (permitted) set.
bool HasEffectiveCapability(int cap);
bool HasPermittedCapability(int cap);

// Raises or drops a capability of the effective set: 0, or the suite error
// number (raising one that is not permitted fails with AccessDenied).
int SetEffectiveCapability(int cap, bool enable);
