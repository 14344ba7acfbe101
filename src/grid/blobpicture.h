#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

namespace qv {

// The picture kinds the BLOB viewer tells apart by the first bytes of a field.
enum class BlobPictureKind {
    None,                // anything else: the image page stays empty
    Bitmap,              // "BM" at 0
    Icon,                // 00 00 01 00 at 0
    PlaceableMetafile,   // D7 CD at 0 (no renderer: shown empty)
    EnhancedMetafile,    // 01 00 at 0 (no renderer: shown empty)
    Jpeg,                // "JFIF" or "Exif" at offset 6
};

BlobPictureKind DetectBlobPicture(const QByteArray &data);

// The most pixels a JPEG may claim before it is refused (a crafted header must not exhaust memory).
inline constexpr qint64 kMaxJpegPixels = 100'000'000;

// Decodes a JPEG with libjpeg. A corrupt, truncated or oversized picture gives a null image
// and the decoder's message in `error`; it never ends the program.
QImage DecodeJpeg(const QByteArray &data, QString *error = nullptr);

// The picture of a field for the image page: JPEG through libjpeg, bitmap and icon through
// Qt; metafiles and other content give a null image (with a note in `error` when decoding
// a recognised kind failed or the kind cannot be shown).
QImage DecodeBlobPicture(const QByteArray &data, QString *error = nullptr);

} // namespace qv
