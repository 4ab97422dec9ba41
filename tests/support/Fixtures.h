#pragma once
// The fixtures of a test folder: the files in its data/ folder, whose path
// each test executable gets as TN_TEST_DATA.

#include "tests/support/TempDir.h"

#include <QString>

inline QString FixturePath(const QString& name)
{
  return QStringLiteral(TN_TEST_DATA "/") + name;
}

// The bytes of a fixture; empty when it cannot be read.
inline QByteArray FixtureBytes(const QString& name)
{
  return ReadWholeFile(FixturePath(name));
}
