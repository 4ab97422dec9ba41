#pragma once
// The suite's exception hierarchy. Every exception carries a user-readable
// message; those that stand for an operating-system failure also carry the
// suite error number (platform/SysErrors.h).

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(const QString& message) : FMessage(message), FWhat(message.toUtf8()) {}
  const QString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FWhat.constData(); }

private:
  QString FMessage;
  QByteArray FWhat;
};

// An exception with an error number beside its message.
class ECodedError : public Exception {
public:
  explicit ECodedError(const QString& message, int errorCode = 0)
      : Exception(message), FErrorCode(errorCode) {}
  int ErrorCode() const noexcept { return FErrorCode; }

private:
  int FErrorCode;
};

#define TN_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {             \
  public:                                \
    using Base::Base;                    \
  }

TN_DECLARE_EXCEPTION(EConvertError, Exception);
// Stream errors carry the suite error number of the failure where there is one.
TN_DECLARE_EXCEPTION(EStreamError, ECodedError);
TN_DECLARE_EXCEPTION(EReadError, EStreamError);
TN_DECLARE_EXCEPTION(EWriteError, EStreamError);
// Creating or opening a file failed.
TN_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
TN_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
TN_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
// An input or output operation failed; ErrorCode is the suite error number.
TN_DECLARE_EXCEPTION(EInOutError, ECodedError);
