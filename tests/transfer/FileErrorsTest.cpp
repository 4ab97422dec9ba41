/*
 * Checks how a copy result code becomes a message. A code is read by hex digits: the low two are
 * the error number, the third is the class that chooses the prefix, and the fourth is the
 * operation named at the end. File name and detail are put in between when they are not empty.
 */
#include "transfer/FileErrors.h"

#include "foundation/Translation.h"
#include "platform/SysErrors.h"

#include <cstring>

#include <gtest/gtest.h>

TEST(CopyErrorText, ComposesPrefixTextFileDetailAndOperation)
{
  // Taken at run time, as the text for code 0 comes from the system.
  const QString ok = SysErrorMessage(0);
  // For example, 0x1104 is operation 1 (Copy), class 1 (Error) and number 4 (could not read).
  // Class 2 gives "Error(2)", class 3 "Warning", and classes 0 and 4 no prefix. An operation
  // without a name, such as 9, adds nothing. An unknown number shows the whole code: 0x4000 |
  // 0x100 | 200 is 0x41c8. Percent signs in the file name or detail must come through unchanged.
  const struct {
    int Code;
    const char* File;
    const char* Extra;
    QString Expected;
  } cases[] = {
      {0, "", "", ok},
      {0x1000, "f", "", ok + ": \"f\" (-> Copy)"},
      {0x104, "", "", "Error - Could not read from file"},
      {0x1104, "", "", "Error - Could not read from file (-> Copy)"},
      {0x205, "/d/a.txt", "", "Error(2) - Could not write to file: \"/d/a.txt\""},
      {0x30F, "/d/a.txt", "Access denied", "Warning - Timestamp could not be set: \"/d/a.txt\" (Access denied)"},
      {0x5109, "a", "", "Error - Corrupt file: \"a\" (-> Encrypt)"},
      {0x6122, "a", "x", "Error - Unsupported file format: \"a\" (x) (-> Decrypt)"},
      {0x1080, "", "", "Terminated by user (-> Copy)"},
      {0x127, "", "", "Error - Unknown error code ($00000127)"},
      {0x9105, "", "", "Error - Could not write to file"},
      {0x9105, "f", "", "Error - Could not write to file: \"f\""},
      {0x422, "", "", "Unsupported file format"},
      {0x128, "100%s.txt", "50%d", "Error - Invalid zip format: \"100%s.txt\" (50%d)"},
      {0x4000 | 0x100 | 200, "", "", "Error - Unknown error code ($000041c8) (-> Zip)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CopyErrorText(c.Code, c.File, c.Extra), c.Expected) << std::hex << c.Code;
}

TEST(CopyErrorText, NamesTheDestinationOnlyForDestinationSideNumbers)
{
  EXPECT_EQ(CopyErrorTextFor("src", "dst", 0x1105), "Error - Could not write to file: \"dst\" (-> Copy)");
  EXPECT_EQ(CopyErrorTextFor("src", "dst", 0x1104), "Error - Could not read from file: \"src\" (-> Copy)");
  EXPECT_EQ(CopyErrorTextFor("src", "dst", 0x5080), "Terminated by user: \"src\" (-> Encrypt)");
  // These are the numbers that concern the destination; others, such as 4 and 0x80 above, name the
  // source.
  for (int n : {1, 5, 6, 13, 15, 20, 23, 25, 35})
    EXPECT_TRUE(CopyErrorTextFor("src", "dst", 0x100 | n).contains("\"dst\"")) << n;
}

TEST(CopyErrorText, StrayPercentInATranslationGivesFormatErrorInsteadOfFailing)
{
  // Replaces one text and passes the others through. The percent sign lands in the pattern that
  // the file name is later put into, where it spoils the formatting.
  SetTranslateFunc([](const char*, const char* msgid) {
    return std::strcmp(msgid, "Could not read from file") == 0 ? QString("Lesen 100% fehlgeschlagen")
                                                               : QString::fromUtf8(msgid);
  });
  const QString text = CopyErrorText(0x104, "f", "");
  // The function is global, so it is reset before the check and later tests get their normal
  // texts.
  SetTranslateFunc(nullptr);
  // The pattern is shown as it is, with its "%s" still open, so the user sees at least the error.
  EXPECT_EQ(text, "Format error: Error - Lesen 100% fehlgeschlagen: \"%s\"");
}
