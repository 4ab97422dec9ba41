/*
 * Picks the program's language at start, keeps its two-letter code in memory, and switches or
 * stores it later. At start the configuration file name is settled first; then the command line,
 * that file and the desktop are asked in turn, and the code found goes to the catalogues, the text
 * locale and the date formats. A later switch repeats those last steps and then tells the
 * application. An empty code stands for none throughout. The remaining functions convert codes and
 * parse the language list.
 */
#include "foundation/LangUtils.h"

#include "foundation/Exceptions.h"
#include "foundation/IniFileUtils.h"
#include "foundation/LogCategories.h"
#include "foundation/PathUtils.h"
#include "foundation/ProgramState.h"
#include "foundation/StringUtils.h"
#include "platform/GetText.h"
#include "foundation/TextLocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLocale>

namespace {

// Empty before ChooseStartLanguage has run and after a switch to the desktop's language, so
// CurrentLangCode() can return an empty text.
TLangCodeString gCurrentLangCode;
// Only a language that did not come from the command line is read from and
// written to the configuration file.
bool gLangNotOnCommandLine = true;

const QString LanguageSection = QStringLiteral("Language");
const QString LangIdKey = QStringLiteral("LangID");

QString TranslateThroughCatalogues(const char* domain, const char* msgid)
{
  return GetTextInstance().Translate(domain, msgid);
}

TLangCodeString ValidCode(const QString& code)
{
  return IsValidLangCode(code) ? code : TLangCodeString();
}

}  // namespace

QString FormText(const char* domain, const char* msgid)
{
  QString text = TranslateText(domain, msgid);
  // A result equal to msgid is taken as untranslated, so a translation that happens to read like
  // msgid is looked up in "default" too.
  if (qstrcmp(domain, "default") != 0 && text == QString::fromUtf8(msgid))
    text = TranslateText("default", msgid);
  return text;
}

bool IsValidLangCode(const QString& code)
{
  return code.size() == 2 && code[0] >= u'a' && code[0] <= u'z' && code[1] >= u'a' && code[1] <= u'z';
}

TLangCodeString CurrentLangCode()
{
  return gCurrentLangCode;
}

QString ExpandEnvInPath(const QString& s)
{
  QString result = s;
  for (const QString& token : EnclosedTokens(s, u'%')) {
    const QString name = token.mid(1, token.size() - 2);
    if (!name.isEmpty())
      result.replace(token, qEnvironmentVariable(name.toLocal8Bit().constData()), Qt::CaseInsensitive);
  }
  return result;
}

TLangCodeString LangIdToCode(int langId)
{
  // Primary language identifiers and their codes; every other one is English.
  static const struct {
    int Id;
    const char* Code;
  } table[] = {
      {0x01, "ar"}, {0x02, "bg"}, {0x03, "ca"}, {0x04, "zh"}, {0x05, "cs"}, {0x06, "da"}, {0x07, "de"},
      {0x08, "el"}, {0x09, "en"}, {0x0A, "es"}, {0x0B, "fi"}, {0x0C, "fr"}, {0x0E, "hu"}, {0x0F, "is"},
      {0x10, "it"}, {0x11, "ja"}, {0x12, "ko"}, {0x13, "nl"}, {0x14, "no"}, {0x15, "pl"}, {0x16, "pt"},
      {0x17, "rm"}, {0x18, "ro"}, {0x19, "ru"}, {0x1A, "hr"}, {0x1B, "sk"}, {0x1C, "sq"}, {0x1D, "sv"},
      {0x1E, "th"}, {0x1F, "tr"}, {0x20, "ur"}, {0x21, "id"}, {0x22, "uk"}, {0x23, "be"}, {0x24, "sl"},
      {0x25, "et"}, {0x26, "lv"}, {0x27, "lt"}, {0x29, "fa"}, {0x2A, "vi"}, {0x2B, "hy"}, {0x2F, "mk"},
      {0x30, "st"}, {0x33, "ve"}, {0x34, "xh"}, {0x35, "zu"}, {0x36, "af"}, {0x37, "ka"}, {0x38, "fo"},
      {0x39, "hi"}, {0x3A, "mt"}, {0x3B, "se"}, {0x3C, "ga"}, {0x3F, "kk"}, {0x40, "ky"}, {0x41, "sw"},
      {0x42, "tk"}, {0x43, "uz"}, {0x44, "tt"}, {0x46, "pa"}, {0x48, "or"}, {0x49, "ta"}, {0x4F, "sa"},
      {0x50, "mn"}, {0x51, "bo"}, {0x52, "cy"}, {0x54, "lo"}, {0x56, "gl"}, {0x61, "ne"}, {0x62, "fy"},
      {0x63, "ps"}, {0x6A, "yo"}, {0x6E, "lb"}, {0x72, "om"}, {0x77, "so"}, {0x78, "ii"}, {0x80, "ug"},
      {0x81, "mi"}, {0x83, "co"}, {0x88, "wo"}, {0x91, "gd"}, {0x92, "ku"},
  };
  // The bits above the low ten hold the sublanguage: 0x0407 and 0x0807 both give 0x07 and so "de".
  const int primary = langId & 0x3FF;
  for (const auto& e : table)
    if (e.Id == primary)
      return QString::fromLatin1(e.Code);
  return QStringLiteral("en");
}

TLangCodeString GetUILanguageCode()
{
  // Two letters are enough: "pt_BR.UTF-8" gives "pt", while "C" is too short and "POSIX" gives
  // "PO", whose capitals fail the check.
  const QString asked = EnvironmentLanguage().left(2);
  if (IsValidLangCode(asked))
    return asked;
  // None set, or "C" or "POSIX": the system locale decides.
  const QString code = QLocale::system().name().left(2);
  return IsValidLangCode(code) ? code : QStringLiteral("en");
}

QLocale LocaleOfLanguage(const QString& code)
{
  const QLocale system = QLocale::system();
  if (code.isEmpty())
    return system;
  // The system locale is kept when its language fits, because it also carries the region: with
  // de_AT, "de" keeps the Austrian formats, where QLocale("de") would bring those of the default
  // country.
  const QString systemCode = system.name().left(2);
  if (systemCode == code || (code == QLatin1String("en") && system.language() == QLocale::C))
    return system;
  return QLocale(code);
}

TLangCodeString ReadLanguageOptions(const QStringList& args)
{
  const TSettingsOptions opts = ParseSettingsOptions(args);
  // This must come before the stored language is read, since "/ini:" or "/portable" may name
  // another file.
  SetCfgFileName(ApplySettingsOptions(opts, CfgFileName()));
  TLangCodeString code = ValidCode(opts.Lang);
  // An invalid "/lang:" value counts as not given, so the stored language is used and later
  // changes are saved.
  gLangNotOnCommandLine = code.isEmpty();
  if (gLangNotOnCommandLine) {
    QString stored;
    try {
      stored = ReadIniString(CfgFileName(), LanguageSection, LangIdKey, QString());
    } catch (const Exception& e) {
      qCWarning(lcFoundation).noquote() << e.Message();
    }
    code = ValidCode(stored.left(2));
  }
  return code;
}

TLangCodeString ChooseStartLanguage(const QStringList& args)
{
  TLangCodeString code = ReadLanguageOptions(args);
  if (code.isEmpty())
    code = GetUILanguageCode();
  gCurrentLangCode = code;
  return code;
}

void InitTranslation(const QString& cfgFolder, const QString& cfgName, const QStringList& domains,
                     const QStringList& args)
{
  const QString name = cfgName.isEmpty() ? ProgName() + QStringLiteral(".cfg") : cfgName;
  QString folder = cfgFolder;
  if (!folder.startsWith(u'/'))
    folder = GetAppDataDir() + folder;
  SetCfgFileName(AddPathDelimiter(folder) + name);

  TGetText& gt = GetTextInstance();
  gt.SetLocaleDir(ProgDataDir() + QStringLiteral("locale"));
  for (const QString& d : domains)
    gt.AddDomainForResourceString(d);
  // Needs the configuration file name set above, as "/ini:" and "/portable" are applied to it and
  // "LangID" is read from the result.
  const TLangCodeString code = ChooseStartLanguage(args);
  gt.UseLanguage(code);
  SetTranslateFunc(&TranslateThroughCatalogues);
  // Before the program's threads start, so the widgets may follow too.
  const QLocale locale = LocaleOfLanguage(code);
  QLocale::setDefault(locale);
  SetTextLocale(locale);
  InitDateTimeFormats();
}

void SaveLanguageSetting()
{
  // A language given for one run by "/lang:" must not replace the stored one.
  if (!gLangNotOnCommandLine || CfgFileName().isEmpty())
    return;
  try {
    QDir().mkpath(QFileInfo(CfgFileName()).path());
    TMemIniFile ini(CfgFileName());
    // An empty code is stored as empty and read back as none, so the next start follows the
    // desktop again.
    ini.WriteString(LanguageSection, LangIdKey, gCurrentLangCode);
    ini.UpdateFile();
  } catch (const Exception& e) {
    qCWarning(lcFoundation).noquote() << "language setting not saved:" << e.Message();
  }
}

TLangCodeString ChangeLanguage(const TLangCodeString& langCode)
{
  const TLangCodeString code = ValidCode(langCode);
  gCurrentLangCode = code;
  SaveLanguageSetting();
  TGetText& gt = GetTextInstance();
  gt.UseLanguage(code);
  // Asked only after UseLanguage, since with an empty code the catalogues decide which language is
  // in effect.
  const TLangCodeString inEffect = code.isEmpty() ? gt.CurrentLanguage().left(2) : code;
  SetTextLocale(LocaleOfLanguage(code.isEmpty() ? QString() : inEffect));
  InitDateTimeFormats();
  // sendEvent runs the handlers before it returns, so the event may live on the stack. Locale and
  // date formats are set earlier so that windows translating themselves find the new ones.
  if (QCoreApplication* app = QCoreApplication::instance()) {
    QEvent ev(QEvent::LanguageChange);
    QCoreApplication::sendEvent(app, &ev);
  }
  return inEffect;
}

// A line "de = Deutsch # German" gives "de" and "Deutsch". A longer code is cut, so "pt_BR" counts
// as "pt"; repeated codes are all kept.
QVector<TLanguageEntry> ParseLanguageList(const QString& text)
{
  QVector<TLanguageEntry> list;
  for (QStringView raw : QStringView(text).split(u'\n')) {
    const QStringView line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(u'#'))
      continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0)
      continue;
    const QString code = line.left(eq).trimmed().left(2).toString();
    QStringView name = line.mid(eq + 1);
    const qsizetype hash = name.indexOf(u'#');
    if (hash >= 0)
      name = name.left(hash);
    name = name.trimmed();
    if (name.isEmpty() || !IsValidLangCode(code))
      continue;
    list.append({code, name.toString()});
  }
  return list;
}

// "de" gives 0x6564: 'd' (0x64) in the low byte, 'e' (0x65) in the high one. Only the low eight
// bits of a letter are kept, so just ASCII codes survive the way back through IntToLangCode.
quint16 LangCodeToInt(const TLangCodeString& code)
{
  if (code.isEmpty())
    return 0;
  const quint16 lo = code[0].unicode() & 0xFF;
  const quint16 hi = code.size() > 1 ? (code[1].unicode() & 0xFF) : 0;
  return quint16(lo | (hi << 8));
}

TLangCodeString IntToLangCode(quint16 value)
{
  if (value == 0)
    return QString();
  QString s(QChar(value & 0xFF));
  if (value >> 8)
    s += QChar(value >> 8);
  return s;
}
