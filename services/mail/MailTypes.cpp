#include "services/mail/MailTypes.h"

#include "foundation/Translation.h"

QString SecureModeName(TSecTransfer mode)
{
  static const char* const names[] = {N_("None"), N_("If available (explicit)"), N_("Require (explicit)"),
                                      N_("Always (implicit)")};
  const int i = int(mode);
  return _(names[i >= 0 && i < 4 ? i : 0]);
}
