#pragma once
// The suite's exception hierarchy. Every exception carries a user-readable
// message and an ErrorCode, the number of the failure in its family's own
// numbering (0: none):
//   ECodedError and below (streams, files, EInOutError): the suite error
//     number (platform/SysErrors.h);
//   EZipError: a copy result code with the operation Zip, EZipFormatError a
//     copy result number (transfer/FileErrors.h);
//   EZLibError: zlib's result code.
//
// When a layer throws and when it returns a code:
//   platform/ returns codes (suite error numbers) and throws nothing;
//   foundation/'s single-call file helpers (FileUtils' Xl* functions,
//     TExtFileStream) return codes the same way, its streams throw;
//   streams and archives (foundation/Streams.h, transfer/'s file, deflate,
//     AES and zip classes) throw;
//   worker steps (transfer/'s TWorkerThread family) catch at their boundary
//     and turn what they catch into copy result codes: nothing thrown leaves
//     a worker.

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
  explicit Exception(const QString& message, int errorCode = 0)
      : FMessage(message), FWhat(message.toUtf8()), FErrorCode(errorCode)
  {
  }
  const QString& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FWhat.constData(); }
  int ErrorCode() const noexcept { return FErrorCode; }

private:
  QString FMessage;
  QByteArray FWhat;
  int FErrorCode;
};

// An exception whose ErrorCode is a suite error number.
class ECodedError : public Exception {
public:
  using Exception::Exception;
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
