// Unit DesktopUtils: the kind of a program file, read from its headers: ELF programs of this
// system, the classic executable formats, and desktop entries.

#include "foundation/PathUtils.h"
#include "foundation/DesktopUtils.h"
#include "platform/ByteView.h"

#include <QFile>

#include <optional>

namespace {

// Bounds that no real program file exceeds in the parts read here.
constexpr qint64 kMaxHeaderTable = 1 << 16;
// 1 MiB for the dynamic section and, below, 4 MiB for its string table; a file claiming more is
// not read that far.
constexpr qint64 kMaxDynamic = 1 << 20;
constexpr qint64 kMaxStrings = 4 << 20;

// Libraries whose presence marks a program that opens windows.
const char* const kWindowToolkits[] = {"libX11.so", "libxcb.so", "libwayland-client.so", "libgtk-",
                                       "libgdk-", "libQt5Gui.so", "libQt6Gui.so", "libSDL2", "libSDL3",
                                       "libglfw.so"};

// Reads ranges of a file; every read checks the range against the file.
class TFileRanges {
public:
  // A failed open is only remembered; Read then gives nullopt and Head an empty array.
  explicit TFileRanges(const QString& path) : FFile(path) { FOk = FFile.open(QIODevice::ReadOnly); }
  bool Ok() const { return FOk; }
  std::optional<QByteArray> Read(quint64 offset, quint64 size, qint64 limit)
  {
    const quint64 fileSize = quint64(FFile.size());
    // The order matters: offset is checked first, so fileSize - offset cannot wrap, whereas offset
    // + size could. With a file of 100 bytes, offset 90 and size 20, 20 > 10 refuses the read.
    if (!FOk || size > quint64(limit) || offset > fileSize || size > fileSize - offset)
      return std::nullopt;
    if (!FFile.seek(qint64(offset)))
      return std::nullopt;
    QByteArray data = FFile.read(qint64(size));
    // A short read counts as a failure, so callers get exactly the bytes they asked for.
    if (quint64(data.size()) != size)
      return std::nullopt;
    return data;
  }

  // Up to size bytes from the start.
  QByteArray Head(qint64 size)
  {
    return FOk && FFile.seek(0) ? FFile.read(size) : QByteArray();
  }

private:
  QFile FFile;
  bool FOk = false;
};

// A header field; one outside the bytes read reads as 0, which no check
// below takes for a valid value.
quint64 Field(const TByteView& header, qsizetype offset, int size)
{
  return header.Unsigned(offset, size).value_or(0);
}

struct TSegment {
  quint64 Type = 0, Offset = 0, VAddr = 0, FileSize = 0;
};

constexpr quint64 PT_LOAD = 1, PT_DYNAMIC = 2, PT_INTERP = 3;
constexpr quint64 DT_NULL = 0, DT_NEEDED = 1, DT_STRTAB = 5, DT_STRSZ = 10;
constexpr quint64 ET_EXEC = 2, ET_DYN = 3;

// Turns a memory address into a file position through the loaded segment that holds it: with VAddr
// 0x400000 and Offset 0x1000, address 0x400250 gives 0x1250. FileSize bounds the match, since
// memory beyond it has no bytes in the file.
std::optional<quint64> FileOffsetOf(const QVector<TSegment>& segments, quint64 vaddr)
{
  for (const TSegment& s : segments) {
    if (s.Type == PT_LOAD && vaddr >= s.VAddr && vaddr - s.VAddr < s.FileSize)
      return s.Offset + (vaddr - s.VAddr);
  }
  return std::nullopt;
}

// Needs a head of at least 6 bytes, which GetExeType has checked. Reads the program headers, then
// the names of the needed libraries; damage found after the program headers still gives etConsole,
// because the file is a program by then.
int ElfType(TFileRanges& file, const QByteArray& head)
{
  const bool is64 = head.at(4) == 2;
  const TByteOrder order = head.at(5) == 2 ? TByteOrder::Big : TByteOrder::Little;
  const TByteView h(head, order);
  const quint64 type = Field(h, 16, 2);
  if (type != ET_EXEC && type != ET_DYN)
    return etNone;
  const quint64 phOff = is64 ? Field(h, 32, 8) : Field(h, 28, 4);
  const quint64 phEntSize = Field(h, is64 ? 54 : 42, 2);
  const quint64 phNum = Field(h, is64 ? 56 : 44, 2);
  // Larger entries are accepted because phEntSize is also the step through the table; smaller
  // ones, 0 included, could not hold the fields read below.
  if (phEntSize < (is64 ? 56u : 32u))
    return etNone;
  // Both factors are 16-bit fields, so the product cannot overflow 64 bits.
  const auto table = file.Read(phOff, phEntSize * phNum, kMaxHeaderTable);
  if (!table)
    return etNone;
  const TByteView ph(*table, order);
  QVector<TSegment> segments;
  bool interpreter = false;
  for (quint64 i = 0; i < phNum; ++i) {
    const qsizetype at = qsizetype(i * phEntSize);
    TSegment s;
    s.Type = Field(ph, at, 4);
    // The two forms order their fields differently, so each offset is chosen by is64.
    s.Offset = is64 ? Field(ph, at + 8, 8) : Field(ph, at + 4, 4);
    s.VAddr = is64 ? Field(ph, at + 16, 8) : Field(ph, at + 8, 4);
    s.FileSize = is64 ? Field(ph, at + 32, 8) : Field(ph, at + 16, 4);
    interpreter = interpreter || s.Type == PT_INTERP;
    segments += s;
  }
  // A shared library has no interpreter; a program has one, or is static.
  if (type == ET_DYN && !interpreter)
    return etNone;
  for (const TSegment& dyn : segments) {
    if (dyn.Type != PT_DYNAMIC)
      continue;
    const auto data = file.Read(dyn.Offset, dyn.FileSize, kMaxDynamic);
    if (!data)
      return etConsole;
    const TByteView d(*data, order);
    const int word = is64 ? 8 : 4;
    QVector<quint64> needed;
    quint64 strtab = 0, strsz = 0;
    // Each entry is a tag and a value, 16 bytes in the 64-bit form and 8 in the 32-bit one. Has
    // stops the loop before an incomplete pair when DT_NULL is absent.
    for (qsizetype at = 0; d.Has(at, 2 * word); at += 2 * word) {
      const quint64 tag = Field(d, at, word);
      const quint64 value = Field(d, at + word, word);
      if (tag == DT_NULL)
        break;
      // The value is a position in the string table, whose address may come later in the list, so
      // names are looked up only after the loop.
      if (tag == DT_NEEDED)
        needed += value;
      else if (tag == DT_STRTAB)
        strtab = value;
      else if (tag == DT_STRSZ)
        strsz = value;
    }
    // DT_STRTAB holds a memory address, which has to be translated before the file can be read.
    const auto strOffset = FileOffsetOf(segments, strtab);
    const auto strings = strOffset ? file.Read(*strOffset, strsz, kMaxStrings) : std::nullopt;
    if (!strings)
      return etConsole;
    for (const quint64 index : needed) {
      if (index >= quint64(strings->size()))
        continue;
      const char* start = strings->constData() + index;
      // The length is limited to the rest of the table, so a name without a closing zero ends
      // there.
      const QByteArray name(start, qsizetype(qstrnlen(start, uint(strings->size() - qsizetype(index)))));
      for (const char* toolkit : kWindowToolkits) {
        // Comparing the beginning lets "libX11.so" match "libX11.so.6".
        if (name.startsWith(toolkit))
          return etGuiProgram;
      }
    }
  }
  return etConsole;
}

int ClassicType(TFileRanges& file, const QByteArray& head)
{
  const TByteView h(head);
  // The offset of the newer header is stored at 0x3C. A file too short for this field yields 0 and
  // ends as etMsDos below.
  const quint64 newHeader = Field(h, 0x3C, 4);
  const auto sig = file.Read(newHeader, 2, 2);
  if (!sig || newHeader < 0x40)
    return etMsDos;
  if (*sig == "NE")
    return etWin16;
  if (*sig != "PE")
    return *sig == "LE" || *sig == "LX" ? etNone : etMsDos;
  // Signature (4), file header (20), then the subsystem at 68 of the
  // optional header, the same in both of its forms.
  const auto pe = file.Read(newHeader, 4 + 20 + 70, 4 + 20 + 70);
  // The explicit length 4 is needed because the signature contains zero bytes, where a plain
  // literal would end.
  if (!pe || pe->mid(0, 4) != QByteArray("PE\0\0", 4))
    return etMsDos;
  // 4 + 20 + 68 is 92, so the two bytes end at 94, exactly the size read above.
  const quint64 subsystem = Field(TByteView(*pe), 4 + 20 + 68, 2);
  return subsystem == 3 ? etConsole : etGuiProgram;
}

bool IsDesktopEntry(const QString& path)
{
  if (ExtractFileExt(path) != QLatin1String(".desktop"))
    return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return false;
  // The first line that is neither blank nor a comment decides; the limit of 64 keeps a long file
  // from being read through.
  for (int i = 0; i < 64 && !f.atEnd(); ++i) {
    const QByteArray line = f.readLine(4096).trimmed();
    if (line.isEmpty() || line.startsWith('#'))
      continue;
    return line == "[Desktop Entry]";
  }
  return false;
}

}  // namespace

int GetExeType(const QString& fileName)
{
  TFileRanges file(fileName);
  if (!file.Ok())
    return etNone;
  const QByteArray head = file.Head(64);
  // 52 bytes is the 32-bit ELF header and 64 the 64-bit one. The literal is split because "E"
  // would otherwise be read as another hex digit of the escape.
  if (head.size() >= 52 && head.startsWith("\x7f" "ELF") && (head.at(4) == 1 || head.at(4) == 2))
    return ElfType(file, head);
  if (head.startsWith("MZ"))
    return ClassicType(file, head);
  return IsDesktopEntry(fileName) ? etShellLink : etNone;
}

// Also false for a file that cannot be opened, since its type is etNone.
bool IsConsoleProgram(const QString& fileName)
{
  return GetExeType(fileName) == etConsole;
}
