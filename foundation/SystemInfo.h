#pragma once
// The version of the running system, as one line for log headers.
//
// The distribution comes from os-release (/etc/os-release, else
// /usr/lib/os-release), the kernel release and the machine architecture from
// uname. Nothing here raises; any thread may call it.

#include <QMap>
#include <QString>

struct TSysVersionInfo {
  QString SystemName;     // NAME of os-release ("Debian GNU/Linux"), "Linux" without one
  QString Edition;        // VARIANT ("Workstation Edition"), empty when none
  QString SubVersion;     // VERSION_ID, else VERSION, BUILD_ID or VERSION_CODENAME
  int MajorVersion = 0;   // the numbers of VERSION_ID ("22.04" gives 22 and 4)
  int MinorVersion = 0;
  QString KernelRelease;  // uname -r
  QString Machine;        // uname -m
  bool IsX64 = false;     // Machine is x86_64
};

// The assignments of an os-release text, with shell quoting and escapes
// resolved; comments, blank lines and malformed lines are skipped.
QMap<QString, QString> ParseOsRelease(const QByteArray& text);

// The os-release data of this system; empty when neither file can be read.
QMap<QString, QString> ReadOsRelease();

// Fills Info from os-release data and uname; false when uname fails.
bool GetSysVersionInfo(TSysVersionInfo& info);
// The same from given os-release data (tests, other roots).
bool GetSysVersionInfoFrom(const QMap<QString, QString>& osRelease, TSysVersionInfo& info);

// The line for log headers, such as
// "Debian GNU/Linux (Version 12, Kernel 6.1.0-18-amd64, x86_64)";
// empty when the version cannot be read.
QString GetSystemVersionText();
QString VersionTextOf(const TSysVersionInfo& info);

// The edition with a blank in front, or empty.
QString GetEditionName(const TSysVersionInfo& info);

// True when the desktop's accessibility bus reports a running screen reader.
bool IsScreenReaderActive();
