#include "programs/almanor/AlmanorCommandLine.h"

#include "foundation/PathUtils.h"
#include "foundation/PlaceHolders.h"
#include "foundation/ProgUtils.h"
#include "foundation/StringUtils.h"

#include <QFileInfo>

#include <algorithm>

namespace almanor {

TAlmanorOptions ReadAlmanorCommandLine(const QStringList& args)
{
  TAlmanorOptions r;
  // Every option word is one of ours or handed on, so none counts as a file.
  TArgumentClassifier classifier;
  for (const QString& arg : args) {
    QString word;
    switch (classifier.Classify(arg, word)) {
    case TArgKind::Skip: break;
    case TArgKind::Option: {
      QString value = word;
      if (MatchesOptionValue(value, QStringLiteral("ini")))
        r.IniOption = value;
      else if (MatchesOptionValue(value, QStringLiteral("delay")))
        r.Wait = int(std::max<qint64>(0, CutNextInt(value, u' ', DefaultWait)));
      else if (MatchesOption(word, QStringLiteral("interactive")))
        r.IntAct = true;
      else if (MatchesOption(word, QStringLiteral("dark")))
        r.UseDarkMode = true;
      else
        r.OtherOptions << arg;
      break;
    }
    case TArgKind::Response:
    case TArgKind::Word: r.SchedName = arg; break;
    }
  }
  return r;
}

QString AlternativeIniName(const QString& iniOption, const QString& appPath)
{
  QString name = ExpandPathPlaceholders(iniOption);
  // Only the file's own name decides: folders like ~/.config hold dots too.
  if (!QFileInfo(name).fileName().contains(u'.'))
    name += QStringLiteral(".ini");
  return CompleteFileName(appPath, name, QString());
}

QStringList DefaultMainOptions(bool useAltIni, const QString& iniName)
{
  QStringList options{CmdOption(QStringLiteral("hide")), CmdOptionInt(QStringLiteral("logmode"), 1)};
  // The folder, so the main program keeps its own file there: in the
  // planner's file its settings would collide with the planner's keys.
  if (useAltIni)
    options << CmdOptionValue(QStringLiteral("ini"), AddPathDelimiter(QFileInfo(iniName).absolutePath()));
  return options;
}

}  // namespace almanor
