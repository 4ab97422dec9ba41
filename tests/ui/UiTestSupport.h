#pragma once
// Screenshots of widget tests: saved as PNG to $TN_SCREENSHOT_DIR when it is
// set, so that a person can look at them; otherwise only measured.

#include <QDir>
#include <QPointer>
#include <QImage>
#include <QString>

inline void SaveScreenshot(const QImage& image, const QString& name)
{
  const QString dir = qEnvironmentVariable("TN_SCREENSHOT_DIR");
  if (dir.isEmpty())
    return;
  QDir().mkpath(dir);
  image.save(dir + "/" + name + ".png", "PNG");
}

// 0 (black) to 255 (white).
inline double MeanLuminance(const QImage& image)
{
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      sum += qGray(img.pixel(x, y));
  return img.isNull() ? 0 : sum / (double(img.width()) * img.height());
}

#include "tests/ui/GalleryLanguage.h"
#include "ui/ShowMessageDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTabWidget>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// Answers the next modal dialog of type D once its exec() runs: answer sets
// its fields and presses a button, as a user would. Until such a dialog is
// the active modal window the call waits (another dialog may have to close
// first); none within a few seconds fails the test. A dialog still open a
// few seconds after the answer is rejected, so a broken test fails, not hangs.
template <class D>
void AnswerModal(std::function<void(D&)> answer, int triesLeft = 300)
{
  QTimer::singleShot(triesLeft == 300 ? 0 : 10, [answer, triesLeft] {
    auto* dlg = qobject_cast<D*>(QApplication::activeModalWidget());
    if (!dlg) {
      if (triesLeft > 0) {
        AnswerModal<D>(answer, triesLeft - 1);
        return;
      }
      ADD_FAILURE() << "no modal " << D::staticMetaObject.className() << " open";
      if (auto* other = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        other->reject();
      return;
    }
    QPointer<QDialog> guard(dlg);
    // A window that closed after the answer and is shown again later (one
    // kept for the next run) is not left open.
    auto closed = std::make_shared<bool>(false);
    QObject::connect(dlg, &QDialog::finished, dlg, [closed] { *closed = true; });
    answer(*dlg);
    QTimer::singleShot(5000, [guard, closed] {
      if (guard && guard->isVisible() && !*closed) {
        const QWidget* modal = QApplication::activeModalWidget();
        ADD_FAILURE() << guard->metaObject()->className() << " left open"
                      << (modal && modal != guard ? std::string(" under ") + modal->metaObject()->className() +
                                                        " \"" + modal->windowTitle().toStdString() + "\""
                                                  : std::string());
        guard->reject();
      }
    });
  });
}

// Dialogs show only while the windowed message presenter is in use; a test
// of a dialog turns it on and hands the unattended one back.
class TWindowedTest : public ::testing::Test {
protected:
  void SetUp() override { UseWindowMessages(true); }
  void TearDown() override { UseWindowMessages(false); }
};

// A look-test shot: saved for review, and light or dark as its style.
inline void CheckStyledShot(const QImage& shot, const QString& name, bool dark)
{
  ASSERT_FALSE(shot.isNull()) << name.toStdString();
  EXPECT_GT(shot.width() * shot.height(), 100) << name.toStdString();
  const QString lang = GalleryLanguageCode() == QLatin1String("en") ? QString() : u'-' + GalleryLanguageCode();
  SaveScreenshot(shot, name + lang + (dark ? "-dark" : "-light"));
  const double lum = MeanLuminance(shot);
  if (dark)
    EXPECT_LT(lum, 120) << name.toStdString();
  else
    EXPECT_GT(lum, 140) << name.toStdString();
}

// The texts of window's visible labels, buttons and group boxes that do not
// fit their widget (object name and text): a label narrower or lower than
// its text needs, a captioned button or box smaller than its caption.
inline QStringList ClippedTexts(const QWidget& window)
{
  QStringList clipped;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window))
      continue;
    QString text;
    QSize need;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
      text = label->text();
      need = label->wordWrap() ? QSize(label->minimumSizeHint().width(), label->heightForWidth(label->width()))
                               : label->sizeHint();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      text = button->text();
      need = button->minimumSizeHint();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
      text = group->title();
      need = QSize(group->minimumSizeHint().width(), 0);
    }
    if (!text.isEmpty() && (w->width() < need.width() || w->height() < need.height()))
      clipped << QStringLiteral("%1 \"%2\" %3x%4 < %5x%6")
                     .arg(w->objectName(), text)
                     .arg(w->width())
                     .arg(w->height())
                     .arg(need.width())
                     .arg(need.height());
  }
  return clipped;
}

// Whether a look check also finds English texts in another language.
enum class TEnglishCheck { Checked, NotYet };

// A look-test shot as above, with every text of the window whole, and in a
// language other than English no English text left.
inline void CheckStyledWindow(QWidget& window, const QString& name, bool dark,
                              TEnglishCheck english = TEnglishCheck::Checked)
{
  QApplication::processEvents();
  CheckStyledShot(window.grab().toImage(), name, dark);
  const std::string what = name.toStdString() + " " + GalleryLanguageCode().toStdString() + (dark ? " dark" : " light");
  EXPECT_EQ(ClippedTexts(window), QStringList()) << what;
  if (english == TEnglishCheck::Checked && GalleryLanguageCode() != QLatin1String("en")) {
    EXPECT_EQ(EnglishTexts(window), QStringList()) << what;
  }
}

// The smallest screen a window must fit at its minimum size: 1,280 x 720
// less a panel.
inline QSize SmallestScreen() { return QSize(1280, 720 - 40); }

// CheckStyledWindow at the window's default size and at its minimum size
// (saved as name + "-minimum"), which must fit the smallest screen. The
// window keeps its size.
inline void CheckStyledWindowSizes(QWidget& window, const QString& name, bool dark,
                                   TEnglishCheck english = TEnglishCheck::Checked)
{
  CheckStyledWindow(window, name, dark, english);
  const QSize size = window.size();
  window.resize(window.minimumSizeHint());
  const std::string what = name.toStdString() + " " + GalleryLanguageCode().toStdString() + " at its minimum size";
  EXPECT_LE(window.width(), SmallestScreen().width()) << what;
  EXPECT_LE(window.height(), SmallestScreen().height()) << what;
  CheckStyledWindow(window, name + QStringLiteral("-minimum"), dark, english);
  window.resize(size);
}

// The dialog of type D as it looks while its question is open: prepare sets
// it up, ask opens it; it is checked as CheckStyledWindowSizes does. Its
// German texts are not checked yet: the callers' test data is English.
template <class D>
void ShotWhileOpen(const QString& name, bool dark, const std::function<void(D&)>& prepare,
                   const std::function<void()>& ask)
{
  bool shown = false;
  AnswerModal<D>([&](D& d) {
    if (prepare)
      prepare(d);
    CheckStyledWindowSizes(d, name, dark, TEnglishCheck::NotYet);
    shown = true;
    static_cast<QDialog&>(d).reject();
  });
  ask();
  EXPECT_TRUE(shown) << name.toStdString();
}

// The text of the next message box, which is then closed.
inline void CatchMessage(QString& text)
{
  AnswerModal<TShowMsgDialog>([&text](TShowMsgDialog& box) {
    text = box.stInfo->text();
    box.btClose->click();
  });
}

// Every text a user may read in window, shown or on a page not shown:
// labels, captions, group titles, tips and the entries of lists and boxes.
inline QStringList WindowTexts(const QWidget& window)
{
  QStringList texts;
  const auto add = [&texts](const QString& text) {
    if (!text.isEmpty())
      texts << text;
  };
  QList<const QWidget*> widgets{&window};
  for (const QWidget* w : window.findChildren<QWidget*>())
    widgets << w;
  for (const QWidget* w : widgets) {
    add(w->toolTip());
    if (const auto* label = qobject_cast<const QLabel*>(w))
      add(label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      add(button->text());
    else if (const auto* group = qobject_cast<const QGroupBox*>(w))
      add(group->title());
    else if (const auto* combo = qobject_cast<const QComboBox*>(w))
      for (int i = 0; i < combo->count(); ++i)
        add(combo->itemText(i));
    else if (const auto* list = qobject_cast<const QListWidget*>(w))
      for (int i = 0; i < list->count(); ++i)
        add(list->item(i)->text());
    else if (const auto* tabs = qobject_cast<const QTabWidget*>(w))
      for (int i = 0; i < tabs->count(); ++i)
        add(tabs->tabText(i));
  }
  return texts;
}

// The texts of window that name a feature of another system (archive bit,
// volume shadow copy, alternate data streams, junctions, recycle bin)
// instead of saying what the suite does on Linux.
inline QStringList ForeignSystemTexts(const QWidget& window)
{
  static const QRegularExpression foreign(
      QStringLiteral("archive bit|shadow cop|\\bVSS\\b|alternate data|data streams?\\b|junction|recycle bin|recycler"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList found;
  for (const QString& text : WindowTexts(window))
    if (text.contains(foreign) && !found.contains(text))
      found << text;
  return found;
}
