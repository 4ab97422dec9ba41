#pragma once
// Sets (or, with a null value, unsets) an environment variable for the life
// of the object.

#include <QByteArray>
#include <QtGlobal>

class TEnvVar {
public:
  TEnvVar(const char* name, const QByteArray& value)
      : FName(name), FOld(qgetenv(name)), FHad(qEnvironmentVariableIsSet(name))
  {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~TEnvVar()
  {
    if (FHad)
      qputenv(FName, FOld);
    else
      qunsetenv(FName);
  }
  TEnvVar(const TEnvVar&) = delete;
  TEnvVar& operator=(const TEnvVar&) = delete;

private:
  const char* FName;
  QByteArray FOld;
  bool FHad;
};
