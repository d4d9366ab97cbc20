// What every vyx-asset-gen drawing starts from: the shared palette and a
// clear canvas.
#pragma once

#include <QColor>
#include <QImage>

namespace vyx::assets {

inline const QColor kBg(35, 36, 41);
inline const QColor kCard(42, 43, 50);
inline const QColor kAccent(252, 190, 92);
inline const QColor kBright(210, 212, 220);
inline const QColor kDim(140, 142, 150);

inline QImage blank(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace vyx::assets
