// Head readers for JPEG, PNG and BMP files and the requirement check over them. File contents
// are outside input: every length read from a file is judged before it moves the read position,
// and a file that ends early is refused instead of leaving fields unset.
#include "osv_image_check.h"

#include <cstdio>
#include <cstring>

#include "osv_log.h"

namespace {

constexpr const char *kSource = "vyra_video_image_util";
constexpr uint8_t kLevelError = 1u;
constexpr uint8_t kLevelInfo = 3u;

#define IMG_LOG(level, ...) OSV_MODULE_LOG(kSource, (level), __VA_ARGS__)

// Closes the file on every path out of a reader.
class File {
public:
    // A failed open leaves the pointer null, which Open() reports. Read and Skip hand the pointer
    // straight to the C library, so a reader must test Open() first.
    explicit File(const char *path) : f_(std::fopen(path, "rb")) {}
    ~File()
    {
        if (f_ != nullptr) {
            (void)std::fclose(f_);
        }
    }
    File(const File &) = delete;
    File &operator=(const File &) = delete;
    bool Open() const { return f_ != nullptr; }
    // True only when all n bytes were read.
    bool Read(void *out, size_t n) { return std::fread(out, 1u, n, f_) == n; }
    // Seeking past the end of a regular file succeeds, so a length that overshoots is not noticed
    // here but at the next Read, which comes up short.
    bool Skip(long n) { return std::fseek(f_, n, SEEK_CUR) == 0; }

private:
    std::FILE *f_;
};

// JPEG and PNG store the high byte first: the bytes 07 80 give 0x0780, which is 1920.
uint32_t Be16(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}
uint32_t Be32(const uint8_t *p)
{
    // Each byte is widened to unsigned before its shift. As a promoted int, a first byte of 0x80
    // or more would be shifted into the sign bit.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint32_t Le16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}
uint32_t Le32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// Factor that turns the bit depth into bits per pixel. Type 3 stores a palette index but counts as
// 3, for the colour it selects. An unknown type gives 0, so the depth becomes 0 and a minDepth of
// 1 or more refuses the image.
uint32_t PngChannels(uint32_t colorType)
{
    switch (colorType) {
    case 0u:
        return 1u;
    case 2u:
    case 3u:
        return 3u;
    case 4u:
    case 6u:
        return 4u;
    default:
        IMG_LOG(kLevelError, "colorType[%u] is invalid!", colorType);
        return 0u;
    }
}

using HeadReader = int (*)(const char *, uint32_t *, uint32_t *, uint32_t *);
struct FormatReader {
    uint32_t bit;
    HeadReader read;
};
// The order here is the order of trial. Each reader opens the file anew, so a failed one leaves no
// read position behind for the next.
const FormatReader kReaders[] = {
    {OSV_IMAGE_FORMAT_JPEG, OsvReadJpegHead},
    {OSV_IMAGE_FORMAT_PNG, OsvReadPngHead},
    {OSV_IMAGE_FORMAT_BMP, OsvReadBmpHead},
};

}  // namespace

// Walks the marker segments up to the first FF C0, whose frame header has the size. The outputs
// are written only on the way to returning 0, so a refused file leaves the caller's values as they
// were.
int OsvReadJpegHead(const char *path, uint32_t *width, uint32_t *height, uint32_t *depth)
{
    File f(path);
    if (!f.Open()) {
        IMG_LOG(kLevelError, "Failed to open file");
        return 1;
    }
    uint8_t soi[2];
    if (!f.Read(soi, sizeof soi) || soi[0] != 0xFFu || soi[1] != 0xD8u) {
        IMG_LOG(kLevelError, "Invalid JPEG file");
        return 1;
    }
    IMG_LOG(kLevelInfo, "File format is JPEG");
    // Each pass that goes on consumes at least four bytes, two of marker and two of length, so the
    // loop ends at a frame header, a bad marker or the end of the file.
    for (;;) {
        uint8_t marker[2];
        if (!f.Read(marker, sizeof marker)) {
            return 1;
        }
        if (marker[0] != 0xFFu) {
            IMG_LOG(kLevelError, "Invalid JPEG file");
            return 1;
        }
        if (marker[1] == 0xC0u) {
            // Length, precision, height, width, component count, first component.
            uint8_t sof[11];
            // The offsets count from the length field: precision at 2, height at 3, width at 5,
            // component count at 7. Precision 8 with 3 components gives a depth of 24.
            if (!f.Read(sof, sizeof sof)) {
                return 1;
            }
            *height = Be16(sof + 3);
            *width = Be16(sof + 5);
            *depth = static_cast<uint32_t>(sof[2]) * sof[7];
            IMG_LOG(kLevelInfo, "JPEG image info width[%u], height[%u], depthPix[%u]", *width, *height, *depth);
            return 0;
        }
        uint8_t len[2];
        if (!f.Read(len, sizeof len)) {
            return 1;
        }
        const uint32_t length = Be16(len);
        // The length counts its own two bytes: below that the skip would re-read this marker
        // forever or move backwards.
        if (length < 2u) {
            IMG_LOG(kLevelError, "Invalid JPEG file");
            return 1;
        }
        if (!f.Skip(static_cast<long>(length - 2u))) {
            return 1;
        }
    }
}

// Checks the signature, then goes from chunk to chunk until IHDR. As in the JPEG reader, the
// outputs are set only on success.
int OsvReadPngHead(const char *path, uint32_t *width, uint32_t *height, uint32_t *depth)
{
    static const uint8_t kSignature[8] = {0x89u, 'P', 'N', 'G', 0x0Du, 0x0Au, 0x1Au, 0x0Au};
    File f(path);
    if (!f.Open()) {
        IMG_LOG(kLevelError, "Failed to open file");
        return 1;
    }
    uint8_t sig[8];
    if (!f.Read(sig, sizeof sig) || std::memcmp(sig, kSignature, sizeof sig) != 0) {
        IMG_LOG(kLevelError, " Non-PNG image");
        return 1;
    }
    IMG_LOG(kLevelInfo, "File format is PNG");
    for (;;) {
        uint8_t chunk[8];
        if (!f.Read(chunk, sizeof chunk)) {
            return 1;
        }
        const uint32_t length = Be32(chunk);
        if (std::memcmp(chunk + 4, "IHDR", 4u) == 0) {
            // Only the first 10 bytes of IHDR are needed: width at 0, height at 4, bit depth at 8,
            // colour type at 9. Bit depth 8 with colour type 6 gives 4 * 8 = 32.
            uint8_t ihdr[10];
            if (!f.Read(ihdr, sizeof ihdr)) {
                return 1;
            }
            const uint32_t bitDepth = ihdr[8];
            const uint32_t colorType = ihdr[9];
            *width = Be32(ihdr);
            *height = Be32(ihdr + 4);
            *depth = PngChannels(colorType) * bitDepth;
            IMG_LOG(kLevelInfo, "PNG image info width[%u], height[%u], bitDepth[%u], colorType[%u], depthPix[%u]: ",
                    *width, *height, bitDepth, colorType, *depth);
            return 0;
        }
        IMG_LOG(kLevelInfo, "Length of the header information is [%u] ", length);
        // The chunk's data and its 4-byte CRC.
        if (!f.Skip(static_cast<long>(length) + 4L)) {
            return 1;
        }
    }
}

int OsvReadBmpHead(const char *path, uint32_t *width, uint32_t *height, uint32_t *depth)
{
    // The path is UTF-8 and the file system takes it as it is.
    File f(path);
    if (!f.Open()) {
        IMG_LOG(kLevelError, "Failed to open file, filename %s", path);
        return 1;
    }
    uint8_t head[30];
    std::memset(head, 0, sizeof head);
    // The two letters go to the front of the same buffer, so the later indexes are offsets from
    // the start of the file.
    if (!f.Read(head, 2u) || head[0] != 'B' || head[1] != 'M') {
        IMG_LOG(kLevelError, "Invalid BMP file");
        return 1;
    }
    IMG_LOG(kLevelInfo, "File format is BMP");
    // Width and height at offsets 18 and 22, bit count at 28: a file ending before them is refused.
    if (!f.Read(head + 2, sizeof head - 2u)) {
        IMG_LOG(kLevelError, "Invalid BMP file");
        return 1;
    }
    *width = Le32(head + 18);
    *height = Le32(head + 22);
    *depth = Le16(head + 28);
    IMG_LOG(kLevelInfo, "BMP image info width[%u], height[%u], depthPix[%u]: ", *width, *height, *depth);
    return 0;
}

int checkImageRequirement(const char *path, const OsvImageRequirement *requirement)
{
    if (path == nullptr) {
        IMG_LOG(kLevelError, "filePath is null!");
        return 1;
    }
    if (requirement == nullptr) {
        IMG_LOG(kLevelError, "req is null!");
        return 1;
    }
    const OsvImageRequirement &req = *requirement;
    IMG_LOG(kLevelInfo, "Format check set is %d.", static_cast<int>(req.formatCheckSet));
    uint32_t width = 0u;
    uint32_t height = 0u;
    uint32_t depth = 0u;
    bool known = false;
    for (const FormatReader &r : kReaders) {
        // A set of 6 passes over JPEG and tries PNG, then BMP; a set of 0 runs no reader and ends
        // in the refusal below.
        if ((req.formatCheckSet & r.bit) == 0u) {
            continue;
        }
        if (r.read(path, &width, &height, &depth) == 0) {
            IMG_LOG(kLevelInfo, "The file format is %d.", static_cast<int>(r.bit));
            known = true;
            break;
        }
        IMG_LOG(kLevelInfo, "The file format[%d] is invalid.", static_cast<int>(r.bit));
    }
    if (!known) {
        IMG_LOG(kLevelError, "The image format is invalid.!");
        return 1;
    }
    if (width < req.minWidth || width > req.maxWidth || height < req.minHeight || height > req.maxHeight) {
        IMG_LOG(kLevelError, "The resolution is invalid. width[%u], height[%u]!", width, height);
        return 1;
    }
    // YUV formats with subsampled chroma share one chroma sample between neighbouring pixels, so
    // an odd side such as 1921 leaves the last pixel without a partner.
    if ((width & 1u) != 0u || (height & 1u) != 0u) {
        IMG_LOG(kLevelError, "The resolution cannot be converted to YUV format! width[%u], height[%u]", width, height);
        return 1;
    }
    if (depth < req.minDepth || depth > req.maxDepth) {
        IMG_LOG(kLevelError, "The depth is invalid. depth[%u]!", depth);
        return 1;
    }
    return 0;
}
