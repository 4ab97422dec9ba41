// The parts of the FTP client that need no server: paths, name mapping,
// settings and the URL text.

#include "services/ftp/FtpUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(FtpPaths, Functions)
{
  // An empty path becomes the root when a leading slash is asked for, but stays empty when a
  // trailing one is.
  EXPECT_EQ(IncludeLeadingSlash(QString()), QStringLiteral("/"));
  EXPECT_EQ(IncludeLeadingSlash(QStringLiteral("a")), QStringLiteral("/a"));
  EXPECT_EQ(IncludeTrailingSlash(QString()), QString());
  EXPECT_EQ(IncludeTrailingSlash(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(ExcludeTrailingSlash(QStringLiteral("/a/")), QStringLiteral("/a"));
  EXPECT_TRUE(HasLeadingSlash(QStringLiteral("/x")));
  EXPECT_FALSE(HasLeadingSlash(QString()));
  EXPECT_EQ(ConvertToFtpPath(QStringLiteral("a\\b\\c")), QStringLiteral("a/b/c"));
  EXPECT_EQ(ExtractLastPart(QStringLiteral("/"), QStringLiteral("/a/b.txt")), QStringLiteral("b.txt"));
  // Without the separator the whole text is the last part.
  EXPECT_EQ(ExtractLastPart(QStringLiteral("/"), QStringLiteral("b.txt")), QStringLiteral("b.txt"));
  // The parent of a top-level entry is empty, not "/".
  EXPECT_EQ(ExtractFtpPath(QStringLiteral("/a")), QString());
  EXPECT_EQ(ExtractFtpPath(QStringLiteral("/a/b")), QStringLiteral("/a"));
  EXPECT_EQ(JoinFtpPath(QString(), QStringLiteral("n")), QStringLiteral("n"));
  EXPECT_EQ(JoinFtpPath(QStringLiteral("d"), QStringLiteral("n")), QStringLiteral("d/n"));
  // The base is matched without regard to case. The rest keeps its leading slash and gets forward
  // slashes; a path outside the base gives an empty text.
  EXPECT_EQ(ExtractRelativeFtpPath(QStringLiteral("C:\\Data"), QStringLiteral("c:\\data\\sub\\f.txt")),
            QStringLiteral("/sub/f.txt"));
  EXPECT_EQ(ExtractRelativeFtpPath(QStringLiteral("C:\\Data"), QStringLiteral("d:\\other")), QString());
}

TEST(FtpNames, MappingAndQuotes)
{
  TExtFtp ftp;
  ftp.ReplaceChars = QStringLiteral(":");
  // A replaced character becomes "%" and four hex digits of its code: ":" is 003A. RetrieveName
  // turns it back.
  EXPECT_EQ(ftp.ModifyName(QStringLiteral("a:b")), QStringLiteral("a%003Ab"));
  EXPECT_EQ(ftp.RetrieveName(QStringLiteral("a%003Ab")), QStringLiteral("a:b"));
  // A "%" without digits after it is no code, and both directions must treat it alike.
  EXPECT_EQ(ftp.ModifyName(QStringLiteral("100%")), ftp.RetrieveName(QStringLiteral("100%")));
  ftp.ReplaceChars.clear();
  ftp.CaseMode = TTextChange::tcLower;
  EXPECT_EQ(ftp.ModifyName(QStringLiteral("Report.TXT")), QStringLiteral("report.txt"));
  ftp.UseQuotes = true;
  // Inner quotes are doubled and the whole is quoted; a name without spaces or quotes stays bare.
  EXPECT_EQ(ftp.MakeQuotedPath(QStringLiteral("my \"file\".txt")), QStringLiteral("\"my \"\"file\"\".txt\""));
  EXPECT_EQ(ftp.MakeQuotedPath(QStringLiteral("plain.txt")), QStringLiteral("plain.txt"));
}

TEST(FtpSettings, SetParamsAndUrls)
{
  TFtpParams par;
  ResetFtpParams(par);
  par.Host = QStringLiteral("10.0.0.5");
  par.Directory = QStringLiteral("data");
  // The port was never set here, so 21 comes from ResetFtpParams.
  EXPECT_EQ(FtpParamsToUrl(par), QStringLiteral("ftp://10.0.0.5:21/data"));
  par.SecureMode = 3;
  par.UseIPv6 = true;
  par.Host = QStringLiteral("fd00::5");
  // The brackets follow UseIPv6, not the look of the host: further down even "h" becomes "[h]".
  EXPECT_EQ(FtpParamsToUrl(par), QStringLiteral("ftps://[fd00::5]:21/data"));
  EXPECT_EQ(FtpDirToUrl(par, QString()), QStringLiteral("ftps://[fd00::5]:21/"));
  par.Host.clear();
  EXPECT_EQ(FtpParamsToUrl(par), QString());

  par.Host = QStringLiteral("h");
  par.TimeOffset = 120;
  par.UseTimeOffset = false;
  par.ResponseTimeOut = 30000;
  TExtFtp ftp;
  ftp.SetParams(par);
  // The offset of 120 counts only while UseTimeOffset is on.
  EXPECT_EQ(ftp.TimeOffset, 0);
  EXPECT_EQ(ftp.ReadTimeout, 30000);
  EXPECT_EQ(ftp.ServerName(), QStringLiteral("ftps://[h]:21"));
  par.UseTimeOffset = true;
  ftp.SetParams(par);
  EXPECT_EQ(ftp.TimeOffset, 120);
}

TEST(FtpErrors, TheFirstErrorStaysAndReadingClearsIt)
{
  TExtFtp ftp;
  // Outer blanks are trimmed and line breaks removed without a space, hence "firstline".
  ftp.SetIndyError(QStringLiteral("  first\r\nline\n"));
  ftp.SetIndyError(QStringLiteral("second"));
  EXPECT_EQ(ftp.IndyError(), QStringLiteral("Reported error: firstline"));
  // The first read cleared the error, so the second falls back to the last response.
  EXPECT_TRUE(ftp.IndyError().startsWith(QStringLiteral("Last FTP response: ")));
}

}  // namespace
