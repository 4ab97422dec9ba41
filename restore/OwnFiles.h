#pragma once
// The suite's own files among the files of a backup folder. A name makes a
// file no more than a candidate; its content decides, so that a user's file
// that only looks like one ("a.tnlink", "z.enc", "notes.gz" gzipped by
// another tool, a "$TimeStamp.tnu" below the top) is restored as the user's
// file under its own name:
//
//   LinkDescriptor  ".tnlink" whose content is a link descriptor
//                   (backup/LinkDescriptor.h IsLinkDescriptorContent)
//   TimeStamp       "$TimeStamp.tnu" in the top folder of the backup
//   GzCopy          ".gz", ".gze" with the suite's gzip header
//   ZipCopy         ".zip" that is a single-file zip copy
//   EncCopy         ".enc" with the suite's ".enc" header
//
// (transfer/ExtFileTools.h ProbeCopyContent for the packed forms, which also
// tells a damaged copy of the suite's from another tool's file.) Readers of
// a backup ask here or there: restore, verification, the FTP restore once it
// holds the downloaded data. Stateless; any thread.

#include <QString>

class TStream;
struct TGzFileInfo;

enum class TOwnFile { None, LinkDescriptor, TimeStamp, GzCopy, ZipCopy, EncCopy };

// What a file of this name can be (atRoot: it lies in the backup's top
// folder); None: a user's file whatever it holds. Case does not matter.
TOwnFile OwnFileCandidate(const QString& name, bool atRoot);
// Whether content, read from its start, makes the candidate what its name
// says; info gets a packed copy's header fields.
bool IsOwnFileContent(TOwnFile candidate, TStream& content, TGzFileInfo& info);
// The file at path as one of the backup: its kind, None for a user's file
// (also one that cannot be read).
TOwnFile OwnFileAt(const QString& path, bool atRoot, TGzFileInfo& info);
