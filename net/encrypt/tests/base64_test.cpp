/*
 * Checks base64 encoding and decoding against fixed tables, a round trip and null arguments.
 * Encode and Decode wrap the library calls, copy the allocated result into a string and release
 * it, and turn a failure into a marker text, so one comparison covers both outcomes.
 */
#include "vyra_encrypt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds the string from the returned length and separately checks for a terminator just past it.
// The free call runs even when nothing was allocated, and must leave the pointer null.
std::string Encode(const std::string &in)
{
    char *out = nullptr;
    uint32_t n = VYRA_BASE64Encode(reinterpret_cast<const unsigned char *>(in.data()),
                                   static_cast<uint32_t>(in.size()), &out);
    std::string s = out != nullptr ? std::string(out, n) : std::string("<null>");
    if (out != nullptr) {
        EXPECT_EQ(out[n], '\0');
    }
    VYRA_BASE64Free(reinterpret_cast<void **>(&out));
    EXPECT_EQ(out, nullptr);
    return s;
}

// Decoded bytes, or "<fail>" when decoding gives 0 (the out pointer must then be null).
std::string Decode(const std::string &text, size_t length = std::string::npos)
{
    // Starts from a non-null junk value, so the null check after a failure proves that the decoder
    // cleared the pointer itself.
    unsigned char *out = reinterpret_cast<unsigned char *>(0x1);
    uint32_t len = static_cast<uint32_t>(length == std::string::npos ? text.size() : length);
    uint32_t n = VYRA_BASE64Decode(text.c_str(), len, &out);
    if (n == 0) {
        EXPECT_EQ(out, nullptr);
        return "<fail>";
    }
    EXPECT_EQ(out[n], '\0');
    std::string s(reinterpret_cast<char *>(out), n);
    VYRA_BASE64Free(reinterpret_cast<void **>(&out));
    return s;
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char *, const char *> v[] = {
        {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto &c : v) {
        EXPECT_EQ(Encode(c.first), c.second);
        EXPECT_EQ(Decode(c.second), c.first);
    }
    EXPECT_EQ(Encode(""), "<null>");
    EXPECT_EQ(Decode(""), "<fail>");
}

TEST(Base64, DecodingTable)
{
    // Six characters without padding carry 36 bits, so "Zm9vYg" gives 4 bytes and the last 4 bits
    // are dropped; a lone "Z" has 6 bits, too few for one byte.
    struct Case {
        std::string text;
        std::string bytes;
    } cases[] = {
        {"Zm9vYg", "foob"},              // padding missing
        {"Zm9v\r\nYmFy", "foobar"},      // line breaks skipped
        {"Zm=9v", "foo"},                // "=" skipped anywhere
        {"Zm9 v", "<fail>"},             // a blank fails the whole text
        {"Zm9v*", "<fail>"},
        {"-_-_", "\xfb\xff\xbf"},        // URL-safe alphabet
        {"+/+/", "\xfb\xff\xbf"},
        {"====", "<fail>"},              // nothing decoded
        {"Z", "<fail>"},                 // one value gives no byte
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Decode(c.text), c.bytes) << c.text;
    }
    // Exactly `length` characters are read: the first 4 of a longer text give 3 bytes.
    EXPECT_EQ(Decode("Zm9vYmFy", 4), "foo");
}

TEST(Base64, BinaryRoundTripAllLengths)
{
    std::string data;
    for (int i = 0; i < 300; ++i) {
        // 37 is odd, so the first 256 bytes take every value once, zero included.
        data.push_back(static_cast<char>((i * 37) & 0xFF));
        std::string text = Encode(data);
        // Each started group of 3 bytes gives 4 characters: 4 bytes make 4 * (6 / 3) = 8.
        EXPECT_EQ(text.size(), 4 * ((data.size() + 2) / 3));
        EXPECT_EQ(Decode(text), data);
    }
}

TEST(Base64, NullArguments)
{
    char *t = nullptr;
    EXPECT_EQ(VYRA_BASE64Encode(nullptr, 3, &t), 0u);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(VYRA_BASE64Encode(reinterpret_cast<const unsigned char *>("a"), 1, nullptr), 0u);
    unsigned char *b = nullptr;
    EXPECT_EQ(VYRA_BASE64Decode(nullptr, 4, &b), 0u);
    EXPECT_EQ(VYRA_BASE64Decode("Zm9v", 4, nullptr), 0u);
    VYRA_BASE64Free(nullptr);
}

} // namespace
