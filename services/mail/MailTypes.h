#pragma once
// Types of the mail settings that the mailer, the task model and the mail
// dialog share, and the recipient lists they store.

#include <QString>
#include <QStringList>

// TLS mode of the SMTP connection, as stored in "UseTLS".
enum class TSecTransfer { stNone, stExplicit, stRequired, stImplicit };

// The mode as the report mail's log line names it: "STARTTLS", "TLS",
// "SSL", or "No" for none.
QString SecureModeName(TSecTransfer mode);
// The mode as the dialog offers it: "None", "If available (explicit)",
// "Require (explicit)", "Always (implicit)".
QString SecureModeCaption(TSecTransfer mode);

// ---- recipient lists
// A list is one text of items separated by commas outside double quotes,
// as the dialogs store it: "ops@example.org,\"Bloggs, Jo <jo@example.org>\"".
// An item may carry a display name ("Jo Bloggs <jo@example.org>").

// The items, each trimmed and, when it is quoted as a whole, without its
// quotes ("" inside stands for one quote); empty items are dropped.
QStringList SplitMailList(const QString& list);
// An item as written, its quotes taken away when it is quoted as a whole.
QString UnquoteMailItem(const QString& item);
// The items joined with ","; one that holds a comma or a double quote is
// quoted, so that SplitMailList gives it back.
QString JoinMailList(const QStringList& items);
