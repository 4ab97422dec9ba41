#pragma once
// Copy result codes and their texts.
//
// A copy result code packs three fields: the number (bits 0-7: what went
// wrong; 128 = cancelled by the user), the class (bits 8-11: 1 error,
// 2 secondary error: the data was written but a finishing step failed,
// 3 warning) and the operation (bits 12-15: 1 Copy, 2 gzip, 3 gunzip, 4 Zip,
// 5 Encrypt, 6 Decrypt). 0 is success. Plain functions; any thread.

#include <QString>

class Exception;

namespace TCopyResult {
// Numbers (bits 0-7).
inline constexpr int CreateFile = 1;
inline constexpr int OpenFile = 2;
inline constexpr int CloseFile = 3;
inline constexpr int ReadFile = 4;
inline constexpr int WriteFile = 5;
inline constexpr int SetAttributes = 6;
inline constexpr int LowDiskSpace = 7;
inline constexpr int IllegalHeader = 8;
inline constexpr int CorruptFile = 9;
inline constexpr int EncryptionFailed = 10;
inline constexpr int DecryptionFailed = 11;
inline constexpr int VerificationFailed = 12;
inline constexpr int PathTooLong = 13;
inline constexpr int FileNotFound = 14;
inline constexpr int SetTimestamp = 15;
inline constexpr int CopySummary = 16;
inline constexpr int Timeout = 17;
inline constexpr int UndefinedStream = 18;
inline constexpr int CopyPermissions = 19;
inline constexpr int FileExists = 20;
inline constexpr int SizeMismatch = 21;
inline constexpr int OpenForVerify = 22;
inline constexpr int CreateDirectory = 23;
inline constexpr int FtpRead = 24;
inline constexpr int FtpWrite = 25;
inline constexpr int FtpConnect = 26;
inline constexpr int FtpClosed = 27;
inline constexpr int FtpDataConnection = 28;
inline constexpr int FtpTimeout = 29;
inline constexpr int DifferentContent = 30;
inline constexpr int NewZipSegment = 31;
inline constexpr int IllegalZipSignature = 32;
inline constexpr int ExtractFile = 33;
inline constexpr int UnsupportedFormat = 34;
inline constexpr int RenameTemp = 35;
inline constexpr int ReadNextSegment = 36;
inline constexpr int CopyStreams = 37;
inline constexpr int DeleteFile = 38;
inline constexpr int InvalidZipFormat = 40;
inline constexpr int SourceChanged = 41;  // the source moved under every copy made
inline constexpr int Cancelled = 128;

// Classes, already shifted into bits 8-11.
inline constexpr int ClassError = 0x100;
inline constexpr int ClassSecondary = 0x200;
inline constexpr int ClassWarning = 0x300;

// Operations, already shifted into bits 12-15.
inline constexpr int OpCopy = 0x1000;
inline constexpr int OpGzip = 0x2000;
inline constexpr int OpGunzip = 0x3000;
inline constexpr int OpZip = 0x4000;
inline constexpr int OpEncrypt = 0x5000;
inline constexpr int OpDecrypt = 0x6000;

inline constexpr int Number(int code) { return code & 0xFF; }
inline constexpr int Class(int code) { return (code >> 8) & 0xF; }
inline constexpr int Operation(int code) { return (code >> 12) & 0xF; }
// A number as an error, or as a secondary error.
inline constexpr int Err(int number) { return ClassError | number; }
inline constexpr int Secondary(int number) { return ClassSecondary | number; }

// The result of a failed write: a device that takes no more (the suite error
// DiskFull) is ClassError | LowDiskSpace, anything else the caller's
// writeError. The exception form takes the number of an ECodedError.
int WriteFailure(int sysError, int writeError);
int WriteFailure(const Exception& e, int writeError);
}  // namespace TCopyResult

// The log text of a code, naming fileName and an extra detail (a system
// error text) when they are not empty.
QString CopyErrorText(int code, const QString& fileName, const QString& extra);
// CopyErrorText naming destName for the destination-side numbers (1, 5, 6,
// 13, 15, 20, 23, 25, 35), else sourceName.
QString CopyErrorTextFor(const QString& sourceName, const QString& destName, int code);
