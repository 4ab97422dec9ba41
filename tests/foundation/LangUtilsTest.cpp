/*
 * Checks how the program chooses, stores and applies its interface language, and how it reads
 * environment variables in paths, Windows language identifiers and language lists. Start points
 * the program at a configuration file in the test's own home and runs the choice; a test then
 * looks at the code chosen, or calls ChangeLanguage and looks at the file, the texts and the
 * number forms. A language choice reaches process-wide state such as the translate function, the
 * default locale and the date forms, so a test that makes one has to put all of that back.
 */
#include "foundation/IniFileUtils.h"
#include "foundation/LangUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/DayNames.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/NumberUtils.h"
#include "foundation/ProgUtils.h"
#include "foundation/Translation.h"
#include "platform/GetText.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GlobalState.h"
#include "tests/support/ProgramHome.h"
#include "foundation/TextLocale.h"

#include <gtest/gtest.h>

namespace {

// A home whose desktop language is German, with no language variables
// besides LANG; the text lookup is the identity again afterwards.
class LanguageStart : public ::testing::Test {
protected:
  // Runs after the members are constructed, so FHome already names the test's own home.
  void SetUp() override { QDir().mkpath(FHome.Config()); }
  void TearDown() override
  {
    SetTranslateFunc(nullptr);
    // FDefaultLocale was taken before the test chose a language, so this undoes the change for the
    // tests that follow in the same process.
    QLocale::setDefault(FDefaultLocale);
    UseDefaultTextLocale();
  }
  // The name is joined without a separator, so Config() has to end in a slash. It is the same file
  // that InitTranslation is given by name below.
  QString Cfg() const { return FHome.Config() + "Tarnwick.cfg"; }
  // ChooseStartLanguage receives only the arguments, so the configuration file has to be named
  // first for a stored choice to be found.
  TLangCodeString Start(const QStringList& args)
  {
    SetCfgFileName(Cfg());
    return ChooseStartLanguage(args);
  }

  TProgramHome FHome;
  QLocale FDefaultLocale;
  // the date and time forms the language set, as they were
  TSavedValue<QString> FDate{TnDateFormat}, FPickerDate{TnPickerDateFormat}, FShortTime{TnShortTimeFormat},
      FLongTime{TnLongTimeFormat}, FPickerTime{TnPickerTimeFormat};
  // LANGUAGE, LC_ALL and LC_MESSAGES outrank LANG in the usual lookup. A value from the shell that
  // runs the tests would otherwise win over the German desktop.
  TEnvVar FLanguage{"LANGUAGE", QByteArray()};
  TEnvVar FAll{"LC_ALL", QByteArray()};
  TEnvVar FMessages{"LC_MESSAGES", QByteArray()};
  TEnvVar FLang{"LANG", "de_DE.UTF-8"};
};

}  // namespace

// An unusable value falls through to the next source instead of ending the search: "/lang:./" with
// "it" stored gives "it", while "/lang:../../etc" with no file gives the desktop's "de". Longer
// values are cut to two letters and capitals become small ones.
TEST_F(LanguageStart, CommandLineThenConfigurationThenDesktopAndOnlyTwoLetterCodes)
{
  const struct {
    const char* what;
    QStringList args;
    const char* stored;  // LangID in the configuration file; nullptr: no file
    const char* expected;
  } cases[] = {
      {"six letters give their first two", {"/lang:french"}, "it", "fr"},
      {"option in capitals", {"-LANG:nl"}, nullptr, "nl"},
      {"stored choice", {}, "it", "it"},
      {"stored choice of three letters", {}, "ital", "it"},
      {"path in the option", {"/lang:../../etc"}, nullptr, "de"},
      {"path in the option, stored choice", {"/lang:./"}, "it", "it"},
      {"capital code", {"/lang:DE"}, nullptr, "de"},
      {"path in the file", {}, "..", "de"},
      {"digits in the file", {}, "d1", "de"},
      {"nothing anywhere", {}, nullptr, "de"},
  };
  for (const auto& c : cases) {
    // Without this the LangID of the row before would still be there, and the rows with nullptr
    // would not test a start without a file.
    QFile::remove(Cfg());
    if (c.stored)
      WriteIniString(Cfg(), "Language", "LangID", c.stored);
    EXPECT_EQ(Start(c.args), c.expected) << c.what;
    EXPECT_EQ(CurrentLangCode(), c.expected) << c.what;
  }
  // "C" names no language, so the expected code is whatever GetUILanguageCode reports and not a
  // fixed one.
  TEnvVar c("LANG", "C");
  QFile::remove(Cfg());
  EXPECT_EQ(Start({}), GetUILanguageCode());
}

// Whether ChangeLanguage writes LangID depends on the start before it: after "/lang:fr" the change
// to "it" leaves no key, after a start without the option the same change is stored.
TEST_F(LanguageStart, ChoiceIsStoredOnlyWhenTheCommandLineNamedNoLanguage)
{
  WriteIniString(Cfg(), "Config", "DarkMode", "1");
  Start({"/lang:fr"});
  ChangeLanguage("it");
  EXPECT_FALSE(TMemIniFile(Cfg()).ValueExists("Language", "LangID"));

  Start({});
  EXPECT_EQ(ChangeLanguage("it"), "it");
  EXPECT_EQ(ReadIniString(Cfg(), "Language", "LangID", "?"), "it");
  EXPECT_EQ(ReadIniString(Cfg(), "Config", "DarkMode", "?"), "1");  // other sections stay

  // "System default": an empty LangID, and the next start takes the desktop's language.
  EXPECT_EQ(ChangeLanguage(""), "de");
  // A missing key would give the "?", so this shows that LangID is still there with an empty
  // value.
  EXPECT_EQ(ReadIniString(Cfg(), "Language", "LangID", "?"), "");
  EXPECT_EQ(Start({}), "de");
}

TEST_F(LanguageStart, TextsComeFromTheCataloguesOfTheStartLanguageAndChangeWithIt)
{
  TN_REQUIRE_TOOL("msgfmt");
  const QString po = FHome.Path("Units.po");
  QFile f(po);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The entry with the empty msgid is the catalogue's header, which states the character set of
  // the texts.
  f.write("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
          "msgid \"Errors during backup\"\nmsgstr \"Fehler bei der Sicherung\"\n");
  // msgfmt is another process and sees only what has been flushed, so the file is closed before it
  // runs.
  f.close();
  // msgfmt does not create folders, so the path of its output has to exist.
  QDir().mkpath(FHome.Path("data/locale/de/LC_MESSAGES"));
  ASSERT_EQ(RunTool("msgfmt", {"-o", FHome.Path("data/locale/de/LC_MESSAGES/Units.mo"), po}).ExitCode, 0);
  // Set before InitTranslation, so that the catalogues are found below the test's folder from the
  // start.
  SetProgDataDirForTesting(FHome.Path("data"));

  InitTranslation(FHome.Config(), "Tarnwick.cfg", {"RTL", "Units"}, {"/lang:de"});
  EXPECT_EQ(CfgFileName(), Cfg());
  EXPECT_EQ(_("Errors during backup"), "Fehler bei der Sicherung");
  // The translation belongs to the domain Units. Asked for in "dialogs", the same text comes back
  // untranslated.
  EXPECT_EQ(DomainText("dialogs", "Errors during backup"), "Errors during backup");

  EXPECT_EQ(ChangeLanguage("fr"), "fr");  // no catalogue: the built-in texts, no error
  EXPECT_EQ(_("Errors during backup"), "Errors during backup");
  ChangeLanguage("de");
  EXPECT_EQ(_("Errors during backup"), "Fehler bei der Sicherung");
  // The fixture's teardown does not reset the data folder, so the test does it.
  SetProgDataDirForTesting(QString());
}

// The rows run German, English and German again, so a separator or day name left over from the
// language before would show in the next row.
TEST_F(LanguageStart, NumbersSizesAndDatesFollowTheChosenLanguageWhileStoredFormsStay)
{
  // Started in German on a desktop whose own locale has a decimal point.
  InitTranslation(FHome.Config(), "Tarnwick.cfg", {"RTL", "Units"}, {"/lang:de"});
  const TDateTime when = DateTimeFromQt(QDateTime(QDate(2026, 12, 17), QTime(20, 18, 9)));
  // The cast drops less than one byte, far too little to change the two decimals shown.
  const qint64 size = qint64(41.26 * 1024 * 1024 * 1024);
  const struct {
    const char* lang;
    const char* size;
    const char* smallSize;
    const char* grouped;
    const char* date;
    const char* day;
  } cases[] = {
      {"de", "41,26 GiB", "1,50 KiB", "1.234.567,50", "17.12.2026", "Montag"},
      {"en", "41.26 GiB", "1.50 KiB", "1,234,567.50", "", "Monday"},
      {"de", "41,26 GiB", "1,50 KiB", "1.234.567,50", "17.12.2026", "Montag"},  // and back
  };
  for (const auto& c : cases) {
    ChangeLanguage(c.lang);
    // The null QChar leaves the decimal separator to the language. The last check of the loop
    // passes u'.' and gets a point in German too.
    EXPECT_EQ(SizeToText(size, false, false, QChar()), c.size) << c.lang;
    EXPECT_EQ(SizeToText(1536, false, false, QChar()), c.smallSize) << c.lang;
    EXPECT_EQ(SafeFormat("%n", {1234567.5}), c.grouped) << c.lang;
    // The English row has no expected date, so its date form is not checked.
    if (*c.date)
      EXPECT_EQ(DateToDisplayStr(when), c.date) << c.lang;
    EXPECT_EQ(GetLongDayName(1), c.day) << c.lang;
    qint64 parsed = 0;
    // 1536 bytes are exactly 1.5 KiB, so the two decimals lose nothing and the parsed size can be
    // compared for equality.
    EXPECT_TRUE(TryParseSizeText(QString(c.smallSize), &parsed, QChar())) << c.lang;  // what it shows it reads
    EXPECT_EQ(parsed, 1536) << c.lang;
    // A size that a stored file holds keeps its own separator.
    EXPECT_EQ(SizeToText(1536, false, false, u'.'), "1.50 KiB") << c.lang;
  }
}

// The relative folder "Tarnwick/" does not appear in the expected path as such: the result has to
// equal the home's Config() folder. The empty file name is replaced by "ravelin.cfg", after the
// name given to the home.
TEST(LangUtils, RelativeConfigurationFolderLiesBelowTheApplicationData)
{
  TProgramHome home("ravelin");
  // This test has no fixture, so it keeps the locale and the date forms itself and restores them
  // at its end.
  const QLocale before;
  TSavedValue<QString> date{TnDateFormat}, pickerDate{TnPickerDateFormat}, shortTime{TnShortTimeFormat},
      longTime{TnLongTimeFormat}, pickerTime{TnPickerTimeFormat};
  InitTranslation("Tarnwick/", "", {}, {"/lang:en"});
  EXPECT_EQ(CfgFileName(), home.Config() + "ravelin.cfg");
  SetTranslateFunc(nullptr);
  QLocale::setDefault(before);
  UseDefaultTextLocale();
}

TEST(LangUtils, EnvironmentVariablesExpandInPaths)
{
  TEnvVar a("TN_A", "/data");
  TEnvVar b("TN_UNSET", QByteArray());
  EXPECT_EQ(ExpandEnvInPath("%TN_A%/x/%tn_a%/y"), "/data/x//data/y");  // every occurrence, any case
  // An unset variable is replaced by nothing; its name does not stay in the path.
  EXPECT_EQ(ExpandEnvInPath("%TN_UNSET%/x"), "/x");
  EXPECT_EQ(ExpandEnvInPath("100%"), "100%");
  EXPECT_EQ(ExpandEnvInPath("%TN_A%/50%"), "/data/50%");  // a "%" without a partner ends it
  // Two adjacent signs enclose no name, so both are kept.
  EXPECT_EQ(ExpandEnvInPath("a%%b"), "a%%b");
}

// The low ten bits of an identifier hold the primary language, the bits above it the regional
// variant. 0x0407 and 0x0C07 both reduce to 0x07 and so give "de". An identifier with no known
// language gives "en".
TEST(LangUtils, WindowsLanguageIdentifiersMapOnTheirPrimaryLanguage)
{
  EXPECT_EQ(LangIdToCode(0x0407), "de");
  EXPECT_EQ(LangIdToCode(0x0C07), "de");
  EXPECT_EQ(LangIdToCode(0x0409), "en");
  EXPECT_EQ(LangIdToCode(0x0416), "pt");
  EXPECT_EQ(LangIdToCode(0x040D), "en");  // Hebrew has no code of its own here
  // This one has no variant bits, and 0x92 needs eight bits, so a mask of seven would lose the
  // language.
  EXPECT_EQ(LangIdToCode(0x0092), "ku");
  EXPECT_EQ(LangIdToCode(0), "en");
}

// Three of the eight lines survive. Text from "#" on is cut and blanks and line ends are trimmed
// before the check, which leaves "nl=" without a name. A line also fails without "=" or with a
// code that has no letters, while "itx" is shortened to "it".
TEST(LangUtils, LanguageListLinesGiveCodeAndName)
{
  const QVector<TLanguageEntry> list = ParseLanguageList(
      "# comment\n"
      "de=Deutsch # German\r\n"
      "  fr = Français  \n"
      "no name=\n"
      "es\n"
      "nl=   # only a comment\n"
      "../=Evil\n"
      "itx=Italiano\n");
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0].Code, "de");
  EXPECT_EQ(list[0].Name, "Deutsch");
  EXPECT_EQ(list[1].Code, "fr");
  EXPECT_EQ(list[1].Name, QString::fromUtf8("Français"));
  EXPECT_EQ(list[2].Code, "it");
  // The first letter is in the low byte: 100 + 101 * 256 = 25956 for "de". The empty code gives 0.
  EXPECT_EQ(LangCodeToInt("de"), 'd' | ('e' << 8));
  EXPECT_EQ(LangCodeToInt(""), 0);
  EXPECT_EQ(IntToLangCode(LangCodeToInt("de")), "de");
}
