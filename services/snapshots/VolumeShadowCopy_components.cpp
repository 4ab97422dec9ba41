// Which writer components take part in a snapshot set: exclusion passes,
// inclusion, verification of named writers and components, registration.
#include "services/snapshots/VolumeShadowCopy.h"

#include "foundation/ExtSysUtils.h"
#include "platform/SnapshotCodes.h"

namespace {

// A null list holds nothing, so the callers can hand over an optional list without testing it
// first. The comparison ignores case but takes the whole entry: part of a name does not match.
bool ListHolds(const QStringList* list, const QString& item)
{
  return list && list->contains(item, Qt::CaseInsensitive);
}

// The three keys that name a component in writer lists.
QStringList ComponentKeys(const TVssWriter& w, const TVssComponent& c)
{
  // FullPath begins with a backslash once the component is initialized, so the path App\Data of a
  // writer called Mail gives the key "Mail:\App\Data". An entry without that backslash after the
  // colon matches none of the three keys.
  return {w.WriterName + u':' + c.FullPath, w.WriterId + u':' + c.FullPath, w.InstanceId + u':' + c.FullPath};
}

bool KeysMatch(const QStringList& keys, const QString& entry)
{
  return keys.contains(entry, Qt::CaseInsensitive);
}

}  // namespace

// The passes hand their results on through the flags of the writers and components, so their order
// matters. Exclusions by name and by volume come first, because the ancestor pass spreads them
// upwards. Writers are judged after that, and the marking pass counts on the final exclusions.
// Verification reads the marks and raises on the first bad entry, so the closing selection pass
// runs once the entries have been accepted. A null included list skips verification.
void TVolumeShadowCopy::SelectComponentsForBackup(const QStringList& shadowSourceVolumes, const QStringList* excluded,
                                                  const QStringList* included)
{
  ExcludeNamedItems(excluded);
  ExcludeComponentsOutsideSet(shadowSourceVolumes);
  ExcludeAncestorsOfExcluded();
  ExcludeEmptyWriters();
  MarkExplicitlyIncluded();
  WriteLineToLog(QStringLiteral("Verifying explicitly specified writers/components ..."));
  if (included)
    for (const QString& entry : *included) {
      // The colon tells the two kinds of entry apart: a component key joins a writer and a path
      // with one, while an entry without it is taken as a writer's name, id or instance id.
      if (entry.contains(u':'))
        VerifyIncludedComponent(entry);
      else
        VerifyIncludedWriter(entry);
    }
  SelectExplicitelyIncludedComponents();
}

void TVolumeShadowCopy::ExcludeNamedItems(const QStringList* excluded)
{
  ReportStep(5);
  for (const auto& w : FWriters) {
    // A writer can be named by any of its three identities. Its components keep their own flags
    // here, so later passes have to test the writer's flag before they look at its components.
    if (ListHolds(excluded, w->WriterName) || ListHolds(excluded, w->WriterId) || ListHolds(excluded, w->InstanceId)) {
      w->IsExcluded = true;
      continue;
    }
    // Stays false when the last component is gone, and also for a writer with no components, so
    // both end with the writer itself excluded. This runs with a null list too.
    bool anyLeft = false;
    for (const auto& c : w->Components) {
      if (excluded) {
        for (const QString& key : ComponentKeys(*w, *c))
          if (ListHolds(excluded, key))
            c->IsExcluded = true;
        if (c->IsExcluded)
          WriteLineToLog(SafeFormat(QStringLiteral("- Component \"%s\" from writer \"%s\" is explicitly excluded from backup"),
                                    {c->FullPath, w->WriterName}));
      }
      anyLeft = anyLeft || !c->IsExcluded;
    }
    if (!anyLeft) {
      w->IsExcluded = true;
      WriteLineToLog(SafeFormat(QStringLiteral("- Excluding writer \"%s\" since it has no selected components for restore."),
                                {w->WriterName}));
    }
  }
}

// A component stays in when the set covers all the volumes it touches. With a set of "/data"
// alone, a component that touches "/data" and "/var" is excluded. One that touches no volume
// passes, which keeps a writer that declares no files in the set.
void TVolumeShadowCopy::ExcludeComponentsOutsideSet(const QStringList& volumes)
{
  ReportStep(6);
  for (const auto& w : FWriters) {
    WriteLineToLog(SafeFormat(QStringLiteral(" * Writer: \"%s\":"), {w->WriterName}));
    if (w->IsExcluded) {
      WriteLineToLog(QStringLiteral("  - Excluded"));
      continue;
    }
    for (const auto& c : w->Components) {
      WriteLineToLog(SafeFormat(QStringLiteral("  * Component: \"%s\":"), {c->FullPath}));
      if (c->IsExcluded) {
        WriteLineToLog(QStringLiteral("  - Excluded"));
        continue;
      }
      for (const QString& volume : c->AffectedVolumes) {
        if (volumes.contains(volume, Qt::CaseInsensitive))
          continue;
        c->IsExcluded = true;
        // A volume name here is a folder, which is its own mount path.
        WriteLineToLog(volume.startsWith(u'/')
                           ? SafeFormat(QStringLiteral("    Component \"%s\" from writer \"%s\" is excluded from backup "
                                                       "(it requires \"%s\" in the shadow set)"),
                                        {c->FullPath, w->WriterName, volume})
                           : SafeFormat(QStringLiteral("    Component \"%s\" from writer \"%s\" is excluded from backup"),
                                        {c->FullPath, w->WriterName}));
        // One missing volume is enough to decide, so the log names the first one found and the
        // rest are not tested.
        break;
      }
    }
  }
}

// Including a component takes in what lies below it, so it cannot stay when something below it is
// out. One pass is enough whatever the order of the list: ancestry is a path prefix, so if \A\B\C
// is excluded, both \A\B and \A find it directly and neither depends on the other's flag.
void TVolumeShadowCopy::ExcludeAncestorsOfExcluded()
{
  ReportStep(7);
  for (const auto& w : FWriters) {
    if (w->IsExcluded)
      continue;
    for (const auto& c : w->Components) {
      if (c->IsExcluded)
        continue;
      for (const auto& other : w->Components)
        if (other->IsExcluded && c->IsAncestorOf(*other)) {
          c->IsExcluded = true;
          WriteLineToLog(SafeFormat(QStringLiteral("- Component \"%s\" from writer \"%s\" is excluded from backup (it "
                                                   "has an excluded descendent: %s)"),
                                    {c->FullPath, w->WriterName, other->CompName}));
          break;
        }
    }
  }
}

// Drops a writer for one of two reasons: nothing in it can be included any more, or a top-level
// component that cannot be chosen separately has been excluded. It must follow the component
// passes, whose flags it reads.
void TVolumeShadowCopy::ExcludeEmptyWriters()
{
  ReportStep(8);
  for (const auto& w : FWriters) {
    if (w->IsExcluded)
      continue;
    bool includable = false;
    for (const auto& c : w->Components)
      includable = includable || c->CanBeExplicitlyIncluded();
    if (!includable) {
      w->IsExcluded = true;
      WriteLineToLog(SafeFormat(QStringLiteral("- The writer \"%s\" is now entirely excluded from the backup:"),
                                {w->WriterName}));
      WriteLineToLog(QStringLiteral("  (it does not contain any components that can be potentially included in the backup)"));
      continue;
    }
    // One such component takes the whole writer out, even when other components could still be
    // included. An excluded component that is selectable, or that lies below another, does not
    // have this effect.
    for (const auto& c : w->Components)
      if (c->IsTopLevel && !c->IsSelectable && c->IsExcluded) {
        w->IsExcluded = true;
        WriteLineToLog(SafeFormat(QStringLiteral("- The writer \"%s\" is now entirely excluded from the backup:"),
                                  {w->WriterName}));
        WriteLineToLog(SafeFormat(QStringLiteral("  (the top-level non-selectable component \"%s\" is an excluded component)"),
                                  {c->FullPath}));
        break;
      }
  }
}

// Marks the topmost includable component of a branch and leaves those below it to come along with
// it. With \App and \App\Data both selectable, \App alone is marked. If \App went out because
// \App\Logs is excluded, \App\Data has no includable ancestor left and is marked itself.
void TVolumeShadowCopy::MarkExplicitlyIncluded()
{
  ReportStep(9);
  for (const auto& w : FWriters) {
    if (w->IsExcluded)
      continue;
    for (const auto& c : w->Components) {
      if (!c->CanBeExplicitlyIncluded())
        continue;
      bool ancestorIncludable = false;
      for (const auto& other : w->Components)
        ancestorIncludable = ancestorIncludable || (other->IsAncestorOf(*c) && other->CanBeExplicitlyIncluded());
      c->IsExplicitlyIncluded = !ancestorIncludable;
    }
  }
}

// Looks for the first component that is still in and has the entry as one of its keys; that match
// settles the result. Excluded writers and components are passed over, so an entry naming one of
// them ends in the "not found" error below. Both failures raise EComError, which stops
// SelectComponentsForBackup.
void TVolumeShadowCopy::VerifyIncludedComponent(const QString& entry)
{
  WriteLineToLog(SafeFormat(QStringLiteral("- Verifing component \"%s\" ..."), {entry}));
  for (const auto& w : FWriters) {
    if (w->IsExcluded)
      continue;
    for (const auto& c : w->Components) {
      if (c->IsExcluded || !KeysMatch(ComponentKeys(*w, *c), entry))
        continue;
      // During a restore the match itself is enough. Otherwise the component must carry the mark,
      // or have a marked ancestor that brings it in: with \App marked, an entry for \App\Data
      // passes.
      bool includedHere = FDuringRestore || c->IsExplicitlyIncluded;
      for (const auto& other : w->Components)
        includedHere = includedHere || (other->IsAncestorOf(*c) && other->IsExplicitlyIncluded);
      if (includedHere) {
        WriteLineToLog(SafeFormat(QStringLiteral(" - The component \"%s\" is selected"), {entry}));
        return;
      }
      WriteLineToLog(SafeFormat(QStringLiteral("ERROR : The component \"%s\" was not included in the backup! Aborting "
                                               "backup ..."),
                                {entry}));
      WriteLineToLog(QStringLiteral("- Please reveiw the component/subcomponent definitions"));
      WriteLineToLog(QStringLiteral("- Also, please verify list of volumes to be shadow copied."));
      RaiseComError(VssCode::InvalidArg, QStringLiteral("TVolumeShadowCopy.VerifyIncludedComponent"));
    }
  }
  WriteLineToLog(SafeFormat(QStringLiteral("ERROR : The component \"%s\" was not found in the writer components list! "
                                           "Aborting backup ..."),
                            {entry}));
  WriteLineToLog(QStringLiteral("- Please check the syntax of the component name."));
  RaiseComError(VssCode::InvalidArg, QStringLiteral("TVolumeShadowCopy.VerifyIncludedComponent"));
}

// Naming a writer asks for all of it, so a single excluded component is an error here, although
// the passes above accept a writer that is partly excluded. The first writer still in that answers
// to the entry decides. If none does, the entry is reported as not found.
void TVolumeShadowCopy::VerifyIncludedWriter(const QString& entry)
{
  WriteLineToLog(SafeFormat(QStringLiteral("- Verifing that all components of writer \"%s\" are included in backup ..."),
                            {entry}));
  for (const auto& w : FWriters) {
    if (w->IsExcluded || !w->IsNamed(entry))
      continue;
    for (const auto& c : w->Components)
      if (c->IsExcluded) {
        WriteLineToLog(SafeFormat(QStringLiteral("ERROR : The writer \"%s\" has components not included in the backup! "
                                                 "Aborting backup ..."),
                                  {entry}));
        WriteLineToLog(SafeFormat(QStringLiteral("- The component \"%s\" was not included in the backup."), {c->FullPath}));
        WriteLineToLog(QStringLiteral("- Please reveiw the component/subcomponent definitions"));
        WriteLineToLog(QStringLiteral("- Also, please verify list of volumes to be shadow copied."));
        RaiseComError(VssCode::InvalidArg, QStringLiteral("TVolumeShadowCopy.VerifyIncludedWriter"));
      }
    WriteLineToLog(SafeFormat(QStringLiteral("  - All components from writer \"%s\" are selected"), {entry}));
    return;
  }
  WriteLineToLog(u'"' + SafeFormat(QStringLiteral("ERROR : The writer \\\"%s\\\" was not found! Aborting backup ..."),
                                   {entry}));
  WriteLineToLog(QStringLiteral("- Please check the syntax of the writer name/id."));
  RaiseComError(VssCode::InvalidArg, QStringLiteral("TVolumeShadowCopy.VerifyIncludedWriter"));
}

// Writes the outcome of the marking pass to the log and changes no flags. Components that come
// along with a marked ancestor are not listed.
void TVolumeShadowCopy::SelectExplicitelyIncludedComponents()
{
  ReportStep(10);
  for (const auto& w : FWriters) {
    if (w->IsExcluded)
      continue;
    WriteLineToLog(SafeFormat(QStringLiteral(" * Writer \"%s\":"), {w->WriterName}));
    for (const auto& c : w->Components)
      if (c->IsExplicitlyIncluded)
        WriteLineToLog(QStringLiteral("  - Add component ") + c->FullPath);
  }
}
