#pragma once
// What "tarnwick --help" and "tarnwick --version" print: the usage with
// every option of the command line on one line each and the exit codes,
// and the program's name and version. The man page tarnwick.1 is made from
// the same text at build time.
//
// Stateless.

#include <QString>
#include <QStringList>

QString UsageText();
QString VersionText();

// The option column of the usage, one entry per line of options (as
// "/force" or "/mode:full|differential|incremental"), for the check that no
// option is left out.
QStringList UsageOptionColumn();
