/*
 * Gives the TLS modes their display texts and converts recipient lists between one stored text and
 * separate items. SplitMailList cuts the text and passes each piece through UnquoteMailItem, which
 * undoes the quoting JoinMailList applies.
 */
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
  // The table is indexed by the enum value and must keep its order; a value outside 0 to 3 shows
  // as "None".
  return _(names[i >= 0 && i < 4 ? i : 0]);
}

QString UnquoteMailItem(const QString& item)
{
  const QString t = item.trimmed();
  if (t.size() < 2 || !t.startsWith(u'"') || !t.endsWith(u'"'))
    return t;
  QString out;
  for (qsizetype i = 1; i + 1 < t.size(); ++i) {
    if (t[i] == u'"') {
      // Only a doubled quote belongs inside; a lone one means the item is
      // not quoted as a whole ("a" <b@c>).
      if (i + 2 >= t.size() || t[i + 1] != u'"')
        return t;
      ++i;
    }
    out += t[i];
  }
  return out.trimmed();
}

QStringList SplitMailList(const QString& list)
{
  QStringList items;
  QString item;
  bool quoted = false;
  const auto take = [&] {
    const QString t = UnquoteMailItem(item);
    if (!t.isEmpty())
      items << t;
    item.clear();
  };
  for (const QChar c : list) {
    // Quotes stay in the item for UnquoteMailItem. A doubled quote flips the flag twice and so
    // leaves it unchanged.
    if (c == u'"')
      quoted = !quoted;
    if (c == u',' && !quoted)
      take();
    else
      item += c;
  }
  // The last item has no comma after it and would be lost without this call.
  take();
  return items;
}

QString JoinMailList(const QStringList& items)
{
  QStringList out;
  for (QString item : items)
    out << (item.contains(u',') || item.contains(u'"') ? u'"' + item.replace(u'"', QStringLiteral("\"\"")) + u'"'
                                                        : item);
  return out.join(u',');
}
