#pragma once
// The document summary of a file (title, keywords, comments, ...), read
// from one file and written to another so that a copy keeps it.
//
// On Linux a summary property lives in the freedesktop extended attribute
// that stands for it: keywords in "user.xdg.tags", comments in
// "user.xdg.comment", the creating application in "user.xdg.creator", all
// of the summary information set. Properties without such a counterpart do
// not exist here: a summary never holds them and writing skips them.
// Results are 0 or the suite error number. Stateless; any thread.

#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

struct TFileProperty {
  quint32 PropId = 0;
  QVariant PropVariant;  // a string; invalid stands for an empty value
};
using TFilePropertyArray = QVector<TFileProperty>;

struct TFilePropertySet {
  QUuid FormatId;
  TFilePropertyArray PropArray;
};
// One element per property set of the file.
using TFileSummary = QVector<TFilePropertySet>;

// The summary information property set and the ids that have a counterpart.
inline const QUuid FMTID_SummaryInformation{0xF29F85E0, 0x4FF9, 0x1068, 0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};
inline constexpr quint32 PIDSI_KEYWORDS = 5;
inline constexpr quint32 PIDSI_COMMENTS = 6;
inline constexpr quint32 PIDSI_APPNAME = 18;

// An empty summary and 0 for a file without properties; the error when the
// file is missing or its file system has no extended attributes.
int ReadFileSummary(const QString& fileName, TFileSummary& summary);
// Nothing to write gives 0 at once.
int WriteFileSummary(const QString& fileName, const TFileSummary& summary);
// ReadFileSummary of source, then WriteFileSummary to dest; the first failure.
int CopyFileSummary(const QString& source, const QString& dest);
