// The shared records as the engine fills them: by field name, never by offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "jbxv_data_container.h"
#include "jbxv_print_struct.h"
#include "virtual_encoder_node.h"
#include "vlink_records.h"

namespace {

unsigned RecordsEngineFrameFunc(unsigned, unsigned, unsigned, void *record)
{
    auto *frame = static_cast<VlinkEncFrameInfo *>(record);
    if (frame->enNodeType != 12 && frame->enNodeType != 13) {
        return 0;
    }
    frame->colourDepth = 2;
    frame->colourGamut = 1;
    frame->dynamicRange = 0;
    return 1;
}

unsigned RecordsEngineCreateFunc(unsigned, unsigned, unsigned)
{
    return 0;
}

} // namespace

TEST(VlinkRecords, ComponentBlockFilledByFieldName)
{
    tagVyraVideoComponentParam block;
    std::memset(&block, 0, sizeof(block));
    block.venc.srcViPort = 97;
    block.venc.voPort = 3;
    block.venc.EncMagicNum = 0x5A5A;
    block.venc.width = 1920;
    block.venc.height = 1080;
    block.venc.enNodeType = 12;
    block.venc.encOutFunc = RecordsEngineFrameFunc;
    block.venc.encCreateFunc = RecordsEngineCreateFunc;
    block.venc.codecType = 1;
    EXPECT_EQ(block.venc.encOutFunc, &RecordsEngineFrameFunc);
    EXPECT_EQ(block.venc.codecType, 1u);
    EXPECT_GE(sizeof(block), 2468u);

    // Members past the 32-bit block's end would be cut off by a copy of 2468 bytes.
    EXPECT_LE(offsetof(VlinkScreenComponent, contentNotify) + sizeof(void *), sizeof(block));
    EXPECT_LE(offsetof(VlinkAppWindowComponent, windowHandle) + sizeof(uint32_t), sizeof(block));
    EXPECT_LE(sizeof(tagVyraVideoVDecParam), sizeof(block));
}

TEST(VlinkRecords, FrameRecordWordsAsTheEngineReadsAndWritesThem)
{
    auto *frame = static_cast<VlinkEncFrameInfo *>(std::calloc(1, sizeof(VlinkEncFrameInfo)));
    ASSERT_NE(frame, nullptr);
    frame->imgNo = 7;
    frame->enNodeType = 12;
    frame->buffer = reinterpret_cast<OsvGraphicBuffer *>(uintptr_t{0x123456789A0});
    ASSERT_EQ(RecordsEngineFrameFunc(7, 0, 12, frame), 1u);
    // Words 1 and 27-29 as 32-bit words of the record.
    uint32_t words[32];
    std::memcpy(words, frame, sizeof(words));
    EXPECT_EQ(words[1], 12u);
    EXPECT_EQ(words[27], 2u);
    EXPECT_EQ(words[28], 1u);
    EXPECT_EQ(words[29], 0u);
    EXPECT_EQ(words[7], 0u);
    uint64_t pointer = 0;
    std::memcpy(&pointer, reinterpret_cast<uint8_t *>(frame) + 32, sizeof(pointer));
    EXPECT_EQ(pointer, 0x123456789A0u);
    frame->enNodeType = 20;
    EXPECT_EQ(RecordsEngineFrameFunc(7, 0, 20, frame), 0u);
    std::free(frame);
}

TEST(VlinkRecords, QueueImageHeaderKeepsNoAddress)
{
    VyraVideoImgHeader local{};
    uint8_t pixels[16] = {};
    local.width = 2;
    local.height = 2;
    local.imgFormat = VYRA_VIDEO_RAW_ARGB;
    local.valid = 1;
    local.size = sizeof(pixels);
    local.data = pixels;
    VyraVideoImgHeaderWire wire{};
    wire.length = local.size;
    wire.width = local.width;
    wire.height = local.height;
    wire.imgFormat = local.imgFormat;
    wire.inUse = 1;
    wire.valid = local.valid;
    wire.size = local.size;
    uint8_t bytes[40];
    std::memcpy(bytes, &wire, sizeof(bytes));
    const uint8_t expected[40] = {16, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  3,  0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(bytes)), 0);
}

TEST(VlinkRecords, TypedValuesKeepTheirType)
{
    EXPECT_EQ(JbxvAnyTypeId<uint32_t>::value, 0x2203E8EBu);
    JbxvAny empty;
    JbxvAny copyOfEmpty(empty);
    EXPECT_TRUE(copyOfEmpty.IsEmpty());
    JbxvAny value(uint32_t{42});
    JbxvAny copy(value);
    value = JbxvAny(uint32_t{7});
    ASSERT_NE(copy.Get<uint32_t>(), nullptr);
    EXPECT_EQ(*copy.Get<uint32_t>(), 42u);
    EXPECT_EQ(*value.Get<uint32_t>(), 7u);
}

namespace {
enum PrintTestMode : uint32_t { PRINT_TEST_MODE_TWO = 2 };
struct PrintTestInner {
    uint32_t width;
    uint32_t height;
};
struct PrintTestRecord {
    uint32_t number;
    int32_t negative;
    uint8_t flag; // a number, not a character
    PrintTestMode mode;
    char name[8];
    char full[3]; // no room for a NUL: printed to its end
    VlinkEncOutFunc unset;
    VlinkEncCreateFunc set;
    PrintTestInner inner;
    uint64_t wide;
};
unsigned PrintTestCreate(unsigned, unsigned, unsigned)
{
    return 0;
}
} // namespace

TEST(VlinkRecords, PrintStructGivesEveryMemberInOrder)
{
    static_assert(Jbxv::detail::CountStructMember<PrintTestRecord>() == 10, "arrays and records count once");
    PrintTestRecord record{7, -3, 65, PRINT_TEST_MODE_TWO, "abc", {'x', 'y', 'z'}, nullptr, PrintTestCreate,
                           {1920, 1080}, 1ull << 40};
    EXPECT_EQ(Jbxv::PrintStruct(record), "{7--3-65-2-\"abc\"-\"xyz\"-0-1-{1920-1080}-1099511627776}");

    VencDevInfo info{};
    info.imgNo = 230;
    info.width = 1920;
    info.height = 1080;
    info.rect = {1, 2, 3, 4, 0};
    info.encCreateFunc = PrintTestCreate;
    info.codecType = 14;
    EXPECT_EQ(Jbxv::PrintStruct(info), "{0-0-230-0-1920-1080-0-0-0-0-0-0-1-{1-2-3-4-0}-14}");
}
