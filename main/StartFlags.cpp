/*
 * Turns the command line into start flags and a cleaned argument list. ReadStartOptions expands
 * response files, classifies each argument and lets ClassifyStartOption judge the option words,
 * merging their flags; the arguments it collects are what ElevatedStart can pass on to a restart.
 */
#include "main/StartFlags.h"

#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"
#include "main/CommandLine.h"

namespace {

bool Matches(const QString& word, const char* keyword)
{
  return MatchesOption(word, QString::fromLatin1(keyword));
}

bool MatchesValue(const QString& word, const char* keyword)
{
  // MatchesOptionValue gets a copy, so the caller's word stays whole for the next comparison.
  QString value = word;
  return MatchesOptionValue(value, QString::fromLatin1(keyword));
}

}  // namespace

void ClassifyStartOption(const QString& word, TStartFlags& flags)
{
  for (const char* batch : {"force", "clean", "restore", "verify", "showlog"})
    if (Matches(word, batch)) {
      flags.Include(TStartFlag::sfBatch);
      break;
    }
  // The first match ends the chain, so a word gets at most one flag here, besides sfBatch from the
  // loop above.
  if (Matches(word, "auto"))
    flags.Include(TStartFlag::sfAuto);
  else if (Matches(word, "edit"))
    flags.Include(TStartFlag::sfEdit);
  else if (MatchesValue(word, "ini") || Matches(word, "portable"))
    flags.Include(TStartFlag::sfSettingsFile);
  else if (MatchesValue(word, "end"))
    flags.Include(TStartFlag::sfEnd);
  else if (MatchesValue(word, "directory") || MatchesValue(word, "schedrun"))
    flags.Include(TStartFlag::sfBatch);
  else if (Matches(word, "elevate"))
    flags.Include(TStartFlag::sfElevate);
}

TStartOptions ReadStartOptions(const QStringList& args, const QString& settingsFolder)
{
  TStartOptions options;
  TArgumentClassifier classifier(IsMainProgramOption);
  for (const QString& arg : ExpandResponseFiles(args, settingsFolder, nullptr)) {
    QString word;
    const TArgKind kind = classifier.Classify(arg, word);
    if (kind == TArgKind::Option) {
      // A set of its own for each word: testing the collected flags for sfElevate would drop every
      // argument after "elevate".
      TStartFlags one;
      ClassifyStartOption(word, one);
      options.OneClick = options.OneClick || MatchesValue(word, "directory");
      options.ShowProgress = options.ShowProgress || word.compare(QLatin1String("showprogress"), Qt::CaseInsensitive) == 0;
      // Union of the masks: 0x01 and 0x40 give 0x41.
      options.Flags = TStartFlags::FromMask(options.Flags.Mask() | one.Mask());
      // The flag stays in Flags, but the word is not passed on, so the restarted program does not
      // ask for rights again.
      if (one.Contains(TStartFlag::sfElevate))
        continue;
    }
    if (!arg.isEmpty())
      options.Arguments << arg;
  }
  return options;
}

bool RunsBesideOtherInstances(TStartFlags flags)
{
  return flags.Contains(TStartFlag::sfBatch) || flags.Contains(TStartFlag::sfEdit) ||
         flags.Contains(TStartFlag::sfEnd) || flags.Contains(TStartFlag::sfSettingsFile);
}

QString GetFirstFileArgument(const QStringList& args)
{
  // Unlike ReadStartOptions, this takes the arguments as they are and expands no response files.
  TArgumentClassifier classifier(IsMainProgramOption);
  for (const QString& arg : args) {
    QString word;
    if (classifier.Classify(arg, word) == TArgKind::Word)
      return word;
  }
  return QString();
}

TElevatedStart ElevatedStart(const QString& program, const QStringList& arguments)
{
  return {QStringLiteral("pkexec"), QStringList{program} + arguments};
}
