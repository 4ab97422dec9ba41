/*
 * Keeps pictures scaled to one common size and hands them out by index.
 */
#include "ui/ImageList.h"

void TImageList::SetSize(QSize size)
{
  FSize = size;
  FImages.clear();
}

int TImageList::Add(const QPixmap& image)
{
  // A null picture is stored unscaled and still takes an index.
  FImages.append(image.size() == FSize || image.isNull()
                     ? image
                     : image.scaled(FSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  return Count() - 1;
}

QIcon TImageList::Icon(int index) const
{
  const QPixmap image = Image(index);
  return image.isNull() ? QIcon() : QIcon(image);
}
