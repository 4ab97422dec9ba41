#pragma once
// Names between QString and the kernel's bytes. A name that is not UTF-8
// keeps its bytes: each byte of an invalid sequence reads as the lone
// surrogate U+DC80..U+DCFF (which no UTF-8 text decodes to) and turns back
// into that byte in NativePath (platform/FileSys.h), so every name a folder
// lists can be opened, copied and named again. Valid names read as QFile
// reads them. Stateless; any thread.

#include <QByteArray>
#include <QString>

// size -1: up to the NUL.
QString PathFromNative(const char* bytes, qsizetype size = -1);
QString PathFromNative(const QByteArray& bytes);

// The path with every link and "." or ".." resolved (realpath), or empty.
QString RealPath(const QString& path);
