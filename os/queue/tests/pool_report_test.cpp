// The pool report: its exact text, appending to the caller's text, and never writing past
// the caller's buffer.

#include <cstring>

#include "queue_test_support.h"

namespace {

// Gives each test a fresh pool of four size-class-0 buffers that no test shares. The pool starts
// switched off, so a test has to activate it before writing to its queue.
class PoolReportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        OsShmQueueDesc desc{};
        snprintf(desc.name, sizeof(desc.name), "%s", queue_test::Prefix().c_str());
        desc.sizeClass = 0;
        desc.count = 4;
        ASSERT_EQ(OsShmBuffQueueInit(&desc, &pool_), 0);
    }
    void TearDown() override
    {
        OsShmDesotryPool(&pool_);
        queue_test::UnlinkLeftovers();
    }
    OsShmPoolHandle pool_{};
};

TEST_F(PoolReportTest, ThreeAlignedLines)
{
    QueueBuffer *shared = OsShmMemAllocBuffer(pool_.addr, 0);
    QueueBuffer *single = OsShmMemAllocBuffer(pool_.addr, 0);
    ASSERT_TRUE(shared && single);
    // Set by hand, so one buffer has several holders and the other has one: the report then counts
    // one buffer in refBit and one in refBitOne.
    shared->refCount = 3;
    char text[512] = "head|";
    const int n = OsShmPrintBufferPool(pool_.addr, text, sizeof(text));
    const std::string expected =
        " Pool 2K  : Total = 4     Free = 2 Error = 0 Testok = 4 refBit = 1 refBitOne = 1 \r\n"
        " DataQueue: Que0  = 0     \r\n"
        " QueueUsed: Que0  = false \r\n";
    EXPECT_EQ(std::string(text), "head|" + expected);
    EXPECT_EQ(n, static_cast<int>(expected.size()));

    ASSERT_EQ(OsShmActivateQueue(pool_.addr, 1), 0);
    // With one holder again, this buffer joins the single one and the two the loop gets, which
    // makes refBitOne 4 and Free 0.
    shared->refCount = 1;
    ASSERT_EQ(OsShmQueueWrite(pool_.addr, shared), 0);
    for (int i = 0; i < 12; ++i) {
        OsShmMemAllocBuffer(pool_.addr, 0); // two succeed, ten fail
    }
    // The report appends, so without this the second text would follow the first.
    text[0] = '\0';
    OsShmPrintBufferPool(pool_.addr, text, sizeof(text));
    // The columns are padded to the widest entry: "false" needs five characters and "ture" four,
    // so every first column here is one space narrower than above.
    EXPECT_EQ(std::string(text),
              " Pool 2K  : Total = 4    Free = 0 Error = 10 Testok = 4 refBit = 0 refBitOne = 4 \r\n"
              " DataQueue: Que0  = 1    \r\n"
              " QueueUsed: Que0  = ture \r\n");
}

TEST_F(PoolReportTest, NeverWritesPastTheBuffer)
{
    char text[64];
    memset(text, 'Z', sizeof(text));
    strcpy(text, "ab");
    const int n = OsShmPrintBufferPool(pool_.addr, text, 40);
    // The result counts what was added, not the whole text: 40 bytes hold 39 characters and the
    // terminator, and "ab" already takes two, which leaves 37.
    EXPECT_EQ(n, 37);
    EXPECT_EQ(strlen(text), 39u);
    EXPECT_EQ(std::string(text, 14), "ab Pool 2K  : ");
    for (size_t i = 40; i < sizeof(text); ++i) {
        EXPECT_EQ(text[i], 'Z') << i;
    }
    char full[8];
    memset(full, 'x', sizeof(full)); // no terminator inside the given size
    EXPECT_EQ(OsShmPrintBufferPool(pool_.addr, full, sizeof(full)), -1);
    EXPECT_EQ(OsShmPrintBufferPool(nullptr, text, 40), -1);
    EXPECT_EQ(OsShmPrintBufferPool(pool_.addr, nullptr, 40), -1);
}

} // namespace
