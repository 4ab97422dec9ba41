#pragma once
// The bytes a window writes of its state into a settings file, against a
// kept file: a window loaded from input (empty: an empty file) and saved
// gives the kept bytes, and a new window loaded from the kept file and saved
// gives them again. load and save work on the window in the file given.

#include "tests/support/KeptBytes.h"
#include "tests/support/TempDir.h"

#include <functional>

template <class Window>
void ExpectWindowStateBytes(const QString& kept, const QByteArray& input,
                            const std::function<void(Window&, const QString&)>& load,
                            const std::function<void(Window&)>& save)
{
  TTempDir dir;
  const TKeptPlaceholders base{{QStringLiteral("@BASE@"), dir.Path()}};
  QByteArray bytes = input;
  bytes.replace("@BASE@", dir.Path().toUtf8());
  const QString first = dir.Write(QStringLiteral("first.ini"), bytes);
  {
    Window w;
    load(w, first);
    save(w);
  }
  ExpectKeptBytes(dir.Read(QStringLiteral("first.ini")), kept, base);
  const QString again = PutKeptFile(kept, dir.File(QStringLiteral("again.ini")), base);
  {
    Window w;
    load(w, again);
    save(w);
  }
  ExpectKeptBytes(dir.Read(QStringLiteral("again.ini")), kept, base);
}
