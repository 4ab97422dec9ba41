#pragma once
// Verifying backed-up files: works through the list a backup scan made
// (BackupScan.h: the stored file or member, and as its destination the
// reference file it was made from) and compares each selected file's
// content, after the unpacking and decryption its stored form needs, with
// its reference byte for byte. Times, attributes and names are not
// compared; a size or a time alone never makes a file verified.
//
// Plain copies are compared on several worker threads with large
// sequential reads; packed and encrypted copies by the compare worker of
// the transfer engine, archive members by the archive reader, one at a
// time. Nothing is written anywhere.
//
// Each outcome goes to the log, the counters and the failure list:
// verified; reference missing (0x020C plain, 0x320C unpacked, 0x620C
// decrypted, 0x420C archive member); comparison failed (0x010C, 0x310C,
// 0x610C; an archive member the reader's own code); skipped at the
// password question. A wrong password is told apart from damaged data by
// the cipher's password verifier and reported as a wrong password.
//
// Run-thread only; the context's control stops the pass between files (a
// plain comparison between blocks).

#include <QString>

#include <deque>
#include <memory>
#include <vector>

class QThreadPool;
class TFileTransferList;
class TEncryption;
class TExtFtp;
class TZipRead;
struct TRestoreContext;

struct TVerifyCounts {
  int Examined = 0;  // files that passed the selection
  int Verified = 0;  // of them, those equal to their reference
  int NotFound = 0;  // reference missing, or skipped at the password question
  int Errors = 0;    // comparison failed
};

// One file that was not verified.
struct TVerifyFailure {
  QString Path;       // relative to the backup's top, or the member name
  int Code = 0;       // the result code (see above)
  int Reason = 0;     // the comparison's own result code (0 for a missing reference)
  QString Detail;     // the system's or the reader's text
  bool WrongPassword = false;
};

// Result codes of the verification.
namespace TVerifyCode {
inline constexpr int PlainMissing = 0x020C;
inline constexpr int PlainFailed = 0x010C;
inline constexpr int UnpackedMissing = 0x320C;
inline constexpr int UnpackedFailed = 0x310C;
inline constexpr int DecryptedMissing = 0x620C;
inline constexpr int DecryptedFailed = 0x610C;
inline constexpr int MemberMissing = 0x420C;
// What a scan could not read (an archive, a name leading outside).
inline constexpr int UnreadableEntry = 0x4104;
// A reference folder that is not there (a copy "file not found").
inline constexpr int RefDirMissing = 0x010E;
}  // namespace TVerifyCode

class TVerifyFiles {
public:
  // layout: RestModes; counts and failures add up over several calls.
  TVerifyFiles(TRestoreContext& context, int layout, TVerifyCounts& counts, std::vector<TVerifyFailure>& failures);
  ~TVerifyFiles();
  TVerifyFiles(const TVerifyFiles&) = delete;
  TVerifyFiles& operator=(const TVerifyFiles&) = delete;

  // The stored files lie on this FTP server (sources are absolute server
  // paths): each is compared by the FTP compare worker, one after the
  // other, over the connection, which is rebuilt where it went. A
  // connection that cannot be rebuilt ends the pass (FtpLost).
  void SetFtp(TExtFtp* ftp) { FFtp = ftp; }
  bool FtpLost() const { return FFtpLost; }

  // total: the files the run expects, the base of the total progress.
  void VerifyList(const TFileTransferList& list, int total);
  // While a scan still fills list: the entries before limit are final
  // and verified (plain copies in the background, outcomes in list order).
  void Feed(const TFileTransferList& list, int limit);
  // Waits for every comparison and records it.
  void Finish(int total);

private:
  struct TJob;
  struct TBatch;
  void Submit();
  // Records the finished batches at the front; with wait all of them.
  void Drain(bool wait);
  // A packed, encrypted or archived file, with its password settled.
  void Compare(TJob& job);
  int ComparePacked(TJob& job);
  int CompareOnServer(TJob& job);
  int CompareMember(TJob& job);
  bool SettlePassword(TJob& job, const QString& prompt);
  void Record(const TJob& job);
  void ShowCounts() const;

  TRestoreContext& FContext;
  int FLayout;
  TVerifyCounts& FCounts;
  std::vector<TVerifyFailure>& FFailures;
  int FTotal = 0;
  int FNext = 0;          // the next entry of the list to look at
  QString FTop;           // the backup's top folder, with "/"
  QString FArchiveDir;    // layout 1: the open archive's folder below the top
  std::vector<TJob> FCollecting;
  std::deque<std::unique_ptr<TBatch>> FPending;
  mutable int FShownDone = 0;  // the share shown never goes back
  std::unique_ptr<QThreadPool> FPool;
  std::unique_ptr<TZipRead> FZip;
  std::unique_ptr<TEncryption> FDecryption;
  QString FDecryptionPwd;
  TExtFtp* FFtp = nullptr;
  QString FServerDir;  // the server folder the client is in
  bool FFtpLost = false;
};

// The second status line: "1 file not found - 2 errors" and the like.
QString NotFoundErrorsText(int notFound, int errors);
// The first: "No files verified", "1 file verified", "%u files verified".
QString VerifiedCountText(int verified);
