#pragma once
// The list of the languages a program is translated into, shown as radio
// items of a menu.
//
// The list comes from the file "Language.cfg" in a folder (or, without a
// file name, from the resource ":/IDR_LANGUAGES", whose names are
// translated in the domain "languages"), with "&System default" (code
// empty) among the entries, sorted by name. A translated copy of the file
// below "locale/<ll>/LC_MESSAGES/" renames the entries. The items the list
// adds to a menu follow the items the menu held before, after a separator.
// GUI thread only.

#include "foundation/LangUtils.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>
#include <functional>

class QAction;
class QActionGroup;
class QMenu;

class TLanguageList : public QObject {
public:
  using TLanguageMenuEvent = std::function<void(QMenu* sender, const TLangCodeString& langCode)>;

  TLanguageList(const QString& path, const QString& filename, QObject* parent = nullptr);

  int Count() const { return static_cast<int>(FItems.size()); }
  QString Name(int index) const { return FItems.value(index).Name; }
  TLangCodeString GetLangCode(int index) const;
  TLangCodeString LanguageCode(int index) const { return GetLangCode(index); }
  int IndexOfLangCode(const TLangCodeString& code) const;
  QString CurrentLanguage() const { return FCurrentLanguage; }
  TLangCodeString SelectedLanguageCode() const { return FLangCode; }
  // Checks the language's item; nothing happens for a code not in the list.
  void SetSelectedLanguageCode(const TLangCodeString& code);
  QMenu* Menu() const { return FMenu; }
  void SetMenu(QMenu* menu);
  void SetOnLanguageItemClick(TLanguageMenuEvent handler) { FOnLangItemClick = std::move(handler); }

  // Reads the list, renames it for langCode and selects langCode. True when
  // the translated names were found. False at once for an empty code.
  bool LoadLanguageNames(const TLangCodeString& langCode);

protected:
  virtual void LangItemClick(QAction* item);

private:
  struct TItem {
    QString Name;
    quint16 Code = 0;
  };
  bool ReadLanguageList();
  QString ReadSource(const QString& path) const;
  void SortAndRebuild();
  void ClearLanguageMenu();
  void BuildLanguageMenu();

  QVector<TItem> FItems;
  QPointer<QMenu> FMenu;
  int FMenuSizeBefore = 0;
  QVector<QPointer<QAction>> FAdded;
  QPointer<QActionGroup> FGroup;
  TLangCodeString FLangCode;
  QString FCurrentLanguage;
  QString FPath;
  QString FLangName;
  TLanguageMenuEvent FOnLangItemClick;
};
