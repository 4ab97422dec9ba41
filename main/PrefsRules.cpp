/*
 * Packs the log options into one integer and unpacks them, and edits a list of name=value colour
 * strings, keeping no state between calls. SplitLogMode reports the bits as they stand, while
 * BuildLogMode drops options that the level or another option rules out, so a split followed by a
 * build can change the number. Colours are stored and compared in the six-digit form that
 * ColorText writes.
 */
#include "foundation/Preferences.h"
#include "main/PrefsRules.h"

namespace {

constexpr int WarningBit = 4;
constexpr int VerifyBit = 8;
constexpr int RestoreBit = 16;
constexpr int CleanupBit = 32;
constexpr int PrintBit = 64;
constexpr int DeletePreviousBit = 256;
constexpr int TaskLogBit = 512;
constexpr int MaxCustomColors = 16;

// The mask drops bits above the low 24, so 255 gives "0000FF" and a negative value still gives six
// digits.
QString ColorText(int colour)
{
  return QStringLiteral("%1").arg(static_cast<uint>(colour) & 0xFFFFFFu, 6, 16, QChar(u'0')).toUpper();
}

QString EntryValue(const QString& entry)
{
  const qsizetype eq = entry.indexOf(u'=');
  return eq < 0 ? QString() : entry.mid(eq + 1).trimmed();
}

QString EntryName(const QString& entry)
{
  const qsizetype eq = entry.indexOf(u'=');
  return eq < 0 ? entry : entry.left(eq);
}

}  // namespace

TLogModeControls SplitLogMode(int logMode)
{
  TLogModeControls c;
  c.Level = logMode & 3;
  c.Warnings = (logMode & WarningBit) != 0;
  c.DuringVerify = (logMode & VerifyBit) != 0;
  c.DuringRestore = (logMode & RestoreBit) != 0;
  c.DuringCleanup = (logMode & CleanupBit) != 0;
  c.Print = (logMode & PrintBit) != 0;
  c.DeletePrevious = (logMode & DeletePreviousBit) != 0;
  c.TaskLog = (logMode & TaskLogBit) != 0;
  return c;
}

int BuildLogMode(const TLogModeControls& c)
{
  int mode = c.Level & 3;
  if (c.DuringRestore)
    mode |= RestoreBit;
  if (c.DuringCleanup)
    mode |= CleanupBit;
  if (c.DuringVerify)
    mode |= VerifyBit;
  if (c.Level != 0) {
    // Level 1 with both options gives 1 + 512 + 256 = 769; DeletePrevious without TaskLog is
    // dropped.
    if (c.TaskLog)
      mode |= TaskLogBit | (c.DeletePrevious ? DeletePreviousBit : 0);
    if (c.Print)
      mode |= PrintBit;
  }
  if ((c.Level == 1 || c.Level == 2) && c.Warnings)
    mode |= WarningBit;
  return mode;
}

int CustomColorValue(const QString& entry)
{
  bool ok = false;
  const uint v = EntryValue(entry).toUInt(&ok, 16);
  // The unused mark FFFFFFFF parses as a number, so the range check is what rejects it.
  return ok && v <= 0xFFFFFFu ? static_cast<int>(v) : -1;
}

void AddCustomColor(QStringList& colors, int colour, int slot)
{
  const QString text = ColorText(colour);
  for (const QString& entry : colors)
    if (EntryValue(entry).compare(text, Qt::CaseInsensitive) == 0)
      return;
  // The search for a duplicate must finish first, or a free entry ahead of it would store the
  // colour twice.
  for (QString& entry : colors)
    if (EntryValue(entry).compare(QStringLiteral("FFFFFFFF"), Qt::CaseInsensitive) == 0) {
      entry = EntryName(entry) + u'=' + text;
      return;
    }
  if (colors.size() < MaxCustomColors) {
    // The size picks the letter: two entries give "ColorC".
    colors << QStringLiteral("Color") + QChar(char16_t(u'A' + colors.size())) + u'=' + text;
    return;
  }
  // A slot outside the full list leaves it unchanged.
  if (slot >= 0 && slot < colors.size())
    colors[slot] = EntryName(colors[slot]) + u'=' + text;
}

QString CompleteDriveId(const QString& driveId)
{
  return driveId.contains(u'?') ? driveId : driveId + u'?';
}

void FillSecCopyDefaults(TTnSecCopySettings& names)
{
  TTnSettings defaults;
  DefaultSettings(defaults);
  const TTnSecCopySettings& d = defaults.SecCopySettings;
  if (names.BakPrefix.isEmpty())
    names.BakPrefix = d.BakPrefix;
  if (names.SyncPrefix.isEmpty())
    names.SyncPrefix = d.SyncPrefix;
  if (names.BakSuffix.isEmpty())
    names.BakSuffix = d.BakSuffix;
  if (names.SyncSuffix.isEmpty())
    names.SyncSuffix = d.SyncSuffix;
}
