/*
 * Checks how passwords and commands are enciphered into printable text and read back, and where
 * the key for this comes from. Round trips with repeatable random passwords cover the lengths,
 * while fixed strings pin down the stored format: length prefix, block size, base-85 and hex.
 * Failures must be reported and leave an empty text, so that damaged data is not mistaken for an
 * absent password. The tests share only the constant built-in key, which the last groups also
 * compare with a key set in a configuration file.
 */
#include "foundation/IniFileUtils.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStreams.h"
#include "transfer/Crypt.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Fetched once, before main() runs, and not changed afterwards.
const QByteArray Key = StoredPasswordKey();

// Bytes 1 to 255 in a random order: every value a password byte can take.
QByteArray PasswordOf(int length, unsigned seed)
{
  // The same seed gives the same password, so a failure can be repeated.
  QByteArray pw = RandomData(length, seed);
  for (char& c : pw)
    if (c == '\0')
      c = '\x01';
  return pw;
}

}  // namespace

TEST(StoredPassword, EveryLengthFrom0To64ReadsBackExactlyWithAndWithoutKey)
{
  // An empty key leaves the text unenciphered but still packed with its length, so both forms have
  // to read back.
  for (const QByteArray& key : {Key, QByteArray()}) {
    for (int length = 0; length <= 64; ++length) {
      // Several texts per length: the last base-85 group of a 64-byte
      // password holds one byte of a random code.
      for (unsigned seed = 1; seed <= (length == 64 ? 40u : 3u); ++seed) {
        // Lengths stay below 100, so no two pairs of seed and length share a random seed: seed 2
        // with length 64 gives 264.
        const QByteArray pw = PasswordOf(length, seed * 100 + length);
        const QByteArray stored = EncryptPassword(key, pw, StoredPasswordMaxLen, false);
        // Filled beforehand, so a call that reports success without writing a result is noticed,
        // above all for length 0.
        QByteArray back = "not set";
        ASSERT_TRUE(TryDecryptPassword(key, stored, false, &back))
            << "length " << length << " key " << key.size() << ": " << stored.toStdString();
        ASSERT_EQ(back, pw) << "length " << length << " key " << key.size();
      }
    }
  }
  const QByteArray seventy = PasswordOf(70, 5);
  // A password over the limit is cut to its first 64 bytes before it is enciphered.
  EXPECT_EQ(DecryptPassword(Key, EncryptPassword(Key, seventy, 64, false), false), seventy.left(64));
}

TEST(StoredPassword, PasswordsFillOneBlockOf64BytesAndCommandsOneOf33)
{
  // 64 plain bytes + 20 of salt, verifier and code = 21 groups of 5
  // characters ("z" for a zero group would make it shorter; never met here).
  for (int length : {1, 10, 63})
    EXPECT_EQ(EncryptPassword(Key, PasswordOf(length, 9), 64, false).size(), 105) << length;
  // One byte more than the 84 that fill 21 groups: the partial group adds two characters, 105 + 2
  // = 107.
  EXPECT_EQ(EncryptPassword(Key, PasswordOf(64, 9), 64, false).size(), 107);
  const QByteArray cmd = EncryptCommand(Key, "ls -l", true);
  // One length byte, the text filled up to 32 bytes and 20 bytes of overhead make 53 bytes, two
  // hex digits each. A longer command, as below, is kept whole and just makes the result longer.
  EXPECT_EQ(cmd.size(), 2 * (1 + 32 + 20));
  EXPECT_EQ(DecryptCommand(Key, cmd, true), "ls -l");
  const QByteArray longCmd(100, 'c');
  EXPECT_EQ(EncryptCommand(Key, longCmd, true).size(), 2 * (1 + 100 + 20));
  EXPECT_EQ(DecryptCommand(Key, EncryptCommand(Key, longCmd, true), true), longCmd);
}

TEST(StoredPassword, TwoEncipheringsDifferAndBothReadBack)
{
  const QByteArray a = EncryptPassword(Key, "secret", 64, false);
  const QByteArray b = EncryptPassword(Key, "secret", 64, false);
  // The random salt makes them differ, so stored texts cannot be compared to find out whether two
  // passwords are equal.
  EXPECT_NE(a, b);
  EXPECT_EQ(DecryptPassword(Key, a, false), "secret");
  EXPECT_EQ(DecryptPassword(Key, b, false), "secret");
}

TEST(StoredPassword, FailureIsToldApartFromNoPassword)
{
  QByteArray text = "x";
  // Empty data means that no password is stored: a success with an empty text.
  EXPECT_TRUE(TryDecryptPassword(Key, "", false, &text));
  EXPECT_TRUE(text.isEmpty());
  EXPECT_TRUE(EncryptPassword(Key, "", 64, false).isEmpty());

  const QByteArray stored = EncryptPassword(Key, "secret", 64, false);
  QByteArray damaged = stored;
  // Still a valid base-85 character, so the decoding succeeds and the check of the content has to
  // notice the change.
  damaged[50] = damaged[50] == '!' ? '"' : '!';
  const QByteArray otherKey = UnscrambleHexText("02000000000000", 0x00);
  ASSERT_FALSE(otherKey.isEmpty());
  const QByteArray command = EncryptCommand(Key, "run", true);
  const struct {
    QByteArray Key, Data;
    // How the data is read, which in two of the cases is not how it was written.
    bool AsHex;
    const char* What;
  } failures[] = {{Key, damaged, false, "damaged"},        {otherKey, stored, false, "other key"},
                  {Key, stored, true, "base-85 read as hex"}, {Key, command, false, "hex read as base-85"},
                  {Key, stored.left(30), false, "truncated"}, {Key, "v!!!!", false, "not base-85"}};
  for (const auto& f : failures) {
    // Refilled for each case, to show that a failure clears the result.
    text = "x";
    EXPECT_FALSE(TryDecipherText(f.Key, f.Data, f.AsHex, &text)) << f.What;
    EXPECT_TRUE(text.isEmpty()) << f.What;
    EXPECT_TRUE(DecipherText(f.Key, f.Data, f.AsHex).isEmpty()) << f.What;
  }
}

TEST(StoredPassword, LengthPrefixHasOneByteUpTo222AndTwoAbove)
{
  // One byte holds the length plus 33: 10 becomes 43, hex 2B, and 222 becomes 255. From 223 on two
  // bytes hold the plain length. Up to 8191 (1FFF) their first byte is at most 1F, below any
  // one-byte prefix, so the reader can tell the forms apart.
  const struct {
    int Length;
    const char* Prefix;
  } cases[] = {{1, "22"}, {10, "2B"}, {222, "FF"}, {223, "00DF"}, {300, "012C"}, {8191, "1FFF"}};
  for (const auto& c : cases) {
    const QByteArray text(c.Length, 'a');
    const QByteArray hex = EncipherText({}, text, c.Length, true);
    EXPECT_TRUE(hex.startsWith(c.Prefix)) << c.Length << ": " << hex.left(6).toStdString();
    EXPECT_EQ(DecipherText({}, hex, true), text) << c.Length;
  }
  EXPECT_THROW(EncipherText({}, QByteArray(8192, 'a'), 8192, true), ECryptError);
  // Without a key nothing protects the prefix: a length beyond the block is
  // limited to the bytes present.
  EXPECT_EQ(DecipherText({}, "2Babc", true), QByteArray("\xab"));
}

TEST(StoredPassword, ZeroGroupReadsLikeFiveExclamationMarks)
{
  // The length byte and "abc" fill the first group of four, so the four zero bytes make up a group
  // of their own, written as "z".
  const QByteArray text = QByteArray("abc") + QByteArray(4, '\0');
  const QByteArray stored = EncipherText({}, text, int(text.size()), false);
  ASSERT_TRUE(stored.contains('z')) << stored.toStdString();
  QByteArray spelled = stored;
  spelled.replace("z", "!!!!!");
  EXPECT_EQ(DecipherText({}, stored, false), text);
  EXPECT_EQ(DecipherText({}, spelled, false), text);
}

TEST(Base85, GroupsAndFinalPartialGroupsFollowTheTable)
{
  // A final group of n bytes takes n + 1 characters. The short form "z" is for full zero groups
  // only: a single zero byte gives "!!".
  const struct {
    QByteArray Data;
    const char* Text;
  } cases[] = {{"", ""},
               {QByteArray(4, '\0'), "z"},
               {"\xff\xff\xff\xff", "s8W-!"},
               {"Man ", "9jqo^"},
               {"M", "9`"},
               {"Ma", "9jn"},
               {"Man", "9jqo"},
               {QByteArray(1, '\0'), "!!"},
               {QByteArray(5, '\0'), "z!!"},
               {QByteArray(4, '\0') + "\xff", "zrr"}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase85(c.Data), QByteArray(c.Text)) << c.Text;
    QByteArray back;
    ASSERT_TRUE(DecodeBase85(c.Text, &back)) << c.Text;
    EXPECT_EQ(back, c.Data) << c.Text;
  }
  // Every value of a final group of one byte comes back (zero fill, "u" pad).
  for (int b = 0; b < 256; ++b) {
    // Put behind four other bytes, so it forms the partial group after a full one.
    const QByteArray one(1, char(b));
    QByteArray back;
    ASSERT_TRUE(DecodeBase85(EncodeBase85(QByteArray("abcd") + one), &back));
    EXPECT_EQ(back, QByteArray("abcd") + one) << b;
  }
  QByteArray out;
  // In turn: a character beyond "u", a group of a single character, a value above 32 bits, "z"
  // inside a group, and a lone character after a full group.
  for (const char* bad : {"v", "9", "uuuuu", "!z!!!", "9jqo^9"})
    EXPECT_FALSE(DecodeBase85(bad, &out)) << bad;
  EXPECT_EQ(EncodeHex("\x01\xab"), "01AB");
  // Digits are read in either case, the pair "xy" becomes a zero byte, and the single digit at the
  // end is ignored.
  EXPECT_EQ(DecodeHex("01aBxy7"), QByteArray("\x01\xab\x00", 3));
}

TEST(StoredPasswordKey, UnscrambleHexTextDeinterleavesAndLimitsTheLength)
{
  // Length 2 and "ab" (0x61 0x62): even bytes from the low halves, odd ones
  // from the high halves; the other halves are filler.
  const QByteArray plainHex = "F2A06B1CE2F6";  // 0x02 | 0x61 | 0x62
  // F2 A0 gives the length from the low halves, 2 and 0, read as 02. 6B 1C gives 61 from the high
  // halves, and E2 F6 gives 62 from the low ones again.
  EXPECT_EQ(UnscrambleHexText(plainHex, 0x00), "ab");
  QByteArray scrambled;
  for (char c : QByteArray::fromHex(plainHex))
    scrambled.append(char(c ^ 0x5A));
  EXPECT_EQ(UnscrambleHexText(EncodeHex(scrambled), 0x5A), "ab");
  EXPECT_EQ(UnscrambleHexText("0900", 0x00), "") << "length 9, nothing present";
  EXPECT_EQ(UnscrambleHexText("F9A06B1C", 0x00), "a") << "length 9, one byte present";
  EXPECT_EQ(UnscrambleHexText("", 0x00), "");
  // The low halves 2 and 4 are joined with the second on top; in the next line the high halves 1
  // and 3 are joined with the first on top.
  EXPECT_EQ(DeinterleaveByte(0x12, 0x34, 0), 0x42);
  EXPECT_EQ(DeinterleaveByte(0x12, 0x34, 1), 0x13);
}

TEST(StoredPasswordKey, SettingInTheSharedConfigurationFileReplacesTheBuiltInKey)
{
  TTempDir tmp;
  const QString cfg = tmp.File("Tarnwick.cfg");
  EXPECT_EQ(StoredPasswordKey(cfg), Key) << "no file: the built-in key";
  EXPECT_EQ(ReadKeySetting(cfg).KeyText, BuiltInKeySetting().KeyText);
  EXPECT_EQ(Key.size(), 11);

  WriteIniString(cfg, "Security", "PasswordKey", "F2A06B1CE2F6");
  WriteIniInteger(cfg, "Security", "PasswordScramble", 0);
  const QByteArray own = StoredPasswordKey(cfg);
  EXPECT_EQ(own, "ab");
  const QByteArray stored = EncryptPassword(own, "secret", 64, false);
  QByteArray text;
  EXPECT_TRUE(TryDecryptPassword(own, stored, false, &text));
  // The configured key really takes the place of the built-in one: what it enciphered cannot be
  // read with the other.
  EXPECT_FALSE(TryDecryptPassword(Key, stored, false, &text));

  // No hex digits, an odd number of digits, and a length of zero: none of them yields a key, so
  // the built-in one stays in use.
  for (const char* unusable : {"xyz", "F2A06", "0000"}) {
    WriteIniString(cfg, "Security", "PasswordKey", unusable);
    EXPECT_EQ(StoredPasswordKey(cfg), Key) << unusable;
  }

  // A file that is there but cannot be read must not fall back silently.
  const QString folder = tmp.File("folder.cfg");
  // A folder under the file's name exists but cannot be opened as a file, even by root, whom
  // missing permissions would not stop.
  ASSERT_TRUE(QDir().mkdir(folder));
  EXPECT_THROW(StoredPasswordKey(folder), EFOpenError);
}

TEST(StoredPasswordText, PasswordsAreUtf8AndCutAtACharacterBoundary)
{
  const QString pw = QString::fromUtf8("Grüße €");
  const QString stored = EncryptPasswordText(Key, pw);
  // The seven characters are stored as 11 bytes of UTF-8, and the byte-wise function returns just
  // these.
  EXPECT_EQ(DecryptPassword(Key, stored.toLatin1(), false), pw.toUtf8());
  QString back;
  EXPECT_TRUE(TryDecryptPasswordText(Key, stored, &back));
  EXPECT_EQ(back, pw);

  // 63 + 2 = 65 bytes, one over the limit. A cut at 64 would leave half of the last character, so
  // it is dropped whole and 63 remain.
  const QString cut = QString(63, 'a') + QString::fromUtf8("é");
  EXPECT_TRUE(TryDecryptPasswordText(Key, EncryptPasswordText(Key, cut), &back));
  EXPECT_EQ(back, QString(63, 'a'));

  // The result still holds the text of the call before, so finding it empty shows that the failure
  // cleared it.
  EXPECT_FALSE(TryDecryptPasswordText(Key, stored.left(40), &back));
  EXPECT_TRUE(back.isEmpty());

  const QString cmd = QString::fromUtf8("/usr/bin/rsync -a ~/Bilder \"/media/Sicherung ä\"");
  QString cmdBack;
  // Quotes, spaces and the tilde come back unchanged: the command is stored as plain text, without
  // any shell expansion.
  EXPECT_TRUE(TryDecryptCommandText(Key, EncryptCommandText(Key, cmd), &cmdBack));
  EXPECT_EQ(cmdBack, cmd);
}
