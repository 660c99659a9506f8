#include "app/icon.h"

#include <QPainter>

namespace lumaret {

QImage DrawLumaretIcon(int scale) {
  QImage picture(kIconGrid * scale, kIconGrid * scale, QImage::Format_ARGB32);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.scale(scale, scale);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(Qt::darkBlue));
  painter.drawRect(1, 1, 9, 14);
  painter.setBrush(QColor(Qt::cyan));
  painter.drawRect(2, 2, 7, 7);
  painter.setBrush(QColor(Qt::yellow));
  painter.drawRect(3, 11, 2, 2);
  painter.drawRect(6, 11, 2, 2);
  painter.setBrush(QColor(Qt::darkGray));
  painter.drawRect(10, 7, 3, 1);
  painter.drawRect(12, 4, 1, 4);
  painter.setBrush(QColor(Qt::red));
  painter.drawRect(12, 2, 3, 3);
  painter.end();
  return picture;
}

}  // namespace lumaret
