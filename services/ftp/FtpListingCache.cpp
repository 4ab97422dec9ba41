/*
 * Applies single changes to a stored directory listing and finds entries through a hash from name
 * to position. Removing an entry shifts the later ones, so it only marks the hash stale and the
 * next Find rebuilds it, while an append adds its own position.
 */
#include "services/ftp/FtpListingCache.h"

void TFtpListingCache::Set(QList<TFtpListItem> items)
{
  FItems = std::move(items);
  FIndexValid = false;
  FValid = true;
}

void TFtpListingCache::Invalidate()
{
  FItems.clear();
  FIndex.clear();
  FIndexValid = false;
  FValid = false;
}

// Although const, this may rebuild the mutable index, so calls from several threads need a common
// lock.
qsizetype TFtpListingCache::Find(const QByteArray& name) const
{
  if (!FIndexValid) {
    FIndex.clear();
    // The first of two equal names wins, as a reader of the listing sees it.
    for (qsizetype i = FItems.size() - 1; i >= 0; --i)
      FIndex.insert(FItems[i].Name, i);
    FIndexValid = true;
  }
  return FIndex.value(name, -1);
}

void TFtpListingCache::Stored(const QByteArray& name, qint64 size)
{
  if (!FValid || name.contains('/'))
    return;
  const qsizetype i = Find(name);
  if (i >= 0 && FItems[i].Type != TFtpItemType::File) {
    // A file stored over a directory or link: the server's answer is unclear.
    Invalidate();
    return;
  }
  TFtpListItem item;
  item.Name = name;
  item.Size = size;
  if (i >= 0) {
    FItems[i] = item;
  } else {
    FItems.append(item);
    FIndex.insert(name, FItems.size() - 1);
  }
}

void TFtpListingCache::Removed(const QByteArray& name)
{
  if (!FValid || name.contains('/'))
    return;
  const qsizetype i = Find(name);
  if (i < 0)
    return;
  FItems.removeAt(i);
  FIndexValid = false;
}

void TFtpListingCache::Renamed(const QByteArray& from, const QByteArray& to)
{
  if (!FValid)
    return;
  if (from.contains('/')) {
    Invalidate();
    return;
  }
  const qsizetype i = Find(from);
  // A source that is not listed shows that the listing no longer matches the server.
  if (i < 0) {
    Invalidate();
    return;
  }
  TFtpListItem item = FItems[i];
  Removed(from);
  if (to.contains('/'))
    return;
  // An entry already under the new name is replaced, so the name is not listed twice.
  Removed(to);
  item.Name = to;
  FItems.append(item);
  // The index is current here only if the target name was absent: the lookup in Removed rebuilt it
  // and nothing was taken out afterwards.
  if (FIndexValid)
    FIndex.insert(to, FItems.size() - 1);
}

void TFtpListingCache::Modified(const QByteArray& name, const QDateTime& utc)
{
  if (!FValid || name.contains('/'))
    return;
  const qsizetype i = Find(name);
  if (i < 0)
    return;
  FItems[i].Modified = utc;
  FItems[i].ModifiedIsUtc = true;
}
