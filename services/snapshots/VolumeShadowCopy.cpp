/*
 * Drives a snapshot set through its life: hooks are read as writers, volumes are added, the
 * selected writers are frozen, a snapshot of each volume is made and the writers are thawed.
 * Initialize comes first, CreateSnapshotSet runs the steps in order, and BackupComplete or the
 * destructor releases the result. FVolumes and FSnapshotIds run in parallel, FSnapshots holds what
 * is still to be released, and each writer carries its Frozen mark and State from step to step.
 */
#include "services/snapshots/VolumeShadowCopy.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/Translation.h"
#include "platform/SnapshotCodes.h"
#include "platform/SysInfo.h"
#include "platform/ToolRun.h"
#include "foundation/TextLocale.h"

#include <QDateTime>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QLocale>
#include <QUuid>
#include <QXmlStreamWriter>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TStepText {
  // Goes to the log untranslated, and serves as the translation key when Status is null.
  const char* Log;
  const char* Status;  // nullptr: the same words
};

// ReportStep indexes this table by position, so a text put in the middle would shift the numbers
// its callers pass. Entry 18 has the braces around the set's id in the text itself, so its
// argument comes without them.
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

// Counted from 1 as in GetWriterStateText. Both numbers lie in the range 6 to 14 that
// CheckSelectedWriterStatus takes as failed.
constexpr int kStateFailedAtFreeze = 9;
constexpr int kStateFailedAtThaw = 10;

// Drops the first and last character without looking at them, so the argument must have its
// braces; a bare id would lose two digits.
QString WithoutBraces(const QString& guid)
{
  return guid.mid(1, guid.size() - 2);
}

// Hooks run with the rights of the run: one that others may change is a
// way in for them.
bool HookIsTrusted(const QString& path, QString& why)
{
  // stat follows links, so type, owner and mode are those of the link's target.
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
    why = QStringLiteral("not a file");
    return false;
  }
  if (st.st_uid != ::geteuid() && st.st_uid != 0) {
    why = QStringLiteral("it belongs to another user");
    return false;
  }
  // One write bit for group or others is enough to refuse: mode 0775 fails on the group bit, 0755
  // passes.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    why = QStringLiteral("others may change it");
    return false;
  }
  return true;
}

}  // namespace

// States start at 1 and the table at 0: state 9 reads kTexts[8], "failed at freeze". Numbers
// outside 1 to 14 get the "Unknown constant" text, so the table is never read past its ends.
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

// The settings' folder stands first because GatherWriterMetadata keeps the first accepted hook of
// a name. An empty settingsDir is left out, since QDir would take it for the working directory.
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

// No exception may leave a destructor, so a failed release is swallowed here; a caller that needs
// to know of it calls BackupComplete first. The log is closed last because the release still
// writes to it.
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
  // Worked out before CloseLog clears FWriteLog; tested later, the log would not be opened again
  // under its new name.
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

// Appends to the file and sets FWriteLog only once it is open. Failing to open raises nothing:
// logging is simply off afterwards, which WriteLog shows.
void TVolumeShadowCopy::OpenLog()
{
  QMutexLocker lock(&FLogMutex);
  FLog.setFileName(FLogFileName);
  const bool existed = FLog.exists();
  if (!FLog.open(QIODevice::WriteOnly | QIODevice::Append)) {
    FWriteLog = false;
    return;
  }
  // Cuts the file down to reading and writing by its owner, whatever the umask gave or an older
  // log had.
  FLog.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  FWriteLog = true;
  // An empty line sets this run apart from the earlier ones in the same file.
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

// The lock covers both the test and the write, so lines of several threads do not mix and the file
// is not closed in between. A failed write raises, which means that a full disk can end the step
// being logged.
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

// Without a detail the error of CheckComResult goes on unchanged. With one, the detail is logged
// and a new error with the same code carries it in place of the label.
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

// The callback gets the translated text and the log the untranslated one, so logs read the same in
// every language. Bit 1 puts an empty line before the log line and bit 2 one after it; the status
// text gets neither.
void TVolumeShadowCopy::ReportStep(int step, int bits, const QString& arg)
{
  const TStepText& t = kSteps[step];
  // Null means that the text has no placeholder; an empty but non-null arg is still filled in.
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
  // Set last: when the provider check raises on a new object, CreateSnapshotSet goes on refusing
  // to run.
  FInitialized = true;
}

void TVolumeShadowCopy::GatherWriterMetadata()
{
  // The service's gathering: every trusted hook is asked for its declaration.
  ReportStep(3);
  FDeclarations.clear();
  QStringList seen;
  for (const QString& dir : FHookDirs) {
    const QDir d(dir);
    // Sorting by name fixes the order in which RunHooks later calls the writers of a folder.
    for (const QFileInfo& f : d.entryInfoList(QDir::Files | QDir::Executable, QDir::Name)) {
      if (seen.contains(f.fileName()))
        continue;  // the settings' hook of a name stands for the system's
      QString why;
      if (!HookIsTrusted(f.absoluteFilePath(), why)) {
        WriteLineToLog(SafeFormat(QStringLiteral("- Hook \"%s\" is not run: %s"), {f.absoluteFilePath(), why}));
        continue;
      }
      // Entered only after the check, so a refused hook in the settings' folder does not hide the
      // system's hook of the same name.
      seen << f.fileName();
      const TToolRun r = RunSystemTool(f.absoluteFilePath(), {QStringLiteral("metadata")}, FTimeoutMs);
      // A hook whose metadata call fails is kept with an empty output rather than dropped.
      FDeclarations.append({f.fileName(), f.absoluteFilePath(), r.Succeeded() ? r.Output : QString()});
    }
  }
  InitializeWriterMetadata();
}

// Builds the writers anew from the stored declarations without running a hook. The old objects go,
// and with them their exclusions, states and Frozen marks, so this must not run between freeze and
// thaw: the thaw would find nobody to call.
void TVolumeShadowCopy::InitializeWriterMetadata()
{
  ReportStep(2);
  FWriters.clear();
  for (const THookDeclaration& d : FDeclarations) {
    auto w = std::make_unique<TVssWriter>();
    w->OnWriteLineToLog = LogOutput();
    w->Initialize(d.FileName, d.Program, d.Output);
    WriteLineToLog(SafeFormat(QStringLiteral("- Writer \"%s\" (%s)"), {w->WriterName, w->Program}));
    FWriters.push_back(std::move(w));
  }
}

void TVolumeShadowCopy::GatherWriterStatus()
{
  // The hooks' states are known from their calls; nothing to ask anew.
  ReportStep(4);
}

// The order matters. Selection needs the gathered metadata, and RunHooks takes its arguments from
// FVolumes, so the volumes are added before the freeze; one without a provider is thus refused
// before any hook is told to freeze. After an error, snapshots already made stay in FSnapshots for
// BackupComplete or the destructor to release.
void TVolumeShadowCopy::CreateSnapshotSet(const QStringList& volumes, const QStringList* excludedWriters,
                                          const QStringList* includedWriters, const QString& outXmlFile)
{
  if (!FInitialized)
    RaiseComError(VssCode::BadState, QStringLiteral("TVolumeShadowCopy.CreateSnapshotSet"));
  const bool writers = (FContext & VSS_VOLSNAP_ATTR_NO_WRITERS) == 0;
  if (writers) {
    QStringList names;
    for (const QString& v : volumes)
      names << SnapshotVolumeNameOf(v);
    GatherWriterMetadata();
    SelectComponentsForBackup(names, excludedWriters, includedWriters);
  }
  // Kept in one form, upper case in braces, because QuerySnapshotSet compares ids as text.
  FSetId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
  ReportStep(18, 0, WithoutBraces(FSetId));
  AddToSnapshotSet(volumes);
  if (writers)
    PrepareForBackup();
  DoSnapshotSet();
  // With the delayed bit the work ends here: outXmlFile is not written and the snapshots are not
  // listed.
  if (FContext & VSS_VOLSNAP_ATTR_DELAYED_POSTSNAPSHOT) {
    WriteLineToLog(QStringLiteral("\r\nFast snapshot created. Exiting... \r\n"));
    return;
  }
  if (!outXmlFile.isEmpty())
    SaveBackupComponentsDocument(outXmlFile);
  if ((FContext & VSS_VOLSNAP_ATTR_TRANSPORTABLE) == 0) {
    WriteLineToLog(QStringLiteral("\r\nList of created shadow copies:"));
    QuerySnapshotSet(FSetId);
  }
}

void TVolumeShadowCopy::AddToSnapshotSet(const QStringList& volumes)
{
  ReportStep(12);
  // Ids still in the list belong to an earlier set; going on would mix the volumes of both under
  // one set id.
  if (!FSnapshotIds.isEmpty())
    throw Exception(QStringLiteral("ASSERTION FAILED : No empty list of latest snapshots"));
  // Ties the snapshot names to the set: "{1A2B3C4D-...}" gives "1a2b3c4d", and the volumes are
  // numbered from 1.
  const QString setTag = WithoutBraces(FSetId).left(8).toLower();
  for (const QString& path : volumes) {
    const TSnapshotVolume v = SnapshotVolumeOf(path);
    const QString name = v.Root.isEmpty() ? path : v.Root;
    WriteLineToLog(SafeFormat(QStringLiteral("- Adding volume %s [%s] to the shadow set..."),
                              {name, v.MountPoint.isEmpty() ? QStringLiteral("??") : v.MountPoint}));
    if (v.Provider == TSnapshotProvider::None)
      Fail(VssCode::VolumeNotSupported,
           QStringLiteral("TVolumeShadowCopy.AddToSnapshotSet:VssBackupComponents.AddToSnapshotSet"), v.Reason);
    // Both lists must grow together, as DoSnapshotSet pairs them by index. Fail has raised before
    // this point for a volume without a provider.
    FVolumes.append(v);
    FSnapshotIds.append(NewSnapshotName(setTag, int(FSnapshotIds.size()) + 1));
  }
}

bool TVolumeShadowCopy::IsSelectedWriter(const TVssWriter& w) const
{
  return !w.IsExcluded;
}

// Calls the writers one after another with the action and the root of every volume, such as
// "freeze /home /srv". Freeze goes to the selected writers, thaw to those marked Frozen, so a
// second thaw calls nobody again. A failing hook raises nothing here: State and Failure keep it
// for CheckSelectedWriterStatus, and the remaining writers still get their call.
void TVolumeShadowCopy::RunHooks(const QString& action)
{
  const bool freeze = action == u"freeze";
  QStringList args{action};
  for (const TSnapshotVolume& v : FVolumes)
    args << v.Root;
  for (const auto& w : FWriters) {
    if (freeze ? !IsSelectedWriter(*w) : !w->Frozen)
      continue;
    WriteLineToLog(SafeFormat(QStringLiteral("- Calling writer \"%s\" with \"%s\" ..."), {w->WriterName, action}));
    const TToolRun r = RunSystemTool(w->Program, args, FTimeoutMs);
    for (const QString& line : r.Output.split(u'\n', Qt::SkipEmptyParts))
      WriteLineToLog(QStringLiteral("    ") + line);
    w->Frozen = freeze;  // thawed even when freezing failed half way
    if (!r.Succeeded()) {
      WriteLineToLog(r.Code != 0 ? QStringLiteral("  => the writer did not end in time")
                                 : QStringLiteral("  => exit code %1").arg(r.ExitCode));
      // The first failure stands: a writer at 9 whose thaw fails as well stays at 9 and is
      // reported as failed at freeze.
      if (w->State < 6)
        w->State = freeze ? kStateFailedAtFreeze : kStateFailedAtThaw;
      w->Failure = VssCode::WriterNonRetryable;
    }
  }
}

// Raises for the first selected writer in a failed state, so later ones are not logged. A context
// without writers is not checked at all.
void TVolumeShadowCopy::CheckSelectedWriterStatus()
{
  if (FContext & VSS_VOLSNAP_ATTR_NO_WRITERS)
    return;
  GatherWriterStatus();
  for (const auto& w : FWriters) {
    if (!IsSelectedWriter(*w) || w->State < 6 || w->State > 14)
      continue;
    // The failure code is padded to eight hex digits: 0x1F would read $0000001F.
    WriteLineToLog(SafeFormat(QStringLiteral("ERROR : Selected writer \"%s\" is in failed state!\r\nStatus: %d (%s)"
                                             "\r\nWriter Failure code : $%s\r\nWriter ID : {%s}\r\nInstance ID : {%s}"),
                              {w->WriterName, w->State, GetWriterStateText(w->State),
                               QString::number(w->Failure, 16).rightJustified(8, u'0').toUpper(),
                               WithoutBraces(w->WriterId), WithoutBraces(w->InstanceId)}));
    RaiseComError(w->Failure, SafeFormat(QStringLiteral("Selected writer \"%s\" is in failed state (%s)"),
                                         {w->WriterName, GetWriterStateText(w->State)}));
  }
}

void TVolumeShadowCopy::PrepareForBackup()
{
  ReportStep(13);
  RunHooks(QStringLiteral("freeze"));
  bool failed = false;
  for (const auto& w : FWriters)
    failed = failed || w->State == kStateFailedAtFreeze;
  if (failed)
    RunHooks(QStringLiteral("thaw"));  // no snapshot follows: let the others go on
  // Comes after the thaw because it raises when a writer has failed; the other way round, the
  // writers already frozen would stay so.
  CheckSelectedWriterStatus();
}

// Stops at the first volume that fails, but keeps the snapshots made before it: with three volumes
// and a failure at the second, the first snapshot stays in FSnapshots until ReleaseSnapshots runs.
void TVolumeShadowCopy::DoSnapshotSet()
{
  ReportStep(14);
  quint32 code = VssCode::Ok;
  QString detail;
  for (int i = 0; i < FVolumes.size(); ++i) {
    TSnapshot s;
    code = CreateVolumeSnapshot(FVolumes[i], FSnapshotIds[i], FTimeoutMs, s, detail);
    if (VssFailed(code))
      break;
    FSnapshots.append(s);
  }
  RunHooks(QStringLiteral("thaw"));  // whatever became of the snapshots
  // Fail raises, so it has to wait until the thaw is done.
  if (VssFailed(code))
    Fail(code, QStringLiteral("TVolumeShadowCopy.DoSnapshotSet:VssBackupComponents.DoSnapshotSet"), detail);
  // A failed thaw is not raised on this path; it comes up in the check that BackupComplete makes.
  if (FContext & VSS_VOLSNAP_ATTR_DELAYED_POSTSNAPSHOT) {
    WriteLineToLog(QStringLiteral("\r\nFast DoSnapshotSet finished.\r\n"));
    return;
  }
  CheckSelectedWriterStatus();
  ReportStep(15);
  WriteLineToLog(QString());
}

void TVolumeShadowCopy::LogSnapshotProperties(const TSnapshot& s)
{
  // The full set id is known only for this object's own snapshots. Another snapshot's name yields
  // just the tag, shown in the form {1A2B3C4D...}.
  const bool ofThisSet =
      std::any_of(FSnapshots.begin(), FSnapshots.end(), [&s](const TSnapshot& o) { return o.Name == s.Name; });
  const QString set = ofThisSet ? FSetId : u'{' + SnapshotSetTagOf(s.Name).toUpper() + QStringLiteral("...}");
  const QDateTime created = QDateTime::fromSecsSinceEpoch(s.CreatedSecs);
  const QLocale locale = TextLocale();
  QString when = locale.toString(created.date(), QLocale::ShortFormat);
  // A creation time of exactly midnight is left out, and the date stands alone.
  if (created.time() != QTime(0, 0))
    when += u' ' + created.time().toString(QStringLiteral("HH:mm:ss"));
  const QString volume = s.VolumeRoot.isEmpty() ? s.Device : s.VolumeRoot;
  WriteLineToLog(SafeFormat(QStringLiteral("* SNAPSHOT ID = %s ..."), {s.Name}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Shadow copy Set: %s"), {set}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Original count of shadow copies = %d"),
                            {ofThisSet ? int(FSnapshots.size()) : 1}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Original Volume name: %s [%s]"),
                            {volume, volume.startsWith(u'/') ? volume : QStringLiteral("?")}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Creation Time: %s"), {when}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Shadow copy device name: %s"), {s.Path.isEmpty() ? s.Device : s.Path}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Originating machine: %s"), {HostName()}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Service machine: %s"), {HostName()}));
  if (!s.Path.isEmpty())
    WriteLineToLog(SafeFormat(QStringLiteral("   - Exposed locally as: %s"), {s.Path}));
  WriteLineToLog(SafeFormat(QStringLiteral("   - Provider id: %s"), {SnapshotProviderName(s.Provider)}));
  WriteLineToLog(QStringLiteral("   - Attributes:  Auto_Release"));
  WriteLineToLog(QString());
}

void TVolumeShadowCopy::QuerySnapshotSet(const QString& setId, const QString& volume)
{
  if (setId.isEmpty())
    ReportStep(16, 2);
  else
    ReportStep(17, 2, BracedGuid(setId));
  QList<TSnapshot> list;
  // The object's own set is listed from memory, without a query.
  if (!setId.isEmpty() && BracedGuid(setId) == FSetId) {
    list = FSnapshots;
  } else {
    // Names hold only the first eight digits of the set id, so other sets are matched by these, in
    // lower case. An empty setId gives an empty tag, which lets every snapshot through.
    const QString tag = setId.isEmpty() ? QString() : WithoutBraces(BracedGuid(setId)).left(8).toLower();
    for (const TSnapshot& s : QueryAll(volume, QStringLiteral("TVolumeShadowCopy.QuerySnapshotSet:VssBackupComponents.Query")))
      if (tag.isEmpty() || SnapshotSetTagOf(s.Name) == tag)
        list << s;
  }
  if (list.isEmpty() && setId.isEmpty())
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies in the system\r\n"));
  for (const TSnapshot& s : list)
    LogSnapshotProperties(s);
}

// Also empty for a transportable set, even while it holds snapshots.
QString TVolumeShadowCopy::GetLastShadowDeviceName() const
{
  if (FSnapshots.isEmpty() || (FContext & VSS_VOLSNAP_ATTR_TRANSPORTABLE))
    return QString();
  return FSnapshots.first().Path;
}

QList<QPair<QString, QString>> TVolumeShadowCopy::ShadowDevices() const
{
  QList<QPair<QString, QString>> list;
  // Follows the order in which the volumes were given; once the snapshots are released the list is
  // empty.
  for (const TSnapshot& s : FSnapshots)
    list.append({s.VolumeRoot, s.Path});
  return list;
}

// Lists the snapshots, then the writers that are not excluded with their explicitly included
// components; a writer without such components still gets its element. An existing file is
// overwritten, and a failure to open or a short write raises EInOutError.
void TVolumeShadowCopy::SaveBackupComponentsDocument(const QString& fileName)
{
  ReportStep(11);
  QString xml;
  QXmlStreamWriter out(&xml);
  out.setAutoFormatting(true);
  out.writeStartElement(QStringLiteral("BackupComponents"));
  out.writeAttribute(QStringLiteral("setId"), FSetId);
  out.writeAttribute(QStringLiteral("backupType"), QStringLiteral("copy"));
  for (const TSnapshot& s : FSnapshots) {
    out.writeEmptyElement(QStringLiteral("Snapshot"));
    out.writeAttribute(QStringLiteral("id"), s.Name);
    out.writeAttribute(QStringLiteral("provider"), SnapshotProviderName(s.Provider));
    out.writeAttribute(QStringLiteral("volume"), s.VolumeRoot);
  }
  for (const auto& w : FWriters) {
    if (w->IsExcluded)
      continue;
    out.writeStartElement(QStringLiteral("Writer"));
    out.writeAttribute(QStringLiteral("name"), w->WriterName);
    out.writeAttribute(QStringLiteral("writerId"), w->WriterId);
    out.writeAttribute(QStringLiteral("instanceId"), w->InstanceId);
    for (const auto& c : w->Components) {
      if (!c->IsExplicitlyIncluded)
        continue;
      out.writeEmptyElement(QStringLiteral("Component"));
      out.writeAttribute(QStringLiteral("type"), TVssComponent::GetStringFromComponentType(c->CompType));
      out.writeAttribute(QStringLiteral("logicalPath"), c->LogicalPath);
      out.writeAttribute(QStringLiteral("name"), c->CompName);
    }
    out.writeEndElement();
  }
  out.writeEndElement();
  out.writeEndDocument();
  QFile f(fileName);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(f.errorString());
  // Each UTF-16 unit becomes two bytes, the low one first: "<" is written as 3C 00. A reader has
  // to know the encoding beforehand, as nothing in the file announces it.
  QByteArray bytes;
  bytes.reserve(xml.size() * 2);
  for (const QChar c : xml) {  // UTF-16 LE, no byte-order mark, no terminator
    bytes.append(char(c.unicode() & 0xFF));
    bytes.append(char(c.unicode() >> 8));
  }
  if (f.write(bytes) != bytes.size())
    throw EInOutError(f.errorString());
}

int TVolumeShadowCopy::ExplicitlyIncludedCount() const
{
  int count = 0;
  // The condition adds 0 or 1. A marked component of an excluded writer does not count, in line
  // with what the saved document lists.
  for (const auto& w : FWriters)
    for (const auto& c : w->Components)
      count += !w->IsExcluded && c->IsExplicitlyIncluded;
  return count;
}

// The argument only chooses the log line: the snapshots are released either way, and no hook is
// called.
void TVolumeShadowCopy::BackupComplete(bool succeeded)
{
  if (ExplicitlyIncludedCount() == 0) {
    WriteLineToLog(QStringLiteral("- There were no writer components in this backup"));
  } else {
    WriteLineToLog(succeeded ? QStringLiteral("- Mark all writers as successfully backed up ... ")
                             : QStringLiteral("- Backup failed. Mark all writers as not successfully backed up ... "));
    ReportStep(19, 1);
  }
  // Released before the check, which raises for a failed writer and would otherwise leave the
  // snapshots in place.
  ReleaseSnapshots();
  CheckSelectedWriterStatus();
}

// Works from the newest snapshot to the oldest. Each leaves the list before its release is tried,
// so one that fails is not tried again by the destructor. A failed release does not stop the loop;
// its detail is logged, but if several fail only the last is handed to DeletionFailed.
void TVolumeShadowCopy::ReleaseSnapshots()
{
  quint32 failure = VssCode::Ok;
  QString failed;
  QString failedDetail;
  while (!FSnapshots.isEmpty()) {
    const TSnapshot s = FSnapshots.takeLast();
    QString detail;
    const quint32 code = ReleaseVolumeSnapshot(s, FTimeoutMs, detail);
    WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" ..."), {s.Name}));
    if (VssFailed(code)) {
      WriteLineToLog(QStringLiteral("  ") + detail);
      failure = code;
      failed = s.Name;
      failedDetail = detail;
    }
  }
  if (VssFailed(failure))
    DeletionFailed(failure, failed, failedDetail,
                   QStringLiteral("TVolumeShadowCopy.BackupComplete:VssBackupComponents.DeleteSnapshots"));
}
