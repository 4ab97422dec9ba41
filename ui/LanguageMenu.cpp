/*
 * Keeps a sorted list of languages and mirrors it as exclusive, checkable actions in a menu.
 * Reading or renaming the list ends in a sort that deletes and rebuilds the actions, so an action
 * is tied to its language only by the index kept in its data. FLangCode carries the selection
 * across rebuilds; a click goes to the handler and does not change FLangCode by itself.
 */
#include "ui/LanguageMenu.h"

#include "foundation/PathUtils.h"
#include "foundation/TextCodec.h"
#include "foundation/Translation.h"

#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QMenu>
#include <algorithm>

namespace {
const QString ResourceList = QStringLiteral(":/IDR_LANGUAGES");
}

TLanguageList::TLanguageList(const QString& path, const QString& filename, QObject* parent)
    : QObject(parent), FPath(AddPathDelimiter(path)), FLangName(filename)
{
  ReadLanguageList();
}

TLangCodeString TLanguageList::GetLangCode(int index) const
{
  return index >= 0 && index < FItems.size() ? IntToLangCode(FItems[index].Code) : TLangCodeString();
}

int TLanguageList::IndexOfLangCode(const TLangCodeString& code) const
{
  const quint16 packed = LangCodeToInt(code);
  for (int i = 0; i < FItems.size(); ++i)
    if (FItems[i].Code == packed)
      return i;
  return -1;
}

QString TLanguageList::ReadSource(const QString& path) const
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  return DecodeText(f.readAll());
}

bool TLanguageList::ReadLanguageList()
{
  const QString path = FLangName.isEmpty() ? ResourceList : FPath + FLangName;
  // Without a source the old entries stay, and LoadLanguageNames goes on with them.
  if (!QFile::exists(path))
    return false;
  FItems.clear();
  FItems.append({_("&System default"), 0});
  for (const TLanguageEntry& e : ParseLanguageList(ReadSource(path)))
    FItems.append({e.Name, LangCodeToInt(e.Code)});
  SortAndRebuild();
  return true;
}

void TLanguageList::SortAndRebuild()
{
  // Compares character codes, not by locale, so a name with a leading "&" comes before names that
  // start with a letter. Names that differ only in case keep their order.
  std::stable_sort(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) {
    return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
  });
  if (FMenu) {
    ClearLanguageMenu();
    BuildLanguageMenu();
  }
}

bool TLanguageList::LoadLanguageNames(const TLangCodeString& langCode)
{
  if (langCode.isEmpty())
    return false;
  // Reading afresh brings back the original names. An earlier call may have replaced them with
  // translations, which DomainText could not look up.
  const bool listed = ReadLanguageList();
  bool loaded = false;
  if (FLangName.isEmpty()) {
    // The entry with code 0 already got its translation from _() in ReadLanguageList.
    for (TItem& item : FItems)
      if (item.Code != 0)
        item.Name = DomainText(LanguagesDomain, item.Name.toUtf8().constData());
    SortAndRebuild();
    loaded = listed;
  } else if (IsValidLangCode(langCode)) {
    const QString path = FPath + QStringLiteral("locale/") + langCode + QStringLiteral("/LC_MESSAGES/") + FLangName;
    if (QFile::exists(path)) {
      for (const TLanguageEntry& e : ParseLanguageList(ReadSource(path))) {
        // A code that is not in the main list is skipped: the translated file can rename entries
        // but not add any.
        const int i = IndexOfLangCode(e.Code);
        if (i >= 0)
          FItems[i].Name = e.Name;
      }
      SortAndRebuild();
      loaded = true;
    }
  }
  // Must follow the rebuild, which still checks the item of the previous FLangCode.
  SetSelectedLanguageCode(langCode);
  return loaded;
}

void TLanguageList::SetSelectedLanguageCode(const TLangCodeString& code)
{
  const int i = IndexOfLangCode(code);
  if (i < 0)
    return;
  // Tags are the index plus 1: the entry at index 0 has tag 1. The separator has no data and reads
  // as 0, so it never matches.
  for (const QPointer<QAction>& a : FAdded)
    if (a && a->data().toInt() == i + 1)
      a->setChecked(true);
  FLangCode = code;
  FCurrentLanguage = FItems[i].Name;
}

void TLanguageList::SetMenu(QMenu* menu)
{
  ClearLanguageMenu();
  FMenu = menu;
  // Counted after the own items are gone, so that setting the same menu again does not count them
  // as foreign ones.
  FMenuSizeBefore = menu ? static_cast<int>(menu->actions().size()) : 0;
  if (menu)
    BuildLanguageMenu();
}

void TLanguageList::ClearLanguageMenu()
{
  // The menu owns its actions and may have been destroyed with them; the QPointers are then null
  // and delete does nothing.
  for (const QPointer<QAction>& a : FAdded)
    delete a.data();
  FAdded.clear();
  delete FGroup.data();
}

void TLanguageList::BuildLanguageMenu()
{
  if (!FMenu)
    return;
  if (FMenuSizeBefore > 0)
    FAdded.append(FMenu->addSeparator());
  FGroup = new QActionGroup(FMenu);  // the radio group of the language items
  FGroup->setExclusive(true);
  const quint16 selected = LangCodeToInt(FLangCode);
  for (int i = 0; i < FItems.size(); ++i) {
    QAction* a = FMenu->addAction(FItems[i].Name);
    a->setCheckable(true);
    a->setActionGroup(FGroup);
    a->setData(i + 1);
    a->setChecked(FItems[i].Code == selected);
    connect(a, &QAction::triggered, this, [this, a] { LangItemClick(a); });
    FAdded.append(a);
  }
}

void TLanguageList::LangItemClick(QAction* item)
{
  if (!FOnLangItemClick) {
    // Qt has already checked the clicked item, so the stored language is checked again.
    SetSelectedLanguageCode(FLangCode);  // the check mark stays where it was
    return;
  }
  item->setChecked(true);
  const int tag = item->data().toInt();
  if (tag > 0)
    FOnLangItemClick(FMenu, GetLangCode(tag - 1));
}
