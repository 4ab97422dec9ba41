#pragma once
// Screenshots of widget tests: saved as PNG to $TN_SCREENSHOT_DIR when it is
// set, so that a person can look at them; otherwise only measured.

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
