#pragma once
// Types of the mail settings that the mailer, the task model and the mail
// dialog share.

#include <QString>

// TLS mode of the SMTP connection, as stored in "UseTLS".
enum class TSecTransfer { stNone, stExplicit, stRequired, stImplicit };

// The mode as the report mail's log line names it: "STARTTLS", "TLS",
// "SSL", or "No" for none.
QString SecureModeName(TSecTransfer mode);
// The mode as the dialog offers it: "None", "If available (explicit)",
// "Require (explicit)", "Always (implicit)".
QString SecureModeCaption(TSecTransfer mode);
