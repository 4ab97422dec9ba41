#pragma once
// Entries for the system log.
//
// An entry goes as one datagram in the traditional local form
// ("<PRI>Mmm dd hh:mm:ss ident[pid]: text") to the system log socket
// (/dev/log, where journald and syslog daemons listen), which is what
// syslog(3) sends, with the socket path replaceable for tests. Facility
// "user". Thread-safe.

#include <QString>

// Severities of syslog(3).
enum class TSysLogSeverity { Emergency, Alert, Critical, Error, Warning, Notice, Info, Debug };

// The socket in use: /dev/log, or the one a test installed.
QString SysLogSocketPath();
// Replaces the socket path; an empty path restores /dev/log.
void SetSysLogSocketPathForTesting(const QString& path);

// A log daemon listens on the socket.
bool SysLogAvailable();

// The datagram for an entry, stamped with the current local time.
QByteArray SysLogDatagram(const QString& ident, TSysLogSeverity severity, const QString& text);

// Sends one entry. Returns 0, or the suite error number when the entry
// could not be delivered; connected tells whether a listener was reached
// (false: nothing was sent).
int SendSysLog(const QString& ident, TSysLogSeverity severity, const QString& text, bool* connected = nullptr);
