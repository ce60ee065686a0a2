// Start-code search, the framing of one NAL unit in both modes, and the SVC prefix NAL unit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/h264d_mm.h"
#include "syntax/h264d_nal.h"
#include "test_callbacks.h"
#include "vyra_test_bytes.h"

using Bytes = std::vector<uint8_t>;
using h264d_test::TestCallbacks;

namespace {

// Checks the outputs on failure too. With 3 bytes or more and no code found, the offset is size -
// 3 and the length 0, so 5 bytes without a code give 2. A code's length counts one leading zero at
// most: in 00 00 00 00 01 the code starts at offset 1 and is 4 long, and the first zero stays
// outside it.
TEST(FindNalStartCode, EdgeCases)
{
    struct Row {
        Bytes buf;
        bool found;
        int32_t offset, length;
    } rows[] = {
        {{0, 0}, false, 0, 0},                         // below 3 bytes
        {{0, 0, 1}, true, 0, 3},
        {{0, 0, 0, 1}, false, 1, 0},                   // exactly 4: a 4-byte code is not seen
        {{0, 0, 1, 0x67}, true, 0, 3},
        {{0x11, 0, 0, 0, 1, 0x67}, true, 1, 4},
        {{0x11, 0x22, 0, 0, 1}, true, 2, 3},           // the last position, tested after the scan
        {{0x11, 0x22, 0x33, 0x44, 0x55}, false, 2, 0}, // not found: size - 3
        {{0, 0, 0, 0, 1, 0x65}, true, 1, 4},
        {{0, 0, 2, 0, 0, 1, 9}, true, 3, 3},
    };
    for (const Row &r : rows) {
        // Starting from -1 shows up a call that leaves an output unwritten, since the rows expect
        // zeros as well.
        int32_t offset = -1, length = -1;
        const uint8_t *p = h264d::FindNalStartCode(r.buf.data(), static_cast<int32_t>(r.buf.size()), &offset, &length);
        EXPECT_EQ(p != nullptr, r.found) << ::testing::PrintToString(r.buf);
        EXPECT_EQ(offset, r.offset) << ::testing::PrintToString(r.buf);
        EXPECT_EQ(length, r.length) << ::testing::PrintToString(r.buf);
        if (p != nullptr) {
            // The result points at the first byte of the start code, not at the NAL unit behind
            // it.
            EXPECT_EQ(p, r.buf.data() + r.offset);
        }
    }
}

// Gives the framing tests a memory record and a log sink on the same callbacks. The live check in
// TearDown comes after MmDestroy, so it covers a block that a failed test left recorded.
struct Framing : ::testing::Test {
    TestCallbacks cb;
    h264d::MmRecord mm{};
    h264d::LogSink log{TestCallbacks::Log, &cb};
    void SetUp() override { h264d::InitMm(&mm, &cb, TestCallbacks::Malloc, TestCallbacks::Free); }
    void TearDown() override
    {
        h264d::MmDestroy(&mm);
        EXPECT_EQ(cb.live, 0);
    }
    // Wraps the buffer as decoder input and frames one NAL unit. The buffer is not const, because
    // outside mode 1 the framing may rewrite it in place.
    uint32_t Frame(Bytes &buf, int32_t mode, h264d::NalFrame *frame, int32_t *used)
    {
        IQV264D_INARGS in{buf.data(), static_cast<int32_t>(buf.size()), mode};
        return h264d::FrameNalUnit(&mm, log, in, frame, used);
    }
};

// In mode 1 the buffer has to open with a start code and holds one NAL unit. In mode 0 the unit
// lies between two start codes. On success, used is the start code plus the stripped unit, without
// leading bytes or trailing zeros: AA BB, a 4-byte code and 67 42 give 4 + 2 = 6. When the search
// fails, used is the offset of the single code found, or size - 3 without one, so 7 bytes give 4.
// After a 4-byte code the minimum size is tested before zeros are stripped, so 5 bytes that shrink
// to 4 pass, while 4 that end in zeros do not.
TEST_F(Framing, Table)
{
    struct Row {
        const char *name;
        int32_t mode;
        Bytes buf;
        uint32_t code;
        int32_t used;
        Bytes nal;  // the framed NAL unit when accepted
        std::string text;
    } rows[] = {
        {"one NAL without a start code", 1, {0x11, 0, 0, 1, 0x67, 0x42}, 0xF020400A, 6, {}, ""},
        {"4-byte code, trailing zeros stripped", 1, {0, 0, 0, 1, 0x67, 0x42, 0x80, 0x1E, 0, 0}, 0, 8,
         {0x67, 0x42, 0x80, 0x1E}, ""},
        {"4-byte code, NAL of 4 ending in zero", 1, {0, 0, 0, 1, 0x09, 0xF0, 0, 0}, 0xF0202006, 0, {},
         "IHW264D_Decode : StreamSize is too small !\n"},
        {"4-byte code, NAL of 5 stripped to 4", 1, {0, 0, 0, 1, 0x09, 0xF0, 0x10, 0x80, 0}, 0, 8,
         {0x09, 0xF0, 0x10, 0x80}, ""},
        {"3-byte code without trailing zeros", 1, {0, 0, 1, 0x68, 0xCE, 0x38, 0x80}, 0, 7, {0x68, 0xCE, 0x38, 0x80}, ""},
        {"3-byte code with trailing_zero_8bits", 1, {0, 0, 1, 0x68, 0xCE, 0x38, 0x80, 0, 0, 0}, 0, 7,
         {0x68, 0xCE, 0x38, 0x80}, ""},
        {"search: leading bytes not counted", 0, {0xAA, 0xBB, 0, 0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68}, 0, 6,
         {0x67, 0x42}, ""},
        {"search: trailing zeros before the next code", 0, {0, 0, 0, 1, 0x67, 0x42, 0x80, 0, 0, 0, 0, 1, 0x68}, 0, 7,
         {0x67, 0x42, 0x80}, ""},
        {"search: 3-byte first code, zeros stripped", 0, {0, 0, 1, 0x67, 0x42, 0x80, 0, 0, 0, 1, 0x68}, 0, 6,
         {0x67, 0x42, 0x80}, ""},
        {"search: one start code only", 0, {0xAA, 0, 0, 0, 1, 0x67, 0x42, 0x11}, 0xF020400A, 1, {}, ""},
        {"search: no start code", 0, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11}, 0xF020400A, 4, {}, ""},
    };
    for (Row &r : rows) {
        // The callbacks are shared by the rows, so a text left from an earlier row would be taken
        // for this row's.
        cb.lines.clear();
        h264d::NalFrame frame{};
        int32_t used = -1;
        EXPECT_EQ(Frame(r.buf, r.mode, &frame, &used), r.code) << r.name;
        EXPECT_EQ(used, r.used) << r.name;
        if (r.code == 0) {
            EXPECT_EQ(Bytes(frame.nal, frame.nal + frame.nalLength), r.nal) << r.name;
        }
        EXPECT_EQ(cb.LastLine(), r.text) << r.name;
        // No row contains 00 00 03, so no unit needs a rewritten copy, not even in mode 1.
        EXPECT_EQ(frame.copy, nullptr) << r.name;
    }
}

TEST_F(Framing, EmulationPreventionCopiesInModeOneAndWorksInPlaceOtherwise)
{
    // The 03 after two zeros is an emulation prevention byte and has to go. rbsp is what remains
    // behind the one-byte NAL header 06.
    const Bytes nal = {0x06, 0x05, 0x00, 0x00, 0x03, 0x01, 0x80};
    const Bytes rbsp = {0x05, 0x00, 0x00, 0x01, 0x80};

    Bytes one = {0, 0, 0, 1};
    one.insert(one.end(), nal.begin(), nal.end());
    const Bytes original = one;
    h264d::NalFrame frame{};
    int32_t used = 0;
    ASSERT_EQ(Frame(one, 1, &frame, &used), 0u);
    // 4 bytes of start code and 7 of NAL unit: the removed 03 still counts as consumed, since the
    // caller advances in its own buffer.
    EXPECT_EQ(used, 11);
    ASSERT_NE(frame.copy, nullptr);
    h264d::Bitstream bs{};
    // The bit reader starts behind the NAL header byte, hence the + 1 and the - 1.
    h264d::BsInit(&bs, frame.nal + 1, frame.nalLength - 1);
    EXPECT_EQ(Bytes(bs.pData, bs.pData + bs.iRbspLength), rbsp);
    EXPECT_EQ(one, original);  // the caller's buffer is untouched
    // The copy passes to whoever asked for the frame, who returns it through the same record.
    h264d::MmFree(&mm, frame.copy);

    // Mode 0 needs a second start code to end the unit, so one is appended.
    Bytes search = one;
    search.insert(search.end(), {0, 0, 1, 0x68});
    ASSERT_EQ(Frame(search, 0, &frame, &used), 0u);
    EXPECT_EQ(frame.copy, nullptr);
    h264d::BsInit(&bs, frame.nal + 1, frame.nalLength - 1);
    EXPECT_EQ(Bytes(bs.pData, bs.pData + bs.iRbspLength), rbsp);
    // 4 bytes of start code and 1 of NAL header come first, so the payload is at 5 to 9.
    EXPECT_EQ(Bytes(search.begin() + 5, search.begin() + 10), rbsp);  // changed where it lies

    // Without room for the copy.
    cb.failAt = cb.mallocs;
    // This has to come last: the failed allocation latches the record, and no later copy could be
    // made.
    Bytes again = original;
    EXPECT_EQ(Frame(again, 1, &frame, &used), 0xF0201002u);
    EXPECT_TRUE(cb.Logged(0, "IHW264D_Decode : stream_temp malloc failed!\n"));
}

// Builds a prefix NAL unit from its header fields, so that a table row can break a single one. An
// empty rbsp leaves just the four header bytes.
Bytes Prefix(int ref, int type, int ext, int idr, int nilp, int dep, int quality, int tid, int useRef,
             const Bytes &rbsp)
{
    // Arguments are not masked, so each has to fit its field: 3 bits for dep and tid, 4 for
    // quality. The first row gives 6E C5 80 A7: 3 << 5 | 14, then both flags with the low bits 5,
    // then nilp alone, then 5 << 5 | 7.
    Bytes nal = {static_cast<uint8_t>((ref << 5) | type), static_cast<uint8_t>((ext << 7) | (idr << 6) | 5),
                 static_cast<uint8_t>((nilp << 7) | (dep << 4) | quality),
                 static_cast<uint8_t>((tid << 5) | (useRef << 4) | 0x07)};
    vyra::test::Append(nal, rbsp);
    return nal;
}

// An IDR prefix reports temporalId 0 even where the header carries 5; without the IDR flag the 5
// comes through. The payload 0x20 is two zero flags and the stop bit. With 0xC0 the first flag is
// set, which in a reference unit means a stored base picture: that is logged, yet the code stays
// 0.
TEST(SvcPrefix, Table)
{
    struct Row {
        const char *name;
        Bytes nal;
        uint32_t code;
        std::string text;
        int idrFlag, temporalId;
    } rows[] = {
        {"base layer, IDR", Prefix(3, 14, 1, 1, 1, 0, 0, 5, 0, {0x20}), 0, "", 1, 0},
        {"base layer, not IDR", Prefix(3, 14, 1, 0, 1, 0, 0, 5, 0, {0x20}), 0, "", 0, 5},
        {"non-reference with extension data", Prefix(0, 14, 1, 0, 1, 0, 0, 2, 0, {0xC0}), 0, "", 0, 2},
        {"another type", Prefix(3, 20, 1, 0, 1, 0, 0, 0, 0, {0x20}), 0xF020400A,
         "DecodeSvcNalHeaders : svc nal_unit_type is not 14!\n", 0, 0},
        {"no svc extension", Prefix(3, 14, 0, 0, 1, 0, 0, 0, 0, {0x20}), 0xF020400A,
         "DecodeSvcNalHeaders : svcExtensionFlag is not 1!\n", 0, 0},
        {"inter-layer prediction", Prefix(3, 14, 1, 0, 0, 0, 0, 0, 0, {0x20}), 0xF020400A,
         "DecodeSvcPrefixHeaderExtension : no_inter_layer_pred_flag is 0!\n", 0, 0},
        {"dependency 1", Prefix(3, 14, 1, 0, 1, 1, 0, 0, 0, {0x20}), 0xF020400A,
         "DecodeSvcPrefixHeaderExtension : dependency_id is not 0!\n", 0, 0},
        {"quality 1", Prefix(3, 14, 1, 0, 1, 0, 1, 0, 0, {0x20}), 0xF020400A,
         "DecodeSvcPrefixHeaderExtension : quality_id is not 0!\n", 0, 0},
        {"reference base picture used", Prefix(3, 14, 1, 0, 1, 0, 0, 0, 1, {0x20}), 0xF020400A,
         "DecodeSvcPrefixHeaderExtension : use_ref_base_pic_flag is not 0!\n", 0, 0},
        {"reference base picture stored", Prefix(3, 14, 1, 1, 1, 0, 0, 0, 0, {0xC0}), 0,
         "DecodeSvcPrefixNalunitRbsp : store_ref_base_pic_flag is 1!\n", 1, 0},
        {"no RBSP at all", Prefix(2, 14, 1, 0, 1, 0, 0, 1, 0, {}), 0, "", 0, 1},
    };
    for (Row &r : rows) {
        // New callbacks for each row, so the limit of one line further down counts this row's
        // messages only.
        TestCallbacks cb;
        h264d::LogSink log{TestCallbacks::Log, &cb};
        h264d::NalFields common{};
        h264d::Bitstream bs{};
        EXPECT_EQ(h264d::DecodeSvcNalHeaders(log, &common, &bs, r.nal.data(), static_cast<int32_t>(r.nal.size())),
                  r.code)
            << r.name;
        EXPECT_EQ(cb.LastLine(), r.text) << r.name;
        EXPECT_LE(cb.lines.size(), 1u) << r.name;
        // The zeros that refused rows carry in these two columns are fillers and are not compared.
        if (r.code == 0) {
            EXPECT_EQ(common.idrFlag, r.idrFlag) << r.name;
            EXPECT_EQ(common.temporalId, r.temporalId) << r.name;
        }
    }
}

}  // namespace
