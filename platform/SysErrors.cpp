/*
 * Translates between errno values, the suite's error numbers, scheduler result codes and readable
 * texts. One errno table serves both directions: ErrnoToSysError searches it by errno,
 * SysErrorToErrno by code, and an errno outside it travels inside a code built on ErrnoBase.
 * SysErrorMessage tries the own texts first, then peels off the wrapping that
 * SchedResult::FromSysError adds, and last asks the system for the text of the errno behind the
 * number. The tables are constant, so the functions share no changing state.
 */
#include "platform/SysErrors.h"

#include <cerrno>
#include <cstring>

namespace {

// Several errnos may share a code, so a round trip can change the errno: EPERM becomes
// AccessDenied (5), which turns back into EACCES because that row stands first.
struct TErrnoMap {
  int Errno;
  int Code;
};

// First match wins in both directions, so the preferred errno of a code
// comes first.
constexpr TErrnoMap kErrnoMap[] = {
    {ENOENT, SysErr::FileNotFound},
    {ENOTDIR, SysErr::PathNotFound},
    {EMFILE, SysErr::TooManyOpenFiles},
    {ENFILE, SysErr::TooManyOpenFiles},
    {EACCES, SysErr::AccessDenied},
    {EPERM, SysErr::AccessDenied},
    {EISDIR, SysErr::AccessDenied},
    {EBADF, SysErr::InvalidHandle},
    {ENOMEM, SysErr::NotEnoughMemory},
    {ENODEV, SysErr::InvalidDrive},
    {EXDEV, SysErr::NotSameDevice},
    {EROFS, SysErr::WriteProtect},
    {ENOMEDIUM, SysErr::NotReady},
    {ETXTBSY, SysErr::SharingViolation},
    {EAGAIN, SysErr::LockViolation},
    {EDEADLK, SysErr::LockViolation},
    {ENOLCK, SysErr::LockViolation},
    {EOPNOTSUPP, SysErr::NotSupported},
    {ESTALE, SysErr::UnexpectedNetError},
    {ECONNRESET, SysErr::NetNameDeleted},
    {EEXIST, SysErr::AlreadyExists},
    {EINVAL, SysErr::InvalidParameter},
    {EPIPE, SysErr::BrokenPipe},
    {ENOSPC, SysErr::DiskFull},
    {EDQUOT, SysErr::DiskFull},
    {ENOSYS, SysErr::CallNotImplemented},
    {ERANGE, SysErr::InsufficientBuffer},
    {EILSEQ, SysErr::InvalidName},
    {ENOTEMPTY, SysErr::DirNotEmpty},
    {EBUSY, SysErr::Busy},
    {ENAMETOOLONG, SysErr::FilenameTooLong},
    {EFBIG, SysErr::FileTooLarge},
    {EOVERFLOW, SysErr::ArithmeticOverflow},
    {EINTR, SysErr::OperationAborted},
    {EIO, SysErr::IoDevice},
    {EMLINK, SysErr::TooManyLinks},
    {ENODATA, SysErr::NotFound},
    {ECANCELED, SysErr::Cancelled},
    {ECONNREFUSED, SysErr::ConnectionRefused},
    {ENETUNREACH, SysErr::NetworkUnreachable},
    {ENETDOWN, SysErr::NetworkUnreachable},
    {EHOSTUNREACH, SysErr::HostUnreachable},
    {ETIMEDOUT, SysErr::Timeout},
    {ELOOP, SysErr::CantResolveFilename},
    {ENOTCONN, SysErr::NotConnected},
};

// SysErrorMessage looks here before any unwrapping or errno lookup, so a code that also had an
// errno row would show this text instead of the system's.
struct TCodeText {
  int Code;
  const char* Text;
};

// Texts of the numbers that no errno stands behind.
constexpr TCodeText kOwnTexts[] = {
    {SysErr::InvalidFunction, "Incorrect function"},
    {SysErr::InvalidData, "The data is invalid"},
    {SysErr::NoMoreFiles, "There are no more files"},
    {SysErr::Crc, "Data error (cyclic redundancy check)"},
    {SysErr::HandleEof, "Reached the end of the file"},
    {SysErr::BadNetPath, "The network path was not found"},
    {SysErr::BadNetName, "The network name cannot be found"},
    {SysErr::FileExists, "The file exists"},
    {SysErr::AlreadyAssigned, "The local device name is already in use"},
    {SysErr::SemTimeout, "The semaphore timeout period has expired"},
    {SysErr::BadDevice, "The specified device name is invalid"},
    {SysErr::DeviceAlreadyRemembered, "The local device name has a remembered connection to another network resource"},
    {SysErr::SessionCredentialConflict, "Multiple connections to a server or shared resource by the same user, using more than one user name, are not allowed"},
    {SysErr::LogonFailure, "The user name or password is incorrect"},
    {SysErr::AccountRestriction, "Restrictions of the account prevent this user from signing in"},
    {SysErr::InvalidLogonHours, "The account may not sign in at this time"},
    {SysErr::InvalidWorkstation, "The account may not sign in on this computer"},
    {SysErr::PasswordExpired, "The password of the account has expired"},
    {SysErr::AccountDisabled, "The account is disabled"},
    {SysErr::NoneMapped, "No such user account exists"},
    {SchedResult::TaskReady, "The task is ready to run"},
    {SchedResult::TaskRunning, "The task is running"},
    {SchedResult::TaskHasNotRun, "The task has not run yet"},
    {SchedResult::TaskTerminated, "The task was stopped by the user"},
    {SchedResult::TaskNotRunning, "The task is not running"},
    {SchedResult::ServiceNotRunning, "The task scheduler is not running"},
    {SchedResult::InvalidValue, "The task holds a value that is malformed or out of range"},
    {SchedResult::MalformedXml, "The task file is not a valid task definition"},
    {SchedResult::AlreadyRunning, "The task is running already"},
    {SchedResult::TaskDisabled, "The task is disabled"},
    {SchedResult::RpcTooLate, "The security of the process was set up already"},
    {SchedResult::NotAvailable, "The task scheduler is not available on this system"},
    {SchedResult::TimersInactive,
     "Tasks are stored, but no service manager of the user (systemd --user) is running, so they do not start "
     "on their own"},
    {SysErr::NotAReparsePoint, "The file or directory is not a reparse point"},
};

}  // namespace

int ErrnoToSysError(int err)
{
  if (err == 0)
    return SysErr::Success;
  for (const auto& m : kErrnoMap)
    if (m.Errno == err)
      return m.Code;
  // An unlisted errno keeps its value in the low 16 bits: 71 (0x47) gives 0x20E00047, which
  // SysErrorToErrno takes apart again.
  return SysErr::ErrnoBase | (err & 0xFFFF);
}

int LastSysError()
{
  // Later calls may overwrite errno, so this must run straight after the call that failed, before
  // any cleanup.
  return ErrnoToSysError(errno);
}

int SysErrorToErrno(int code)
{
  // The whole upper half must equal that of ErrnoBase; the customer bit alone is not enough, so
  // TimersInactive (0x20001323) is not mistaken for a carried errno.
  if ((code & ~0xFFFF) == SysErr::ErrnoBase)
    return code & 0xFFFF;
  for (const auto& m : kErrnoMap)
    if (m.Code == code)
      return m.Errno;
  return 0;
}

qint32 SchedResult::FromSysError(int code)
{
  // Zero stays success, and negative values, being failure codes already, pass unchanged, so
  // wrapping a wrapped code alters nothing.
  if (code <= 0)
    return code;
  // AccessDenied (5) becomes 0x80070005.
  if (code <= 0xFFFF)
    return Code(0x80070000u | quint32(code));
  // Numbers above 16 bits do not fit the code field of facility 7, so only the failure bit is
  // added: 0x20E00047 becomes 0xA0E00047.
  return Code(0x80000000u | quint32(code));
}

QString SysErrorMessage(int code)
{
  if (code == SysErr::Success)
    return QString::fromLocal8Bit(strerror(0));
  for (const auto& t : kOwnTexts)
    if (t.Code == code)
      return QString::fromLatin1(t.Text);
  // A suite error number wrapped as a failure code (SchedResult::FromSysError).
  const quint32 value = quint32(code);
  // The recursion goes one level deep: the low 16 bits that remain, 5 for 0x80070005, cannot match
  // either wrapping pattern again.
  if ((value & 0xFFFF0000u) == 0x80070000u)
    return SysErrorMessage(int(value & 0xFFFF));
  // The mask ignores the low 21 bits, where the errno sits, and clearing the top bit restores the
  // suite number: 0xA0E00047 becomes 0x20E00047.
  if ((value & 0xFFE00000u) == (0x80000000u | quint32(SysErr::ErrnoBase)))
    return SysErrorMessage(int(value & 0x7FFFFFFFu));
  const int err = SysErrorToErrno(code);
  // No errno means no text; asking strerror_r about 0 would report success for an unknown code.
  if (err == 0)
    return {};
  char buf[256];
  // GNU strerror_r returns the text, which may or may not be in buf.
  const char* text = strerror_r(err, buf, sizeof buf);
  return QString::fromLocal8Bit(text);
}
