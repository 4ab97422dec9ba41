/*
 * Drives the restore window through its controls: a test puts settings into files of the private
 * home, opens the form with command-line options, and checks what the controls show. Most then
 * press the quit button and look at what reached the disk. Settings must be written before Open,
 * since the checks right after it expect the stored values on screen. Saved files are read back
 * with Python's configparser, a reader independent of the program's own. TnSettings and the dark
 * style belong to the process and not to a form, so they outlast the window that set them.
 */
#include "RavelinWindowFixture.h"

#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"
#include "ui/ListControls.h"
#include "ui/StyleUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>

#include <gtest/gtest.h>

using ravelin::TMainForm;

TEST_F(TRavelinWindowTest, SettingsAndOptionsSetTheControlsAndQuitWritesThemBack)
{
  // Unpack is a set of bits. The stored 9 is 8 + 1 and shows as gzip and decrypt ticked with zip
  // clear; the later click on ZipUnpackCB adds 2, which makes the 11 expected in the saved file.
  WriteIni(IniName(), {"Config/Unpack=9", "Config/ReadProtected=0", "Config/SubDirs=0", "Config/ZipDir=1",
                       "Config/Target=/restore/here", "Config/Mode=2", "Config/Custom=kept",
                       "Destination/History0=/restore/older", "FileFilter/History0=*.doc"});
  WriteIni(FHome.Config() + "tarnwick.ini", {"Config/BufferSize=131072", "Printer/FontSize=14"});
  // The folder's copies keep "gz/gze" and "enc files" ticked.
  QFile(Backup() + "/x.gz").open(QIODevice::WriteOnly);
  QFile(Backup() + "/y.enc").open(QIODevice::WriteOnly);
  const auto form = Open({"/dir", "/path:" + Backup()});

  EXPECT_TRUE(form->rbDirs->isChecked()) << "the option overrides the stored mode";
  EXPECT_EQ(form->pcMain->currentWidget(), form->tsDirectories);
  EXPECT_EQ(form->edFolder->currentText(), Backup() + "/");
  EXPECT_TRUE(form->GzUnPackCB->isChecked());
  EXPECT_FALSE(form->ZipUnpackCB->isChecked());
  EXPECT_TRUE(form->cbDecrypt->isChecked());
  EXPECT_FALSE(form->cbProtected->isChecked());
  EXPECT_FALSE(form->cbSubdirs->isChecked());
  EXPECT_TRUE(form->cbCreationTime->isVisible());
  EXPECT_EQ(form->cbTarget->currentText(), "/restore/here");
  EXPECT_EQ(ComboItems(form->cbTarget).Texts(), (QStringList{"/restore/here", "/restore/older"}));
  EXPECT_TRUE(form->windowTitle().startsWith("Restore files from backup")) << form->windowTitle().toStdString();
  EXPECT_EQ(TnSettings.CopySettings.BufferSize, 131072);
  EXPECT_EQ(TnSettings.PrinterSettings.FontSize, 14);

  QTest::mouseClick(form->bbZipMode, Qt::LeftButton);
  EXPECT_EQ(form->pcMain->currentWidget(), form->tsZipArchive);
  EXPECT_TRUE(form->windowTitle().startsWith("Restore files from zip archive"));
  EXPECT_TRUE(form->rbZipDir->isChecked());
  // Back to the directory page first, so that Mode is saved from its radio buttons: rbFiles gives
  // 0, neither the stored 2 nor the choice made by "/dir".
  QTest::mouseClick(form->bbDirMode, Qt::LeftButton);
  QTest::mouseClick(form->ZipUnpackCB, Qt::LeftButton);
  QTest::mouseClick(form->rbFiles, Qt::LeftButton);
  Quit(*form);

  const QJsonObject file = ReadWithConfigparser(IniName());
  const QJsonObject config = file["Config"].toObject();
  EXPECT_EQ(config["Mode"].toString(), "0");
  EXPECT_EQ(config["Source"].toString(), Backup() + "/");
  EXPECT_EQ(config["Unpack"].toString(), "11");
  EXPECT_EQ(config["ReadProtected"].toString(), "0");
  EXPECT_EQ(config["ZipDir"].toString(), "1");
  // The target was typed in without a closing slash and is saved with one.
  EXPECT_EQ(config["Target"].toString(), "/restore/here/");
  EXPECT_EQ(config["Custom"].toString(), "kept") << "keys of others stay";
  EXPECT_EQ(file["FileFilter"].toObject()["History0"].toString(), "*.doc");
  // The current target heads the list, so the older entry moves from History0 to History1.
  EXPECT_EQ(file["Destination"].toObject()["History1"].toString(), "/restore/older");
  EXPECT_EQ(file["Unicode"].toObject()["Program"].toString(), "Ravelin");
}

TEST_F(TRavelinWindowTest, TheZipOptionOpensTheZipPageOnTheFoldersArchives)
{
  // Both stored values have to give way: "/zip" with a folder selects rbZipFile in spite of
  // ZipDir=1, and the folder's "*.zip" pattern replaces the last archive, on screen and in the
  // saved file.
  WriteIni(IniName(), {"Config/ZipDir=1", "Config/LastZipArchive=/old/set.zip", "ZipArchives/History0=/old/set.zip"});
  const auto form = Open({"/zip", "/path:" + Backup()});
  EXPECT_TRUE(form->OnZipPage());
  EXPECT_TRUE(form->rbZipFile->isChecked());
  EXPECT_EQ(form->edZipArchive->currentText(), Backup() + "/*.zip");
  EXPECT_FALSE(form->cbCreationTime->isVisibleTo(form.get()));
  Quit(*form);
  EXPECT_EQ(ReadWithConfigparser(IniName())["Config"].toObject()["LastZipArchive"].toString(), Backup() + "/*.zip");
}

TEST_F(TRavelinWindowTest, StoredScheduleModeInsideAnArchiveStartsAsWholeDirectory)
{
  // Mode 2 is the schedule mode, as the second half shows. With a source inside an archive the
  // form falls back to rbDirs but keeps the source path unchanged.
  WriteIni(IniName(), {"Config/Mode=2", "Config/Source=/backup/set.zip/docs/"});
  const auto started = Open({});
  EXPECT_TRUE(started->rbDirs->isChecked());
  EXPECT_EQ(started->edFolder->currentText(), "/backup/set.zip/docs/");
  started->close();

  WriteIni(IniName(), {"Config/Mode=2", "Config/Source=/backup/docs/"});
  EXPECT_TRUE(Open({})->rbSched->isChecked());
}

TEST_F(TRavelinWindowTest, TheWindowOpensInsideTheScreenAtItsStoredSize)
{
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  WriteIni(IniName(), {"Config/Left=" + QString::number(area.left()), "Config/Top=" + QString::number(area.top()),
                       "Config/Width=640", "Config/Height=560", "Config/PixelsPerInch=96"});
  auto form = Open({});
  EXPECT_EQ(form->pos(), area.topLeft() + QPoint(50, 50)) << "a window at the edge is moved in";
  EXPECT_EQ(form->size(), QSize(640, 560));
  // Taken after the window was moved in, so the saved Left must be the place really used and not
  // the one read from the file.
  const QPoint place = form->pos();
  Quit(*form);
  const QJsonObject config = ReadWithConfigparser(IniName())["Config"].toObject();
  EXPECT_EQ(config["Left"].toString(), QString::number(place.x()));
  EXPECT_EQ(config["Width"].toString(), "640");

  WriteIni(IniName(), {"Config/PixelsPerInch=144"});
  form = Open({});
  EXPECT_EQ(form->size(), QSize(720, 560)) << "stored at another DPI: the designed size";
}

TEST_F(TRavelinWindowTest, DarkOptionOrTheSharedSettingChooseTheStyle)
{
  // With no session bus to reach, the real desktop cannot answer for its colour scheme, and
  // GTK_THEME is left to make it a dark one.
  TEnvVar bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
  TEnvVar theme("GTK_THEME", "Adwaita:dark");
  Open({})->close();
  EXPECT_FALSE(IsStyled()) << "no DarkMode in Tarnwick.cfg";
  Open({"/da"})->close();
  EXPECT_TRUE(IsStyled());
  // The style stays on after the form closes. Unless it is switched off here, the next check would
  // pass on what "/da" left behind.
  SelectDarkMode(false);
  WriteIniBool(CfgFileName(), "Config", "DarkMode", true);
  Open({})->close();
  EXPECT_TRUE(IsStyled()) << "DarkMode on a dark desktop";
  SelectDarkMode(false);
}

TEST_F(TRavelinWindowTest, AFailedSaveIsShownAndLeavesTheOldFile)
{
  WriteIni(IniName(), {"Config/Mode=2"});
  const QByteArray before = ReadWholeFile(IniName());
  // "/dir" changes the mode from the stored 2, so a save that got through would alter the file.
  // The form opens before the folder is locked, which leaves the save on quitting to meet the
  // refusal.
  const auto form = Open({"/dir"});
  TUnwritableDir locked(FHome.Config());
  if (!locked.Ok())
    GTEST_SKIP() << "no way to make a folder refuse files here";
  QString message;
  // Has to be in place before the click, because the message appears while Quit is still running.
  CatchMessage(message);
  Quit(*form);
  EXPECT_TRUE(message.contains("Ravelin.ini")) << message.toStdString();
  EXPECT_EQ(ReadWholeFile(IniName()), before);
}

TEST_F(TRavelinWindowTest, FilesOpenedForViewingLiveInAPrivateFolderEmptiedAtClose)
{
  const auto form = Open({});
  const QString temp = form->Files().TempDir;
  ASSERT_FALSE(temp.isEmpty());
  EXPECT_TRUE(temp.endsWith("/TnRest/"));
  // Without its last slash the path names TnRest itself, so absolutePath gives the folder above
  // it, whose permissions are the ones checked.
  const QFileInfo programTemp(QFileInfo(temp.chopped(1)).absolutePath());
  EXPECT_FALSE(programTemp.permissions() & (QFile::ReadOther | QFile::ReadGroup | QFile::WriteOther))
      << programTemp.absoluteFilePath().toStdString();
  TTempDir scratch;
  // A file in a subfolder shows that the emptying goes below the top level. The form still exists
  // at the final check, so closing it must be enough.
  QDir().mkpath(temp + "sub");
  QFile::copy(scratch.Write("a.txt", "x"), temp + "sub/a.txt");
  Quit(*form);
  EXPECT_TRUE(QDir(temp).isEmpty());
}
