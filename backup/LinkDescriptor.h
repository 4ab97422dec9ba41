#pragma once
// Link descriptor files: a junction or directory link that a backup does not
// follow is stored as a small text file ".tnlink" that says where it
// pointed, so that a restore can make the link again. Restore and
// verification treat these files as link entries, never as backed-up files.
//
// Format: the UTF-8 byte-order mark, "# Junction" CR LF, the target CR LF,
// the kind as a decimal number CR LF; nothing else. Stateless; any thread.

#include <QByteArray>
#include <QString>

enum class TLinkKind { lkJunction = 1, lkSymLink = 2, lkOther = 3 };


// The descriptor's name for the link's destination path: its last extension
// replaced (Documents -> Documents.tnlink, data.old -> data.tnlink).
QString LinkDescriptorPath(const QString& linkDestPath);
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
