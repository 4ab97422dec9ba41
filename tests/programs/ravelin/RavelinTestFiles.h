#pragma once
// Files written and read back by the restore program's tests, and the
// options that unpack every stored form.

#include "foundation/PathUtils.h"
#include "programs/ravelin/RavelinRestore.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

inline void Put(const QString& path, const QByteArray& data)
{
  QDir().mkpath(ExtractFileDir(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// "<missing>" for a file that cannot be read.
inline QByteArray Get(const QString& path)
{
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every stored form unpacked, every file replaced.
inline ravelin::TRavelinOptions UnpackAll()
{
  ravelin::TRavelinOptions o;
  o.GzUnpack = o.ZipUnpack = o.Decrypt = true;
  o.Overwrite = ravelin::TOverwrite::All;
  return o;
}
