/*
 * Builds writers from the text of their declarations and describes them for the log.
 * TVssWriter::Initialize reads the declaration line by line into components and file sets, then
 * initializes these, which expands variables in the paths and works out the volumes they touch.
 * Component paths use backslashes and form a tree by prefix, which decides what is top level; file
 * paths use slashes. The log callback must be set on the writer before Initialize, because it is
 * copied down from there.
 */
#include "services/snapshots/VssWriters.h"

#include "foundation/ExtSysUtils.h"
#include "platform/Snapshots.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

QString YesNo(bool b)
{
  return b ? QStringLiteral("Yes") : QStringLiteral("No");
}

// $NAME and ${NAME} by the variable (empty when unset).
QString ExpandVariables(const QString& text)
{
  // The first group catches the name in braces, the second the bare name, so one of them is empty
  // in each match. Braces end a name early: "${DIR}x" reads DIR, while "$DIRx" reads DIRx. A
  // dollar sign with no name after it stays as it is.
  static const QRegularExpression re(QStringLiteral(R"(\$(?:\{([A-Za-z_][A-Za-z0-9_]*)\}|([A-Za-z_][A-Za-z0-9_]*)))"));
  QString out;
  qsizetype last = 0;
  // Matching runs over the original text, so a dollar sign inside a variable's value is copied and
  // not expanded again.
  for (auto it = re.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    out += qEnvironmentVariable((m.captured(1).isEmpty() ? m.captured(2) : m.captured(1)).toLocal8Bit().constData());
    last = m.capturedEnd();
  }
  return out + text.mid(last);
}

// Entries that differ in case alone count as the same, and the spelling that came first is kept.
void AddSortedUnique(QStringList& list, const QString& item)
{
  for (const QString& s : list)
    if (s.compare(item, Qt::CaseInsensitive) == 0)
      return;
  list.append(item);
  std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
}

QString WithBackslash(const QString& s)
{
  return s.endsWith(u'\\') ? s : s + u'\\';
}

bool IsYes(const QString& value)
{
  return value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 || value == u"1" ||
         value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// Gives one spelling for comparisons. Text that is no GUID yields the null id in braces, not an
// empty string, so a caller that must reject it has to test the parsed id.
QString BracedGuid(const QString& guidText)
{
  return QUuid::fromString(guidText).toString(QUuid::WithBraces).toUpper();
}

// ---------------------------------------------------------- descriptors

void TVssFileDescriptor::Initialize()
{
  // With an empty path both results stay empty, and the component then skips this descriptor when
  // it collects paths and volumes.
  ExpandedPath.clear();
  AffectedVolume.clear();
  if (path.isEmpty())
    return;
  ExpandedPath = ExpandVariables(path);
  if (!ExpandedPath.endsWith(u'/'))
    ExpandedPath += u'/';
  // The lookup gets the folder without its final slash, "/srv/app" for "/srv/app/". The root keeps
  // its slash, since cutting it would leave nothing to look up.
  const QString volume = SnapshotVolumeNameOf(ExpandedPath.size() > 1 ? ExpandedPath.chopped(1) : ExpandedPath);
  // When no volume is found, the folder stands in for it. A shadow set would have to list that
  // very folder, so the component is normally excluded by the volume check.
  AffectedVolume = volume.isEmpty() ? ExpandedPath : volume;
}

QString TVssFileDescriptor::TypeText(TVssDescriptorType type)
{
  switch (type) {
  case VSS_FDT_EXCLUDE_FILES:
    return QStringLiteral("Exclude");
  case VSS_FDT_FILELIST:
    return QStringLiteral("File List");
  case VSS_FDT_DATABASE:
    return QStringLiteral("Database");
  case VSS_FDT_DATABASE_LOG:
    return QStringLiteral("Database Log");
  default:
    return QStringLiteral("Undefined");
  }
}

void TVssFileDescriptor::Print() const
{
  if (!OnWriteLineToLog)
    return;
  QString suffix;
  if (isRecursive)
    suffix = QStringLiteral(" Recursive : Yes");
  if (!alternatePath.isEmpty())
    suffix += QStringLiteral(" ,Alternate Location = ") + alternatePath;
  OnWriteLineToLog(SafeFormat(QStringLiteral("      - %s : Path = %s, Filespec = %s%s"),
                              {TypeText(fdType), path, filespec, suffix}));
}

// ----------------------------------------------------------- components

void TVssComponent::SetDeclaredPath(const QString& declared)
{
  // Splits the declared path at its last separator, once slashes are turned into backslashes and
  // those at the end are cut. "App/Data/Store/" becomes App\Data\Store: the name is Store and the
  // logical path App\Data.
  QString p = declared.trimmed();
  p.replace(u'/', u'\\');
  while (p.endsWith(u'\\'))
    p.chop(1);
  const qsizetype cut = p.lastIndexOf(u'\\');
  CompName = cut < 0 ? p : p.mid(cut + 1);
  // The position is -1 when there is no separator and 0 when the sole one leads, as in \Store.
  // Both mean that the component has no logical path.
  LogicalPath = cut <= 0 ? QString() : p.left(cut);
  while (LogicalPath.startsWith(u'\\'))
    LogicalPath.remove(0, 1);
}

void TVssComponent::Initialize(const QString& writerName)
{
  WriterName = writerName;
  // Joins the parts into a path that begins with a backslash: App\Data and Store give
  // \App\Data\Store. IsAncestorOf and the component keys depend on this form.
  FullPath = (LogicalPath.isEmpty() ? QString() : WithBackslash(LogicalPath)) + CompName;
  if (!FullPath.startsWith(u'\\'))
    FullPath.prepend(u'\\');
  for (const auto& d : Descriptors) {
    // The callback goes to the descriptor here because its Print writes nothing without one.
    d->OnWriteLineToLog = OnWriteLineToLog;
    d->Initialize();
    if (d->ExpandedPath.isEmpty())
      continue;
    AddSortedUnique(AffectedPaths, d->ExpandedPath);
    AddSortedUnique(AffectedVolumes, d->AffectedVolume);
  }
}

QString TVssComponent::GetStringFromComponentType(int type)
{
  switch (type) {
  case VSS_CT_DATABASE:
    return QStringLiteral("VSS_CT_DATABASE");
  case VSS_CT_FILEGROUP:
    return QStringLiteral("VSS_CT_FILEGROUP");
  default:
    return QStringLiteral("Unknown constant");
  }
}

// Both paths get a closing backslash, so a prefix has to end at a whole name: \App is an ancestor
// of \App\Data but not of \AppOld. The test for a shorter path keeps a component from being its
// own ancestor.
bool TVssComponent::IsAncestorOf(const TVssComponent& descendent) const
{
  return FullPath.size() < descendent.FullPath.size() &&
         WithBackslash(descendent.FullPath).startsWith(WithBackslash(FullPath), Qt::CaseInsensitive);
}

// Depends on IsExcluded, so the answer can change between the exclusion passes; IsTopLevel must
// have been worked out by then.
bool TVssComponent::CanBeExplicitlyIncluded() const
{
  return !IsExcluded && (IsSelectable || IsTopLevel);
}

void TVssComponent::Print(bool bListDetailedInfo) const
{
  if (!OnWriteLineToLog)
    return;
  OnWriteLineToLog(SafeFormat(
      QStringLiteral("    - Component: \"%s:%s\"\r\n      - Name: \"%s\"\r\n      - Logical Path: \"%s\"\r\n"
                     "      - Full Path: \"%s\"\r\n      - Caption: \"%s\"\r\n      - Type: %s [%d]\r\n"
                     "      - Is Selectable: %s\r\n      - Is top level: %s\r\n      - Notify on backup complete: %s"),
      {WriterName, FullPath, CompName, LogicalPath, FullPath, Caption, GetStringFromComponentType(CompType), CompType,
       YesNo(IsSelectable), YesNo(IsTopLevel), YesNo(NotifyOnBackupComplete)}));
  // The flag governs just the list of file sets; the affected paths and volumes below are written
  // either way.
  if (bListDetailedInfo) {
    OnWriteLineToLog(SafeFormat(QStringLiteral("      - Components (%u):"), {int(Descriptors.size())}));
    for (const auto& d : Descriptors)
      d->Print();
  }
  OnWriteLineToLog(SafeFormat(QStringLiteral("        - Affected paths by this component (%u):"),
                              {int(AffectedPaths.size())}));
  for (const QString& p : AffectedPaths)
    OnWriteLineToLog(QStringLiteral("          - ") + p);
  OnWriteLineToLog(SafeFormat(QStringLiteral("        - Affected volumes by this component (%u):"),
                              {int(AffectedVolumes.size())}));
  for (const QString& v : AffectedVolumes)
    OnWriteLineToLog(v.startsWith(u'/') ? SafeFormat(QStringLiteral("          - %s [%s]"), {v, v})
                                        : SafeFormat(QStringLiteral("          - %s [Not valid for local machine]"), {v}));
}

// --------------------------------------------------------------- writers

void TVssWriter::Initialize(const QString& fileName, const QString& program, const QString& declaration)
{
  Program = program;
  WriterName = fileName;
  // Derived from the program text alone, so the same text gives the same id in every run and a
  // list can refer to it. The instance id on the next line is random and differs on each call.
  WriterId = QUuid::createUuidV5(QUuid(), program).toString(QUuid::WithBraces).toUpper();
  InstanceId = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
  // These two pointers are the state of the parser: the component that later lines belong to, and
  // the list whose last file set they refine. Components are held through unique_ptr, so both stay
  // valid when the vector grows.
  TVssComponent* component = nullptr;
  std::vector<std::unique_ptr<TVssFileDescriptor>>* sets = nullptr;
  for (const QString& raw : declaration.split(u'\n', Qt::SkipEmptyParts)) {
    const QString line = raw.trimmed();
    const qsizetype eq = line.indexOf(u'=');
    // Skips lines without an equals sign and those with nothing before it. Later equals signs
    // belong to the value.
    if (eq <= 0)
      continue;
    const QString key = line.left(eq).trimmed().toLower();
    const QString value = line.mid(eq + 1).trimmed();
    // Makes the new set the current one, so the filespec, recursive and alternate lines that
    // follow apply to it. An exclude line between components does the same but leaves the current
    // component in place.
    auto addSet = [&](std::vector<std::unique_ptr<TVssFileDescriptor>>& list, TVssDescriptorType type) {
      auto d = std::make_unique<TVssFileDescriptor>();
      d->path = value;
      d->fdType = type;
      list.push_back(std::move(d));
      sets = &list;
    };
    if (key == u"writer" && !value.isEmpty()) {
      WriterName = value;
    } else if (key == u"exclude") {
      addSet(ExcludedFiles, VSS_FDT_EXCLUDE_FILES);
    } else if (key == u"component" && !value.isEmpty()) {
      Components.push_back(std::make_unique<TVssComponent>());
      component = Components.back().get();
      component->SetDeclaredPath(value);
      // Forgets the previous file set. Without this, a filespec line right after a new component
      // would change the last set of the one before it.
      sets = nullptr;
    } else if (key == u"files" || key == u"database" || key == u"log") {
      // File sets declared before the first component have no owner and are dropped.
      if (component)
        addSet(component->Descriptors,
               key == u"files" ? VSS_FDT_FILELIST : key == u"database" ? VSS_FDT_DATABASE : VSS_FDT_DATABASE_LOG);
    } else if ((key == u"filespec" || key == u"recursive" || key == u"alternate") && sets && !sets->empty()) {
      TVssFileDescriptor& d = *sets->back();
      if (key == u"filespec")
        d.filespec = value;
      else if (key == u"recursive")
        d.isRecursive = IsYes(value);
      else
        d.alternatePath = value;
    } else if (component && key == u"caption") {
      component->Caption = value;
    } else if (component && key == u"type") {
      component->CompType = value.compare(QLatin1String("database"), Qt::CaseInsensitive) == 0 ? VSS_CT_DATABASE
                                                                                                : VSS_CT_FILEGROUP;
    } else if (component && key == u"selectable") {
      component->IsSelectable = IsYes(value);
    } else if (component && key == u"notify") {
      component->NotifyOnBackupComplete = IsYes(value);
    }
  }
  if (Components.empty()) {
    // A hook that only freezes and thaws takes part in every set.
    Components.push_back(std::make_unique<TVssComponent>());
    // This component has no file sets and therefore no affected volumes, so the volume check
    // cannot exclude it.
    Components.back()->CompName = fileName;
  }
  // Waits for the end of the parse because the writer line may stand anywhere in the declaration,
  // and the components take the final name.
  for (const auto& d : ExcludedFiles) {
    d->OnWriteLineToLog = OnWriteLineToLog;
    d->Initialize();
  }
  for (const auto& c : Components) {
    c->OnWriteLineToLog = OnWriteLineToLog;
    c->Initialize(WriterName);
  }
  // A loop of its own, since the ancestor test needs the full paths of all components. With \App,
  // \App\Data and \Logs, the first and the last are top level. Where \App is not declared,
  // \App\Data is top level too.
  for (const auto& c : Components) {
    c->IsTopLevel = true;
    for (const auto& other : Components)
      if (other != c && other->IsAncestorOf(*c))
        c->IsTopLevel = false;
  }
}

bool TVssWriter::IsNamed(const QString& name) const
{
  return name.compare(WriterName, Qt::CaseInsensitive) == 0 || name.compare(WriterId, Qt::CaseInsensitive) == 0 ||
         name.compare(InstanceId, Qt::CaseInsensitive) == 0;
}

QString TVssWriter::GetStringFromRestoreMethod(int method)
{
  // The method's number is the index, so the null entry must stay to keep the later texts in
  // place. Number 6 and values outside 0 to 8 come out as "Undefined".
  static const char* const kTexts[] = {"VSS_RME_UNDEFINED",
                                       "VSS_RME_RESTORE_IF_NOT_THERE",
                                       "VSS_RME_RESTORE_IF_CAN_REPLACE",
                                       "VSS_RME_STOP_RESTORE_START",
                                       "VSS_RME_RESTORE_TO_ALTERNATE_LOCATION",
                                       "VSS_RME_RESTORE_AT_REBOOT",
                                       nullptr,
                                       "VSS_RME_CUSTOM",
                                       "VSS_RME_RESTORE_STOP_START"};
  if (method >= 0 && method <= 8 && kTexts[method])
    return QLatin1String(kTexts[method]);
  return QStringLiteral("Undefined");
}

QString TVssWriter::GetStringFromRestoreConditions(int conditions)
{
  static const char* const kTexts[] = {"VSS_WRE_UNDEFINED", "VSS_WRE_NEVER", "VSS_WRE_IF_REPLACE_FAILS",
                                       "VSS_WRE_ALWAYS"};
  // The range test guards the array: 3 is the last index, and a negative or larger value gives
  // "Undefined".
  if (conditions >= 0 && conditions <= 3)
    return QLatin1String(kTexts[conditions]);
  return QStringLiteral("Undefined");
}

void TVssWriter::Print(bool bListDetailedInfo) const
{
  if (!OnWriteLineToLog)
    return;
  OnWriteLineToLog(SafeFormat(
      QStringLiteral("\r\n* WRITER \"%s\"\r\n    - WriterId   = %s\r\n    - InstanceId = %s\r\n"
                     "    - Supports restore events = %s\r\n    - Writer restore conditions = %s\r\n"
                     "    - Restore method = %s\r\n    - Requires reboot after restore = %s\r\n"),
      {WriterName, WriterId, InstanceId, YesNo(supportsRestore), GetStringFromRestoreConditions(WriterRestoreConditions),
       GetStringFromRestoreMethod(RestoreMethod), YesNo(RebootRequiredAfterRestore)}));
  OnWriteLineToLog(SafeFormat(QStringLiteral("    - Excluded files (%u):"), {int(ExcludedFiles.size())}));
  for (const auto& d : ExcludedFiles)
    d->Print();
  for (const auto& c : Components)
    c->Print(bListDetailedInfo);
}
