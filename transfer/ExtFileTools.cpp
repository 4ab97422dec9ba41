/*
 * Translates single-byte names between Windows-1252 and code page 437, and sorts packed files by
 * their extension. Both tables are computed at compile time from the one list kOemToLatin1 and
 * then changed for single bytes, so the two directions are not exact inverses. IsOemName uses the
 * same table as AnsiToOemName, which keeps the test and the conversion in step.
 */
#include "transfer/ExtFileTools.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"

#include <array>

namespace {

// The Latin-1 code of each code page 437 byte from 0x80 up; 0 where
// Latin-1 has no such character.
constexpr quint8 kOemToLatin1[128] = {
    0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xE0, 0xE5, 0xE7, 0xEA, 0xEB, 0xE8, 0xEF, 0xEE, 0xEC, 0xC4, 0xC5,
    0xC9, 0xE6, 0xC6, 0xF4, 0xF6, 0xF2, 0xFB, 0xF9, 0xFF, 0xD6, 0xDC, 0xA2, 0xA3, 0xA5, 0x00, 0x00,
    0xE1, 0xED, 0xF3, 0xFA, 0xF1, 0xD1, 0xAA, 0xBA, 0xBF, 0x00, 0xAC, 0xBD, 0xBC, 0xA1, 0xAB, 0xBB,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xDF, 0x00, 0x00, 0x00, 0x00, 0xB5, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0xB1, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x00, 0xB0, 0x00, 0xB7, 0x00, 0x00, 0xB2, 0x00, 0xA0,
};

using TTable = std::array<quint8, 128>;

// Latin-1 to code page 437, 0x20 where there is no counterpart. The
// exceptions keep names that older copies stored readable the same way.
constexpr TTable MakeAnsiToOem()
{
  TTable t{};
  for (auto& v : t)
    v = 0x20;
  // Inverts the list: byte 0x81 stands for 0xFC, so t[0x7C] becomes 0x81. The test skips the 0
  // entries, whose index would be negative.
  for (int oem = 0; oem < 128; ++oem)
    if (kOemToLatin1[oem] >= 0x80)
      t[kOemToLatin1[oem] - 0x80] = quint8(0x80 + oem);
  // Must follow the loop, which has just given these five characters their counterparts; with 0x20
  // IsOemName turns them down.
  for (int ansi : {0xA0, 0xAA, 0xB7, 0xBA, 0xE1})
    t[ansi - 0x80] = 0x20;
  // 0x15 and 0x14 lie below 0x20, so AnsiToOemName converts these two characters while IsOemName
  // still rejects names that hold them.
  t[0xA7 - 0x80] = 0x15;
  t[0xB6 - 0x80] = 0x14;
  return t;
}

// Code page 437 to Latin-1, 0xD7 where there is no counterpart.
constexpr TTable MakeOemToAnsi()
{
  TTable t{};
  for (int oem = 0; oem < 128; ++oem)
    t[oem] = kOemToLatin1[oem] ? kOemToLatin1[oem] : 0xD7;
  t[0xA6 - 0x80] = 0xD7;
  t[0xA7 - 0x80] = 0xD7;
  // These three bytes have no entry in the list and get a form here; 0xF5 shares 0xA7 with byte
  // 0x15, which OemToAnsiName handles itself.
  t[0xB3 - 0x80] = 0xA6;
  t[0xF4 - 0x80] = 0xB6;
  t[0xF5 - 0x80] = 0xA7;
  return t;
}

constexpr TTable kAnsiToOem = MakeAnsiToOem();
constexpr TTable kOemToAnsi = MakeOemToAnsi();

// The whole extension is compared, so "a.gze" does not pass as ".gz".
bool HasExt(const QString& fileName, QLatin1String ext)
{
  return ExtractFileExt(fileName).compare(ext, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool IsOemName(const QString& name)
{
  for (QChar c : name) {
    const char16_t u = c.unicode();
    // The test for 0x100 comes first because it keeps the table index below 128.
    if (u >= 0x100 || (u >= 0x80 && kAnsiToOem[u - 0x80] <= 0x20))
      return false;
  }
  return true;
}

bool IsSingleByteName(const QString& name)
{
  for (QChar c : name)
    if (c.unicode() >= 0x100)
      return false;
  return true;
}

QByteArray AnsiToOemName(const QByteArray& name)
{
  QByteArray r = name;
  for (char& c : r)
    if (quint8(c) >= 0x80)
      c = char(kAnsiToOem[quint8(c) - 0x80]);
  return r;
}

QByteArray OemToAnsiName(const QByteArray& name)
{
  QByteArray r = name;
  for (char& c : r) {
    const quint8 b = quint8(c);
    if (b >= 0x80)
      c = char(kOemToAnsi[b - 0x80]);
    else if (b == 0x15)
      c = char(0xA7);
    else if (b == 0x14)
      c = char(0xB6);
  }
  return r;
}

QString ZipSegmentName(const QString& zipPath, int index)
{
  return ReplaceFileExt(zipPath, SafeFormat("z%.2d", {index + 1}));
}

bool IsGzFile(const QString& fileName)
{
  return HasExt(fileName, QLatin1String(".gz"));
}

bool IsGzeFile(const QString& fileName)
{
  return HasExt(fileName, QLatin1String(".gze"));
}

bool IsEncFile(const QString& fileName)
{
  return HasExt(fileName, QLatin1String(".enc"));
}

bool IsZipFile(const QString& fileName)
{
  return HasExt(fileName, QLatin1String(".zip"));
}
