#include "programs/common/forms/CompanionStart.h"

#include "foundation/BuConsts.h"
#include "foundation/InitProg.h"
#include "foundation/LangUtils.h"
#include "foundation/Translation.h"
#include "programs/common/ProgramHelpers.h"
#include "ui/ShowMessageDlg.h"

#include <QApplication>

QStringList ProgramArguments(int argc, char** argv)
{
  QStringList args;
  for (int i = 1; i < argc; ++i)
    args << QString::fromLocal8Bit(argv[i]);
  return args;
}

TCompanionStart StartCompanionProgram(int& argc, char** argv, const QString& name, bool windows)
{
  TCompanionStart start;
  start.App = windows ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName(name);
  InitBuConsts();
  QString title, date;
  InitProgramInfo(name, QStringLiteral(TN_VERSION), GetCopyrightLine(), 3, title, date);
  GetIniAndDocumentsDirs(start.AppDataDir, start.Documents);
  InitTranslation(GetIniPath(start.AppDataDir), SuiteCfgName, {RtlDomain, UnitsDomain}, {});
  InitDateTimeFormats();
  if (windows)
    UseWindowMessages(true);
  return start;
}
