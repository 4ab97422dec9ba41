/*
 * Applies the arguments to a TStartState that already holds the stored values. One pass sorts
 * them: options write to the state at once, file names are collected. Names are resolved after
 * that pass, so "path:" works wherever it stands among them. The first name then decides between
 * the zip page and a folder.
 */
#include "programs/ravelin/RavelinCommandLine.h"

#include "foundation/PathUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "programs/ravelin/RavelinSettings.h"
#include "transfer/ExtFileTools.h"

#include <QFileInfo>

namespace ravelin {

namespace {

enum class TOption { None, Dir, Sched, Zip, Path, Dark };

// The first option of the table that word names; for "path:" word keeps
// only the value.
TOption MatchOption(QString& word)
{
  if (MatchesOption(word, QStringLiteral("dir")))
    return TOption::Dir;
  if (MatchesOption(word, QStringLiteral("sched")))
    return TOption::Sched;
  if (MatchesOption(word, QStringLiteral("zip")))
    return TOption::Zip;
  if (MatchesOptionValue(word, QStringLiteral("path")))
    return TOption::Path;
  if (MatchesOption(word, QStringLiteral("dark")))
    return TOption::Dark;
  return TOption::None;
}

bool IsRavelinOption(const QString& word)
{
  // MatchOption shortens a "path:" word to its value, so the test runs on a copy.
  QString copy = word;
  return MatchOption(copy) != TOption::None;
}

struct TArguments {
  QString PathDir;  // absolute
  QStringList Files;
};

TArguments ReadArguments(const QStringList& args, const QString& currentDir, TStartState& state)
{
  TArguments a;
  TArgumentClassifier classifier(IsRavelinOption);
  for (const QString& arg : args) {
    QString word;
    switch (classifier.Classify(arg, word)) {
    case TArgKind::Skip: break;
    case TArgKind::Response:  // this program reads no response files
    case TArgKind::Word: a.Files << arg; break;
    case TArgKind::Option:
      switch (MatchOption(word)) {
      case TOption::Dir: state.Mode = ModeWholeDirectory; break;
      case TOption::Sched: state.Mode = ModeFromSchedule; break;
      case TOption::Zip: state.ZipMode = true; break;
      // Resolved against the current folder, not against an earlier "path:"; the last one given
      // counts.
      case TOption::Path: a.PathDir = ExpandPathCanonical(currentDir, word); break;
      case TOption::Dark: state.UseDarkMode = true; break;
      case TOption::None: break;
      }
      break;
    }
  }
  return a;
}

QString ExpandArgPath(const TArguments& a, const QString& currentDir, const QString& name)
{
  return ExpandPathCanonical(a.PathDir.isEmpty() ? currentDir : a.PathDir, name);
}

}  // namespace

void ReadRavelinCommandLine(const QStringList& args, const QString& currentDir, TStartState& state)
{
  if (args.isEmpty())
    return;
  // Set before the arguments are read, so that "dir" or "sched" can replace it.
  state.Mode = ModeSelectedFiles;
  const TArguments a = ReadArguments(args, currentDir, state);
  if (!a.Files.isEmpty()) {
    QString first = ExpandArgPath(a, currentDir, a.Files.first());
    // "zip" with a name that is no archive's: the name pattern of a task's
    // archive, to which the backup adds ".zip".
    if (state.ZipMode && !IsZipFile(first) && !QFileInfo::exists(first))
      first += QStringLiteral(".zip");
    // The name decides, not the option: "a.zip" opens the zip page without "zip", and "zip" with
    // an existing "a.txt" does not.
    state.ZipMode = IsZipFile(first);
    if (state.ZipMode) {
      state.ZipFileMode = true;
      state.ZipArchive = first;
      return;
    }
    state.Source = ExtractFilePath(first);
    // With "dir" or "sched" the names only supply the folder and nothing is selected.
    if (state.Mode == ModeSelectedFiles)
      for (const QString& name : a.Files)
        state.FileList << ExtractFileName(name);
    return;
  }
  // A "path:" that is no folder leaves the stored source and archive, though the mode has already
  // changed.
  if (a.PathDir.isEmpty() || !QFileInfo(a.PathDir).isDir())
    return;
  if (state.ZipMode) {
    state.ZipFileMode = true;
    state.ZipArchive = JoinPath(a.PathDir, QStringLiteral("*.zip"));
  } else {
    state.Source = AddPathDelimiter(a.PathDir);
  }
}

}  // namespace ravelin
