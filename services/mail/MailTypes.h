#pragma once
// Types of the mail settings that the mailer, the task model and the mail
// dialog share.

#include <QString>

// TLS mode of the SMTP connection, as stored in "UseTLS".
enum class TSecTransfer { stNone, stExplicit, stRequired, stImplicit };

// "None", "If available (explicit)", "Require (explicit)", "Always (implicit)".
QString SecureModeName(TSecTransfer mode);
