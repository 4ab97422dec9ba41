#pragma once
// Deflates the small files of an archive ahead of the zip writer, on
// several threads and into memory, so that the writer, which adds entries
// one after another, finds most of them deflated and only copies the bytes:
//
//   TZipPrepacker ahead(TZCompressionLevel::zcDefault);
//   for (f : files) ahead.Announce(f, size of f);   // in the order of the adds
//   zip.SetPrepacker(&ahead);
//   for (f : files) zip.AddFile(f, true);            // as before
//
// A file's deflated data is what the writer's own packing gives (one
// deflate stream of the whole file), so the archive is the same with or
// without a prepacker, whatever the number of threads. Only files up to
// MaxFileSize are taken. Memory stays bounded by maxBytes of files held:
// the helpers wait while that much waits for the writer. A file that does
// not read as announced (missing, changed size, unreadable) is left to the
// writer, which packs it itself and reports its failure as it would.
//
// Announce and Take are for one thread, the writer's; the helpers belong to
// the object.

#include "transfer/DeflateStreams.h"

#include <QByteArray>
#include <QString>

#include <memory>

struct TPrepackedEntry {
  QByteArray Data;  // raw deflate
  quint32 Crc = 0;
  qint64 USize = 0;
};

class TZipPrepacker {
public:
  static constexpr qint64 MaxFileSize = 1 << 20;

  // threads: 0 follows the machine.
  explicit TZipPrepacker(TZCompressionLevel level, int threads = 0, qint64 maxBytes = 64 << 20);
  ~TZipPrepacker();
  TZipPrepacker(const TZipPrepacker&) = delete;
  TZipPrepacker& operator=(const TZipPrepacker&) = delete;

  // Queues source, of size bytes, for deflating; larger files are not taken.
  void Announce(const QString& source, qint64 size);
  // The deflated data of source when it was announced and read as
  // announced, waiting while it is being deflated; files announced before
  // it and not taken are dropped. False: the writer packs it itself.
  bool Take(const QString& source, qint64 size, TPrepackedEntry& entry);

private:
  struct TState;
  std::unique_ptr<TState> FState;
};
