#pragma once
// A temporary home (HOME, no XDG_CONFIG_HOME) with a program folder, and the
// identity of a program installed there, for the life of the object.

#include "foundation/InitProg.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>

class TProgramHome {
public:
  explicit TProgramHome(const QString& progName = "tarnwick")
      : FHome("HOME", QFile::encodeName(FTmp.File("home"))), FXdg("XDG_CONFIG_HOME", QByteArray())
  {
    QDir().mkpath(FTmp.File("home"));
    QDir().mkpath(FTmp.File("opt/tarnwick"));
    SetProgramIdentityForTesting(FTmp.File("opt/tarnwick"), progName);
  }
  ~TProgramHome() { SetProgramIdentityForTesting(QString(), QString()); }
  QString Path(const QString& name) const { return FTmp.File(name); }
  QString Config() const { return FTmp.File("home/.config/Tarnwick/"); }
  QString Prog() const { return FTmp.File("opt/tarnwick/"); }

private:
  TTempDir FTmp;  // first: the others use it
  TEnvVar FHome;
  TEnvVar FXdg;
};

