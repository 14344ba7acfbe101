// The BLOB viewer's picture detection, JPEG decoding through libjpeg and the hex view.
#include "grid/blobpicture.h"
#include "grid/hexview.h"

#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <cstdio>
extern "C" {
#include <jpeglib.h>
}

using namespace qv;

namespace {

// A small JPEG (JFIF) written with libjpeg: four colour quadrants.
QByteArray makeJpeg(int width = 16, int height = 16, bool gray = false)
{
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest makes libjpeg allocate the output buffer itself and report its address and
    // size when compression finishes.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = gray ? 1 : 3;
    info.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(width) * info.input_components);
    // Each jpeg_write_scanlines call writes one row and advances next_scanline, which ends the
    // loop after the last row.
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            // Red marks the right half, green the bottom half, and blue only the top-left
            // quadrant. So the top right is red, the bottom left green, and the bottom right
            // yellow; for example, x 13, y 2 of 16 gives (255, 0, 0). In gray mode, the right half
            // is 200 and the left half 40.
            const unsigned char rgb[3] = {(unsigned char)(right ? 255 : 0), (unsigned char)(bottom ? 255 : 0),
                                          (unsigned char)(!right && !bottom ? 255 : 0)};
            if (gray)
                row[x] = right ? 200 : 40;
            else
                std::copy(rgb, rgb + 3, &row[size_t(x) * 3]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray bytes(reinterpret_cast<const char *>(out), qsizetype(size));
    // The buffer from jpeg_mem_dest belongs to the caller and is released with free once it has
    // been copied.
    free(out);
    return bytes;
}

bool near(QRgb a, QRgb b, int tolerance = 40)
{
    // JPEG is lossy, so colours are compared channel by channel within a tolerance instead of
    // exactly.
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

} // namespace

TEST(BlobPicture, TheKindComesFromTheFirstBytes)
{
    const struct {
        QByteArray data;
        BlobPictureKind kind;
    } cases[] = {
        {QByteArray("BM\x36\x00\x00\x00", 6), BlobPictureKind::Bitmap},
        {QByteArray("\x00\x00\x01\x00\x01\x00", 6), BlobPictureKind::Icon},
        {QByteArray("\xD7\xCD\xC6\x9A", 4), BlobPictureKind::PlaceableMetafile},
        {QByteArray("\x01\x00\x00\x00", 4), BlobPictureKind::EnhancedMetafile},
        {QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11), BlobPictureKind::Jpeg},
        {QByteArray("\xFF\xD8\xFF\xE1\x00\x10" "Exif\x00", 11), BlobPictureKind::Jpeg},
        {QByteArray("\x89PNG\r\n\x1a\n", 8), BlobPictureKind::None},
        {QByteArray("hello world"), BlobPictureKind::None},
        {QByteArray("B"), BlobPictureKind::None},
        {QByteArray(), BlobPictureKind::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DetectBlobPicture(c.data), c.kind) << c.data.toHex().toStdString();
    // The detection must also accept a JPEG as libjpeg actually writes it, not only the hand-built
    // header above.
    EXPECT_EQ(DetectBlobPicture(makeJpeg()), BlobPictureKind::Jpeg);
}

TEST(BlobPicture, JpegDecodesThroughLibjpeg)
{
    const QImage image = DecodeJpeg(makeJpeg());
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_TRUE(near(image.pixel(2, 2), qRgb(0, 0, 255)));
    EXPECT_TRUE(near(image.pixel(13, 2), qRgb(255, 0, 0)));
    EXPECT_TRUE(near(image.pixel(2, 13), qRgb(0, 255, 0)));
    EXPECT_TRUE(near(image.pixel(13, 13), qRgb(255, 255, 0)));

    const QImage odd = DecodeJpeg(makeJpeg(7, 5));   // rows not a multiple of four bytes
    ASSERT_EQ(odd.size(), QSize(7, 5));
    EXPECT_TRUE(near(odd.pixel(0, 0), qRgb(0, 0, 255)));
    // In a 7 by 5 image the right half starts at x 3 and the bottom half at y 2, so (6, 4) is the
    // yellow quadrant.
    EXPECT_TRUE(near(odd.pixel(6, 4), qRgb(255, 255, 0)));

    const QImage gray = DecodeJpeg(makeJpeg(8, 8, true));
    ASSERT_FALSE(gray.isNull());
    EXPECT_TRUE(near(gray.pixel(7, 0), qRgb(200, 200, 200), 10));
}

TEST(BlobPicture, BrokenJpegsGiveAnErrorAndNoPicture)
{
    const QByteArray good = makeJpeg(64, 64);
    QByteArray huge = good;
    // In the baseline frame header, the marker is followed by a two-byte length and a one-byte
    // precision. So the big-endian height sits at sof + 5 and the width at sof + 7, and the bytes
    // EA 60 write 60000 into both.
    const int sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    for (int at : {sof + 5, sof + 7}) {   // height and width: 60000
        huge[at] = char(0xEA);
        huge[at + 1] = char(0x60);
    }
    const struct {
        const char *label;
        QByteArray data;
    } cases[] = {
        {"truncated", good.left(good.size() / 3)},
        {"header only", good.left(20)},
        {"60000 x 60000", huge},
        {"garbage after the marker", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11) + QByteArray(200, '\x55')},
        {"empty", QByteArray()},
    };
    for (const auto &c : cases) {
        QString error;
        // Each broken input must give a null image from DecodeJpeg, together with an error
        // message, and a null image from DecodeBlobPicture too.
        EXPECT_TRUE(DecodeJpeg(c.data, &error).isNull()) << c.label;
        EXPECT_FALSE(error.isEmpty()) << c.label;
        EXPECT_TRUE(DecodeBlobPicture(c.data).isNull()) << c.label;
    }
}

TEST(BlobPicture, BitmapsAndIconsThroughQtMetafilesEmpty)
{
    QImage source(3, 2, QImage::Format_RGB32);
    source.fill(qRgb(10, 200, 30));
    for (const char *format : {"BMP", "ICO"}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The BMP and ICO bytes come from Qt's own writer, so decoding them checks that the viewer
        // reads these kinds back.
        ASSERT_TRUE(source.save(&buffer, format)) << format;
        const QImage image = DecodeBlobPicture(bytes);
        ASSERT_FALSE(image.isNull()) << format;
        EXPECT_TRUE(near(image.pixel(1, 1), qRgb(10, 200, 30), 2)) << format;
    }
    QString error;
    // A header detected as an enhanced metafile decodes to no image and sets an error.
    EXPECT_TRUE(DecodeBlobPicture(QByteArray("\x01\x00\x00\x00", 4), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
    error.clear();
    EXPECT_TRUE(DecodeBlobPicture(QByteArray("\x89PNG\r\n\x1a\n", 8), &error).isNull());
    // PNG is not among the kinds the viewer detects, so it gives no image and leaves the error
    // empty.
    EXPECT_TRUE(error.isEmpty());   // not a picture kind of the viewer: simply empty
}

TEST(HexView, RowsShowOffsetsLowerCaseBytesAndAscii)
{
    THexView view;
    QByteArray data("Hello, world!\n\x00\xff", 16);
    data += QByteArray("\xab\xcd" "z", 3);
    view.setData(data);
    // The 19 bytes make one full row of 16 and one row of 3.
    EXPECT_EQ(view.rowCount(), 2);
    EXPECT_EQ(view.rowText(0),
              "0x00000000  48 65 6c 6c 6f 2c 20 77 6f 72 6c 64 21 0a 00 ff  Hello, world!...");
    EXPECT_EQ(view.rowText(1).left(24), "0x00000010  ab cd 7a    ");
    EXPECT_TRUE(view.rowText(1).endsWith("  ..z"));
    // A row past the data gives an empty string.
    EXPECT_EQ(view.rowText(2), "");
    EXPECT_TRUE(view.rulerText().endsWith("00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"));
    EXPECT_EQ(THexView::offsetText(0x1234abcd), "0x1234abcd");

    view.setData(QByteArray(100 * 1024 * 1024 + 5, '\x01'));   // a large field scrolls, painting only what shows
    // 100 MiB holds 6553600 full rows of 16 bytes, and the 5 bytes left over make one more row.
    EXPECT_EQ(view.rowCount(), 100 * 1024 * 1024 / 16 + 1);
    view.resize(600, 300);
    view.show();
    // Scrolling to the last row and repainting checks that painting works at the far end of a
    // field this large.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    view.repaint();
    view.clear();
    // After clear the view holds no data and no rows.
    EXPECT_EQ(view.rowCount(), 0);
}
