#pragma once
// How security copies (older versions) of replaced files are kept.
// The ordinals are stored in task files: append only.

#include "foundation/EnumSet.h"

#include <QChar>
#include <QString>

// Where security copies of replaced files are stored.
enum class TSecDirMode { sdNone, sdSubDir, sdSepDir, sdRootDir, sdRootDate, sdRootDrive };
// What security copies cover.
enum class TSecSelection { ssDirs, ssFiles };
using TSecSelections = TEnumSet<TSecSelection>;

struct TSecSettings {
  TSecDirMode DirMode = TSecDirMode::sdNone;
  QString DirPrefix;
  QString DirSuffix;
  QString FileSuffix;
  int MaxHist = 0;
  int MinHist = 0;
  int AgeInWeeks = 0;
  TSecSelections Selection;
  QChar BDateSeparator;

  // The character right after "%bdate%" in FileSuffix (found without regard
  // to case) when at least two characters follow the token, else U+0000;
  // stored in BDateSeparator and returned.
  QChar GetBDateSeparator()
  {
    const qsizetype p = FileSuffix.indexOf(QLatin1String("%bdate%"), 0, Qt::CaseInsensitive);
    // Counted from 1 as the token's position P: a separator needs P + 7 < length.
    BDateSeparator = p >= 0 && p + 1 + 7 < FileSuffix.size() ? FileSuffix[p + 7] : QChar(0);
    return BDateSeparator;
  }
};
