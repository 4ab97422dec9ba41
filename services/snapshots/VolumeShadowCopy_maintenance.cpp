// Listing writers and the suite's snapshots, deleting snapshots, and the
// command whose failure aborts a backup.
#include "services/snapshots/VolumeShadowCopy.h"

#include "foundation/ExtSysUtils.h"
#include "platform/SnapshotCodes.h"
#include "platform/SysErrors.h"
#include "services/processes/ProcessRunner.h"

#include <QUuid>

namespace {

const QString& HyphenLine()
{
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid.
  static const QString line(53, u'-');
  return line;
}

// The tag is the first eight hex digits of the id in lower case, so
// "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}" gives "3f2504e0". Text that is no GUID parses to the
// null id and would give "00000000", which is why DeleteSnapshotSet turns it away first.
QString SetTagOfId(const QString& setId)
{
  return QUuid::fromString(setId).toString(QUuid::WithoutBraces).left(8).toLower();
}

// Pads on the left to eight digits, so 0x100000 is written as "00100000".
QString Hex8(quint32 value)
{
  return QString::number(value, 16).rightJustified(8, u'0').toUpper();
}

// The attribute bits of a suite snapshot: auto-release, exposed while mounted.
quint32 SnapshotAttributes(const TSnapshot& s)
{
  return s.Path.isEmpty() ? 0 : 0x100000;
}

}  // namespace

void TVolumeShadowCopy::ListWriterMetadata(bool bListDetailedInfo)
{
  WriteLineToLog(QStringLiteral("Listing writer metadata ..."));
  for (const auto& w : FWriters)
    w->Print(bListDetailedInfo);
}

void TVolumeShadowCopy::ListWriterStatus()
{
  WriteLineToLog(QStringLiteral("Listing writer status ..."));
  WriteLineToLog(SafeFormat(QStringLiteral("- Number of writers that responded: %u"), {int(FWriters.size())}));
  for (const auto& w : FWriters)
    WriteLineToLog(SafeFormat(QStringLiteral("\r\n* WRITER \"%s\"\r\n   - Status: %d (%s)\r\n   - Writer Failure code: "
                                             "$%s (%s)\r\n   - Writer ID: %s\r\n   - Instance ID: %s"),
                              {w->WriterName, w->State, GetWriterStateText(w->State), Hex8(w->Failure),
                               GetVssErrorText(w->Failure), w->WriterId, w->InstanceId}));
}

// An empty volume asks for the suite's snapshots everywhere, any other for those listed for that
// volume. A failed query raises, so callers may take an empty list to mean that nothing was found.
QList<TSnapshot> TVolumeShadowCopy::QueryAll(const QString& volume, const QString& label)
{
  QList<TSnapshot> list;
  QString detail;
  quint32 code = VssCode::Ok;
  if (volume.isEmpty()) {
    code = ListAllSuiteSnapshots(FTimeoutMs, list, detail);
  } else {
    const TSnapshotVolume v = SnapshotVolumeOf(volume);
    code = ListSuiteSnapshots(v, FTimeoutMs, list, detail);
  }
  // The detail has to be logged first, because CheckComResult throws for a failed code and the
  // line would be lost.
  if (VssFailed(code)) {
    WriteLineToLog(QStringLiteral("  ") + detail);
    CheckComResult(code, LogOutput(), label);
  }
  return list;
}

bool TVolumeShadowCopy::MayDelete(const TSnapshot& s) const
{
  // Another running backup reads its snapshots: they are not ours to take.
  return IsSuiteSnapshotName(s.Name) && (IsOwnSnapshotName(s.Name) || IsStaleSnapshotName(s.Name));
}

// Callers rely on this not returning: DeleteOne would go on to delete a snapshot it has just
// refused. It leaves by the exception from CheckComResult, which lets success codes through, so
// the code passed in must be one that VssFailed accepts.
void TVolumeShadowCopy::DeletionFailed(quint32 code, const QString& name, const QString& detail, const QString& label)
{
  WriteLineToLog(QStringLiteral("Error while deleting shadow copies ..."));
  WriteLineToLog(SafeFormat(QStringLiteral("- Last shadow copy that could not be deleted: \"%s\""), {name}));
  if (!detail.isEmpty())
    WriteLineToLog(QStringLiteral("  ") + detail);
  CheckComResult(code, LogOutput(), label);
}

// Members of the live set are found by name and released without asking MayDelete, since this
// object made them. Any other snapshot must pass that test, even when the caller has already
// filtered its list.
void TVolumeShadowCopy::DeleteOne(const TSnapshot& s, const QString& label)
{
  // A snapshot of the live set goes the way the set's snapshots go.
  for (int i = 0; i < FSnapshots.size(); ++i)
    if (FSnapshots[i].Name == s.Name) {
      QString detail;
      const quint32 code = ReleaseVolumeSnapshot(FSnapshots.takeAt(i), FTimeoutMs, detail);
      if (VssFailed(code))
        DeletionFailed(code, s.Name, detail, label);
      return;
    }
  if (!MayDelete(s))
    DeletionFailed(VssCode::BadState, s.Name,
                   QStringLiteral("%1 belongs to a backup that is still running").arg(s.Name), label);
  QStringList deleted;
  QString detail;
  const quint32 code = DeleteListedSnapshots({s}, FTimeoutMs, deleted, detail);
  if (VssFailed(code))
    DeletionFailed(code, s.Name, detail, label);
}

// Searches the live set first, which needs no query. The listing is consulted just for names in
// the suite's form, and an id found in neither place raises ObjectNotFound.
void TVolumeShadowCopy::GetSnapshotProperties(const QString& snapshotId, const QString& volume)
{
  WriteLineToLog(SafeFormat(QStringLiteral("- Properties of shadow copy \"%s\" ..."), {snapshotId}));
  const QString label =
      QStringLiteral("TVolumeShadowCopy.etSnapshotProperties:VssBackupComponents.GetSnapshotProperties");
  for (const TSnapshot& s : FSnapshots)
    if (s.Name == snapshotId) {
      LogSnapshotProperties(s);
      return;
    }
  if (IsSuiteSnapshotName(snapshotId))
    for (const TSnapshot& s : QueryAll(volume, label))
      if (s.Name == snapshotId) {
        LogSnapshotProperties(s);
        return;
      }
  WriteLineToLog(QStringLiteral("Error while retrieving properties of shadow copy ..."));
  CheckComResult(VssCode::ObjectNotFound, LogOutput(), label);
}

// Collects the snapshots first and deletes afterwards, so the listing is complete before anything
// changes. Snapshots of other running backups are left out without an error. If they are all there
// is, the result is the same message as for an empty listing. A failed deletion raises, and the
// rest of the list stays.
void TVolumeShadowCopy::DeleteAllSnapshots(const QString& volume)
{
  const QString label = QStringLiteral("TVolumeShadowCopy.DeleteAllSnapshots");
  QList<TSnapshot> list;
  for (const TSnapshot& s : QueryAll(volume, label + QStringLiteral(":VssBackupComponents.Query")))
    if (MayDelete(s))
      list << s;
  if (list.isEmpty()) {
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies on the system\r\n"));
    return;
  }
  // A listed btrfs snapshot does not know its subvolume: the volume asked for names it.
  const QString asked = volume.isEmpty() ? QString() : SnapshotVolumeNameOf(volume);
  for (const TSnapshot& s : list) {
    // Takes the best name at hand for the log: the snapshot's own volume root, then the volume
    // asked for, then the device.
    const QString on = !s.VolumeRoot.isEmpty() ? s.VolumeRoot : !asked.isEmpty() ? asked : s.Device;
    WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" on %s from provider \"%s\" [$%s] ..."),
                              {s.Name, on,
                               SnapshotProviderName(s.Provider), Hex8(SnapshotAttributes(s))}));
    DeleteOne(s, label + QStringLiteral(":VssBackupComponents.DeleteSnapshots"));
  }
}

void TVolumeShadowCopy::DeleteSnapshotSet(const QString& snapshotSetId, const QString& volume)
{
  const QString label = QStringLiteral("TVolumeShadowCopy.DeleteSnapshotSet:VssBackupComponents.DeleteSnapshots");
  // Brings the text to one spelling, with braces and in upper case, so that the comparison with
  // FSetId does not depend on how the caller wrote the id.
  const QString id = BracedGuid(snapshotSetId);
  WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy set \"%s\" ..."), {id}));
  // Text that does not parse becomes the null id. Raising here keeps the search below from looking
  // for a tag of zeros.
  if (QUuid::fromString(snapshotSetId).isNull())
    DeletionFailed(VssCode::ObjectNotFound, snapshotSetId, QString(), label);
  // The live set is released as a whole and needs no listing. With no snapshots held, the id goes
  // through the search by tag like any other set.
  if (id == FSetId && !FSnapshots.isEmpty()) {
    ReleaseSnapshots();
    return;
  }
  // Snapshot names are matched by the short tag, not by the full id. The members are gathered
  // before the first deletion, and the first one that fails ends the loop with an exception.
  const QString tag = SetTagOfId(snapshotSetId);
  QList<TSnapshot> members;
  for (const TSnapshot& s : QueryAll(volume, label))
    if (SnapshotSetTagOf(s.Name) == tag)
      members << s;
  if (members.isEmpty())
    DeletionFailed(VssCode::ObjectNotFound, id, QString(), label);
  for (const TSnapshot& s : members)
    DeleteOne(s, label);
}

void TVolumeShadowCopy::DeleteSnapshot(const QString& snapshotId, const QString& volume)
{
  const QString label = QStringLiteral("TVolumeShadowCopy.DeleteSnapshot") + QStringLiteral(":VssBackupComponents.DeleteSnapshots");
  WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" ..."), {snapshotId}));
  // Names outside the suite's form are refused before any query, so a foreign snapshot is not
  // looked up, let alone deleted.
  if (!IsSuiteSnapshotName(snapshotId))
    DeletionFailed(VssCode::ObjectNotFound, snapshotId,
                   QStringLiteral("%1 is not a snapshot of this program").arg(snapshotId), label);
  for (const TSnapshot& s : FSnapshots)
    if (s.Name == snapshotId) {
      DeleteOne(s, label);
      return;
    }
  for (const TSnapshot& s : QueryAll(volume, label))
    if (s.Name == snapshotId) {
      DeleteOne(s, label);
      return;
    }
  DeletionFailed(VssCode::ObjectNotFound, snapshotId, QString(), label);
}

void TVolumeShadowCopy::DeleteOldestSnapshot(const QString& stringVolumeName)
{
  const QString label = QStringLiteral("TVolumeShadowCopy.DeleteOldestSnapshot");
  const TSnapshotVolume volume = SnapshotVolumeOf(stringVolumeName);
  const QString volumeName = volume.Root.isEmpty() ? stringVolumeName : volume.Root;
  // Points into the list below, which therefore has to live until DeleteOne has returned.
  const TSnapshot* oldest = nullptr;
  const QList<TSnapshot> list = QueryAll(stringVolumeName, label + QStringLiteral(":VssBackupComponents.Query"));
  const QString origin = SnapshotOriginIdOf(volume, FTimeoutMs);
  for (const TSnapshot& s : list) {
    // The listing holds the file system's or group's snapshots: only those of this volume count.
    const bool ofVolume = !origin.isEmpty() && s.OriginId == origin;
    // Keeps the smallest creation time seen so far. Times of 300, 100 and 200 select the first,
    // then the second, and the third changes nothing. On equal times the earlier entry in the list
    // stays.
    if (ofVolume && MayDelete(s) && (!oldest || s.CreatedSecs < oldest->CreatedSecs))
      oldest = &s;
  }
  if (!oldest) {
    WriteLineToLog(QStringLiteral("\r\nThere are no shadow copies on the system\r\n"));
    return;
  }
  WriteLineToLog(SafeFormat(QStringLiteral("- Deleting shadow copy \"%s\" on %s from provider \"%s\" [$%s] ..."),
                            {oldest->Name, volumeName, SnapshotProviderName(oldest->Provider),
                             Hex8(SnapshotAttributes(*oldest))}));
  DeleteOne(*oldest, label + QStringLiteral(":VssBackupComponents.DeleteSnapshots"));
}

// Ends in one of three ways: a return when the command exits with 0, ECodedError with the system's
// code when it could not be started, or a plain Exception when it ran and failed or was ended by a
// signal. Both exceptions reach the caller.
void TVolumeShadowCopy::ExecuteCommand(const QString& command, const QString& param)
{
  WriteLineToLog(HyphenLine());
  WriteLineToLog(SafeFormat(QStringLiteral("- Executing command \"%s %s\" ..."), {command, param}));
  const QString commandLine = u'"' + command + QStringLiteral("\" ") + param;
  // Writes the closing line on every way out, the exceptions included. Its destructor swallows
  // errors because one that escaped while another exception is in flight would terminate the
  // program.
  struct TEndLine {
    TVolumeShadowCopy& Copy;
    ~TEndLine()
    {
      try {
        Copy.WriteLineToLog(HyphenLine());
      } catch (...) {
      }
    }
  } endLine{*this};
  TProcessCall call;
  call.Program = command;
  // This value remains when param cannot be split into arguments. The command is then not run, and
  // the code is handled like a failed start.
  int result = SysErr::InvalidParameter;
  if (SplitCommandLine(param, call.Arguments))
    result = ExecuteProcess(call, 0, 0, false, nullptr);
  if (!ProcessRan(result) && result < ProcResult::SignalBase) {
    // The program did not start.
    const QString label = QStringLiteral("CreateProcess(") + commandLine + u')';
    WriteLineToLog(SafeFormat(QStringLiteral("\r\nERROR : Win32 call \"%s\" failed."), {label}));
    WriteLineToLog(SafeFormat(QStringLiteral(" - GetLastError = %d"), {result}));
    WriteLineToLog(SafeFormat(QStringLiteral(" - Error text: %s"), {ProcessResultText(result)}));
    throw ECodedError(ProcessResultText(result), result);
  }
  WriteLineToLog(QStringLiteral("- Command completed."));
  // A signal is reported the way shells do it, as 128 plus its number: a result of SignalBase + 9
  // becomes 137. The sum is not zero, so an ended command counts as failed.
  const int exitCode = ProcessRan(result) ? ProcessExitCode(result) : 128 + (result - ProcResult::SignalBase);
  if (exitCode != 0) {
    WriteLineToLog(SafeFormat(QStringLiteral("ERROR : Command line \"%s\" failed!. Aborting the backup ..."), {command}));
    WriteLineToLog(SafeFormat(QStringLiteral("- Returned error code: %d"), {exitCode}));
    throw Exception(GetVssErrorText(VssCode::Unexpected));
  }
}
