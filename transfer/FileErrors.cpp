/*
 * Turns packed copy result codes into log text, and failed writes into such codes. A text is built
 * up in steps: the number picks the message, the class puts a prefix before it, and the file name,
 * detail and operation follow it. The number also decides whether the source or the destination is
 * named.
 */
#include "transfer/FileErrors.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SysErrors.h"

namespace {

// The texts come back untranslated; MessageOf passes them through _ when it builds the message. A
// number without a text, such as 39, gives nullptr, and MessageOf then shows the whole code
// instead.
const char* NumberText(int number)
{
  switch (number) {
  case 1: return N_("Could not create file");
  case 2: return N_("Could not open file");
  case 3: return N_("Could not close file");
  case 4: return N_("Could not read from file");
  case 5: return N_("Could not write to file");
  case 6: return N_("Attributes could not be set");
  case 7: return N_("Low disk space");
  case 8: return N_("Illegal file header");
  case 9: return N_("Corrupt file");
  case 10: return N_("Encryption failed");
  case 11: return N_("Decryption failed");
  case 12: return N_("Verification failed");
  case 13: return N_("Path too long");
  case 14: return N_("File not found");
  case 15: return N_("Timestamp could not be set");
  case 16: return N_("Error copying document summary");
  case 17: return N_("Timeout error on copying file");
  case 18: return N_("Undefined stream");
  case 19: return N_("Permissions could not be copied");
  case 20: return N_("File already exists");
  case 21: return N_("Size mismatch");
  case 22: return N_("Could not open destination file for verification");
  case 23: return N_("Could not create directory");
  case 24: return N_("Could not read from FTP");
  case 25: return N_("Could not write to FTP");
  case 26: return N_("Could not connect to FTP server");
  case 27: return N_("FTP connection was closed by server");
  case 28: return N_("Could not open FTP data connection");
  case 29: return N_("Timeout error on copying file via FTP");
  case 30: return N_("Different content");
  case 31: return N_("Error creating new zip segment");
  case 32: return N_("Illegal zip signature");
  case 33: return N_("Could not extract file");
  case 34: return N_("Unsupported file format");
  case 35: return N_("Could not rename temporary file");
  case 36: return N_("Error reading next zip segment");
  case 37: return N_("Error copying alternate data streams");
  case 38: return N_("Error deleting file");
  case 40: return N_("Invalid zip format");
  case 41: return N_("The file changed while it was copied");
  case 128: return N_("Terminated by user");
  default: return nullptr;
  }
}

// A class that is not listed, 0 included, adds no prefix: the bare code 5 reads "Could not write
// to file".
QString ClassPrefix(int cls)
{
  switch (cls) {
  case 1: return _("Error - ");
  case 2: return _("Error(2) - ");
  case 3: return _("Warning - ");
  default: return QString();
  }
}

QString OperationWord(int op)
{
  switch (op) {
  case 1: return _("Copy");
  case 2: return _("gzip");
  case 3: return _("gunzip");
  case 4: return _("Zip");
  case 5: return _("Encrypt");
  case 6: return _("Decrypt");
  default: return QString();
  }
}

// The header lists the same numbers at CopyErrorTextFor, so a change here needs one there too.
bool IsDestinationSide(int number)
{
  switch (number) {
  case 1: case 5: case 6: case 13: case 15: case 20: case 23: case 25: case 35:
    return true;
  default:
    return false;
  }
}

QString MessageOf(int code)
{
  const int number = TCopyResult::Number(code);
  // Only the low eight bits count here: 0x1000, an operation with number 0, gets the text of
  // success and no prefix.
  if (number == 0)
    return SysErrorMessage(0);
  if (const char* text = NumberText(number))
    return ClassPrefix(TCopyResult::Class(code)) + _(text);
  // The whole code is printed, not just its number: 0x127 has number 39 and class 1 and gives
  // "Error - Unknown error code ($00000127)".
  return ClassPrefix(TCopyResult::Class(code)) + SafeFormat(_("Unknown error code ($%.8x)"), {code});
}

}  // namespace

QString CopyErrorText(int code, const QString& fileName, const QString& extra)
{
  // Code 0x1105 splits into number 5, class 1 and operation 1; with the name a.txt and no detail
  // the result is: Error - Could not write to file: "a.txt" (-> Copy).
  const QString message = MessageOf(code);
  const QString op = OperationWord(TCopyResult::Operation(code));
  // The message is part of the format text; names and details are arguments,
  // so a '%' inside them prints as it is.
  if (fileName.isEmpty())
    return op.isEmpty() ? message : message + QStringLiteral(" (-> ") + op + u')';
  if (op.isEmpty())
    return extra.isEmpty() ? SafeFormat(message + QStringLiteral(": \"%s\""), {fileName})
                           : SafeFormat(message + QStringLiteral(": \"%s\" (%s)"), {fileName, extra});
  return extra.isEmpty() ? SafeFormat(message + QStringLiteral(": \"%s\" (-> %s)"), {fileName, op})
                         : SafeFormat(message + QStringLiteral(": \"%s\" (%s) (-> %s)"), {fileName, extra, op});
}

QString CopyErrorTextFor(const QString& sourceName, const QString& destName, int code)
{
  // Number 5 (write) names destName and number 4 (read) sourceName; a number unknown to
  // IsDestinationSide falls to the source.
  return CopyErrorText(code, IsDestinationSide(TCopyResult::Number(code)) ? destName : sourceName, QString());
}

int TCopyResult::WriteFailure(int sysError, int writeError)
{
  // A full disk gives 0x107 whatever writeError holds, without operation bits; otherwise
  // writeError comes back unchanged.
  return sysError == SysErr::DiskFull ? (ClassError | LowDiskSpace) : writeError;
}

int TCopyResult::WriteFailure(const Exception& e, int writeError)
{
  // The pointer form of the cast gives null for an exception without a number; 0 then stands for
  // it and the result is writeError.
  const auto* coded = dynamic_cast<const ECodedError*>(&e);
  return WriteFailure(coded ? coded->ErrorCode() : 0, writeError);
}
