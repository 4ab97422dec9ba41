// The device copier's window drawn offscreen in the light and the dark
// style, at its default and least size, with a device, its tree, the
// files of a folder and the types compression leaves out shown, every text
// whole (saved to $TN_SCREENSHOT_DIR).
#include "programs/gantry/forms/DeviceMain.h"

#include "tests/programs/gantry/GantryTestSupport.h"
#include "tests/support/EnvVar.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/StyleUtils.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace gantry {
namespace {

using namespace gantrytest;

TEST(GantryLook, MainWindowInLightAndDarkAtDefaultAndMinimumSize)
{
  TTempDir dir;
  TEnvVar home("HOME", QFile::encodeName(dir.File("home")));
  const QString device = MakeDevice(dir);
  SetDarkStyle(SuiteDarkStyleName);
  for (const TGalleryRun& run : GalleryRuns()) {
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    SelectDarkMode(dark);
    TGantrySetup setup;
    setup.SettingsFolder = dir.File("settings/");
    setup.IniName = setup.SettingsFolder + "Gantry.ini";
    TMainForm form(setup, std::make_unique<TPortableDeviceManager>(std::make_unique<gantry::TFolderDeviceSource>(
                                  QList<gantry::TFolderDevice>{{QStringLiteral("Annas Handy"), device}})));
    form.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.lbDevices->count() == 1; }, 10000));
    QTest::mouseClick(form.lbDevices->viewport(), Qt::LeftButton, {},
                      form.lbDevices->visualItemRect(form.lbDevices->item(0)).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.Busy(); }, 20000));
    QTreeWidgetItem* storage = form.tvObjects->topLevelItem(0)->child(0);
    QTest::mouseClick(form.tvObjects->viewport(), Qt::LeftButton, {}, form.tvObjects->visualItemRect(storage).center());
    storage->setExpanded(true);
    ASSERT_GT(form.tvObjects->topLevelItem(0)->childCount(), 0);
    // Compression on: its list of types shows, which the least size must not cut.
    QTest::mouseClick(form.cbComp, Qt::LeftButton, {}, QPoint(8, form.cbComp->height() / 2));
    ASSERT_TRUE(form.NoCompList->isVisible());
    CheckStyledWindow(form, "gantry-main", dark);
    form.resize(form.minimumSizeHint());
    CheckStyledWindow(form, "gantry-main-minimum", dark);
    // Every type lies within the list's width; what does not fit is reached by scrolling down.
    form.NoCompList->doItemsLayout();
    for (int i = 0; i < form.NoCompList->count(); ++i) {
      const QRect r = form.NoCompList->visualItemRect(form.NoCompList->item(i));
      EXPECT_LE(r.right(), form.NoCompList->viewport()->width()) << form.NoCompList->item(i)->text().toStdString();
      EXPECT_GE(r.left(), 0);
    }
  }
  SelectDarkMode(false);
}

// The options say what the suite does on Linux.
TEST(GantryLook, NoTextNamesAnotherSystemsFeature)
{
  TTempDir dir;
  TEnvVar home("HOME", QFile::encodeName(dir.File("home")));
  TGantrySetup setup;
  setup.SettingsFolder = dir.File("settings/");
  setup.IniName = setup.SettingsFolder + "Gantry.ini";
  TMainForm form(setup, std::make_unique<TPortableDeviceManager>(FolderSource(MakeDevice(dir))));
  form.show();
  EXPECT_EQ(ForeignSystemTexts(form), QStringList());
  form.close();
}

}  // namespace
}  // namespace gantry
