#pragma once
// The gallery in English and in German: TGalleryLanguage switches the text
// lookup, numbers and dates of a test to a language (the built catalogues),
// and EnglishTexts finds the visible texts of a window that are still the
// English of the catalogues.

#include "foundation/InitProg.h"
#include "foundation/ProgramState.h"
#include "foundation/TextLocale.h"
#include "foundation/Translation.h"
#include "platform/GetText.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <QtEndian>

// The language the gallery renders in now: "en" or "de".
inline QString& GalleryLanguageCode()
{
  static QString code = QStringLiteral("en");
  return code;
}

inline QStringList GalleryLanguages() { return {QStringLiteral("en"), QStringLiteral("de")}; }

// Every translation of the built catalogues of a language: msgid -> msgstr.
inline QHash<QString, QString> BuiltCatalogueTexts(const QString& lang)
{
  QHash<QString, QString> texts;
  const QDir dir(ProgDataDir() + QStringLiteral("locale/") + lang + QStringLiteral("/LC_MESSAGES"));
  for (const QString& name : dir.entryList({QStringLiteral("*.mo")})) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly))
      continue;
    const QByteArray mo = f.readAll();
    auto word = [&mo](qsizetype at) { return at + 4 <= mo.size() ? qFromLittleEndian<quint32>(mo.constData() + at) : 0u; };
    if (word(0) != 0x950412deu)
      continue;
    const quint32 n = word(8), ids = word(12), strs = word(16);
    for (quint32 i = 0; i < n; ++i) {
      const QByteArray id = mo.mid(word(ids + 8 * i + 4), word(ids + 8 * i));
      const QByteArray str = mo.mid(word(strs + 8 * i + 4), word(strs + 8 * i));
      if (!id.isEmpty())
        texts.insert(QString::fromUtf8(id.split('\0').first()), QString::fromUtf8(str.split('\0').first()));
    }
  }
  return texts;
}

// Switches the texts, numbers and dates to lang for its lifetime.
class TGalleryLanguage {
public:
  explicit TGalleryLanguage(const QString& lang)
  {
    FDefault = QLocale();
    GalleryLanguageCode() = lang;
    TGetText& gt = GetTextInstance();
    gt.SetLocaleDir(ProgDataDir() + QStringLiteral("locale"));
    gt.AddDomainForResourceString(QStringLiteral("RTL"));
    gt.AddDomainForResourceString(QStringLiteral("Units"));
    gt.UseLanguage(lang);
    SetTranslateFunc(lang == QLatin1String("en") ? nullptr : &Lookup);
    if (lang != QLatin1String("en")) {
      QLocale::setDefault(QLocale(lang));
      SetTextLocale(QLocale(lang));
    }
    InitDateTimeFormats();
    AnnounceChange();
  }
  ~TGalleryLanguage()
  {
    GalleryLanguageCode() = QStringLiteral("en");
    GetTextInstance().UseLanguage(QStringLiteral("en"));
    SetTranslateFunc(nullptr);
    QLocale::setDefault(FDefault);
    UseDefaultTextLocale();
    InitDateTimeFormats();
    AnnounceChange();
  }
  TGalleryLanguage(const TGalleryLanguage&) = delete;
  TGalleryLanguage& operator=(const TGalleryLanguage&) = delete;

private:
  // Windows made before the switch retranslate themselves, as on a switch
  // from the language menu.
  static void AnnounceChange()
  {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QEvent ev(QEvent::LanguageChange);
      QCoreApplication::sendEvent(app, &ev);
    }
  }
  static QString Lookup(const char* domain, const char* msgid) { return GetTextInstance().Translate(domain, msgid); }
  QLocale FDefault;
};

// Words that only the English side of the catalogues uses. Words of both
// sides (names such as "Tarnwick", "FTP", "Status") and words of no
// catalogue (names of files, folders and tasks) are no sign of English.
inline const QSet<QString>& EnglishOnlyWords()
{
  static const QSet<QString> words = [] {
    static const QRegularExpression letters(QStringLiteral("[A-Za-z]{3,}"));
    auto collect = [](const QString& text, QSet<QString>& into) {
      for (auto it = letters.globalMatch(text); it.hasNext();)
        into.insert(it.next().captured().toLower());
    };
    QSet<QString> english, german;
    const QHash<QString, QString> texts = BuiltCatalogueTexts(QStringLiteral("de"));
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
      collect(it.key(), english);
      collect(it.value(), german);
    }
    // The placeholders' and format letters' names, not words of a language.
    for (const char* w : {"ini", "buj", "enc", "gze", "zip", "gzip"})
      german.insert(QString::fromLatin1(w));
    return english - german;
  }();
  return words;
}

// The English words of a visible text; none for a text in German or data.
inline QStringList EnglishWordsOf(const QString& text)
{
  static const QRegularExpression letters(QStringLiteral("[A-Za-z]{3,}"));
  QStringList found;
  for (const QString& part : QString(text).remove(u'&').split(QRegularExpression(QStringLiteral("\\s+")))) {
    // paths, file names and addresses are data
    if (part.contains(u'/') || part.contains(u'\\') || part.contains(u'@') || part.contains(QStringLiteral(".")) ||
        part.contains(u'*'))
      continue;
    for (auto it = letters.globalMatch(part); it.hasNext();) {
      const QString w = it.next().captured();
      if (EnglishOnlyWords().contains(w.toLower()))
        found << w;
    }
  }
  return found;
}

// The visible texts of window (title, labels, buttons, group boxes, tabs,
// menus, header items, combo items, tips) that hold English words.
inline QStringList EnglishTexts(const QWidget& window)
{
  QStringList texts;
  auto check = [&texts](const QString& where, const QString& text) {
    const QStringList words = EnglishWordsOf(text);
    if (!words.isEmpty())
      texts << QStringLiteral("%1 \"%2\" (%3)").arg(where, text, words.join(u','));
  };
  check(QStringLiteral("window title"), window.windowTitle());
  QList<const QWidget*> widgets{&window};
  for (const QWidget* w : window.findChildren<QWidget*>())
    widgets << w;
  for (const QWidget* w : widgets) {
    const bool menu = qobject_cast<const QMenu*>(w) != nullptr;
    if (!menu && w != &window && !w->isVisibleTo(&window))
      continue;
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    check(name + QStringLiteral(" tip"), w->toolTip());
    if (const auto* label = qobject_cast<const QLabel*>(w))
      check(name, label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      check(name, button->text());
    else if (const auto* group = qobject_cast<const QGroupBox*>(w))
      check(name, group->title());
    else if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) {
        check(name + QStringLiteral(" tab"), tabs->tabText(i));
        check(name + QStringLiteral(" tab tip"), tabs->tabToolTip(i));
      }
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      if (!combo->isEditable())
        for (int i = 0; i < combo->count(); ++i)
          check(name + QStringLiteral(" item"), combo->itemText(i));
    } else if (const auto* header = qobject_cast<const QHeaderView*>(w)) {
      if (const QAbstractItemModel* model = header->model())
        for (int i = 0; i < header->count(); ++i)
          check((header->parentWidget() ? header->parentWidget()->objectName() : name) + QStringLiteral(" header"),
                model->headerData(i, header->orientation()).toString());
    }
    if (menu || qobject_cast<const QMenuBar*>(w)) {
      if (menu)
        check(name + QStringLiteral(" title"), static_cast<const QMenu*>(w)->title());
      for (const QAction* a : w->actions()) {
        check(name + QStringLiteral(" item"), a->text());
        check(name + QStringLiteral(" item tip"), a->toolTip());
      }
    }
  }
  return texts;
}

// The gallery's runs: each language in the light and the dark style.
struct TGalleryRun {
  QString Lang;
  bool Dark;
};
inline QList<TGalleryRun> GalleryRuns()
{
  QList<TGalleryRun> runs;
  for (const QString& lang : GalleryLanguages())
    for (bool dark : {false, true})
      runs.append({lang, dark});
  return runs;
}
