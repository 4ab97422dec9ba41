#pragma once
// Screenshots of widget tests: saved as PNG to $TN_SCREENSHOT_DIR when it is
// set, so that a person can look at them; otherwise only measured.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QString>

inline void SaveScreenshot(const QImage& image, const QString& name)
{
  const QString dir = qEnvironmentVariable("TN_SCREENSHOT_DIR");
  if (dir.isEmpty())
    return;
  QDir().mkpath(dir);
  image.save(dir + "/" + name + ".png", "PNG");
}

// 0 (black) to 255 (white).
inline double MeanLuminance(const QImage& image)
{
  const QImage img = image.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      sum += qGray(img.pixel(x, y));
  return img.isNull() ? 0 : sum / (double(img.width()) * img.height());
}

// A look-test shot: saved for review, and light or dark as its style.
inline void CheckStyledShot(const QImage& shot, const QString& name, bool dark)
{
  ASSERT_FALSE(shot.isNull()) << name.toStdString();
  EXPECT_GT(shot.width() * shot.height(), 100) << name.toStdString();
  SaveScreenshot(shot, name + (dark ? "-dark" : "-light"));
  const double lum = MeanLuminance(shot);
  if (dark)
    EXPECT_LT(lum, 120) << name.toStdString();
  else
    EXPECT_GT(lum, 140) << name.toStdString();
}
