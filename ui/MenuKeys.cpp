/*
 * Puts an ampersand before a letter of captions that lack one, giving out letters no other item of
 * the menu uses. KeepMenuMnemonics hooks a menu's aboutToShow, which runs SetMenuMnemonics and
 * then hooks the submenus; MarkPlainItem sets the property that exempts an item. The state lives
 * in dynamic properties of the menus and actions.
 */
#include "ui/MenuKeys.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace {

const char* const kPlain = "tnPlainCaption";

// The letter after a single '&' of a caption, if it has one.
QChar MarkedLetter(const QString& text)
{
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&')
      continue;
    if (text[i + 1] != u'&')
      return text[i + 1].toLower();
    ++i;
  }
  return {};
}

// Where the mark goes: a free letter at a word's start, else any free letter.
qsizetype FreeLetter(const QString& text, const QSet<QChar>& taken)
{
  // With s taken, "Save File" gets F at index 5 in the first pass, and "Save" gets a at index 1 in
  // the second.
  for (bool wordStart : {true, false})
    for (qsizetype i = 0; i < text.size(); ++i) {
      const QChar c = text[i];
      if (!c.isLetterOrNumber() || taken.contains(c.toLower()))
        continue;
      if (wordStart && i > 0 && text[i - 1].isLetterOrNumber())
        continue;
      return i;
    }
  return -1;
}

}  // namespace

void SetMenuMnemonics(QMenu* menu)
{
  const QList<QAction*> items = menu->actions();
  QSet<QChar> taken;
  // Existing marks are collected first, so an early item cannot take the letter of a later one.
  for (const QAction* item : items)
    if (const QChar c = MarkedLetter(item->text()); !c.isNull())
      taken << c;
  for (QAction* item : items) {
    if (item->isSeparator() || item->property(kPlain).toBool() || !MarkedLetter(item->text()).isNull())
      continue;
    QString text = item->text();
    text.replace(QStringLiteral("&"), QStringLiteral("&&"));
    const qsizetype at = FreeLetter(text, taken);
    if (at < 0)
      continue;
    // Read before the insert, which moves the letter to at + 1.
    taken << text[at].toLower();
    text.insert(at, u'&');
    item->setText(text);
  }
}

void MarkPlainItem(QAction* item)
{
  item->setProperty(kPlain, true);
}

void KeepMenuMnemonics(QMenu* menu)
{
  // A second connection would repeat the work at each opening.
  if (menu->property("tnMnemonics").toBool())
    return;
  menu->setProperty("tnMnemonics", true);
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
    SetMenuMnemonics(menu);
    for (QAction* item : menu->actions())
      if (QMenu* sub = item->menu())
        KeepMenuMnemonics(sub);
  });
  for (QAction* item : menu->actions())
    if (QMenu* sub = item->menu())
      KeepMenuMnemonics(sub);
}
