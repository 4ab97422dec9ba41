#pragma once
// The editor's controls are made with their object names: tests, help and
// the task-field table find them by name.

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QToolButton>

namespace NamedControls {

template <class W>
W* Named(W* widget, const char* name)
{
  widget->setObjectName(QLatin1String(name));
  return widget;
}

inline QPushButton* Button(QWidget* parent, const char* name, const QString& caption, const QString& hint = {})
{
  auto* b = Named(new QPushButton(caption, parent), name);
  b->setToolTip(hint);
  return b;
}

inline QToolButton* Tool(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
  auto* b = Named(new QToolButton(parent), name);
  b->setText(text);
  b->setToolTip(hint);
  return b;
}

inline QCheckBox* Check(QWidget* parent, const char* name, const QString& caption)
{
  return Named(new QCheckBox(caption, parent), name);
}

inline QRadioButton* Radio(QWidget* parent, const char* name, const QString& caption)
{
  return Named(new QRadioButton(caption, parent), name);
}

}  // namespace NamedControls
