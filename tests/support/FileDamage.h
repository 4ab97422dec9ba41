#pragma once
// Damage done to a file behind the back of the code under test.

#include <QFile>
#include <QString>
#include <gtest/gtest.h>

// The byte at pos of the file at path, XOR-ed with mask.
inline void FlipByteInFile(const QString& path, qint64 pos, int mask)
{
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(pos);
  char c = 0;
  f.getChar(&c);
  f.seek(pos);
  f.putChar(char(c ^ mask));
}
