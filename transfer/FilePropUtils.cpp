/*
 * Moves summary properties between a file's extended attributes and a list of property sets, with
 * one table pairing property ids and attribute names. Reading walks the table and keeps what the
 * file has; writing walks the sets and looks up each property in the table. Copying runs one after
 * the other.
 */
#include "transfer/FilePropUtils.h"

#include "platform/FileSys.h"
#include "platform/SysErrors.h"
#include "platform/XAttrs.h"

namespace {

struct TPropAttr {
  quint32 PropId;
  const char* Attr;
};

// The summary information properties with a freedesktop counterpart.
constexpr TPropAttr kSummaryAttrs[] = {
    {PIDSI_KEYWORDS, "user.xdg.tags"},
    {PIDSI_COMMENTS, "user.xdg.comment"},
    {PIDSI_APPNAME, "user.xdg.creator"},
};

// Null means the property has no attribute, and WriteFileSummary then passes over it.
const char* AttrOf(const QUuid& formatId, quint32 propId)
{
  if (formatId != FMTID_SummaryInformation)
    return nullptr;
  for (const auto& p : kSummaryAttrs)
    if (p.PropId == propId)
      return p.Attr;
  return nullptr;
}

}  // namespace

int ReadFileSummary(const QString& fileName, TFileSummary& summary)
{
  summary.clear();
  TStatInfo info;
  int code = StatPath(fileName, true, &info);
  if (code != SysErr::Success)
    return code;
  QStringList names;
  code = ListXAttrs(fileName, true, &names);
  if (code != SysErr::Success)
    return code;
  TFilePropertySet set;
  set.FormatId = FMTID_SummaryInformation;
  for (const auto& p : kSummaryAttrs) {
    const QString attr = QString::fromLatin1(p.Attr);
    if (!names.contains(attr))
      continue;
    QByteArray value;
    TFileProperty prop;
    prop.PropId = p.PropId;
    // A listed attribute that cannot be read does not end the reading: its property stays in the
    // set with an invalid PropVariant, which WriteFileSummary skips.
    if (GetXAttr(fileName, attr, true, &value) == SysErr::Success)
      prop.PropVariant = QString::fromUtf8(value);
    set.PropArray.append(prop);
  }
  // No set is added without properties, so an empty summary lets WriteFileSummary return before it
  // touches the file.
  if (!set.PropArray.isEmpty())
    summary.append(set);
  return SysErr::Success;
}

int WriteFileSummary(const QString& fileName, const TFileSummary& summary)
{
  if (summary.isEmpty())
    return SysErr::Success;
  TStatInfo info;
  int code = StatPath(fileName, true, &info);
  if (code != SysErr::Success)
    return code;
  for (const TFilePropertySet& set : summary) {
    for (const TFileProperty& prop : set.PropArray) {
      const char* attr = AttrOf(set.FormatId, prop.PropId);
      if (!attr || !prop.PropVariant.isValid())
        continue;
      code = SetXAttr(fileName, QString::fromLatin1(attr), prop.PropVariant.toString().toUtf8(), true);
      // The first failure ends the writing; attributes set before it stay on the file.
      if (code != SysErr::Success)
        return code;
    }
  }
  return SysErr::Success;
}

int CopyFileSummary(const QString& source, const QString& dest)
{
  TFileSummary summary;
  const int code = ReadFileSummary(source, summary);
  return code != SysErr::Success ? code : WriteFileSummary(dest, summary);
}
