#pragma once
// The listing of the client's current server directory, kept current by the
// client's own changes there (uploads, deletions, renames, times set), so
// that a directory is listed once per visit instead of once per file. Names
// are the server's bytes. A change the cache cannot follow (a failed or
// unclear command, a directory change, a reconnect) drops it, and the next
// question lists the directory again.

#include "platform/net/FtpListing.h"

#include <QHash>
#include <QList>

class TFtpListingCache {
public:
  bool Valid() const { return FValid; }
  const QList<TFtpListItem>& Items() const { return FItems; }
  void Set(QList<TFtpListItem> items);
  void Invalidate();

  // A file of this directory now holds size bytes, its time unknown.
  void Stored(const QByteArray& name, qint64 size);
  void Removed(const QByteArray& name);
  // to in this directory, or (with a "/") elsewhere: then from is only gone.
  void Renamed(const QByteArray& from, const QByteArray& to);
  void Modified(const QByteArray& name, const QDateTime& utc);

private:
  qsizetype Find(const QByteArray& name) const;

  QList<TFtpListItem> FItems;
  mutable QHash<QByteArray, qsizetype> FIndex;
  mutable bool FIndexValid = false;
  bool FValid = false;
};
