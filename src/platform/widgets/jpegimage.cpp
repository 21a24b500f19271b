#include "jpegimage.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace velloran {

namespace {

// libjpeg's own error handler ends the process; ours jumps back instead.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo)
{
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, manager->message);
    std::longjmp(manager->jump, 1);
}

// A warning means damaged data (libjpeg pads a truncated picture with grey
// and says so only here); keep the first one as the reason.
void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    auto *manager = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (cinfo->err->num_warnings++ == 0)
        (*cinfo->err->format_message)(cinfo, manager->message);
}

// Plain data only between setjmp and longjmp: returns a malloc'ed RGB buffer
// or nullptr with the reason in manager.message.
unsigned char *decodeRgb(const unsigned char *data, unsigned long size, ErrorManager &manager,
                         int &width, int &height)
{
    jpeg_decompress_struct cinfo;
    unsigned char *volatile pixels = nullptr;
    cinfo.err = jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.emit_message = onMessage;
    manager.message[0] = '\0';
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::free(pixels);
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, size);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    const bool progressive = jpeg_has_multiple_scans(&cinfo);
    cinfo.buffered_image = progressive ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);

    const std::size_t stride = std::size_t(cinfo.output_width) * 3;
    pixels = static_cast<unsigned char *>(std::malloc(stride * cinfo.output_height));
    if (!pixels) {
        std::snprintf(manager.message, sizeof manager.message, "out of memory");
        jpeg_destroy_decompress(&cinfo);
        return nullptr;
    }
    const auto readLines = [&] {
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + stride * cinfo.output_scanline;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
    };
    if (progressive) {
        // The whole picture is in memory: take in every scan, then make one
        // output pass at full quality instead of one per scan.
        int status;
        do {
            status = jpeg_consume_input(&cinfo);
        } while (status != JPEG_REACHED_EOI && status != JPEG_SUSPENDED);
        jpeg_start_output(&cinfo, cinfo.input_scan_number);
        readLines();
        jpeg_finish_output(&cinfo);
    } else {
        readLines();
    }
    jpeg_finish_decompress(&cinfo);
    width = int(cinfo.output_width);
    height = int(cinfo.output_height);
    const bool damaged = manager.base.num_warnings > 0;
    jpeg_destroy_decompress(&cinfo);
    if (damaged) {
        std::free(pixels);
        return nullptr;
    }
    return pixels;
}

// The stored picture (empty: the one compiled in) and what it decoded to.
struct ArtworkCache
{
    QByteArray source;
    bool decoded = false;
    QImage image;
};

ArtworkCache &artworkCache()
{
    static ArtworkCache cache;
    return cache;
}

} // namespace

QImage DecodeJpeg(const QByteArray &data, QString *error)
{
    ErrorManager manager;
    int width = 0;
    int height = 0;
    unsigned char *pixels = decodeRgb(reinterpret_cast<const unsigned char *>(data.constData()),
                                      static_cast<unsigned long>(data.size()), manager, width, height);
    if (!pixels) {
        if (error)
            *error = QString::fromLocal8Bit(manager.message);
        return QImage();
    }
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * width * 3, std::size_t(width) * 3);
    std::free(pixels);
    return image;
}

const QImage &Artwork()
{
    ArtworkCache &cache = artworkCache();
    if (!cache.decoded) {
        cache.decoded = true;
        QByteArray source = cache.source;
        if (source.isNull()) {
            QFile file(QStringLiteral(":/artwork.jpg"));
            if (file.open(QIODevice::ReadOnly))
                source = file.readAll();
        }
        QString error;
        cache.image = DecodeJpeg(source, &error);
        if (cache.image.isNull())
            std::fprintf(stderr, "velloran: the artwork picture cannot be decoded (%s); showing plain windows.\n",
                         qPrintable(error.isEmpty() ? QStringLiteral("no picture") : error));
    }
    return cache.image;
}

void SetArtworkSource(const QByteArray &jpeg)
{
    artworkCache() = ArtworkCache{jpeg, false, QImage()};
}

} // namespace velloran
