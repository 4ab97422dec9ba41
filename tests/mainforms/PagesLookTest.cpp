// The backup page, the automatic-backup page, the tools page (restore,
// verify and cleanup lists) and the scheduler page of the main window drawn with populated lists in the light and the
// dark style, at the window's default and its minimum size, with every
// text whole (saved to $TN_SCREENSHOT_DIR for review).
#define TN_TARNWICK "/bin/false"
#include "main/forms/AutoPage.h"
#include "main/forms/BackupPage.h"
#include "main/forms/SchedulerPage.h"
#include "main/forms/ToolsPage.h"

#include "foundation/DateTimeUtils.h"
#include "foundation/DayNames.h"
#include "scheduling/TaskScheduler.h"
#include "tests/mainforms/MainWindowFixture.h"
#include "tests/scheduling/SchedSandbox.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CheckCombo.h"
#include "ui/StyleUtils.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTreeWidget>
#include <QToolButton>
#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Writes task files, settings and scheduler entries for a test window, opens the main window on
// them and checks what it draws. The first two tests and the last one loop over languages and
// styles; the two about the page buttons loop over the styles alone. The data must be in place and
// the style selected before OpenWindow, because the window is built from both. Free helper
// functions reduce grabbed pictures to a colour, a colour distance or a rectangle, which the tests
// compare with limits. Dark mode outlasts a window, so the tests end by switching back to light.
class PagesLook : public TMainWindowFixture {
protected:
  // The user manager is handed over as a plain pointer to a member of this fixture, so it may stay
  // registered only as long as the fixture lives.
  void SetUp() override
  {
    TMainWindowFixture::SetUp();
    SetUserManagerForTesting(&FManager);
  }
  void TearDown() override
  {
    // Taken back before the base class tears down and before FManager is destroyed; otherwise the
    // registered pointer would outlive its object.
    SetUserManagerForTesting(nullptr);
    TMainWindowFixture::TearDown();
  }
  // Joins folder and name without a separator, so TaskFolder has to end in a slash. An existing
  // file of that name is overwritten. The file is closed when f goes out of scope, so the text is
  // written out by the time the caller uses the returned full path. The open is checked with
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  QString TaskFile(const QString& name, const QByteArray& text)
  {
    QFile f(FSettings.TaskFolder + name);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
  }
  TFakeUserManager FManager;
};

TEST_F(PagesLook, ToolsAndSchedulerPagesInLightAndDarkStyle)
{
  // Shared as the source or directory of four of the six task files below, so the lists show a
  // path in the test folder beside the /media/stick ones.
  const QString backup = FDir.File("backup");
  TaskFile("documents back.rsj", ("[Restore]\r\nSource=" + backup + "\r\nDestDir=" + FDir.File("restored") +
                                  "\r\nMode=3\r\nTimeCount=14\r\nFilterMode=1\r\nFilter=*.odt;*.pdf\r\nOverwrite=1\r\n")
                                     .toUtf8());
  TaskFile("photos.rsj", "[Restore]\r\nSource=/media/stick/photos.zip\r\nRestoreMode=2\r\nOrigin=1\r\n");
  TaskFile("check.vfj", ("[Verify]\r\nSource=" + backup + "\r\nOrigin=0\r\nDestDir=/home/me/Documents\r\n").toUtf8());
  TaskFile("weekly.vfj", "[Verify]\r\nSource=/media/stick/week.zip\r\nVerifyMode=1\r\nMode=6\r\nTimeCount=2\r\n");
  TaskFile("old copies.cuj", ("[Cleanup]\r\nDirectory=" + backup +
                              "\r\nSubject=2\r\nFilterMode=1\r\nFilter=*.bak\r\nMode=3\r\nTimeCount=6\r\nTypes=2\r\n"
                              "TypeList=.iso,.img\r\nSync=1\r\n")
                                 .toUtf8());
  TaskFile("tmp.cuj", ("[Cleanup]\r\nDirectory=" + backup + "\r\nMode=1\r\nTimeCount=30\r\n").toUtf8());
  // Count has to agree with the number of TaskN entries, which start at 0. The entries hold bare
  // file names, which match the files just written to the task folder.
  WriteSettings({"MyRestore/Count=2", "MyRestore/Task0=documents back.rsj", "MyRestore/Task1=photos.rsj",
                 "MyVerify/Count=2", "MyVerify/Task0=check.vfj", "MyVerify/Task1=weekly.vfj", "MyCleanup/Count=2",
                 "MyCleanup/Task0=old copies.cuj", "MyCleanup/Task1=tmp.cuj"});
  {
    // The connection lives in its own block and is released before any window opens, so the window
    // has to find the tasks through a connection of its own.
    std::unique_ptr<TTaskScheduler> scheduler;
    ASSERT_GE(ConnectTaskScheduler(scheduler), 0);
    // The file name is taken from the running test program instead of being spelled out, so the
    // registered command follows the binary if that is renamed.
    const QString program = "/usr/bin/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (const char* name : {"Dokumente-Anna", "Restore-Fotos"}) {
      // Both tasks run the same command and differ in the name they are registered under.
      auto task = NewProgramTask(*scheduler, program, {FSettings.TaskFolder + "documents back.rsj", "/restore"});
      // A date with the widest digits and hours.
      task->SetDate(DateTimeFromQt(QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58))));
      task->SetUserId(QStringLiteral("someone"));
      task->NewTrigger(TTaskTriggerType::ttDaily);
      task->NewTrigger(TTaskTriggerType::ttWeekly);
      ASSERT_GE(scheduler->TaskFolder()->RegisterTask(name, *task, QString(), QString()), 0);
    }
  }
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    // Declared before the window and therefore destroyed after it, so the language stays in force
    // for the whole life of the window.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    // Draws the page now showing at two sizes, the default first. The second picture gets a
    // suffix, for example main-window-verify-page-minimum. Events are processed after each resize
    // so that the new layout is in place before the window is checked.
    const auto check = [&](const QString& name) {
      for (bool minimum : {false, true}) {
        form->resize(minimum ? form->minimumSize() : QSize(TBuMainForm::DefWidth, TBuMainForm::DefHeight));
        QApplication::processEvents();
        const QString shot = name + (minimum ? "-minimum" : "");
        CheckStyledWindow(*form, shot, dark);
      }
    };
    // The page numbers 0, 1 and 2 are restore, verify and cleanup, in the same order as the
    // picture names indexed below.
    for (int page = 0; page < 3; ++page) {
      form->ShowToolsPage(page);
      // Without both entries the page would be drawn with a short or empty list, and the check of
      // its texts would prove little.
      ASSERT_EQ(form->ToolsPage()->CurrentPage()->Names().size(), 2);
      check(QStringList{"main-window-restore-page", "main-window-verify-page", "main-window-cleanup-page"}[page]);
    }
    form->ShowSchedulerPage(-1);
    ASSERT_EQ(form->SchedulerPage()->lvTasks->topLevelItemCount(), 2);
    check("main-window-scheduler-page");
    // The task's fields show their whole text at either size.
    TSchedulerPage& page = *form->SchedulerPage();
    for (bool minimum : {false, true}) {
      form->resize(minimum ? form->minimumSize() : QSize(TBuMainForm::DefWidth, TBuMainForm::DefHeight));
      QApplication::processEvents();
      for (QLineEdit* edit : {page.edCreated, page.edStatus, page.edUserAccount}) {
        // An empty text would pass the width check below whatever the size of the field, so it is
        // ruled out first.
        ASSERT_FALSE(edit->text().isEmpty()) << edit->objectName().toStdString() << (minimum ? " at the minimum size" : "");
        const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
        // The text, the frame on both sides and four more pixels must fit into the field. With a
        // text 100 pixels wide and a frame of 2, the field needs at least 100 + 4 + 4 = 108
        // pixels.
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()) + 2 * frame + 4, edit->width())
            << edit->objectName().toStdString() << " \"" << edit->text().toStdString() << "\""
            << (minimum ? " at the minimum size" : "");
      }
    }
  }
  SelectDarkMode(false);
}

TEST_F(PagesLook, BackupAndScheduleFitAtDefaultAndMinimumSize)
{
  // Keeps the full path, which the automatic slot and the scheduler entry below both use, while
  // the MyBackup list names the same file without its folder.
  const QString task = TaskFile("dokumente-anna.buj",
                                ("[Global]\r\nNote=\"Letters, photos and the tax papers\"\r\nDestination=" +
                                 FDir.File("backup") + "\r\nLogFile=2\r\nSyncMode=1\r\nDirCount=1\r\n[Dir000]\r\nSource=" +
                                 FDir.File("documents") + "\r\nEnabled=1\r\nBackupMode=1\r\n")
                                    .toUtf8());
  // The backup time is stored as milliseconds since midnight with the clock time behind it: 18
  // hours of 3,600,000 ms are 64,800,000.
  WriteSettings({"MyBackup/Count=1", "MyBackup/Task0=dokumente-anna.buj", "Config/TaskCount=16",
                 "AutoTask0/Name=" + task, "AutoTask0/Mode=4", "AutoTask0/BackupTime=64800000 ; 18:00:00"});
  {
    // A scheduled task runs it too: the page shows the scheduler mark.
    std::unique_ptr<TTaskScheduler> scheduler;
    ASSERT_GE(ConnectTaskScheduler(scheduler), 0);
    const QString program = "/usr/bin/" + QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The task file is passed by the same full path as the one in the settings; this is the link
    // between the scheduler entry and the task on the backup page.
    auto scheduled = NewProgramTask(*scheduler, program, {"/force", task});
    scheduled->NewTrigger(TTaskTriggerType::ttDaily);
    ASSERT_GE(scheduler->TaskFolder()->RegisterTask("Documents", *scheduled, QString(), QString()), 0);
  }
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    const auto check = [&](const QString& name) {
      for (bool minimum : {false, true}) {
        form->resize(minimum ? form->minimumSize() : QSize(TBuMainForm::DefWidth, TBuMainForm::DefHeight));
        QApplication::processEvents();
        const QString shot = name + (minimum ? "-minimum" : "");
        CheckStyledWindow(*form, shot, dark);
      }
    };
    form->ShowBackupPage();
    // A page with no current task would have nothing to show a scheduler mark for, so this comes
    // before the check of the mark.
    ASSERT_FALSE(form->BackupPage()->CurrentTask().isEmpty());
    // Asks whether the mark would show if the page did, so the answer does not depend on the state
    // of the window around it.
    EXPECT_TRUE(form->BackupPage()->findChild<QToolButton*>("imgSched")->isVisibleTo(form->BackupPage()));
    check("main-window-backup-page");
    form->ShowAutoBackups(0);
    check("main-window-auto-page");
  }
  SelectDarkMode(false);
}

// The colour most pixels of the image have: a button's face.
QColor FaceColour(const QImage& image)
{
  // Converting to RGB32 makes every pixel opaque, so equal colours share one key whatever alpha
  // the grab had.
  QHash<QRgb, int> counts;
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    for (int x = 0; x < rgb.width(); ++x)
      ++counts[rgb.pixel(x, y)];
  // Zero is never a key, since opaque pixels carry 0xff in the top byte. Its count reads as 0, so
  // the first colour visited replaces it. An image without pixels leaves it at 0, which comes out
  // as black.
  QRgb face = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > counts.value(face))
      face = it.key();
  return QColor(face);
}

// The CIE 1976 colour difference of two sRGB colours: about 2 is just
// seen side by side, 10 and more at a glance.
double ColourDifference(const QColor& a, const QColor& b)
{
  // Goes from sRGB through linear light and XYZ to L*a*b*. White has f close to 1 three times,
  // which gives L = 116 - 16 = 100 with a and b near 0; black has f = 16/116 and L = 0. The two
  // are therefore about 100 apart.
  const auto lab = [](const QColor& c) {
    // Undoes the sRGB transfer curve, because the matrix below holds for linear light only. A
    // channel of 0.5 becomes about 0.214.
    const auto linear = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const double r = linear(c.redF()), g = linear(c.greenF()), bl = linear(c.blueF());
    // X and Z are divided by those of the white point so that white comes to about 1 in each. Y
    // needs no divisor, as its three weights already add up to 1.
    const double xyz[3] = {(0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047, 0.2126 * r + 0.7152 * g + 0.0722 * bl,
                           (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883};
    double f[3];
    // The cube root is replaced by a straight line for very dark values. The two meet at the
    // limit: the cube root of 216/24389 is 6/29, and the line gives (8 + 16) / 116, which is the
    // same.
    for (int i = 0; i < 3; ++i)
      f[i] = xyz[i] > 216.0 / 24389 ? std::cbrt(xyz[i]) : (24389.0 / 27 * xyz[i] + 16) / 116;
    return std::array<double, 3>{116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
  };
  const auto p = lab(a), q = lab(b);
  return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

// The mean colour of the glyph's own pixels (alpha above half).
QColor GlyphColour(const QIcon& icon)
{
  // Works on the icon itself, not on a grabbed button, so the face behind the glyph cannot mix
  // into the mean.
  const QImage image = icon.pixmap(32).toImage();
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (const QColor c = image.pixelColor(x, y); c.alpha() > 128) {
        r += c.redF();
        g += c.greenF();
        b += c.blueF();
        ++n;
      }
  // An icon with no pixel above the alpha limit gives an invalid colour instead of a division by
  // zero; the caller asserts isValid before it uses the result.
  return n == 0 ? QColor() : QColor::fromRgbF(float(r / n), float(g / n), float(b / n));
}

// The pressed page button stands out from the others (at a glance in the
// dark style, whose faces are close to the window's), and the End glyph
// has the contrast the accessibility guidelines ask of a graphic (3:1) to
// the face of its button, in both styles.
TEST_F(PagesLook, ThePressedPageButtonAndTheEndGlyphStandOutInBothStyles)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    // Opening the scheduler page makes its button the checked one and leaves the backup button as
    // the unpressed one to compare with.
    form->ShowSchedulerPage(-1);
    QApplication::processEvents();
    auto* pressed = form->findChild<QToolButton*>("sbScheduler");
    auto* other = form->findChild<QToolButton*>("sbBackup");
    auto* end = form->findChild<QToolButton*>("sbExit");
    ASSERT_TRUE(pressed && other && end);
    ASSERT_TRUE(pressed->isChecked());
    ASSERT_FALSE(other->isChecked());
    // Relies on the face covering more pixels of a button than any single colour of its glyph or
    // caption does.
    const QColor pressedFace = FaceColour(pressed->grab().toImage()), otherFace = FaceColour(other->grab().toImage());
    EXPECT_GE(ColourDifference(pressedFace, otherFace), dark ? 10 : 5)
        << pressedFace.name().toStdString() << " against " << otherFace.name().toStdString();
    const QColor glyph = GlyphColour(end->icon()), face = FaceColour(end->grab().toImage());
    ASSERT_TRUE(glyph.isValid());
    EXPECT_GE(ContrastRatio(glyph, face), 3.0) << glyph.name().toStdString() << " on " << face.name().toStdString();
    // Cuts a strip from the left edge of the window to 8 pixels beyond the scheduler button, over
    // the full height.
    SaveScreenshot(form->grab(QRect(QPoint(0, 0), QSize(pressed->geometry().right() + 8, form->height()))).toImage(),
                   QStringLiteral("main-window-page-buttons-") + (dark ? "dark" : "light"));
  }
  SelectDarkMode(false);
}

// The part of the button the glyph covers: the difference to the same
// button drawn with a clear glyph of the size the icon is drawn at.
QRect GlyphRect(QToolButton& button)
{
  // Kept to be put back below, because the button is changed for the second picture.
  const QIcon icon = button.icon();
  const QImage drawn = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Having the size of the real icon, the clear one leaves the caption and the layout where they
  // were. With another size the caption could move and would count as part of the glyph.
  QPixmap clear(icon.actualSize(button.iconSize()));
  clear.fill(Qt::transparent);
  button.setIcon(QIcon(clear));
  const QImage bare = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
  button.setIcon(icon);
  // Starts as a null rectangle and grows by each differing pixel. If the pictures are equal it
  // stays empty, which the caller asserts against. The result is in pixels of the grabbed image,
  // not in widget units.
  QRect glyph;
  for (int y = 0; y < drawn.height() && y < bare.height(); ++y)
    for (int x = 0; x < drawn.width() && x < bare.width(); ++x)
      if (drawn.pixel(x, y) != bare.pixel(x, y))
        glyph |= QRect(x, y, 1, 1);
  return glyph;
}

// Every page button draws its glyph at the full icon size, whole and clear
// of the button's edge, above its caption, in both styles.
TEST_F(PagesLook, PageButtonGlyphsAreWholeAndOfOneSize)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    SelectDarkMode(dark);
    const auto form = OpenWindow();
    for (const char* name : {"sbBackup", "sbAuto", "sbTools", "sbScheduler"}) {
      SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
      auto* button = form->findChild<QToolButton*>(name);
      ASSERT_NE(button, nullptr);
      // The glyph rectangle is in image pixels while widget sizes are in logical ones, so the
      // sizes below are multiplied by this ratio.
      const qreal ratio = button->devicePixelRatioF();
      const QRect glyph = GlyphRect(*button);
      // The longer side of the glyph must reach three quarters of this height. An icon size of 32
      // at a ratio of 2 gives 64, so 48 pixels or more.
      const QSize size = button->iconSize() * ratio;
      ASSERT_FALSE(glyph.isEmpty());
      // A narrow glyph (the brush) fills the height, a flat one the width.
      EXPECT_GE(qMax(glyph.width(), glyph.height()), size.height() * 3 / 4) << "a small glyph at the top of the button";
      // Two logical pixels that must stay free at the top, left and right, which makes 3 image
      // pixels at a ratio of 1.5.
      const int edge = int(2 * ratio);
      EXPECT_GE(glyph.top(), edge);
      EXPECT_GE(glyph.left(), edge);
      // The right side of a QRect is its last pixel, hence the extra 1. In a button 60 pixels wide
      // at a ratio of 1 the glyph may reach column 57, so that 58 and 59 stay free.
      EXPECT_LE(glyph.right(), int(button->width() * ratio) - 1 - edge);
      // Takes the caption as one line of text at the bottom. A button 60 high with a font height
      // of 16 leaves the glyph the part down to 44.
      const int captionTop = int((button->height() - button->fontMetrics().height()) * ratio);
      EXPECT_LE(glyph.bottom(), captionTop);
      SaveScreenshot(button->grab().toImage(), QStringLiteral("main-window-%1-%2").arg(name, dark ? "dark" : "light"));
    }
  }
  SelectDarkMode(false);
}

// A slot's days show whole in their field at the window's default size,
// runs of days in the short form, in each language and style; the days
// kept in the settings are the ones ticked.
TEST_F(PagesLook, ASlotsDaysShowWholeAtTheDefaultSize)
{
  // The days shown by their numbers, 1 = Monday, and "-" for a run.
  const QList<std::pair<quint32, QString>> cases{{0b0011111, "1-5"},       {0b1111111, "1-7"},
                                                 {0b1100000, "6,7"},       {0b0010101, "1,3,5"},
                                                 {0b1011011, "1,2,4,5,7"}, {0b1110111, "1-3,5-7"}};
  // Each case gets a slot of its own. The lowest bit is Monday, so 0b0010101 stands for days 1, 3
  // and 5. Three or more days in a row are shortened to a run, while two stay listed, as in "6,7".
  QStringList settings{"Config/TaskCount=16"};
  const QString task = FDir.File("documents every evening.buj");
  // The stored number has the bit 0x200 set besides the seven day bits: Monday to Friday is
  // written as 512 + 31 = 543. The field has to give back 31 alone, so the extra bit must not
  // reach the ticked days.
  for (int i = 0; i < cases.size(); ++i)
    settings << QString("AutoTask%1/Name=%2").arg(i).arg(task) << QString("AutoTask%1/Mode=3").arg(i)
             << QString("AutoTask%1/WeekDay=%2").arg(i).arg(0x200 | cases[i].first)
             << QString("AutoTask%1/BackupTime=64800000 ; 18:00:00").arg(i);
  WriteSettings(settings);
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    SelectDarkMode(run.Dark);
    const auto form = OpenWindow();
    form->resize(TBuMainForm::DefWidth, TBuMainForm::DefHeight);
    form->ShowAutoBackups(0);
    QApplication::processEvents();
    // One field serves all slots and shows the days of whichever slot is selected, so it is looked
    // up once for each window.
    auto* days = form->findChild<TCheckComboBox*>("ccWeekdays");
    ASSERT_NE(days, nullptr);
    for (int i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(QString("slot %1, %2%3").arg(i + 1).arg(run.Lang, run.Dark ? " dark" : " light").toStdString());
      // The buttons are numbered from 0, while the trace above counts the slots from 1. The click
      // selects the slot and so brings its days into the field.
      QTest::mouseClick(form->findChild<QToolButton*>(QString("AutoTaskBtn%1").arg(i)), Qt::LeftButton);
      ASSERT_TRUE(days->isVisible());
      EXPECT_EQ(days->Selected(), cases[i].first);
      QString shown;
      // Turns the pattern into the text expected in the current language: a digit becomes the
      // short day name, a hyphen the en dash, and a comma stays. "1-3,5-7" thus becomes two pairs
      // of names, each joined by a dash, with a comma between.
      for (QChar ch : cases[i].second)
        shown += ch.isDigit() ? GetShortDayName(ch.digitValue()) : ch == '-' ? QString(QChar(0x2013)) : QString(ch);
      const QString text = days->DisplayText();
      EXPECT_EQ(text, shown);
      QStyleOptionComboBox option;
      option.initFrom(days);
      // The style tells how much of the combo box is left for text once the arrow and the frame
      // are taken off; the width of the whole widget would be too generous.
      const QRect field = days->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, days);
      // The width of a space is added to that of the text, so a text that only just fills the
      // field does not pass.
      EXPECT_LE(days->fontMetrics().horizontalAdvance(' ' + text), field.width())
          << text.toStdString() << " in " << field.width() << " pixels";
    }
    // Taken after the loop, so the picture shows the last slot, with its two runs of days.
    SaveScreenshot(form->grab().toImage(), QStringLiteral("main-window-auto-page-days-%1-%2").arg(run.Lang, run.Dark ? "dark" : "light"));
  }
  SelectDarkMode(false);
}

}  // namespace
