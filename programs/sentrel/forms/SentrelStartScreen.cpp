/*
 * Builds a borderless splash window out of three centred labels and shows it on demand. The
 * constructor does the whole layout once and leaves the version label empty; ShowMsg then sets
 * that text, centres the window and shows it, so it can be called again with another text.
 */
#include "programs/sentrel/forms/SentrelStartScreen.h"

#include "foundation/Translation.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace sentrel {

TStartScreen::TStartScreen(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
  setObjectName(QStringLiteral("SentrelStartScreen"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* name = new QLabel(QStringLiteral("Sentrel"), this);
  QFont font = name->font();
  font.setPointSizeF(font.pointSizeF() * 2.4);
  font.setBold(true);
  name->setFont(font);
  auto* purpose = new QLabel(_("File change monitoring with direct backup"), this);
  lblVers = new QLabel(this);
  lblVers->setObjectName(QStringLiteral("lblVers"));
  for (QLabel* label : {name, purpose, lblVers})
    label->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 16, 20, 16);
  layout->addStretch();
  layout->addWidget(name);
  layout->addWidget(purpose);
  layout->addSpacing(12);
  layout->addWidget(lblVers);
  layout->addStretch();
  setStyleSheet(QStringLiteral("#SentrelStartScreen { border: 1px solid palette(mid); }"));
  // The designed size, not scaled.
  setFixedSize(414, 176);
}

void TStartScreen::ShowMsg(const QString& versInfo)
{
  lblVers->setText(versInfo);
  // Worked out anew for each call, from the area that panels leave free. rect().center() of the
  // fixed 414 by 176 window is (206, 87), so the subtraction turns the wanted centre into the top
  // left corner that move() takes. Without a primary screen the window appears unmoved.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  show();
}

}  // namespace sentrel
