/*
 * Translates the texts of an object tree and keeps the original and the last shown text of each as
 * dynamic properties on the object itself. TranslateComponent marks the root with its domain,
 * attaches a follower and walks the tree. On a LanguageChange event the follower calls
 * RetranslateComponent, which walks it again from the stored originals.
 */
#include "ui/FormTranslation.h"

#include "foundation/LangUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/Translation.h"

#include <QEvent>
#include <QLineEdit>
#include <QTabWidget>
#include <QVariant>
#include <QWidget>
#include <exception>
#include <functional>
#include <QMetaProperty>

namespace {

const char* const TextProperties[] = {"windowTitle", "text", "title", "toolTip", "statusTip", "whatsThis", "placeholderText"};
const char* const DomainProperty = "tn_domain";
const char* const NoTranslateProperty = "tn_notranslate";

QByteArray OriginalKey(const char* prop) { return QByteArray("tn_msgid_") + prop; }
QByteArray ShownKey(const char* prop) { return QByteArray("tn_shown_") + prop; }

// Sets one remembered text: the original comes from the first pass, the
// current value must still be the one this layer set.
void ApplyTranslation(QObject* o, const QByteArray& origKey, const QByteArray& shownKey, const QString& current,
                   const QByteArray& domain, const std::function<void(const QString&)>& set)
{
  // Say "Open" was shown as "Öffnen": the next pass finds "Öffnen" still current and looks up
  // "Open" again, not the translation. Had the program set "Save" meanwhile, the values differ and
  // "Save" stays.
  QVariant orig = o->property(origKey.constData());
  if (orig.isValid()) {
    if (o->property(shownKey.constData()).toString() != current)
      return;  // the program has set a text of its own
  } else {
    // Nothing is remembered for an empty text, so one set afterwards can still be picked up by a
    // later pass.
    if (current.isEmpty())
      return;
    orig = current;
    o->setProperty(origKey.constData(), current);
  }
  const QString text = ::FormText(domain.constData(), orig.toString().toUtf8().constData());
  // Stored even when nothing changes on screen, since the next pass compares against it.
  o->setProperty(shownKey.constData(), text);
  if (text != current)
    set(text);
}

void TranslateObject(QObject* o, const QByteArray& domain)
{
  for (const char* prop : TextProperties) {
    const int index = o->metaObject()->indexOfProperty(prop);
    if (index < 0)
      continue;
    const QMetaProperty mp = o->metaObject()->property(index);
    if (mp.metaType().id() != QMetaType::QString || !mp.isWritable())
      continue;
    // What the user types is data, not a text of the program.
    if (qobject_cast<QLineEdit*>(o) && qstrcmp(prop, "text") == 0)
      continue;
    ApplyTranslation(o, OriginalKey(prop), ShownKey(prop), o->property(prop).toString(), domain,
                  [o, prop](const QString& t) { o->setProperty(prop, t); });
  }
  if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
    for (int i = 0; i < tabs->count(); ++i) {
      // Tab texts are not Qt properties, so they get keys by position, as in "tn_msgid_tab0".
      const QByteArray n = "tab" + QByteArray::number(i);
      ApplyTranslation(o, OriginalKey(n.constData()), ShownKey(n.constData()), tabs->tabText(i), domain,
                    [tabs, i](const QString& t) { tabs->setTabText(i, t); });
    }
  }
}

void TranslateTree(QObject* o, const QByteArray& domain)
{
  if (o->property(NoTranslateProperty).toBool())
    return;
  TranslateObject(o, domain);
  for (QObject* child : o->children())
    TranslateTree(child, domain);
}

// Retranslates its form when the language changes.
class TLanguageFollower : public QObject {
public:
  // The form owns its follower, which is destroyed along with it.
  explicit TLanguageFollower(QObject* form) : QObject(form) { form->installEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() == QEvent::LanguageChange && watched == parent()) {
      // Exceptions must not pass out of a Qt event handler.
      try {
        RetranslateComponent(watched);
      } catch (const std::exception& e) {
        qCWarning(lcFoundation) << "retranslation failed:" << e.what();  // the next form goes on
      }
    }
    return false;
  }
};

}  // namespace

void TranslateComponent(QObject* root, const char* domain)
{
  // The domain property doubles as the mark that a follower exists; testing it before it is set
  // keeps a second call from adding another.
  if (!root->property(DomainProperty).isValid())
    new TLanguageFollower(root);
  root->setProperty(DomainProperty, QByteArray(domain));
  TranslateTree(root, QByteArray(domain));
}

void RetranslateComponent(QObject* root)
{
  // A root that has not gone through TranslateComponent uses "default".
  const QVariant domain = root->property(DomainProperty);
  TranslateTree(root, domain.isValid() ? domain.toByteArray() : QByteArray("default"));
}
