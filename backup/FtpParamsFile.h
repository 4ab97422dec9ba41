#pragma once
// The sections "Ftp" and "Proxy" of task and job files.

#include "services/ftp/FtpParams.h"

#include <QString>

class TMemIniFile;
class TTaskIniReader;
class TTaskCipher;

inline const QString FtpSection = QStringLiteral("Ftp");
inline const QString ProxySection = QStringLiteral("Proxy");

// The keys of section and of "Proxy"; missing keys take the defaults, those
// of TimeOffset and ConnTimeout from the record as it stands.
// Values that are not of their kind are noted in reader.
void ReadFtpParams(const TTaskIniReader& reader, const QString& section, TFtpParams& par, const TTaskCipher& cipher);
// Erases section, writes its 23 keys in order, then the 5 keys of "Proxy".
void WriteFtpParams(TMemIniFile& ini, const QString& section, const TFtpParams& par, const TTaskCipher& cipher);
