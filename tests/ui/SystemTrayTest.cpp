// The tray half of the shell services, without a desktop (offscreen): the
// icon's state, its owner, and the program kind of a widget program.

#include "foundation/DesktopUtils.h"
#include "ui/SystemTray.h"

#include <QApplication>
#include <QObject>
#include <QPixmap>
#include <gtest/gtest.h>

#include <memory>

namespace {

QIcon RedIcon()
{
  QPixmap p(16, 16);
  p.fill(Qt::red);
  return QIcon(p);
}

}  // namespace

TEST(TrayIcon, KeepsItsCutTipUntilDeletedAndAnswersForItsState)
{
  QObject owner;
  const QString tip(200, u't');
  EXPECT_EQ(AddTrayIcon(&owner, 7, {}, RedIcon(), QString(), QString(), tip, false),
            QSystemTrayIcon::isSystemTrayAvailable());
  QSystemTrayIcon* icon = TrayIconOf(&owner, 7);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), tip.left(127));
  EXPECT_FALSE(icon->icon().isNull());
  EXPECT_EQ(TrayIconOf(&owner, 8), nullptr);

  // An empty title shows no balloon, and still answers for the icon.
  EXPECT_TRUE(ShowTrayBalloon(&owner, 7, QString(), "text", true));
  EXPECT_TRUE(ModifyTrayIcon(&owner, 7, QIcon(), "new tip", false));
  EXPECT_EQ(icon->toolTip(), "new tip");
  EXPECT_FALSE(icon->icon().isNull());  // no icon given: the old one stays
  EXPECT_TRUE(ChangeTrayIcon(&owner, 7, RedIcon(), false));
  EXPECT_EQ(icon->toolTip(), "new tip");

  EXPECT_TRUE(DeleteTrayIcon(&owner, 7));
  EXPECT_EQ(TrayIconOf(&owner, 7), nullptr);
  EXPECT_FALSE(ModifyTrayIcon(&owner, 7, RedIcon(), "tip", false));
  EXPECT_FALSE(ShowTrayBalloon(&owner, 7, "title", "text", false));
  EXPECT_FALSE(DeleteTrayIcon(&owner, 7));
}

TEST(TrayIcon, GoesWithItsOwner)
{
  auto owner = std::make_unique<QObject>();
  QObject* key = owner.get();
  AddTrayIcon(key, 1, {}, RedIcon(), QString(), QString(), "tip", false);
  ASSERT_NE(TrayIconOf(key, 1), nullptr);
  owner.reset();
  EXPECT_EQ(TrayIconOf(key, 1), nullptr);
}

TEST(TrayIcon, ActivationReachesTheCallback)
{
  QObject owner;
  QSystemTrayIcon::ActivationReason seen = QSystemTrayIcon::Unknown;
  AddTrayIcon(&owner, 2, [&](QSystemTrayIcon::ActivationReason r) { seen = r; }, RedIcon(), QString(), QString(),
              "tip", false);
  ASSERT_NE(TrayIconOf(&owner, 2), nullptr);
  emit TrayIconOf(&owner, 2)->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(seen, QSystemTrayIcon::DoubleClick);
}

TEST(Taskbar, WithoutAPanelTheEdgeIsUnknown)
{
  // The offscreen screen has no panel: its work area is the whole screen.
  const TTaskbarPos pos = GetTaskbarPosition();
  EXPECT_EQ(pos.Edge, -1);
  EXPECT_TRUE(pos.Rect.isEmpty());
}

TEST(ExeType, AProgramThatLinksAWindowToolkitIsAGuiProgram)
{
  EXPECT_EQ(GetExeType(QApplication::applicationFilePath()), etGuiProgram);
  EXPECT_FALSE(IsConsoleProgram(QApplication::applicationFilePath()));
}
