// Whether an image file is fit to be a picture source: its format is recognised from the file's
// head (JPEG, PNG or BMP) and its width, height and pixel depth are judged against a requirement.
// Nothing is decoded; only a few header bytes are read. No state is kept between calls.
#ifndef OSV_IMAGE_CHECK_H
#define OSV_IMAGE_CHECK_H

#include <cstddef>
#include <cstdint>

// The requirement as the client's request carries it: seven unsigned words, ranges inclusive.
struct OsvImageRequirement {
    uint32_t minWidth;
    uint32_t maxWidth;
    uint32_t minHeight;
    uint32_t maxHeight;
    uint32_t minDepth;
    uint32_t maxDepth;
    uint32_t formatCheckSet; // bits: 1 JPEG, 2 PNG, 4 BMP
};
static_assert(sizeof(OsvImageRequirement) == 28, "seven words");
static_assert(offsetof(OsvImageRequirement, formatCheckSet) == 24, "format set last");

#define OSV_IMAGE_FORMAT_JPEG 1u
#define OSV_IMAGE_FORMAT_PNG 2u
#define OSV_IMAGE_FORMAT_BMP 4u

// 0 when the file is acceptable; 1 when it is not or an argument is missing.
int checkImageRequirement(const char *path, const OsvImageRequirement *requirement);

// Each reader: 0 when the file is of its format and the head was read, with width, height and
// depth in bits per pixel; 1 otherwise.
int OsvReadJpegHead(const char *path, uint32_t *width, uint32_t *height, uint32_t *depth);
int OsvReadPngHead(const char *path, uint32_t *width, uint32_t *height, uint32_t *depth);
int OsvReadBmpHead(const char *path, uint32_t *width, uint32_t *height, uint32_t *depth);

#endif
