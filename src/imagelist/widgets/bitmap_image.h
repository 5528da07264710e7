#pragma once

#include <QImage>

namespace pictavo {

class Bitmap;

// A copy of a loaded frame as a Qt image, transparency flattened onto white;
// null when the pixel format cannot be shown or memory runs out. The bitmap
// may be converted in place on the way.
QImage BitmapToImage(Bitmap& bitmap);

}  // namespace pictavo
