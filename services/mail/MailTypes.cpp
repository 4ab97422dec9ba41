#include "services/mail/MailTypes.h"

#include "foundation/Translation.h"

QString SecureModeName(TSecTransfer mode)
{
  switch (mode) {
  case TSecTransfer::stExplicit: return QStringLiteral("STARTTLS");
  case TSecTransfer::stRequired: return QStringLiteral("TLS");
  case TSecTransfer::stImplicit: return QStringLiteral("SSL");
  case TSecTransfer::stNone: break;
  }
  return _("No");
}

QString SecureModeCaption(TSecTransfer mode)
{
  static const char* const names[] = {N_("None"), N_("If available (explicit)"), N_("Require (explicit)"),
                                      N_("Always (implicit)")};
  const int i = int(mode);
  return _(names[i >= 0 && i < 4 ? i : 0]);
}
