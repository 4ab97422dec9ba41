#pragma once
// Type-list files (".but"): a named selection of file types, to exchange
// the type lists of the editor. UTF-16 LE ini text: [Unicode] with the
// program, [Filter] with Name, Mode (0 only these types, 1 all except
// these) and the types of that mode as one comma text (Include or Exclude).
// Any thread.

#include "backup/SourceEntries.h"
#include "backup/TaskEnums.h"

#include <QString>

class TSettingSink;
class TSettingSource;

inline const QString TypeListExtension = QStringLiteral("but");

struct TTypeList {
  QString Name;
  TIncludeMode Mode = TIncludeMode::buInclude;
  QStringList Types;
};

// The type list of an entry: its mode and the types of that mode.
TTypeList TypeListOf(const QString& name, const TExtensionList& entry);
// Gives the entry the list's mode and types (fresh counts); the list of the
// other mode stays as it was.
void ApplyTypeList(const TTypeList& list, TExtensionList& entry);

// Replaces the file; raises EWriteError (the old file stays as it was).
void WriteTypeListFile(const QString& fileName, const TTypeList& list, const QString& programVersion);
// A file without the keys gives an empty name and no types.
TTypeList ReadTypeListFile(const QString& fileName);

// A type list's keys in a section (foundation/SettingRows.h): Name, Mode and
// the types of the mode. A missing Mode keeps the list's.
void ReadTypeListKeys(const TSettingSource& in, const QString& section, TTypeList& list);
void WriteTypeListKeys(const TSettingSink& out, const QString& section, const TTypeList& list);
