/*
 * Recognises a field's picture by its leading bytes and turns it into a QImage. DetectBlobPicture
 * picks the kind, and DecodeBlobPicture acts on it: bitmaps and icons go to Qt's loaders, JPEGs go
 * to DecodeJpeg. DecodeJpeg wraps decodeJpegRaw, which runs libjpeg with an error manager whose
 * error_exit longjmps back into it, so a broken file yields an error code and a message instead of
 * ending the process. The raw decoder writes packed RGB rows into memory the caller supplies
 * through a callback, and DecodeJpeg repacks them when Qt's rows are padded.
 */
#include "blobpicture.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

namespace qv {

BlobPictureKind DetectBlobPicture(const QByteArray &data)
{
    // An index past the end reads as -1, which matches no signature byte, so short data falls
    // through to the marker check or None.
    const auto byteAt = [&](int i) { return i < data.size() ? quint8(data[i]) : -1; };
    if (data.startsWith("BM"))
        return BlobPictureKind::Bitmap;
    if (byteAt(0) == 0x00 && byteAt(1) == 0x00 && byteAt(2) == 0x01 && byteAt(3) == 0x00)
        return BlobPictureKind::Icon;
    if (byteAt(0) == 0xD7 && byteAt(1) == 0xCD)
        return BlobPictureKind::PlaceableMetafile;
    if (byteAt(0) == 0x01 && byteAt(1) == 0x00)
        return BlobPictureKind::EnhancedMetafile;
    // For data shorter than ten bytes mid gives fewer than four bytes, which can never equal
    // either marker.
    const QByteArray marker = data.mid(6, 4);
    if (marker == "JFIF" || marker == "Exif")
        return BlobPictureKind::Jpeg;
    return BlobPictureKind::None;
}

namespace {

// libjpeg's default error_exit ends the process; ours jumps back to the decoder.
struct JpegErrorManager {
    // Must stay the first member: jpegErrorExit casts the jpeg_error_mgr pointer that libjpeg
    // hands back into the whole struct.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void jpegErrorExit(j_common_ptr info)
{
    // info->err points at manager->pub, the struct's first member, so the cast recovers the jump
    // buffer and the message buffer.
    auto *manager = reinterpret_cast<JpegErrorManager *>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Swallows libjpeg's warnings and trace output instead of letting them reach stderr.
extern "C" void jpegSilentMessage(j_common_ptr) {}

// The decoding proper, in C style: no object with a destructor lives between setjmp and
// longjmp. The pixels go into `pixels` as RGB rows that the caller allocated in `allocate`.
// Returns 0 on success, 1 on a libjpeg error (message set), 2 when too large.
int decodeJpegRaw(const unsigned char *bytes, unsigned long size, JpegErrorManager *manager,
                  unsigned char *(*allocate)(void *context, int width, int height), void *context)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&manager->pub);
    manager->pub.error_exit = jpegErrorExit;
    manager->pub.output_message = jpegSilentMessage;
    // Nonzero when jpegErrorExit jumps back here from any libjpeg call below; the decompressor is
    // destroyed before error 1 is reported.
    if (setjmp(manager->jump)) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, const_cast<unsigned char *>(bytes), size);
    jpeg_read_header(&info, TRUE);
    // Checked right after the header and before any pixel memory is requested; the product is
    // taken in 64 bits so large dimensions cannot overflow, e.g. 20000 x 6000 = 120,000,000 is
    // refused.
    if (qint64(info.image_width) * qint64(info.image_height) > kMaxJpegPixels) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // CMYK and YCCK sources are decoded as CMYK and converted to RGB in the loop below; the loop
    // handles one, three or four output components.
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    const int width = int(info.output_width), height = int(info.output_height);
    unsigned char *pixels = allocate(context, width, height);
    if (!pixels) {
        jpeg_destroy_decompress(&info);
        return 2;
    }
    const int components = info.output_components;
    // A one-row buffer from libjpeg's image pool; it is freed with the decompressor, so no return
    // path has to release it.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               JDIMENSION(width * components), 1);
    const bool adobeInverted = cmyk && info.saw_Adobe_marker;
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, row, 1);
        // Rows are written packed, width*3 bytes apart, regardless of the destination's own row
        // padding; DecodeJpeg repacks afterwards.
        unsigned char *out = pixels + qint64(y) * width * 3;
        const unsigned char *in = row[0];
        for (int x = 0; x < width; ++x, out += 3, in += components) {
            if (components == 1) {
                out[0] = out[1] = out[2] = in[0];
            } else if (components == 4) {   // CMYK (Adobe files store it inverted)
                int c = in[0], m = in[1], yy = in[2], k = in[3];
                if (!adobeInverted) {
                    c = 255 - c, m = 255 - m, yy = 255 - yy, k = 255 - k;
                }
                // After the branch above each value is the complement of its ink, so the product
                // over 255 gives the colour: e.g. c=200 with k=255 gives 200, with k=128 gives
                // 200*128/255 = 100.
                out[0] = (unsigned char)(c * k / 255);
                out[1] = (unsigned char)(m * k / 255);
                out[2] = (unsigned char)(yy * k / 255);
            } else {
                out[0] = in[0], out[1] = in[1], out[2] = in[2];
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

unsigned char *allocateImage(void *context, int width, int height)
{
    // context is the QImage that DecodeJpeg passed in; assigning a new image of the decoded size
    // gives the decoder its buffer, and a null image turns into result 2.
    auto *image = static_cast<QImage *>(context);
    *image = QImage(width, height, QImage::Format_RGB888);
    return image->isNull() ? nullptr : image->bits();
}

} // namespace

QImage DecodeJpeg(const QByteArray &data, QString *error)
{
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("The picture is empty");
        return {};
    }
    QImage image;
    JpegErrorManager manager;
    // Lives in this frame so that the message written before a longjmp can still be read after
    // decodeJpegRaw returns.
    std::memset(&manager, 0, sizeof manager);
    const int result = decodeJpegRaw(reinterpret_cast<const unsigned char *>(data.constData()),
                                     (unsigned long)data.size(), &manager, &allocateImage, &image);
    if (result == 0 && !image.isNull()) {
        // Format_RGB888 rows are padded to 4 bytes; the decoder wrote packed rows.
        if (image.bytesPerLine() != image.width() * 3) {
            QImage packed(image.width(), image.height(), QImage::Format_RGB888);
            const uchar *src = image.constBits();
            for (int y = 0; y < image.height(); ++y)
                std::memcpy(packed.scanLine(y), src + qint64(y) * image.width() * 3, size_t(image.width()) * 3);
            image = packed;
        }
        return image;
    }
    // Result 1 carries libjpeg's formatted message; result 2 comes from the pixel limit or a
    // failed allocation.
    if (error)
        *error = result == 2 ? QStringLiteral("The picture is larger than %1 pixels").arg(kMaxJpegPixels)
                             : QStringLiteral("The JPEG picture cannot be read: ") + QString::fromLocal8Bit(manager.message);
    return {};
}

QImage DecodeBlobPicture(const QByteArray &data, QString *error)
{
    QImage image;
    switch (DetectBlobPicture(data)) {
    case BlobPictureKind::Jpeg: return DecodeJpeg(data, error);
    case BlobPictureKind::Bitmap:
        if (!image.loadFromData(data, "BMP") && error)
            *error = QStringLiteral("The bitmap cannot be read");
        return image;
    case BlobPictureKind::Icon:
        if (!image.loadFromData(data, "ICO") && error)
            *error = QStringLiteral("The icon cannot be read");
        return image;
    case BlobPictureKind::PlaceableMetafile:
    case BlobPictureKind::EnhancedMetafile:
        if (error)
            *error = QStringLiteral("Metafile pictures cannot be shown");
        return image;
    // Unrecognised data gives the null image and leaves error untouched.
    case BlobPictureKind::None: return image;
    }
    return image;
}

} // namespace qv
