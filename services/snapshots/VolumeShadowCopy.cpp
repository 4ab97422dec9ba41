#include "services/snapshots/VolumeShadowCopy.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SnapshotCodes.h"
#include "platform/ToolRun.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUuid>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TStepText {
  const char* Log;
  const char* Status;  // nullptr: the same words
};

// Steps 5 to 10 belong to the component selection, which hooks do not need.
constexpr TStepText kSteps[] = {
    {"Volume Shadow Copy could not be initialized on this system!", nullptr},
    {"Initializing IVssBackupComponents Interface ...", nullptr},
    {"Initialize writer metadata ...", nullptr},
    {"Gathering writer metadata ...", nullptr},
    {"Gathering writer status ...", nullptr},
    {"Discover directly excluded components ...", nullptr},
    {"Discover components that reside outside the shadow set ...", nullptr},
    {"Discover all excluded components ...", nullptr},
    {"Discover excluded writes ...", "Discover excluded writers ..."},
    {"Discover explicitly included components ...", nullptr},
    {"Select explicitly included components ...", nullptr},
    {"Saving the backup components document ...", nullptr},
    {"Add volumes to snapshot set ...", nullptr},
    {"Preparing for backup ...", nullptr},
    {"Creating the shadow copy ...", nullptr},
    {"Shadow copy set successfully created", nullptr},
    {"Querying all shadow copies in the system ...", nullptr},
    {"Querying all shadow copies with the SnapshotSetID %s ...", nullptr},
    {"Creating shadow set {%s} ...", nullptr},
    {"Completing the backup ...", nullptr},
};

constexpr int kStateFailedAtFreeze = 9;
constexpr int kStateFailedAtThaw = 10;

QString BareGuid(const QUuid& id)
{
  return id.toString(QUuid::WithoutBraces);
}

QString Braced(const QString& bare)
{
  return u'{' + bare + u'}';
}

// Hooks run with the rights of the run: one that others may change is a
// way in for them.
bool HookIsTrusted(const QString& path, QString& why)
{
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = QStringLiteral("not a file");
    return false;
  }
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    why = QStringLiteral("it belongs to another user");
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = QStringLiteral("others may change it");
    return false;
  }
  return true;
}

}  // namespace

QString GetWriterStateText(int state)
{
  static const char* const kTexts[] = {"stable",
                                       "waiting for freeze",
                                       "waiting for thaw",
                                       "waiting for post snapshot",
                                       "waiting for backup complete",
                                       "failed at identy",
                                       "failed at prepare backup",
                                       "failed at prepare snapshot",
                                       "failed at freeze",
                                       "failed at thaw",
                                       "failed at post snapshot",
                                       "failed at backup complete",
                                       "failed at restore",
                                       "failed at post restore"};
  if (state >= 1 && state <= 14)
    return QStringLiteral("Writer state : ") + QLatin1String(kTexts[state - 1]);
  return QStringLiteral("Unknown constant: %1").arg(state);
}

QStringList DefaultSnapshotHookDirs(const QString& settingsDir)
{
  QStringList dirs;
  if (!settingsDir.isEmpty())
    dirs << QDir(settingsDir).filePath(QStringLiteral("snapshot-hooks"));
  dirs << QStringLiteral("/etc/tarnwick/snapshot-hooks");
  return dirs;
}

TVolumeShadowCopy::TVolumeShadowCopy()
    : FLogFileName(QDir::temp().filePath(QStringLiteral("VssUtils.log")))
{
}

TVolumeShadowCopy::~TVolumeShadowCopy()
{
  try {
    ReleaseSnapshots();
  } catch (...) {
  }
  CloseLog();
}

// ------------------------------------------------------------------ log

void TVolumeShadowCopy::SetLogFileName(const QString& name)
{
  const bool reopen = FWriteLog && name.compare(FLogFileName, Qt::CaseInsensitive) != 0;
  if (reopen)
    CloseLog();
  FLogFileName = name;
  if (reopen)
    OpenLog();
}

void TVolumeShadowCopy::SetWriteLog(bool on)
{
  if (on && !FWriteLog)
    OpenLog();
  else if (!on && FWriteLog)
    CloseLog();
}

void TVolumeShadowCopy::OpenLog()
{
  QMutexLocker lock(&FLogMutex);
  FLog.setFileName(FLogFileName);
  const bool existed = FLog.exists();
  if (!FLog.open(QIODevice::WriteOnly | QIODevice::Append)) {
    FWriteLog = false;
    return;
  }
  FLog.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  FWriteLog = true;
  if (existed)
    FLog.write("\r\n");
  FLog.flush();
}

void TVolumeShadowCopy::CloseLog()
{
  QMutexLocker lock(&FLogMutex);
  if (FLog.isOpen())
    FLog.close();
  FWriteLog = false;
}

void TVolumeShadowCopy::WriteLineToLog(const QString& s)
{
  QMutexLocker lock(&FLogMutex);
  if (!FWriteLog)
    return;
  const QByteArray line = s.toUtf8() + "\r\n";
  if (FLog.write(line) != line.size() || !FLog.flush())
    throw EInOutError(FLog.errorString());
}

TOutputString TVolumeShadowCopy::LogOutput()
{
  return [this](const QString& s) { WriteLineToLog(s); };
}

void TVolumeShadowCopy::Fail(quint32 code, const QString& label, const QString& detail)
{
  // The provider's own words say more to the user than the call's label.
  try {
    CheckComResult(code, LogOutput(), label);
  } catch (const EComError&) {
    if (detail.isEmpty())
      throw;
    WriteLineToLog(QStringLiteral("- ") + detail);
    RaiseComError(code, detail);
  }
  RaiseComError(code, label);  // not reached: code is a failure
}

void TVolumeShadowCopy::ReportStep(int step, int bits, const QString& arg)
{
  const TStepText& t = kSteps[step];
  auto fill = [&arg](const QString& text) { return arg.isNull() ? text : SafeFormat(text, {arg}); };
  if (FShowStatus)
    FShowStatus(fill(_(t.Status ? t.Status : t.Log)));
  QString line = fill(QString::fromUtf8(t.Log));
  if (bits & 1)
    line.prepend(QStringLiteral("\r\n"));
  if (bits & 2)
    line.append(QStringLiteral("\r\n"));
  WriteLineToLog(line);
}

// ------------------------------------------------------------- the set

void TVolumeShadowCopy::Initialize(quint32 context, const QString&, bool duringRestore)
{
  WriteLineToLog(QString());
  if (!IsVssAvailable())
    throw EVssError(_(kSteps[0].Log));
  ReportStep(1);
  FDuringRestore = duringRestore;
  FContext = context;
  FInitialized = true;
}

void TVolumeShadowCopy::GatherWriterMetadata()
{
  ReportStep(3);
  ReportStep(2);
  FWriters.clear();
  QStringList seen;
  for (const QString& dir : FHookDirs) {
    const QDir d(dir);
    for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Executable, QDir::Name)) {
      if (seen.contains(f.fileName()))
        continue;  // the settings' hook of a name stands for the system's
      QString why;
      if (!HookIsTrusted(f.absoluteFilePath(), why)) {
        WriteLineToLog(SafeFormat(QStringLiteral("- Hook \"%s\" is not run: %s"), {f.absoluteFilePath(), why}));
        continue;
      }
      seen << f.fileName();
      TVssWriter w;
      w.WriterName = f.fileName();
      w.Program = f.absoluteFilePath();
      w.WriterId = BareGuid(QUuid::createUuidV5(QUuid(), w.Program));
      w.InstanceId = BareGuid(QUuid::createUuid());
      WriteLineToLog(SafeFormat(QStringLiteral("- Writer \"%s\" (%s)"), {w.WriterName, w.Program}));
      FWriters.append(w);
    }
  }
}

void TVolumeShadowCopy::CreateSnapshotSet(const QStringList& volumes, const QString& outXmlFile)
{
  if (!FInitialized)
    RaiseComError(VssCode::BadState, QStringLiteral("TVolumeShadowCopy.CreateSnapshotSet"));
  GatherWriterMetadata();
  FSetId = BareGuid(QUuid::createUuid());
  ReportStep(18, 0, FSetId);
  AddToSnapshotSet(volumes);
  PrepareForBackup();
  DoSnapshotSet();
  if (!outXmlFile.isEmpty())
    SaveBackupComponentsDocument(outXmlFile);
  WriteLineToLog(QStringLiteral("\r\nList of created shadow copies:"));
  QuerySnapshotSet(FSetId);
}

void TVolumeShadowCopy::AddToSnapshotSet(const QStringList& volumes)
{
  ReportStep(12);
  if (!FSnapshotIds.isEmpty())
    throw Exception(QStringLiteral("ASSERTION FAILED : No empty list of latest snapshots"));
  for (const QString& path : volumes) {
    const TSnapshotVolume v = SnapshotVolumeOf(path);
    const QString name = v.Root.isEmpty() ? path : v.Root;
    WriteLineToLog(SafeFormat(QStringLiteral("- Adding volume %s [%s] to the shadow set..."),
                              {name, v.MountPoint.isEmpty() ? QStringLiteral("??") : v.MountPoint}));
    if (v.Provider == TSnapshotProvider::None)
      Fail(VssCode::VolumeNotSupported,
           QStringLiteral("TVolumeShadowCopy.AddToSnapshotSet:VssBackupComponents.AddToSnapshotSet"), v.Reason);
    FVolumes.append(v);
    FSnapshotIds.append(BareGuid(QUuid::createUuid()));
  }
}

void TVolumeShadowCopy::RunHooks(const QString& action)
{
  QStringList args{action};
  for (const TSnapshotVolume& v : FVolumes)
    args << v.Root;
  for (TVssWriter& w : FWriters) {
    const bool freeze = action == u"freeze";
    if (!freeze && !w.Frozen)
      continue;
    WriteLineToLog(SafeFormat(QStringLiteral("- Calling writer \"%s\" with \"%s\" ..."), {w.WriterName, action}));
    const TToolRun r = RunSystemTool(w.Program, args, FTimeoutMs);
    for (const QString& line : r.Output.split(u'\n', Qt::SkipEmptyParts))
      WriteLineToLog(QStringLiteral("    ") + line);
    if (freeze)
      w.Frozen = true;  // thawed even when freezing failed half way
    else
      w.Frozen = false;
    if (!r.Succeeded()) {
      WriteLineToLog(r.Code != 0 ? QStringLiteral("  => the writer did not end in time")
                                 : QStringLiteral("  => exit code %1").arg(r.ExitCode));
      if (w.State < 6)
        w.State = freeze ? kStateFailedAtFreeze : kStateFailedAtThaw;
      w.Failure = VssCode::WriterNonRetryable;
    }
  }
}

void TVolumeShadowCopy::CheckSelectedWriterStatus()
{
  ReportStep(4);
  for (const TVssWriter& w : FWriters) {
    if (w.State < 6 || w.State > 14)
      continue;
    WriteLineToLog(SafeFormat(QStringLiteral("ERROR : Selected writer \"%s\" is in failed state!\r\nStatus: %d (%s)"
                                             "\r\nWriter Failure code : $%s\r\nWriter ID : {%s}\r\nInstance ID : {%s}"),
                              {w.WriterName, w.State, GetWriterStateText(w.State),
                               QString::number(w.Failure, 16).rightJustified(8, u'0'), w.WriterId, w.InstanceId}));
    RaiseComError(w.Failure, SafeFormat(QStringLiteral("Selected writer \"%s\" is in failed state (%s)"),
                                        {w.WriterName, GetWriterStateText(w.State)}));
  }
}

void TVolumeShadowCopy::PrepareForBackup()
{
  ReportStep(13);
  RunHooks(QStringLiteral("freeze"));
  bool failed = false;
  for (const TVssWriter& w : FWriters)
    failed = failed || w.State == kStateFailedAtFreeze;
  if (failed)
    RunHooks(QStringLiteral("thaw"));  // no snapshot follows: let the others go on
  CheckSelectedWriterStatus();
}

void TVolumeShadowCopy::DoSnapshotSet()
{
  ReportStep(14);
  quint32 code = VssCode::Ok;
  QString detail;
  for (const TSnapshotVolume& v : FVolumes) {
    TSnapshot s;
    code = CreateVolumeSnapshot(v, NewSnapshotName(), FTimeoutMs, s, detail);
    if (VssFailed(code))
      break;
    FSnapshots.append(s);
  }
  RunHooks(QStringLiteral("thaw"));  // whatever became of the snapshots
  if (VssFailed(code))
    Fail(code, QStringLiteral("TVolumeShadowCopy.DoSnapshotSet:VssBackupComponents.DoSnapshotSet"), detail);
  CheckSelectedWriterStatus();
  ReportStep(15);
  WriteLineToLog(QString());
}

void TVolumeShadowCopy::LogSnapshotProperties(const TSnapshot& s, const QString& setId)
{
  WriteLineToLog(SafeFormat(QStringLiteral("* SNAPSHOT ID = %s ..."), {s.Name}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Shadow copy Set: %s"), {setId.isEmpty() ? QStringLiteral("?") : Braced(setId)}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Original count of shadow copies = %d"), {int(qMax(1, int(FSnapshots.size())))}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Original Volume name: %s [%s]"),
                            {s.VolumeRoot.isEmpty() ? QStringLiteral("?") : s.VolumeRoot, s.Device}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Creation Time: %s"),
                            {QDateTime::fromSecsSinceEpoch(s.CreatedSecs).toString(Qt::ISODate)}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Shadow copy device name: %s"), {s.Path}));
  WriteLineToLog(QStringLiteral("   - Provider id: btrfs"));
  WriteLineToLog(QStringLiteral("   - Attributes:  Auto_Release"));
  WriteLineToLog(QString());
}

void TVolumeShadowCopy::QuerySnapshotSet(const QString& setId)
{
  if (setId.isEmpty())
    ReportStep(16, 2);
  else
    ReportStep(17, 2, Braced(setId));
  if (FSnapshots.isEmpty() && setId.isEmpty())
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies in the system\r\n"));
  for (const TSnapshot& s : FSnapshots)
    LogSnapshotProperties(s, FSetId);
}

QString TVolumeShadowCopy::GetLastShadowDeviceName() const
{
  return FSnapshots.isEmpty() ? QString() : FSnapshots.first().Path;
}

QList<QPair<QString, QString>> TVolumeShadowCopy::ShadowDevices() const
{
  QList<QPair<QString, QString>> list;
  for (const TSnapshot& s : FSnapshots)
    list.append({s.VolumeRoot, s.Path});
  return list;
}

void TVolumeShadowCopy::SaveBackupComponentsDocument(const QString& fileName)
{
  ReportStep(11);
  QString xml = QStringLiteral("<BackupComponents setId=\"%1\">").arg(Braced(FSetId));
  for (const TSnapshot& s : FSnapshots)
    xml += QStringLiteral("<Snapshot name=\"%1\" volume=\"%2\"/>")
               .arg(s.Name.toHtmlEscaped(), s.VolumeRoot.toHtmlEscaped());
  for (const TVssWriter& w : FWriters)
    xml += QStringLiteral("<Writer name=\"%1\" id=\"%2\" instance=\"%3\"/>")
               .arg(w.WriterName.toHtmlEscaped(), Braced(w.WriterId), Braced(w.InstanceId));
  xml += QStringLiteral("</BackupComponents>");
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(f.errorString());
  QByteArray bytes;
  for (const QChar c : xml) {  // UTF-16 LE, no byte-order mark, no terminator
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  if (f.write(bytes) != bytes.size())
    throw EInOutError(f.errorString());
}

void TVolumeShadowCopy::BackupComplete(bool succeeded)
{
  if (FWriters.isEmpty()) {
    WriteLineToLog(QStringLiteral("- There were no writer components in this backup"));
  } else {
    WriteLineToLog(succeeded ? QStringLiteral("- Mark all writers as successfully backed up ... ")
                             : QStringLiteral("- Backup failed. Mark all writers as not successfully backed up ... "));
  }
  ReportStep(19, 1);
  ReleaseSnapshots();
}

void TVolumeShadowCopy::ReleaseSnapshots()
{
  quint32 failure = VssCode::Ok;
  QString failed;
  while (!FSnapshots.isEmpty()) {
    const TSnapshot s = FSnapshots.takeLast();
    QString detail;
    const quint32 code = ReleaseVolumeSnapshot(s, FTimeoutMs, detail);
    WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" ..."), {s.Name}));
    if (VssFailed(code)) {
      WriteLineToLog(QStringLiteral("  ") + detail);
      failure = code;
      failed = s.Name;
    }
  }
  if (VssFailed(failure)) {
    WriteLineToLog(QStringLiteral("Error while deleting shadow copies ..."));
    WriteLineToLog(SafeFormat(QStringLiteral("- Last shadow copy that could not be deleted: \"%s\""), {failed}));
    CheckComResult(failure, LogOutput(), QStringLiteral("TVolumeShadowCopy.BackupComplete:VssBackupComponents.DeleteSnapshots"));
  }
}

// ------------------------------------------------- listing and deletion

TSnapshotVolume TVolumeShadowCopy::VolumeFor(const QString& path, const QString& label)
{
  const TSnapshotVolume v = SnapshotVolumeOf(path);
  if (v.Provider == TSnapshotProvider::None) {
    WriteLineToLog(QStringLiteral("  ") + v.Reason);
    CheckComResult(VssCode::VolumeNotSupported, LogOutput(), label);
  }
  return v;
}

void TVolumeShadowCopy::ListSnapshots(const QString& path)
{
  const QString label = QStringLiteral("TVolumeShadowCopy.QuerySnapshotSet:VssBackupComponents.Query");
  const TSnapshotVolume v = VolumeFor(path, label);
  ReportStep(16, 2);
  QList<TSnapshot> list;
  QString detail;
  const quint32 code = ListSuiteSnapshots(v, FTimeoutMs, list, detail);
  if (VssFailed(code)) {
    WriteLineToLog(QStringLiteral("  ") + detail);
    CheckComResult(code, LogOutput(), label);
  }
  if (list.isEmpty())
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies in the system\r\n"));
  for (const TSnapshot& s : list)
    LogSnapshotProperties(s, QString());
}

void TVolumeShadowCopy::DeleteMatching(const QString& path, const QString& name, const QString& label)
{
  const TSnapshotVolume v = VolumeFor(path, label + QStringLiteral(":VssBackupComponents.Query"));
  QStringList deleted;
  QString detail;
  const quint32 code = DeleteSuiteSnapshots(v, name, false, FTimeoutMs, deleted, detail);
  for (const QString& n : deleted)
    WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" on %s from provider \"%s\" [$%s] ..."),
                              {n, v.Root, QStringLiteral("btrfs"), QStringLiteral("00000000")}));
  if (VssFailed(code)) {
    WriteLineToLog(QStringLiteral("Error while deleting shadow copies ..."));
    WriteLineToLog(QStringLiteral("  ") + detail);
    CheckComResult(code, LogOutput(), label + QStringLiteral(":VssBackupComponents.DeleteSnapshots"));
  }
  if (deleted.isEmpty())
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies on the system\r\n"));
}

void TVolumeShadowCopy::DeleteAllSnapshots(const QString& path)
{
  DeleteMatching(path, QString(), QStringLiteral("TVolumeShadowCopy.DeleteAllSnapshots"));
}

void TVolumeShadowCopy::DeleteSnapshot(const QString& path, const QString& name)
{
  WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" ..."), {name}));
  if (!IsSuiteSnapshotName(name))
    CheckComResult(VssCode::ObjectNotFound, LogOutput(), QStringLiteral("TVolumeShadowCopy.DeleteSnapshot"));
  DeleteMatching(path, name, QStringLiteral("TVolumeShadowCopy.DeleteSnapshot"));
}

void TVolumeShadowCopy::DeleteOldestSnapshot(const QString& path)
{
  const QString label = QStringLiteral("TVolumeShadowCopy.DeleteOldestSnapshot");
  const TSnapshotVolume v = VolumeFor(path, label + QStringLiteral(":VssBackupComponents.Query"));
  QList<TSnapshot> list;
  QString detail;
  const quint32 code = ListSuiteSnapshots(v, FTimeoutMs, list, detail);
  if (VssFailed(code)) {
    WriteLineToLog(QStringLiteral("  ") + detail);
    CheckComResult(code, LogOutput(), label + QStringLiteral(":VssBackupComponents.Query"));
  }
  const TSnapshot* oldest = nullptr;
  for (const TSnapshot& s : list)
    if (!oldest || s.CreatedSecs < oldest->CreatedSecs)
      oldest = &s;
  if (!oldest) {
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies on the system\r\n"));
    return;
  }
  DeleteMatching(path, oldest->Name, label);
}
