#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace velloran {

// Decodes a JFIF picture with libjpeg into a 24-bit image. A progressive
// picture goes through the buffered-image mode, straight to its final pass.
// A corrupt or truncated picture gives a null image and the reason in *error.
QImage DecodeJpeg(const QByteArray &data, QString *error = nullptr);

// The product artwork shown by the splash and the about window, decoded on
// first use and shared from then on. When it cannot be decoded, the reason
// goes to stderr once and the image is null, so the windows stay plain.
const QImage &Artwork();

// Replaces the stored picture the artwork is decoded from; for tests.
void SetArtworkSource(const QByteArray &jpeg);

} // namespace velloran
