/*
 * Runs zlib's crc32_z over a block; a negative count would become huge.
 */
#include "transfer/Crc32.h"

#include <zlib.h>

quint32 Crc32Update(quint32 crc, const void* data, qint64 count)
{
  return quint32(crc32_z(crc, static_cast<const Bytef*>(data), size_t(count)));
}
