/*
 * Checks the reading of compiled gettext catalogues and the choice of the catalogue that
 * translates a text. The .mo files are made on the spot by msgfmt from .po text, laid out as
 * locale/<lang>/LC_MESSAGES/<domain>.mo, the tree TGetText is pointed at. TMoCatalog is tested
 * alone for byte order, damage and charset. TGetText is then tested for language fallback, the
 * chain of resource domains, odd language codes and the environment. A text without a translation
 * comes back unchanged from Translate, but as a null string from Lookup.
 */
#include "platform/GetText.h"
#include "tests/support/EnvVar.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// The entry with the empty msgid is the header that carries the charset. The last entry has an
// empty msgstr, and msgfmt leaves such entries out of the catalogue.
const QByteArray GermanPo = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "Cancel"
msgstr "Abbrechen"

msgid "Close"
msgstr "Schließen"

msgid "%d file"
msgid_plural "%d files"
msgstr[0] "%d Datei"
msgstr[1] "%d Dateien"

msgid "Not translated"
msgstr ""
)";

// Compiles a catalogue with msgfmt into dir/<lang>/LC_MESSAGES/<domain>.mo.
QString Compile(const TTempDir& tmp, const QString& lang, const QString& domain, const QByteArray& po,
                const QStringList& extra = {})
{
  const QString src = tmp.Write(lang + "-" + domain + ".po", po);
  const QString mo = tmp.File("locale/" + lang + "/LC_MESSAGES/" + domain + ".mo");
  // Writing this file creates the folder, which msgfmt would not do for its output.
  tmp.Write("locale/" + lang + "/LC_MESSAGES/.keep", {});
  const TToolResult r = RunTool("msgfmt", extra + QStringList{"-o", mo, src});
  EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
  return mo;
}

// Both texts go into the .po source as they are, so quotes and backslashes would have to be
// escaped by the caller.
QByteArray Po(const char* id, const char* str)
{
  return QByteArray("msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\nmsgid \"") + id
         + "\"\nmsgstr \"" + str + "\"\n";
}

}  // namespace

class MoCatalogByteOrder : public ::testing::TestWithParam<const char*> {};

TEST_P(MoCatalogByteOrder, CatalogueFromMsgfmtGivesItsTranslations)
{
  TN_REQUIRE_TOOL("msgfmt");
  TTempDir tmp;
  // The same source is compiled in both byte orders, and the reader has to recognise which one it
  // got.
  const QString mo = Compile(tmp, "de", "default", GermanPo, {QString("--endianness=") + GetParam()});
  TMoCatalog cat;
  QString error;
  ASSERT_TRUE(cat.Load(mo, &error)) << error.toStdString();
  EXPECT_EQ(cat.Charset(), "UTF-8");
  EXPECT_EQ(cat.Lookup("Cancel"), "Abbrechen");
  EXPECT_EQ(cat.Lookup("Close"), QString::fromUtf8("Schließen"));
  EXPECT_EQ(cat.Lookup("%d file"), "%d Datei");  // a plural entry by its singular
  EXPECT_TRUE(cat.Lookup("Not translated").isNull());
  EXPECT_TRUE(cat.Lookup("Unknown").isNull());
}

INSTANTIATE_TEST_SUITE_P(GetText, MoCatalogByteOrder, ::testing::Values("little", "big"));

TEST(MoCatalog, DamagedCataloguesAreRefusedWhole)
{
  TN_REQUIRE_TOOL("msgfmt");
  TTempDir tmp;
  const QByteArray good = ReadWholeFile(Compile(tmp, "de", "default", GermanPo, {"--endianness=little"}));
  // The .mo header is seven 32-bit words, 28 bytes; the patches below need a file that goes on
  // after it.
  ASSERT_GT(good.size(), 28);
  // Overwrites one 32-bit word in a copy, so every case starts from the good catalogue. The word
  // is little-endian because the catalogue was compiled that way.
  const auto patched = [&](int pos, quint32 value) {
    QByteArray d = good;
    qToLittleEndian<quint32>(value, d.data() + pos);
    return d;
  };
  // The word at 12 is the offset of the table of original strings. Each table entry takes 8 bytes,
  // length first and then offset, and entry 0 is the header's empty msgid. So +8 is the length of
  // the first real string and +12 its offset.
  const quint32 originals = qFromLittleEndian<quint32>(good.constData() + 12);
  const struct {
    const char* what;
    QByteArray data;
  } cases[] = {
      {"empty", QByteArray()},
      {"header only half there", good.left(20)},
      {"strings cut off", good.left(good.size() - 8)},
      {"no signature", patched(0, 0x12345678)},
      {"unknown revision", patched(4, 0x00020000)},
      {"more entries than the file holds", patched(8, 0x10000000)},
      {"string offset beyond the end", patched(int(originals) + 12, 0xFFFFFFF0)},
      {"string length beyond the end", patched(int(originals) + 8, 0x7FFFFFFF)},
  };
  // A refused catalogue must also say why and keep no entries.
  for (const auto& c : cases) {
    TMoCatalog cat;
    QString error;
    EXPECT_FALSE(cat.LoadFromBytes(c.data, &error)) << c.what;
    EXPECT_FALSE(error.isEmpty()) << c.what;
    EXPECT_EQ(cat.Count(), 0) << c.what;
  }
}

TEST(MoCatalog, CatalogueNotInUtf8TranslatesNothing)
{
  TN_REQUIRE_TOOL("msgfmt");
  TTempDir tmp;
  // The literal is split after \xDF because the 'e' that follows is a hex digit and would be read
  // as part of the escape.
  const QByteArray po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
                        "msgid \"Close\"\nmsgstr \"Schlie\xDF" "en\"\n";
  TMoCatalog cat;
  EXPECT_FALSE(cat.Load(Compile(tmp, "de", "latin1", po)));
  EXPECT_TRUE(cat.Lookup("Close").isNull());
}

TEST(GetText, DomainsResolveByLanguageWithRegionAndResourceChain)
{
  TN_REQUIRE_TOOL("msgfmt");
  TTempDir tmp;
  // "Shared" gets a different text in Units and in RTL, so the answer shows which domain supplied
  // it. The default domain lacks it and has to go through the chain.
  Compile(tmp, "de", "default", Po("Own", "Eigen"));
  Compile(tmp, "de", "Units", Po("Shared", "Gemeinsam"));
  Compile(tmp, "de", "RTL", Po("Shared", "Laufzeit"));
  Compile(tmp, "de_AT", "dialogs", Po("Own", "Oesterreichisch"));
  TGetText gt;
  gt.SetLocaleDir(tmp.File("locale"));
  gt.AddDomainForResourceString("Units");
  gt.AddDomainForResourceString("RTL");
  gt.AddDomainForResourceString("Units");  // once only
  EXPECT_EQ(gt.ResourceDomains(), QStringList({"Units", "RTL"}));

  gt.UseLanguage("de");
  EXPECT_EQ(gt.Translate("default", "Own"), "Eigen");
  EXPECT_EQ(gt.Translate("default", "Shared"), "Gemeinsam");  // first domain of the chain wins
  // A domain asked by name answers from its own catalogue first, although Units stands before it
  // in the chain.
  EXPECT_EQ(gt.Translate("RTL", "Shared"), "Laufzeit");
  EXPECT_EQ(gt.Translate("dialogs", "Shared"), "Shared");    // other domains have no chain
  EXPECT_EQ(gt.Translate("default", "Missing"), "Missing");

  gt.UseLanguage("de_AT");  // its own catalogue where there is one, else the language's
  EXPECT_EQ(gt.Translate("dialogs", "Own"), "Oesterreichisch");
  EXPECT_EQ(gt.Translate("default", "Own"), "Eigen");

  gt.UseLanguage("fr");  // no catalogue: the built-in texts
  EXPECT_EQ(gt.Translate("default", "Own"), "Own");
  EXPECT_FALSE(gt.HasCatalogue("default"));
}

TEST(GetText, CodeThatIsNoLanguageNameReachesNoFile)
{
  TN_REQUIRE_TOOL("msgfmt");
  TTempDir tmp;
  // A catalogue one folder up, where "../locale/de" would lead.
  Compile(tmp, "de", "default", Po("Own", "Eigen"));
  TGetText gt;
  gt.SetLocaleDir(tmp.File("locale/sub"));
  // A step to the parent at the start, at the end and alone, a trailing line break, and capitals:
  // each must leave the built-in text in place.
  for (const char* code : {"../de", "de/..", "..", "de\n", "DE"}) {
    gt.UseLanguage(code);
    EXPECT_EQ(gt.Translate("default", "Own"), "Own") << code;
    EXPECT_FALSE(gt.HasCatalogue("default")) << code;
  }
}

TEST(GetText, EmptyCodeTakesTheLanguageFromTheEnvironment)
{
  // These three outrank LANG in gettext, so they are given no value here; otherwise the settings
  // of whoever runs the test would decide.
  const TEnvVar language("LANGUAGE", QByteArray()), all("LC_ALL", QByteArray()),
      messages("LC_MESSAGES", QByteArray());
  TGetText gt;
  {
    // The encoding after the dot is dropped, so de_DE.UTF-8 becomes de_DE.
    const TEnvVar lang("LANG", "de_DE.UTF-8");
    gt.UseLanguage("");
    EXPECT_EQ(gt.CurrentLanguage(), "de_DE");
  }
  // The C locale names no language and counts as English.
  const TEnvVar lang("LANG", "C");
  gt.UseLanguage("");
  EXPECT_EQ(gt.CurrentLanguage(), "en");
}
