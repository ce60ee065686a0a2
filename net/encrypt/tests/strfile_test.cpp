#include "vyra_encrypt.h"

#include "strfile_internal.h"
#include "vyra_test_files.h"
#include "vyra_test_temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(StrFile, PrintfGrowsTheBufferBy256)
{
    VyraStrFile *f = VYRA_STRFILEOpen(16);
    ASSERT_NE(f, nullptr);
    std::string text(100, 'a');
    EXPECT_EQ(VYRA_STRFILEPrintf(f, "%s", text.c_str()), 100u);
    EXPECT_EQ(f->capacity, 272u);
    EXPECT_EQ(VYRA_STRFILETell(f), 100u);
    EXPECT_STREQ(VYRA_STRFILEBuffer(f), text.c_str());
    // Appends; a long one grows by as many steps as needed.
    EXPECT_EQ(VYRA_STRFILEPrintf(f, "%s:%d", std::string(600, 'b').c_str(), 7), 602u);
    EXPECT_EQ(f->capacity, 272u + 2 * 256u); // 703 bytes needed
    EXPECT_EQ(std::string(VYRA_STRFILEBuffer(f)), text + std::string(600, 'b') + ":7");
    VYRA_STRFILEClose(f);
}

TEST(StrFile, DefaultCapacityAndExactFit)
{
    VyraStrFile *f = VYRA_STRFILEOpen(0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->capacity, 1024u);
    VYRA_STRFILEClose(f);
    f = VYRA_STRFILEOpen(8);
    EXPECT_EQ(VYRA_STRFILEPrintf(f, "1234567"), 7u); // 7 and the terminator fit
    EXPECT_EQ(f->capacity, 8u);
    EXPECT_EQ(VYRA_STRFILEPrintf(f, "x"), 1u);       // terminator no longer fits: grows
    EXPECT_EQ(f->capacity, 264u);
    EXPECT_STREQ(VYRA_STRFILEBuffer(f), "1234567x");
    VYRA_STRFILEClose(f);
}

TEST(StrFile, FlushRestartsAtTheBeginning)
{
    VyraStrFile *f = VYRA_STRFILEOpen(64);
    VYRA_STRFILEPrintf(f, "Authorization: Basic abcdef");
    VYRA_STRFILEFlush(f);
    EXPECT_EQ(VYRA_STRFILETell(f), 0u);
    VYRA_STRFILEPrintf(f, "short");
    char *b = VYRA_STRFILEBuffer(f);
    EXPECT_STREQ(b, "short");
    EXPECT_EQ(std::memcmp(b + 6, "ization: Basic abcdef", 21), 0); // old bytes stay behind the text
    VYRA_STRFILEClose(f);
}

TEST(StrFile, WriteBinOnlyWhenItFits)
{
    VyraStrFile *f = VYRA_STRFILEOpen(8);
    EXPECT_EQ(VYRA_STRFILEWriteBin(f, "12345", 5), 1u);
    EXPECT_EQ(VYRA_STRFILEWriteBin(f, "6789", 4), 0u);
    EXPECT_EQ(VYRA_STRFILEWriteBin(f, "678", 3), 1u);
    EXPECT_EQ(VYRA_STRFILETell(f), 8u);
    EXPECT_EQ(std::memcmp(VYRA_STRFILEBuffer(f), "12345678", 8), 0);
    EXPECT_EQ(VYRA_STRFILEReSize(f, 32), 1u);
    EXPECT_EQ(VYRA_STRFILETell(f), 0u);
    EXPECT_EQ(f->capacity, 32u);
    VYRA_STRFILEClose(f);
}

TEST(StrFile, FileKind)
{
    vyra::test::TempDir dir;
    std::string path = dir / "lines.txt";
    VyraStrFile *f = VYRA_STRFILEFOpen(path.c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VYRA_STRFILEBuffer(f), nullptr);
    EXPECT_EQ(VYRA_STRFILEPrintf(f, "n=%d;", 42), 5u);
    EXPECT_EQ(VYRA_STRFILEWriteBin(f, "raw", 3), 1u);
    EXPECT_EQ(VYRA_STRFILETell(f), 8u);
    EXPECT_EQ(VYRA_STRFILEReSize(f, 10), 1u); // left alone
    VYRA_STRFILEFlush(f);
    EXPECT_EQ(vyra::test::ReadFile(path), "n=42;raw");
    VYRA_STRFILEClose(f);
    EXPECT_EQ(VYRA_STRFILEFOpen((dir / "no/dir/x").c_str()), nullptr);
}

// A string file over a caller's text borrows it: closing leaves it to the caller, and a write
// that needs room moves to a buffer of the file's own.
TEST(StrFile, OpenExBorrowsTheCallersText)
{
    char text[] = "abc";
    EXPECT_EQ(VYRA_STRFILEOpenEx(text, 0), nullptr);
    EXPECT_EQ(VYRA_STRFILEOpenEx(nullptr, 1), nullptr);
    VyraStrFile *f = VYRA_STRFILEOpenEx(text, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(VYRA_STRFILETell(f), 3u);
    EXPECT_EQ(VYRA_STRFILEPrintf(f, "def"), 3u);
    EXPECT_STREQ(VYRA_STRFILEBuffer(f), "abcdef");
    EXPECT_NE(VYRA_STRFILEBuffer(f), text);
    EXPECT_STREQ(text, "abc");
    VYRA_STRFILEClose(f);
    f = VYRA_STRFILEOpenEx(text, 1);
    VYRA_STRFILEClose(f);
    EXPECT_STREQ(text, "abc");
}

// These buffers hold authorisation lines: every byte of a buffer given back is zero, on growth,
// on resize and on close, also behind an embedded NUL.
size_t g_released = 0;
size_t g_nonZero = 0;
void CheckWiped(const void *buffer, uint32_t capacity)
{
    ++g_released;
    const auto *b = static_cast<const unsigned char *>(buffer);
    for (uint32_t i = 0; i < capacity; ++i) {
        g_nonZero += b[i] != 0 ? 1 : 0;
    }
}

TEST(StrFile, BuffersAreWipedWholeWhenGivenBack)
{
    g_released = 0;
    g_nonZero = 0;
    StrFileSetReleaseSeam(CheckWiped);
    VyraStrFile *f = VYRA_STRFILEOpen(16);
    VYRA_STRFILEWriteBin(f, "user\0:password", 15);
    VYRA_STRFILEPrintf(f, "%s", std::string(40, 's').c_str()); // grows: the old buffer goes
    VYRA_STRFILEReSize(f, 64);                                  // replaced
    VYRA_STRFILEPrintf(f, "Digest response=\"%s\"", "0123abcd");
    VYRA_STRFILEClose(f);                                       // last buffer
    StrFileSetReleaseSeam(nullptr);
    EXPECT_EQ(g_released, 3u);
    EXPECT_EQ(g_nonZero, 0u);
}

TEST(StrFile, NullFileGivesEmptyResults)
{
    EXPECT_EQ(VYRA_STRFILEPrintf(nullptr, "x"), 0u);
    EXPECT_EQ(VYRA_STRFILEWriteBin(nullptr, "x", 1), 0u);
    EXPECT_EQ(VYRA_STRFILETell(nullptr), 0u);
    EXPECT_EQ(VYRA_STRFILEBuffer(nullptr), nullptr);
    EXPECT_EQ(VYRA_STRFILEReSize(nullptr, 4), 1u);
    VYRA_STRFILEFlush(nullptr);
    VYRA_STRFILEClose(nullptr);
}

} // namespace
