#pragma once
// What a writer gives, against the bytes kept in the test folder's
// data/written/. What differs from run to run (the test folder's path, the
// program's version) stands in the kept files as a placeholder ("@BASE@").
// A new kept file is made by running the test once with TN_KEEP_WRITTEN=1.

#include "tests/support/Fixtures.h"

#include <QFile>
#include <QString>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

// Placeholder and the text it stands for.
using TKeptPlaceholders = std::vector<std::pair<QString, QString>>;

inline QByteArray KeptUtf16(const QString& text)
{
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The bytes with each text replaced by its placeholder, in UTF-16 LE and in UTF-8.
inline QByteArray WithPlaceholders(QByteArray bytes, const TKeptPlaceholders& placeholders)
{
  for (const auto& [name, text] : placeholders) {
    if (text.isEmpty())
      continue;
    bytes.replace(KeptUtf16(text), KeptUtf16(name));
    bytes.replace(text.toUtf8(), name.toUtf8());
  }
  return bytes;
}

inline QString KeptText(const QByteArray& bytes)
{
  if (bytes.startsWith("\xFF\xFE"))
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
  return QString::fromUtf8(bytes);
}

inline void ExpectKeptBytes(const QByteArray& written, const QString& name, const TKeptPlaceholders& placeholders = {})
{
  const QByteArray actual = WithPlaceholders(written, placeholders);
  const QString path = FixturePath(QStringLiteral("written/") + name);
  if (qEnvironmentVariableIsSet("TN_KEEP_WRITTEN")) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(actual);
    return;
  }
  const QByteArray expected = FixtureBytes(QStringLiteral("written/") + name);
  ASSERT_FALSE(expected.isEmpty()) << path.toStdString();
  EXPECT_EQ(actual, expected) << name.toStdString() << " differs; written:\n" << KeptText(actual).toStdString();
}

// The kept file with its placeholders put back, written to path: for reading it.
inline QString PutKeptFile(const QString& name, const QString& path, const TKeptPlaceholders& placeholders = {})
{
  QByteArray bytes = FixtureBytes(QStringLiteral("written/") + name);
  for (const auto& [placeholder, text] : placeholders) {
    bytes.replace(KeptUtf16(placeholder), KeptUtf16(text));
    bytes.replace(placeholder.toUtf8(), text.toUtf8());
  }
  QFile f(path);
  if (f.open(QIODevice::WriteOnly))
    f.write(bytes);
  return path;
}
