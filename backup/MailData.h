#pragma once
// The section "Mail" of task files: the stored form of a task's report-mail
// settings (the record is in services/mail/MailSettings.h).

#include "services/mail/MailSettings.h"

#include <QString>

class TMemIniFile;
class TTaskIniReader;
class TTaskCipher;

inline const QString MailSection = QStringLiteral("Mail");

// Values that are not of their kind are noted in reader.
void ReadMailData(const TTaskIniReader& reader, const QString& section, TMailData& data, const TTaskCipher& cipher);
// Erases the section first; the old key "SendLog" is not written.
void WriteMailData(TMemIniFile& ini, const QString& section, const TMailData& data, const TTaskCipher& cipher);
