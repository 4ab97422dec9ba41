#include "backup/LinkDescriptor.h"

#include "foundation/Exceptions.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "platform/FileSys.h"
#include "platform/NativeNames.h"

#include <QList>

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr char kFirstLine[] = "# Junction";
constexpr char kLineEnd[] = "\r\n";

}  // namespace

QString LinkDescriptorPath(const QString& linkDestPath)
{
  QString path = linkDestPath;
  // "/a/Documents/" gives "/a/Documents.tnlink"; with the slash kept, the file would lie inside
  // the folder. A lone "/" is not shortened.
  while (path.size() > 1 && path.endsWith(u'/'))
    path.chop(1);
  return path + QStringLiteral(".tnlink");
}

bool IsLinkDescriptor(const QString& fileName)
{
  return ExtractFileExt(fileName).compare(QStringLiteral(".tnlink"), Qt::CaseInsensitive) == 0;
}

QByteArray LinkDescriptorBytes(const QString& target, TLinkKind kind)
{
  QByteArray bytes(kBom);
  bytes += kFirstLine;
  bytes += kLineEnd;
  bytes += NativePath(target);
  bytes += kLineEnd;
  bytes += QByteArray::number(int(kind));
  bytes += kLineEnd;
  return bytes;
}

// target and kind are set only on success.
bool ParseLinkDescriptor(const QByteArray& bytes, QString& target, TLinkKind& kind)
{
  QByteArray text = bytes;
  if (text.startsWith(kBom))
    text.remove(0, 3);
  const QList<QByteArray> lines = text.split('\n');
  // Three lines, each ended by CR LF: the split leaves an empty fourth.
  if (lines.size() != 4 || !lines[3].isEmpty())
    return false;
  QByteArray parts[3];
  for (int i = 0; i < 3; ++i) {
    if (!lines[i].endsWith('\r'))
      return false;
    parts[i] = lines[i].chopped(1);
  }
  bool ok = false;
  const int k = parts[2].toInt(&ok);
  // The range matches the values of TLinkKind, so the cast below gives a named kind. The target
  // must not be empty.
  if (parts[0] != kFirstLine || !ok || k < 1 || k > 3 || parts[1].isEmpty())
    return false;
  target = PathFromNative(parts[1]);
  kind = TLinkKind(k);
  return true;
}

int WriteLinkDescriptor(const QString& linkDestPath, const QString& target, TLinkKind kind)
{
  try {
    TSafeFile file(LinkDescriptorPath(linkDestPath));
    file.Write(LinkDescriptorBytes(target, kind));
    file.Commit();
    return 0;
  } catch (const ECodedError& e) {
    // An error without a number becomes -1, as 0 would mean success.
    return e.ErrorCode() != 0 ? e.ErrorCode() : -1;
  } catch (const Exception&) {
    return -1;
  }
}

bool ReadLinkDescriptor(const QString& descriptorPath, QString& target, TLinkKind& kind)
{
  QByteArray bytes;
  return ReadWholeFile(descriptorPath, &bytes) == 0 && ParseLinkDescriptor(bytes, target, kind);
}

bool ParseStoredLinkDescriptor(const QByteArray& bytes, QString& target, TLinkKind& kind)
{
  QByteArray text = bytes;
  if (text.startsWith(kBom))
    text.remove(0, 3);
  QList<QByteArray> lines = text.split('\n');
  for (QByteArray& line : lines)
    if (line.endsWith('\r'))
      line.chop(1);
  // Two lines are enough, since the kind may be missing.
  if (lines.size() < 2 || lines[1].isEmpty() || lines[1].contains('\0'))
    return false;
  target = PathFromNative(lines[1]);
  bool ok = false;
  // Only 1 gives a junction. A missing line, "abc", 2 and 3 all give a symbolic link, so lkOther
  // does not come back from here.
  const int k = lines.size() > 2 ? lines[2].trimmed().toInt(&ok) : 0;
  kind = ok && k == int(TLinkKind::lkJunction) ? TLinkKind::lkJunction : TLinkKind::lkSymLink;
  return true;
}

bool IsLinkDescriptorContent(const QByteArray& bytes)
{
  // Tested first, so a large file is not parsed at all.
  if (bytes.size() > MaxLinkDescriptorSize)
    return false;
  QByteArrayView text(bytes);
  if (text.startsWith(kBom))
    text = text.sliced(3);
  const qsizetype end = text.indexOf('\n');
  // Without a line feed the whole text is the first line; "# Junction" alone passes the comparison
  // but then fails for want of a target.
  QByteArrayView first = end < 0 ? text : text.first(end);
  if (first.endsWith('\r'))
    first.chop(1);
  QString target;
  TLinkKind kind = TLinkKind::lkSymLink;
  return first == kFirstLine && ParseStoredLinkDescriptor(bytes, target, kind);
}
