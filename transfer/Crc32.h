#pragma once
// The CRC-32 of zip and gzip records and data. Any thread.

#include <QtGlobal>

// The CRC of count bytes at data continued from crc (the CRC of nothing
// is 0).
quint32 Crc32Update(quint32 crc, const void* data, qint64 count);
