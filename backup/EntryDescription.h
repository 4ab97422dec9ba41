#pragma once
// The texts that describe a source entry: the bracketed summary of its
// selection (shown in the editor's source list and written into long logs
// by the run), the count text of its selected files and the shown name of a
// file type. Translated when made; any thread.

#include <QString>

class TExtensionList;

// " [+3] [all] [E]" and the like: subfolder tags, time slot and name filter,
// attributes and size limits, type mode. shortForm cuts a long name filter to 25
// characters (the list); without shortForm an entry of chosen files gets 75.
QString GetEntryDescription(const TExtensionList& entry, bool shortForm);

// The count text of the entry's selected files ("No files", "1 file
// totaling %s", "%u files totaling %s").
QString EntryCountText(const TExtensionList& entry);

// A type of the type lists as shown: "<none>" for files without an extension.
QString TypeDisplayName(const QString& typeName);
