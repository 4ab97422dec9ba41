#pragma once
// Link descriptor files: a junction or directory link that a backup does not
// follow is stored as a small text file ".tnlink" that says where it
// pointed, so that a restore can make the link again. Restore and
// verification treat these files as link entries, never as backed-up
// files, when their content is a descriptor (restore/OwnFiles.h).
//
// Format: the UTF-8 byte-order mark, "# Junction" CR LF, the target CR LF,
// the kind as a decimal number CR LF; nothing else. The target is the link's
// text as it reads (relative or absolute), in its own bytes. Stateless; any
// thread.

#include <QByteArray>
#include <QString>

enum class TLinkKind { lkJunction = 1, lkSymLink = 2, lkOther = 3 };

// The descriptor's name for the link's destination path: ".tnlink" added
// (Documents -> Documents.tnlink, data.old -> data.old.tnlink). Older
// descriptors replaced the last extension (data.old -> data.tnlink).
QString LinkDescriptorPath(const QString& linkDestPath);
// The name a descriptor carries (the content decides, OwnFiles.h).
bool IsLinkDescriptor(const QString& fileName);

QByteArray LinkDescriptorBytes(const QString& target, TLinkKind kind);
// False when bytes are no descriptor.
bool ParseLinkDescriptor(const QByteArray& bytes, QString& target, TLinkKind& kind);

// Writes the descriptor of the link at linkDestPath (its folder must
// exist), replacing an older one whole; 0 or the suite error number.
int WriteLinkDescriptor(const QString& linkDestPath, const QString& target, TLinkKind kind);
// Reads a descriptor file; false when it is missing or no descriptor.
bool ReadLinkDescriptor(const QString& descriptorPath, QString& target, TLinkKind& kind);

// A descriptor as a restore takes it, from this suite or an older one:
// UTF-8 (a byte-order mark skipped), lines ended by LF or CR LF, line 1 a
// comment, line 2 the target, line 3 the kind; a missing or unknown kind
// is a symbolic link. False without a target (or with a NUL in it).
bool ParseStoredLinkDescriptor(const QByteArray& bytes, QString& target, TLinkKind& kind);
// Whether bytes (a whole file) are a descriptor: the first line "# Junction"
// (a byte-order mark before it skipped), then what ParseStoredLinkDescriptor
// takes. A user's file of that name is anything else.
bool IsLinkDescriptorContent(const QByteArray& bytes);
// No descriptor is larger: a longer file is none.
inline constexpr qint64 MaxLinkDescriptorSize = 16384;
