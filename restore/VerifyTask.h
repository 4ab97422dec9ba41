#pragma once
// The verify task: which backup is compared with its originals (where it
// lies, in which layout), with which folder it is compared (the drives the
// backup came from, or a chosen folder), which files take part (age, name
// filter, security copies left out, packed copies examined or not, ".enc"
// copies deciphered or not), which fixed password opens encrypted copies,
// and what is logged and mailed. The verify dialog shows and edits one
// task; the run reads it, so a verification also runs headless.
//
// The task file form is in VerifyTaskFile.h. Plain data; one thread at a
// time.

#include "backup/MailData.h"
#include "backup/SecurityCopies.h"
#include "backup/TaskEnums.h"
#include "backup/TaskSecrets.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/NetConnections.h"
#include "foundation/PreferencesFwd.h"
#include "foundation/TextFilter.h"
#include "restore/RestoreTask.h"
#include "services/ftp/FtpParams.h"

#include <QString>
#include <QStringList>

// The snapshot of the dialog's state (RestoreTask.h) with the
// verification's own values.
struct TVOptions : TToolOptions {
  QString ZBase;
  int BuMode = 0;
  bool UnPack = false;
};

class TVerifyTask {
public:
  explicit TVerifyTask(const TTnSettings& settings);

  void SaveOptions();
  // Also clears the fixed password and the report mail; LoadedTask false.
  void RestoreOptions();

  void SetSource(const QString& source);
  void SetDest(const QString& dest);

  // The restore task whose scan lists the backup as this verification
  // reads it: every file whatever the destination holds, the security
  // copies left out, the task's passwords.
  TRestoreTask ScanTask(const TTnSettings& settings) const;

  // ---- the backup
  QString Source;             // cbSource: a folder (layout 0) or an archive (1, 2)
  QStringList SourceHistory;
  bool VfFtp = false;         // the backup lies on the FTP server FtpPar
  TFtpParams FtpPar;
  int VerifyMode = RestModes::SeparateFiles;
  QString ZipBase;            // root folder of the archives of layout 1
  TUserAccount UserAccount;

  // ---- compared with
  bool Origin = true;         // rbtOrigin: the drives the backup came from (else rbtSelect)
  QString Dest;               // cbDest
  QStringList DestHistory;

  // ---- which files
  int AgeMode = 0;
  int TimeCount = MinTimeCount;
  TDateTime Date = 0;
  bool UnpackCB = true;       // examine packed single-file copies
  bool NoDecrypt = false;     // cbDecrypt: ".enc" copies compared as stored
  QString DefPwd;             // fixed password; empty: asked during the run
  QString CryptPwd;           // asked during a run; never stored
  TSecSettings BakSec;        // the copies left out (Selection always both kinds)
  TSecSettings SyncSec;
  TTextFilter RFilter{true, true};
  QString DriveIdent;

  // ---- log and mail
  int ProtMode = 0;
  QString TaskLogName;
  TMailMode MailMode = TMailMode::mmNone;
  TMailData MailData;

  // ---- names and state
  QString VJobName;
  QString BuJobName;
  QString LastSource;
  QString FIniName;
  TEditStatus EditStatus = TEditStatus::esNew;
  bool LoadedTask = false;
  bool LoadingTask = false;
  TVOptions VOptions;
  TStoredSecrets StoredSecrets;
};
