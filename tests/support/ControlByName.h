#pragma once
// A control of a window found as a user finds it: by its object name, not
// by a member of the window's class. A name that is missing or names more
// than one control fails the test where it is asked for, and the lookup
// throws so the test stops there instead of using a null pointer.

#include <QObject>
#include <QString>

#include <gtest/gtest.h>

#include <source_location>
#include <stdexcept>
#include <string>

template <class W>
W* Control(const QObject* root, const char* name, std::source_location at = std::source_location::current())
{
  const QList<W*> found = root->findChildren<W*>(QLatin1String(name));
  if (found.size() == 1)
    return found.first();
  const std::string what = std::string(found.isEmpty() ? "no control \"" : "more than one control \"") + name
                           + "\" of type " + W::staticMetaObject.className() + " in "
                           + root->objectName().toStdString();
  ADD_FAILURE_AT(at.file_name(), at.line()) << what;
  throw std::logic_error(what);
}
