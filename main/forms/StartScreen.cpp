/*
 * Builds a frameless splash window once in the constructor; ShowInfo fills its three labels,
 * centres it on the primary screen and shows it.
 */
#include "main/forms/StartScreen.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

TStartScreen::TStartScreen(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
  setObjectName(QStringLiteral("StartScreen"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* name = new QLabel(QStringLiteral("Tarnwick"), this);
  QFont font = name->font();
  font.setPointSizeF(font.pointSizeF() * 2.2);
  font.setBold(true);
  name->setFont(font);
  laVersion = new QLabel(this);
  laCopyright = new QLabel(this);
  laHint = new QLabel(this);
  layout->addWidget(name);
  layout->addWidget(laVersion);
  layout->addWidget(laCopyright);
  layout->addSpacing(12);
  layout->addWidget(laHint);
  setStyleSheet(QStringLiteral("#StartScreen { border: 1px solid palette(mid); }"));
}

void TStartScreen::ShowInfo(const QString& version, const QString& copyright, const QString& hint)
{
  laVersion->setText(version);
  laCopyright->setText(copyright);
  laHint->setText(hint);
  // The size must fit the new texts before centring: a 300 by 160 window on a free area of 1920 by
  // 1040 at the origin moves to 959 - 149 = 810 and 519 - 79 = 440.
  adjustSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
}
