/*
 * Tells the suite's own files in a backup folder from a user's files in two steps: the name yields
 * a candidate, then the content confirms or refutes it. OwnFileAt joins both steps for a file on
 * disk, while a caller that already holds the data can go through OwnFileCandidate and
 * IsOwnFileContent itself. Nothing is kept between calls.
 */
#include "restore/OwnFiles.h"

#include "backup/LinkDescriptor.h"
#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/TaskNames.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileStreams.h"

#include <algorithm>

TOwnFile OwnFileCandidate(const QString& name, bool atRoot)
{
  const auto ends = [&](const char* ext) { return name.endsWith(QLatin1String(ext), Qt::CaseInsensitive); };
  if (atRoot && name.compare(TimeStampFileName, Qt::CaseInsensitive) == 0)
    return TOwnFile::TimeStamp;
  if (ends(".tnlink"))
    return TOwnFile::LinkDescriptor;
  if (ends(".gz") || ends(".gze"))
    return TOwnFile::GzCopy;
  if (ends(".zip"))
    return TOwnFile::ZipCopy;
  if (ends(".enc"))
    return TOwnFile::EncCopy;
  return TOwnFile::None;
}

bool IsOwnFileContent(TOwnFile candidate, TStream& content, TGzFileInfo& info)
{
  switch (candidate) {
  case TOwnFile::None: return false;
  // Name and place have settled this one already; info stays untouched.
  case TOwnFile::TimeStamp: return true;
  case TOwnFile::GzCopy: return IsOwnCopy(TOwnCopy::Gz, content, info);
  case TOwnFile::ZipCopy: return IsOwnCopy(TOwnCopy::Zip, content, info);
  case TOwnFile::EncCopy: return IsOwnCopy(TOwnCopy::Enc, content, info);
  case TOwnFile::LinkDescriptor: break;
  }
  try {
    content.SetPosition(0);
    // One byte beyond the limit is asked for, so that an oversized file reaches the check too long
    // instead of cut to a length that might pass.
    QByteArray bytes(int(std::min<qint64>(content.Size(), MaxLinkDescriptorSize + 1)), '\0');
    return content.Read(bytes.data(), bytes.size()) == bytes.size() && IsLinkDescriptorContent(bytes);
  } catch (const Exception&) {
    return false;
  }
}

TOwnFile OwnFileAt(const QString& path, bool atRoot, TGzFileInfo& info)
{
  const TOwnFile candidate = OwnFileCandidate(ExtractFileName(path), atRoot);
  if (candidate == TOwnFile::None || candidate == TOwnFile::TimeStamp)
    return candidate;
  try {
    TFileStream content(path, fmOpenRead | fmShareDenyNone);
    return IsOwnFileContent(candidate, content, info) ? candidate : TOwnFile::None;
  } catch (const Exception&) {
    return TOwnFile::None;
  }
}
