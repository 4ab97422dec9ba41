// The watchdog's main window and the tray's info dialog drawn offscreen in
// the light and the dark style, at the default and the minimum size, with
// every text whole (saved to $TN_SCREENSHOT_DIR for review).
#include "SentrelWindowFixture.h"

#include "foundation/ProgramState.h"
#include "ui/StyleUtils.h"
#include "ui/SystemTray.h"

#include <QCheckBox>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

using namespace sentrel;

TEST_F(TSentrelWindowTest, LookOfTheMainWindowAndTheTrayInfo)
{
  QDir().mkpath(Home("src2"));
  Spec.Sources = {Src(), Home("src2")};
  Spec.Compress = 2;
  WriteTask(Task(), Spec);
  {
    TUnicodeIniFile ini(IniName(), TIniOpen::ForWrite);
    TSentrelConfig c;
    c.Interval = 400;
    c.Entries = {{Task(), Src(), 2, true, {"letters/anna.odt", "notes.txt"}, {}},
                 {Task(), Home("src2"), 0, false, {}, {}}};
    WriteSentrelConfig(ini, c);
    ini.Save();
  }
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    auto form = Open();
    form->cbWriteLog->setChecked(true);
    CheckStyledWindow(*form, "sentrel-main", dark);
    form->resize(form->minimumSizeHint());
    CheckStyledWindow(*form, "sentrel-main-minimum", dark);

    QTest::mouseClick(form->bbStart, Qt::LeftButton);
    ASSERT_TRUE(form->bbStop->isEnabled());
    ASSERT_TRUE(ServeEventsUntil([&] { return !form->laCount->text().isEmpty(); }, 5000));
    CheckStyledWindow(*form, "sentrel-main-monitoring", dark);
    if (!form->cbSysTray->isChecked())
      form->cbSysTray->click();
    QTest::mouseClick(form->bbQuit, Qt::LeftButton);  // into the background
    QSystemTrayIcon* icon = TrayIconOf(form.get(), 2);
    ASSERT_NE(icon, nullptr);
    emit icon->activated(QSystemTrayIcon::Trigger);
    ASSERT_NE(form->TrayInfo(), nullptr);
    CheckStyledWindow(*form->TrayInfo(), "sentrel-tray-info", dark);
    form->TrayInfo()->close();
    form->pmiQuit->trigger();
  }
  SelectDarkMode(false);
}
