#pragma once
// Result codes of the snapshot service and their texts. The codes keep the
// service's numbering, so logs read the same whichever provider made the
// snapshot. A code is a failure when its top bit is set.

#include <QString>

namespace VssCode {
inline constexpr quint32 Ok = 0x00000000;
inline constexpr quint32 False = 0x00000001;
inline constexpr quint32 AsyncPending = 0x00042309;
inline constexpr quint32 AsyncFinished = 0x0004230A;
inline constexpr quint32 AsyncCanceled = 0x0004230B;
inline constexpr quint32 Unexpected = 0x8000FFFF;          // "Catastrophic failure"
inline constexpr quint32 TooLate = 0x80010119;
inline constexpr quint32 InvalidArg = 0x80070057;
inline constexpr quint32 AccessDenied = 0x80070005;
inline constexpr quint32 BadState = 0x80042301;
inline constexpr quint32 ProviderVeto = 0x80042306;         // the provider's tool failed
inline constexpr quint32 ObjectNotFound = 0x80042308;
inline constexpr quint32 VolumeNotSupported = 0x8004230C;
inline constexpr quint32 ProviderNotSupported = 0x8004230E;
inline constexpr quint32 InsufficientStorage = 0x8004231F;
inline constexpr quint32 FlushTimeout = 0x80042313;         // a provider's tool did not end in time
inline constexpr quint32 WriterNonRetryable = 0x800423F4;   // a writer (hook) failed
}  // namespace VssCode

inline bool VssFailed(quint32 code) { return (code & 0x80000000u) != 0; }

// The text of a code; Win32 codes (facility 7) get the system's text of
// their low 16 bits taken as an errno; others "<Unknown error code>".
QString GetVssErrorText(quint32 code);
