// The tests' own encoder of the media-process records: values put at the byte offsets the
// record tables give, little-endian, into a zeroed image, so that a record the channel fills
// through the protocol header's fields can be compared with an image written independently.
#ifndef RECORD_IMAGE_H
#define RECORD_IMAGE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace rtp_test {

class Image {
public:
    explicit Image(size_t size) : bytes_(size, 0) {}
    Image &U8(size_t at, uint8_t v) { return Put(at, &v, 1); }
    Image &U16(size_t at, uint16_t v) { return Put(at, &v, 2); }
    Image &U32(size_t at, uint32_t v) { return Put(at, &v, 4); }
    Image &U64(size_t at, uint64_t v) { return Put(at, &v, 8); }
    Image &Text(size_t at, const std::string &text) { return Put(at, text.data(), text.size()); }
    Image &Fill(size_t at, uint8_t v, size_t n)
    {
        EXPECT_LE(at + n, bytes_.size());
        std::memset(bytes_.data() + at, v, n);
        return *this;
    }
    const std::vector<uint8_t> &Bytes() const { return bytes_; }

private:
    Image &Put(size_t at, const void *v, size_t n)
    {
        EXPECT_LE(at + n, bytes_.size());
        std::memcpy(bytes_.data() + at, v, n);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// Empty when the record's bytes equal the image, else the first differing offsets.
inline std::string Differences(const void *record, size_t size, const Image &image)
{
    if (size != image.Bytes().size()) {
        return "size " + std::to_string(size) + " vs " + std::to_string(image.Bytes().size());
    }
    const auto *got = static_cast<const uint8_t *>(record);
    std::string text;
    int shown = 0;
    for (size_t i = 0; i < size && shown < 8; ++i) {
        if (got[i] != image.Bytes()[i]) {
            text += "@" + std::to_string(i) + ": " + std::to_string(got[i]) + " != " +
                    std::to_string(image.Bytes()[i]) + "; ";
            ++shown;
        }
    }
    return text;
}

} // namespace rtp_test

#endif
