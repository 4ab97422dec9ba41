#pragma once
// The suite's error numbers and their system texts.
//
// Parts of the suite branch on the classic Windows error numbers (2 not
// found, 5 access denied, 112 disk full, ...) and logs show them, so they
// stay the suite's own error numbers. This layer maps errno onto them and
// keeps the system's own text (strerror) for the message. An errno without a
// counterpart travels as SysErr::ErrnoBase | errno.

#include <QString>

namespace SysErr {
inline constexpr int Success = 0;
inline constexpr int InvalidFunction = 1;
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int NotEnoughMemory = 8;
inline constexpr int InvalidData = 13;
inline constexpr int InvalidDrive = 15;
inline constexpr int NotSameDevice = 17;
inline constexpr int NoMoreFiles = 18;
inline constexpr int WriteProtect = 19;
inline constexpr int NotReady = 21;
inline constexpr int Crc = 23;
inline constexpr int SharingViolation = 32;
inline constexpr int LockViolation = 33;
inline constexpr int HandleEof = 38;
inline constexpr int NotSupported = 50;
inline constexpr int BadNetPath = 53;
inline constexpr int UnexpectedNetError = 59;
inline constexpr int NetNameDeleted = 64;
inline constexpr int BadNetName = 67;
inline constexpr int FileExists = 80;
inline constexpr int InvalidParameter = 87;
inline constexpr int BrokenPipe = 109;
inline constexpr int DiskFull = 112;
inline constexpr int CallNotImplemented = 120;
inline constexpr int SemTimeout = 121;
inline constexpr int InsufficientBuffer = 122;
inline constexpr int InvalidName = 123;
inline constexpr int DirNotEmpty = 145;
inline constexpr int Busy = 170;
inline constexpr int AlreadyExists = 183;
inline constexpr int FilenameTooLong = 206;
inline constexpr int FileTooLarge = 223;
inline constexpr int ArithmeticOverflow = 534;
inline constexpr int OperationAborted = 995;
inline constexpr int IoDevice = 1117;
inline constexpr int TooManyLinks = 1142;
inline constexpr int NotFound = 1168;
inline constexpr int BadDevice = 1200;
inline constexpr int AlreadyAssigned = 85;
inline constexpr int DeviceAlreadyRemembered = 1202;
inline constexpr int SessionCredentialConflict = 1219;
inline constexpr int Cancelled = 1223;
inline constexpr int ConnectionRefused = 1225;
inline constexpr int NetworkUnreachable = 1231;
inline constexpr int HostUnreachable = 1232;
inline constexpr int LogonFailure = 1326;
inline constexpr int AccountRestriction = 1327;
inline constexpr int InvalidLogonHours = 1328;
inline constexpr int InvalidWorkstation = 1329;
inline constexpr int PasswordExpired = 1330;
inline constexpr int AccountDisabled = 1331;
inline constexpr int NoneMapped = 1332;
inline constexpr int Timeout = 1460;
inline constexpr int CantResolveFilename = 1921;
inline constexpr int NotConnected = 2250;
inline constexpr int NotAReparsePoint = 4390;

// Bit 29 marks codes that are not system error numbers; an errno without a
// counterpart above is carried as ErrnoBase | errno.
inline constexpr int CustomerBit = 0x20000000;
inline constexpr int ErrnoBase = CustomerBit | 0x00E00000;
}  // namespace SysErr

// Result codes (HRESULTs) of the suite's task scheduler, kept with their
// Windows numbers because stored task results and the scheduling Parts
// branch on them. A negative code is a failure; FromSysError wraps a suite
// error number (facility 7), and SysErrorMessage unwraps it again.
namespace SchedResult {
inline constexpr qint32 Code(quint32 value) { return static_cast<qint32>(value); }
inline constexpr qint32 TaskReady = Code(0x00041300);
inline constexpr qint32 TaskRunning = Code(0x00041301);
inline constexpr qint32 TaskHasNotRun = Code(0x00041303);
inline constexpr qint32 TaskTerminated = Code(0x00041306);
inline constexpr qint32 TaskNotRunning = Code(0x8004130B);
inline constexpr qint32 ServiceNotRunning = Code(0x80041315);
inline constexpr qint32 InvalidValue = Code(0x80041318);
inline constexpr qint32 MalformedXml = Code(0x8004131A);
inline constexpr qint32 AlreadyRunning = Code(0x8004131F);
inline constexpr qint32 TaskDisabled = Code(0x80041326);
inline constexpr qint32 RpcTooLate = Code(0x80010119);
// The suite's own: the scheduler of this system cannot be used at all.
inline constexpr qint32 NotAvailable = Code(0xA0001322);
// The suite's own success: tasks are stored, but no service manager of the
// user answers, so their timers do not fire.
inline constexpr qint32 TimersInactive = Code(0x20001323);
qint32 FromSysError(int code);
}  // namespace SchedResult

// The suite's error number for an errno value (0 for 0).
int ErrnoToSysError(int err);
// The suite's error number for the current errno.
int LastSysError();
// The errno behind a suite error number, or 0 when it has none.
int SysErrorToErrno(int code);
// The system's text for a suite error number, without the number; empty when
// the number has no text.
QString SysErrorMessage(int code);
