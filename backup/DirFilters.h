#pragma once
// Directory filters of a source entry: name patterns that tag subfolders
// (the task's "DirFilter" masks, each entry applying a chosen few).
//
// One mask: "#" and an expression (caseless); "##" and text for a mask list
// that begins with "#"; else a mask list ("|" between masks, "!" negates,
// "+" in front: all must hold). A mask holding "/" is tested against the
// folder's full path with a trailing "/", any other against its name. An
// empty mask, "#" alone and an invalid one are skipped.
//
// One walk serves all masks of an entry, reading folder types from the
// listing: it does not enter links, and a mask is not tried below a folder
// it matched. Any thread.

#include <QString>

class TBackupTask;
class TExtensionList;

// Tags (add) or untags every folder below the entry's directory that one
// of the entry's masks matches. Tags made by a mask are marked FromMask.
void ApplyDirFilters(TExtensionList& entry, bool add);
// The masks of every selected entry, as a task is read: the run, the
// editor's count and its preview then select through the same tags.
void ApplyTaskDirFilters(TBackupTask& task);
// One mask on its own; false when the mask is skipped (empty or invalid).
bool ApplyDirFilter(TExtensionList& entry, const QString& mask, bool add);
