/*
 * Looks up the fixed texts of a job kind in one table and decides which folder a task's program is
 * taken from. The table is indexed by the kind's number; SuiteProgramPath relies on IsSuiteProgram
 * to leave foreign programs untouched.
 */
#include "scheduling/SchedJobKinds.h"

#include "foundation/PathUtils.h"
#include "foundation/Translation.h"

namespace {

struct TKindTexts {
  const char* Extension;
  const char* UserWord;
  const char* ActionText;
  const char* Program;
};

// One row per TTnAction in the enum's order; Texts doesn't check the index, so a new kind needs
// its row at the same place.
const TKindTexts kKinds[] = {
    {".buj", "Backup", N_("Backup"), "Tarnwick"},
    {".rsj", "Restore", N_("Restore"), "Tarnwick"},
    {".cuj", "Cleanup", N_("Cleanup"), "Tarnwick"},
    {"", "Schedule", N_("Alternating schedule"), "Almanor"},
    {".vfj", "Verify", N_("Verify"), "Tarnwick"},
    {"", "Starter", N_("Start backups"), "Brisken"},
    {".buj", "Quillon", N_("Thunderbird mail backup"), "Quillon"},
};

const TKindTexts& Texts(TTnAction kind)
{
  return kKinds[int(kind)];
}

}  // namespace

QString TnActionExtension(TTnAction kind)
{
  return QString::fromLatin1(Texts(kind).Extension);
}

QString TnActionUserWord(TTnAction kind)
{
  return QString::fromLatin1(Texts(kind).UserWord);
}

bool TnActionHasName(TTnAction kind)
{
  return kind == TTnAction::paSchedule || kind == TTnAction::paStarter || kind == TTnAction::paQuillon;
}

QString TnActionUserData(TTnAction kind, const QString& name)
{
  return TnActionHasName(kind) ? TnActionUserWord(kind) + u'-' + name : TnActionUserWord(kind);
}

QString TnActionText(TTnAction kind)
{
  return _(Texts(kind).ActionText);
}

QString TnActionProgram(TTnAction kind)
{
  return QString::fromLatin1(Texts(kind).Program);
}

bool IsSuiteProgram(const QString& programPath)
{
  static const char* const kPrograms[] = {"tarnwick", "ravelin", "sentrel", "brisken", "almanor", "quillon", "gantry"};
  // The comparison is exact, so a name in other case or with an extension doesn't count.
  const QString name = ExtractFileName(programPath);
  for (const char* p : kPrograms)
    if (name == QLatin1String(p))
      return true;
  return false;
}

QString SuiteProgramPath(const QString& programPath, const QString& runningProgram)
{
  // With /usr/bin/almanor running, /opt/old/tarnwick becomes /usr/bin/tarnwick, while /bin/sh
  // comes back unchanged.
  if (!IsSuiteProgram(programPath) || ExtractFilePath(programPath) == ExtractFilePath(runningProgram))
    return programPath;
  return ExtractFilePath(runningProgram) + ExtractFileName(programPath);
}
