#pragma once
// The one form of every temporary name the suite writes beside a final
// name: "." + the final name + "." + 8 random letters or digits + 4 check
// characters + ".tmp", e.g. ".report.txt.q3ZpX81aK0bT.tmp". The check
// characters are computed from the random ones, so a user's file that
// merely looks alike is not taken for one of ours. A final name too long
// for the form is shortened in it; the whole name stays within 218 bytes
// (UTF-8), so a final name of 255 bytes still has one.
//
// A file under such a name is written and locked by a running process
// (foundation/SafeFile.h); one nobody holds locked is the leftover of a
// killed run. Any thread.

#include <QString>

// A new temporary name (without folder) for finalName, which may carry a folder.
QString MakeTempFileName(const QString& finalName);
// The name (without folder) has the form, check characters included.
bool IsTempFileName(const QString& name);
