#pragma once
// Names, probes and split-archive files of the packed copies.
//
// Names: zip entries are written as made on Unix, their names in the file
// name's own bytes (ZipRecords.h EncodeZipName); entries made on other
// systems without the UTF-8 flag read in code page 437. The name inside
// ".gz" copies goes in the single-byte code page when it can
// (IsSingleByteName), else in UTF-8. The two fixed tables convert between
// Windows-1252 (the suite's single-byte code page inside binary formats) and
// code page 437.
//
// Probes read the header of a packed file without unpacking it; a missing
// or unopenable file raises the stream's open error (EFOpenError),
// a damaged or truncated one gives a failure result.
//
// A split archive is the ".zip" file (the last segment) and the segments
// before it, ".z01", ".z02" and on (ZipSegmentName).
//
// Stateless; any thread may call these.

#include "transfer/PackedFormats.h"

#include <QByteArray>
#include <QString>

// --- Names -------------------------------------------------------------------

// Every character below U+0100, and each one from U+0080 up with a code
// page 437 form (the table value is above 0x20).
bool IsOemName(const QString& name);
bool IsSingleByteName(const QString& name);
// Every byte from 0x80 up through the fixed tables.
QByteArray AnsiToOemName(const QByteArray& name);
// Also turns 0x15 into 0xA7 and 0x14 into 0xB6.
QByteArray OemToAnsiName(const QByteArray& name);
// The archive's name with the extension "z" + index + 1 in two digits at
// least: index 0 gives ".z01", index 99 ".z100".
QString ZipSegmentName(const QString& zipPath, int index);

// --- Extension tests (case does not matter) ---------------------------------

bool IsGzFile(const QString& fileName);
bool IsGzeFile(const QString& fileName);
bool IsEncFile(const QString& fileName);
bool IsZipFile(const QString& fileName);

// --- Probes ------------------------------------------------------------------

// ReadGzFileInfo on the file; on success Attr is the file's attributes.
bool GetGzFileInfo(const QString& path, TGzFileInfo& info);
// Count 1, Attr 0xFFFF, then the gzip header; false when it is damaged.
bool ReadGzFileInfo(TStream& stream, TGzFileInfo& info);
// True only for an ".enc" header with key mode 1-3: UnixTime and Attr from
// the header, USize from the file size less the header and the cipher's
// salt, verifier and authentication code. Other fields stay.
bool GetEncFileInfo(const QString& path, TGzFileInfo& info);
bool ReadEncFileInfo(TStream& stream, TGzFileInfo& info);
// 0 a single-file zip copy, 1 another zip file, 2 missing, damaged or
// without a readable entry.
int GetZipFileInfo(const QString& path, TGzFileInfo& info);
int ReadZipFileInfo(TStream& stream, TGzFileInfo& info);
// The packed forms of the per-file copies.
enum class TOwnCopy { Gz, Zip, Enc };
// How a file with the ending of a packed copy reads when it is to be
// unpacked: a copy of this suite (info filled as above), a file of another
// kind that only carries the ending (another tool's gzip or zip file, a
// file without the ".enc" mark, or no such file at all: it stands for
// itself), a copy that cannot be read (empty, or a damaged header or end),
// or a copy whose stored name would lead outside its folder (info.Filename
// holds that name). reason says what is wrong in the last two cases. The
// suite's copies carry a gzip header with its size field (".gz", ".gze"),
// the single-copy flag 0x0080 with one entry that agrees with the central
// directory (".zip"), or the ".enc" header with key mode 1 to 3.
enum class TCopyProbe { Copy, OtherFile, Damaged, UnsafeName };
// content read from its start, whatever the file is called.
TCopyProbe ProbeCopyContent(TOwnCopy form, TStream& content, TGzFileInfo& info, QString& reason);
// The file at path; one that cannot be opened or read counts as damaged.
TCopyProbe ProbeCopy(const QString& path, TOwnCopy form, TGzFileInfo& info, QString& reason);
TCopyProbe ProbeCopy(const QString& path, bool zip, TGzFileInfo& info, QString& reason);
// Whether content is a sound copy in that form (ProbeCopyContent says Copy).
bool IsOwnCopy(TOwnCopy form, TStream& content, TGzFileInfo& info);
// Whether a single-file zip copy of path (path + ".zip") exists.
bool IsZipCopy(const QString& path);
// Whether the first entry's name is enciphered (flag 0x0100), with that
// entry's key mode (-1 when unreadable).
bool HasEncryptedNames(const QString& zipPath, int& keyMode);

// --- Split archives ----------------------------------------------------------

// The segments before the last one; 0 unsplit or without end record.
int GetZipSegmentCount(const QString& zipPath);
// All segments and the archive; 0 when the archive is missing.
qint64 GetZipArchiveSize(const QString& zipPath);
// Segments first, then the archive; segmentCount below 0 asks the archive.
// 0 or the error of the first failure.
int DeleteZipArchive(const QString& zipPath, int segmentCount);
// 0, the error of the first failed copy, or FileNotFound.
int CopyZipArchive(const QString& source, const QString& dest);
// Renames the segments, then the archive, each with up to 26 attempts
// maxWait * 40 ms apart. When one fails, the ones already renamed get their
// old names back, so the archive is never left under two names. 0, the
// error, or FileNotFound when oldName is missing.
int RenameZipArchive(const QString& oldName, const QString& newName, unsigned maxWait);
// The same for an archive whose segments before the last one are known
// (segmentCount), so that one without end records yet renames whole too.
int RenameZipArchive(const QString& oldName, const QString& newName, unsigned maxWait, int segmentCount);
// Renames from[i] to to[i], in order, all or none, each with the attempts of
// RenameZipArchive. A file that already has a new name is set aside first
// and, when a later rename fails, gets its name back (the renamed ones
// theirs); once all are renamed it is removed. 0 or the first error.
int RenameFileSet(const QStringList& from, const QStringList& to, unsigned maxWait);
