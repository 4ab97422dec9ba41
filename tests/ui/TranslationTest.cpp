/*
 * Runs the program's translation with the built German catalogue and checks forms, plain text
 * functions, the message box and the language menu. The fixture starts in German through a
 * command-line switch, and the tests then change the language while windows exist. Forms register
 * with TranslateComponent() and follow a later ChangeLanguage() once pending events have run,
 * whereas text functions give the new language on their next call. Language, translate function
 * and locale are global, so the fixture puts them back after each test.
 */
#include "foundation/DriveUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "tests/support/GlobalState.h"
#include "tests/support/ProgramHome.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/FormTranslation.h"
#include "ui/LanguageMenu.h"
#include "ui/ShowMessageDlg.h"
#include "foundation/TextLocale.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A window of a program whose design texts are the suite's own texts.
class TTaskResultForm : public QDialog {
public:
  TTaskResultForm()
  {
    setWindowTitle("Information");
    auto* layout = new QVBoxLayout(this);
    laResult = new QLabel("Errors during backup", this);
    laReason = new QLabel("The backup was aborted by the user or due to an error", this);
    cbCheck = new QCheckBox("Invalid task configuration", this);
    cbCheck->setToolTip("Help is not available on this system!");
    laData = new QLabel(this);
    btClose = new QPushButton("&Close", this);
    // The element type is spelled out because the members are pointers to different classes, from
    // which no common type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{laResult, laReason, cbCheck, laData, btClose})
      layout->addWidget(w);
    // Called after the design texts are set, since these English texts are what gets looked up.
    // The form also follows later language changes without a further call.
    TranslateComponent(this);
    laData->setText("Cancel");  // a text the program sets itself is its own
  }
  QLabel* laResult;
  QLabel* laReason;
  QLabel* laData;
  QCheckBox* cbCheck;
  QPushButton* btClose;
};

// The catalogue is a build product, so the tests are skipped where it is absent. GoogleTest calls
// TearDown() after a skip as well, so it has to cope with a translation that was never
// initialised.
class Translation : public ::testing::Test {
protected:
  void SetUp() override
  {
    const QString mo = ProgDataDir() + "locale/de/LC_MESSAGES/Units.mo";
    if (!QFileInfo::exists(mo))
      GTEST_SKIP() << "catalogue not built: " << mo.toStdString();
    // Started as "tarnwick /lang:de", with the settings in a fresh home.
    InitTranslation(FHome.Config(), "Tarnwick.cfg", {RtlDomain, "Indy10", UnitsDomain}, {"/lang:de"});
  }
  void TearDown() override
  {
    // Switches back while the translate function is still installed; removing the function and
    // restoring the locales come afterwards.
    ChangeLanguage("en");
    SetTranslateFunc(nullptr);
    QLocale::setDefault(FDefaultLocale);
    UseDefaultTextLocale();
  }
  TProgramHome FHome;
  // A default-constructed QLocale takes the default in force, here the one from before SetUp()
  // changes it.
  QLocale FDefaultLocale;
  // the date and time forms the language set, as they were
  TSavedValue<QString> FDate{TnDateFormat}, FPickerDate{TnPickerDateFormat}, FShortTime{TnShortTimeFormat},
      FLongTime{TnLongTimeFormat}, FPickerTime{TnPickerTimeFormat};
};

// Handling one event can post others, such as a new layout after a changed text, so a single round
// may not be enough.
void Settle()
{
  for (int i = 0; i < 3; ++i)
    QCoreApplication::processEvents();
}

}  // namespace

TEST_F(Translation, ProgramStartedInGermanShowsGermanTextsAndSwitchesWhileItRuns)
{
  EXPECT_EQ(CurrentLangCode(), "de");
  TTaskResultForm form;
  form.show();
  Settle();
  EXPECT_EQ(form.windowTitle(), "Information");
  EXPECT_EQ(form.laResult->text(), "Fehler bei der Sicherung");
  EXPECT_EQ(form.laReason->text(), "Die Sicherung wurde vom Benutzer oder wegen eines Fehlers abgebrochen");
  EXPECT_EQ(form.cbCheck->text(), QString::fromUtf8("Ungültige Aufgabeneinstellungen"));
  EXPECT_EQ(form.cbCheck->toolTip(), QString::fromUtf8("Die Hilfe ist auf diesem System nicht verfügbar!"));
  EXPECT_EQ(form.btClose->text(), QString::fromUtf8("&Schließen"));
  EXPECT_EQ(form.laData->text(), "Cancel");
  SaveScreenshot(form.grab().toImage(), "translation-form-de");

  // The open form is switched, not rebuilt. Its labels are read after Settle(), when the change
  // has reached them.
  EXPECT_EQ(ChangeLanguage("en"), "en");
  Settle();
  EXPECT_EQ(form.laResult->text(), "Errors during backup");
  EXPECT_EQ(form.btClose->text(), "&Close");
  EXPECT_EQ(form.cbCheck->toolTip(), "Help is not available on this system!");
  EXPECT_EQ(form.laData->text(), "Cancel");
  SaveScreenshot(form.grab().toImage(), "translation-form-en");

  // An unknown catalogue still makes "fr" the current language, and the switch to German below
  // shows that it can be left again.
  EXPECT_EQ(ChangeLanguage("fr"), "fr");  // no French catalogue: the built-in texts, no error
  Settle();
  EXPECT_EQ(form.laResult->text(), "Errors during backup");

  ChangeLanguage("de");
  Settle();
  EXPECT_EQ(form.laResult->text(), "Fehler bei der Sicherung");
  // The command line chose the language: the configuration file keeps none.
  EXPECT_FALSE(QFileInfo::exists(FHome.Config() + "Tarnwick.cfg"));
}

// The shared dialogs' forms take the texts they share with the program
// from its catalogue; a text of their own domain comes first.
TEST_F(Translation, AFormOfTheDialogsDomainFindsTheProgramsTexts)
{
  QDialog form;
  auto* summary = new QCheckBox("Error summary", &form);
  auto* own = new QLabel("Select directory", &form);
  // Both lookups happen in one call: "Select directory" is found in the given domain, while "Error
  // summary" comes from the program's catalogue as a fallback.
  TranslateComponent(&form, DialogsDomain);
  EXPECT_EQ(summary->text(), QString::fromUtf8("Fehlerübersicht"));
  EXPECT_EQ(own->text(), DomainText(DialogsDomain, "Select directory"));
  // Rules out that both sides of the comparison above are merely the untranslated text.
  EXPECT_NE(own->text(), "Select directory");
  // DialogText() also falls back to the program's catalogue; DomainText() stays within one domain
  // and returns the text unchanged if it is not there.
  EXPECT_EQ(DialogText("Mode:"), "Modus:");
  EXPECT_EQ(DomainText(DialogsDomain, "Mode:"), "Mode:") << "the catalogue of one domain alone";
  ChangeLanguage("en");
  Settle();
  EXPECT_EQ(summary->text(), "Error summary");
}

TEST_F(Translation, TaskTextsAndDriveFoldersFollowTheLanguage)
{
  EXPECT_EQ(GetTaskTypeName("daily.buj"), "Sicherungsaufgabe");
  EXPECT_EQ(GetDestModeText(4, 0), "ZIP-Archiv(e) - Alle Dateien in ein ZIP-Archiv");
  EXPECT_EQ(GetLogModeText(2 + 0x40), "Lang (P)");
  EXPECT_EQ(GetDriveFolderMask(), "Lw?");
  // No Settle() is needed, since these functions look the text up when called and no window has to
  // be updated.
  ChangeLanguage("en");
  EXPECT_EQ(GetTaskTypeName("daily.buj"), "Backup task");
  EXPECT_EQ(GetDriveFolderMask(), "Drv?");
}

TEST_F(Translation, MessageBoxShowsGermanTitleAndButtons)
{
  UseWindowMessages(true);
  // The box is gone once ConfirmMessage() returns, so the callback copies out what is checked
  // later.
  QString title, yes, no;
  QImage shot;
  // The timer fires inside the modal loop of ConfirmMessage(); it must be started first because
  // that call blocks.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<TShowMsgDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    yes = box->btCenter->text();
    no = box->btClose->text();
    shot = box->grab().toImage();
    // Return goes to the text label, not to a button, and must still answer yes.
    QTest::keyClick(box->stInfo, Qt::Key_Return);
  });
  EXPECT_TRUE(ConfirmMessage(QString::fromUtf8("Soll der Auftrag „Täglich“ gelöscht werden?")));
  // Turned off again here, as the fixture's TearDown() does not reset it.
  UseWindowMessages(false);
  EXPECT_EQ(title, QString::fromUtf8("Bestätigen"));
  EXPECT_EQ(yes, "&Ja");
  EXPECT_EQ(no, "&Nein");
  SaveScreenshot(shot, "translation-msgbox-de");
}

TEST_F(Translation, LanguageMenuListsTheTranslationsByTheirNamesInTheLanguageInUse)
{
  QMenu menu;
  menu.addAction("&Preferences");
  TLanguageList list(ProgDataDir(), LanguageListName);
  list.SetMenu(&menu);
  TLangCodeString picked;
  list.SetOnLanguageItemClick([&](QMenu*, const TLangCodeString& code) { picked = code; });
  EXPECT_TRUE(list.LoadLanguageNames(CurrentLangCode()));

  const QList<QAction*> items = menu.actions();
  // The menu's own entry, a separator, the system default and two languages make five.
  ASSERT_EQ(items.size(), 5);
  EXPECT_TRUE(items[1]->isSeparator());
  EXPECT_EQ(items[2]->text(), "&Systemvorgabe");
  EXPECT_EQ(items[3]->text(), "Deutsch");
  EXPECT_EQ(items[4]->text(), "Englisch");
  EXPECT_TRUE(items[3]->isChecked());
  EXPECT_EQ(list.CurrentLanguage(), "Deutsch");

  // The click handler merely reports the code; changing the language and reloading the names are
  // left to the caller.
  items[4]->trigger();
  EXPECT_EQ(picked, "en");
  ChangeLanguage(picked);
  EXPECT_FALSE(list.LoadLanguageNames("en"));  // no translated list for English: the list's own names
  // The actions are fetched again because loading rebuilds the list's entries. Still five means
  // the old ones were replaced; adding to them would give nine.
  const QList<QAction*> after = menu.actions();
  ASSERT_EQ(after.size(), 5);
  EXPECT_EQ(after[2]->text(), "&System default");
  EXPECT_EQ(after[4]->text(), "English");
  EXPECT_TRUE(after[4]->isChecked());

  list.SetSelectedLanguageCode("xx");  // not in the list: nothing changes
  EXPECT_EQ(list.SelectedLanguageCode(), "en");
  // An empty language code has no translated list either.
  EXPECT_FALSE(list.LoadLanguageNames(""));
}
