// The byte buffer: its edges as a table of steps over both kinds, the in-place producer and
// consumer of the linear kind, the refusals after DeInit and of a write address that cannot be
// honoured, the trace texts, and a randomized run of both kinds against a std::deque model.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "acm_buffer.h"

namespace {

// Drives an AcmBuf over real memory and checks results, bytes, sizes and, where they matter, the
// raw indexes. Pattern supplies recognisable bytes. RunSteps, with its hand-written steps, and
// RandomAgainstModel, with random ones, apply every accepted operation to a std::deque as well and
// compare the two after each step. The remaining tests read or damage the structure's fields
// directly. The trace switch and print function outlive a single buffer, so the trace test has to
// put them back before it ends.
std::vector<uint8_t> Pattern(uint32_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The i >> 8 term stops the pattern repeating every 256 bytes, since 131 * 256 is a
        // multiple of 256. With seed 1, byte 0 is 7 and byte 256 is 8, so a block displaced by 256
        // bytes is noticed.
        v[i] = static_cast<uint8_t>((i * 131u + seed * 7u + (i >> 8)) & 0xFFu);
    }
    return v;
}

TEST(AcmBuffer, InitRefusals)
{
    std::vector<uint8_t> mem(4224);
    AcmBuf b{};
    // The memory must hold the capacity plus 8 bytes: 4096 needs 4104, which passes, while 4103 is
    // refused. In the 0xFFFFFFF8 row that sum wraps to 0 in 32 bits, so a plain size comparison
    // would let it through.
    struct Case {
        uint32_t capacity, type, size;
        bool nullAddr;
        uint32_t want;
    } cases[] = {
        {4096, ACM_BUF_CIRCLE, 4224, false, ACM_BUF_OK},
        {4096, ACM_BUF_LINEAR, 4104, false, ACM_BUF_OK},
        {4096, ACM_BUF_CIRCLE, 4100, false, ACM_BUF_ERR}, // the 8-byte gap does not fit
        {4096, ACM_BUF_CIRCLE, 4103, false, ACM_BUF_ERR},
        {0, ACM_BUF_CIRCLE, 4224, false, ACM_BUF_ERR},
        {0xFFFFFFF8u, ACM_BUF_CIRCLE, 0xFFFFFFFFu, false, ACM_BUF_ERR},
        {16, 2, 4224, false, ACM_BUF_ERR},
        {16, ACM_BUF_CIRCLE, 4224, true, ACM_BUF_ERR},
    };
    for (const Case &c : cases) {
        // Cleared for each row; otherwise the check code of an earlier success would still be
        // there and hide whether a refused Init leaves it at 0.
        b = AcmBuf{};
        EXPECT_EQ(AcmBuf_Init(&b, c.capacity, c.type, c.nullAddr ? nullptr : mem.data(), c.size), c.want)
            << c.capacity << " over " << c.size;
        EXPECT_EQ(b.checkCode, c.want == ACM_BUF_OK ? ACM_BUF_CHECK_CODE : 0u);
    }
    EXPECT_EQ(AcmBuf_Init(nullptr, 16, ACM_BUF_CIRCLE, mem.data(), 4224), ACM_BUF_ERR);
}

// One step: an operation, its byte count, the result and the sizes afterwards.
enum class Op { Write, Read };
// The expected state after the step, not before it. For a refused step, held and head therefore
// repeat the values of the step before.
struct Step {
    Op op;
    uint32_t count;
    uint32_t result;
    uint32_t held;
    uint32_t head; // the read index afterwards
};

// The ASSERT macros return from this function alone, so a failing run ends here and the calling
// test goes on with its next table.
void RunSteps(uint32_t type, uint32_t capacity, const std::vector<Step> &steps)
{
    // Exactly the smallest memory Init accepts, with nothing to spare behind it.
    std::vector<uint8_t> mem(capacity + ACM_BUF_GAP);
    AcmBuf b{};
    ASSERT_EQ(AcmBuf_Init(&b, capacity, type, mem.data(), static_cast<uint32_t>(mem.size())), ACM_BUF_OK);
    std::deque<uint8_t> model;
    uint32_t seed = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        if (s.op == Op::Write) {
            // A new seed for each write makes two blocks of equal length differ, so stale bytes
            // from an earlier block do not pass for new ones.
            const std::vector<uint8_t> data = Pattern(s.count + 1, ++seed); // never an empty (null) source
            ASSERT_EQ(AcmBuf_Write(&b, data.data(), s.count), s.result);
            if (s.result == ACM_BUF_OK) {
                model.insert(model.end(), data.begin(), data.begin() + s.count);
            }
        } else {
            // One byte more than is asked for, set to 0xEE, serves as a guard; it is checked after
            // refused reads too.
            std::vector<uint8_t> out(s.count + 1, 0xEE);
            ASSERT_EQ(AcmBuf_Read(&b, out.data(), s.count, s.count), s.result);
            if (s.result == ACM_BUF_OK) {
                for (uint32_t k = 0; k < s.count; ++k) {
                    ASSERT_EQ(out[k], model.front()) << "byte " << k;
                    model.pop_front();
                }
            }
            EXPECT_EQ(out[s.count], 0xEE); // nothing past the count
        }
        EXPECT_EQ(AcmBuf_GetDataSize(&b), s.held);
        // The gap is not reported as free space: an empty buffer of 4096 has 4096 free, not 4104.
        EXPECT_EQ(AcmBuf_GetFreeSize(&b), capacity - s.held);
        EXPECT_EQ(b.headIndex, s.head);
    }
}

// The circular index runs modulo 4104, capacity plus gap, so after 4096 bytes it stands at 4096
// and not at 0. In the second table the write from 3000 puts 1104 bytes before the end and 1896 at
// the start; reading 1200 moves the head to 4200 - 4104 = 96.
TEST(AcmBuffer, EdgeTable)
{
    // Full at the capacity: the next byte is refused and nothing changes.
    RunSteps(ACM_BUF_CIRCLE, 4096,
             {{Op::Write, 4096, ACM_BUF_OK, 4096, 0}, {Op::Write, 1, ACM_BUF_ERR, 4096, 0},
              {Op::Read, 4097, ACM_BUF_ERR, 4096, 0}, {Op::Read, 4096, ACM_BUF_OK, 0, 4096},
              {Op::Write, 0, ACM_BUF_OK, 0, 4096}});
    // 3000 in, 3000 out, 3000 in: the second block wraps round the end and reads back in order.
    RunSteps(ACM_BUF_CIRCLE, 4096,
             {{Op::Write, 3000, ACM_BUF_OK, 3000, 0}, {Op::Read, 3000, ACM_BUF_OK, 0, 3000},
              {Op::Write, 3000, ACM_BUF_OK, 3000, 3000}, {Op::Read, 1200, ACM_BUF_OK, 1800, 96},
              {Op::Read, 1800, ACM_BUF_OK, 0, 1896}});
    // The linear kind keeps its read index at 0: the same sequence never wraps.
    RunSteps(ACM_BUF_LINEAR, 4096,
             {{Op::Write, 3000, ACM_BUF_OK, 3000, 0}, {Op::Read, 3000, ACM_BUF_OK, 0, 0},
              {Op::Write, 3000, ACM_BUF_OK, 3000, 0}, {Op::Write, 1097, ACM_BUF_ERR, 3000, 0},
              {Op::Write, 1096, ACM_BUF_OK, 4096, 0}, {Op::Read, 4000, ACM_BUF_OK, 96, 0},
              {Op::Read, 97, ACM_BUF_ERR, 96, 0}});
}

TEST(AcmBuffer, WrapKeepsTheGapAndOrder)
{
    std::vector<uint8_t> mem(3000 + ACM_BUF_GAP);
    AcmBuf b{};
    ASSERT_EQ(AcmBuf_Init(&b, 3000, ACM_BUF_CIRCLE, mem.data(), 3008), ACM_BUF_OK);
    const std::vector<uint8_t> a = Pattern(3000, 1);
    std::vector<uint8_t> out(3000);
    ASSERT_EQ(AcmBuf_Write(&b, a.data(), 3000), ACM_BUF_OK);
    // Full: tail sits 8 bytes behind head.
    EXPECT_EQ((b.headIndex + 3008 - b.tailIndex) % 3008, ACM_BUF_GAP);
    // Moves the head to 3000, level with the tail, so the next full-size write has to cross the
    // end of the memory.
    ASSERT_EQ(AcmBuf_Read(&b, out.data(), 3000, 3000), ACM_BUF_OK);
    const std::vector<uint8_t> c = Pattern(3000, 2);
    ASSERT_EQ(AcmBuf_Write(&b, c.data(), 3000), ACM_BUF_OK);
    // The tail is now 3000 + 3000 - 3008 = 2992, again 8 behind the head at 3000. Without the gap
    // a full buffer would have equal indexes and look empty.
    EXPECT_LT(b.tailIndex, b.headIndex); // wrapped
    ASSERT_EQ(AcmBuf_Read(&b, out.data(), 3000, 3000), ACM_BUF_OK);
    // The output still held the first block before the last read, and the seeds differ, so
    // equality shows that the second block really came back.
    EXPECT_EQ(out, c);
}

TEST(AcmBuffer, LinearInPlace)
{
    std::vector<uint8_t> mem(64 + ACM_BUF_GAP);
    AcmBuf b{};
    ASSERT_EQ(AcmBuf_Init(&b, 64, ACM_BUF_LINEAR, mem.data(), 72), ACM_BUF_OK);
    const std::vector<uint8_t> ten = Pattern(10, 3);
    ASSERT_EQ(AcmBuf_Write(&b, ten.data(), 10), ACM_BUF_OK);
    uint8_t four[4];
    ASSERT_EQ(AcmBuf_Read(&b, four, 4, 4), ACM_BUF_OK);
    // The remaining six bytes are at the start of the memory.
    uint8_t *rd = AcmBuf_GetRdAddr(&b);
    ASSERT_EQ(rd, mem.data());
    // Four of ten bytes were read, so what is left begins at offset 4 of the pattern.
    EXPECT_EQ(0, memcmp(rd, ten.data() + 4, 6));
    // In-place producer: the address at the tail, then the commit.
    uint8_t *wr = AcmBuf_GetWrAddr(&b, 58);
    // The tail is at 6, and 58 is exactly the room left up to the capacity of 64.
    ASSERT_EQ(wr, mem.data() + 6);
    memset(wr, 0x5A, 58);
    // The bytes written through the address count as data once this commit is made: 6 + 58 = 64.
    EXPECT_EQ(AcmBuf_UpdateWrIdx(&b, 58), ACM_BUF_OK);
    EXPECT_EQ(AcmBuf_GetDataSize(&b), 64u);
    // No room is left: the address is refused rather than handed out for a write past the end.
    EXPECT_EQ(AcmBuf_GetWrAddr(&b, 1), nullptr);
    EXPECT_EQ(AcmBuf_UpdateWrIdx(&b, 1), ACM_BUF_ERR);
    // In-place consumer: drop 6 and compact.
    EXPECT_EQ(AcmBuf_UpdateRdIdx(&b, 0), ACM_BUF_OK);
    // One more than the 64 bytes held; the call must fail without moving anything, as the next
    // drop relies on all 64 being there.
    EXPECT_EQ(AcmBuf_UpdateRdIdx(&b, 65), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_UpdateRdIdx(&b, 6), ACM_BUF_OK);
    EXPECT_EQ(b.headIndex, 0u);
    EXPECT_EQ(b.tailIndex, 58u);
    // The six pattern bytes are gone and the 58 filled ones have moved to the front, so addresses
    // obtained before the call no longer match the data.
    EXPECT_EQ(mem[0], 0x5A);
    // With the tail at 58 there are 6 bytes free, so 7 is refused and 6 is granted.
    EXPECT_EQ(AcmBuf_GetWrAddr(&b, 7), nullptr);
    EXPECT_EQ(AcmBuf_GetWrAddr(&b, 6), mem.data() + 58);

    // The in-place calls refuse a circular buffer.
    AcmBuf c{};
    ASSERT_EQ(AcmBuf_Init(&c, 64, ACM_BUF_CIRCLE, mem.data(), 72), ACM_BUF_OK);
    EXPECT_EQ(AcmBuf_GetWrAddr(&c, 1), nullptr);
    EXPECT_EQ(AcmBuf_GetRdAddr(&c), nullptr);
    EXPECT_EQ(AcmBuf_UpdateWrIdx(&c, 1), ACM_BUF_ERR);
    // A count of 0, accepted above on the linear kind, is refused as well: the kind decides, not
    // the count.
    EXPECT_EQ(AcmBuf_UpdateRdIdx(&c, 0), ACM_BUF_ERR);
}

TEST(AcmBuffer, EveryCallFailsAfterDeInitAndOnBrokenIndexes)
{
    std::vector<uint8_t> mem(72);
    AcmBuf b{};
    ASSERT_EQ(AcmBuf_Init(&b, 64, ACM_BUF_LINEAR, mem.data(), 72), ACM_BUF_OK);
    uint8_t byte = 1;
    ASSERT_EQ(AcmBuf_Write(&b, &byte, 1), ACM_BUF_OK);
    EXPECT_EQ(AcmBuf_Write(&b, nullptr, 1), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_Read(&b, &byte, 2, 1), ACM_BUF_ERR); // destination smaller than the count
    EXPECT_EQ(AcmBuf_Read(&b, nullptr, 1, 1), ACM_BUF_ERR);

    // Copies the structure but not the memory, so the indexes can be damaged while b itself stays
    // usable.
    AcmBuf broken = b;
    // 72 is the size of the memory, one past its last valid offset 71. Write reports a broken
    // index with its own code, Read with the general error, and the size query with 0.
    broken.tailIndex = 72;
    EXPECT_EQ(AcmBuf_Write(&broken, &byte, 1), ACM_BUF_ERR_INDEX);
    EXPECT_EQ(AcmBuf_GetDataSize(&broken), 0u);
    broken = b;
    broken.headIndex = 100;
    EXPECT_EQ(AcmBuf_Write(&broken, &byte, 1), ACM_BUF_ERR_INDEX);
    EXPECT_EQ(AcmBuf_Read(&broken, &byte, 1, 1), ACM_BUF_ERR);

    ASSERT_EQ(AcmBuf_DeInit(&b), ACM_BUF_OK);
    EXPECT_EQ(b.enType, ACM_BUF_DEINIT);
    EXPECT_EQ(b.checkCode, 0u);
    EXPECT_EQ(b.buffer, nullptr);
    // DeInit clears the check code, so a second call is refused like any other use. The size
    // queries then answer 0 and the address calls null.
    EXPECT_EQ(AcmBuf_DeInit(&b), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_Clear(&b), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_GetFreeSize(&b), 0u);
    EXPECT_EQ(AcmBuf_GetDataSize(&b), 0u);
    EXPECT_EQ(AcmBuf_Write(&b, &byte, 1), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_Read(&b, &byte, 1, 1), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_GetWrAddr(&b, 1), nullptr);
    EXPECT_EQ(AcmBuf_UpdateWrIdx(&b, 1), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_GetRdAddr(&b), nullptr);
    EXPECT_EQ(AcmBuf_UpdateRdIdx(&b, 0), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_Clear(nullptr), ACM_BUF_ERR);
}

// One entry per call of CaptureTrace, so its length counts the messages. The test clears it before
// use.
std::vector<std::string> g_trace;
void CaptureTrace(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    char text[1100];
    // Cuts a longer message to 1099 characters and the terminator, so an overlong text is
    // shortened, not written past the array.
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    g_trace.emplace_back(text);
}

TEST(AcmBuffer, TraceTextsWhenSwitchedOn)
{
    std::vector<uint8_t> mem(4100);
    AcmBuf b{};
    g_trace.clear();
    // Off at load: nothing is printed.
    AcmBuf_SetPrintFunc(CaptureTrace);
    // 4100 is 4 short of the 4104 needed. The print function is already set here, so the empty
    // trace shows that the switch alone holds messages back.
    EXPECT_EQ(AcmBuf_Init(&b, 4096, ACM_BUF_CIRCLE, mem.data(), 4100), ACM_BUF_ERR);
    EXPECT_TRUE(g_trace.empty());
    ASSERT_EQ(AcmBuf_SetTrace(0, 1), ACM_BUF_OK);
    EXPECT_EQ(AcmBuf_SetTrace(3, 1), ACM_BUF_ERR);
    // From here four calls fail with a message: this Init, the two Clear calls and the read-index
    // update. The successful Init between them adds none, which gives the count of 4 below.
    EXPECT_EQ(AcmBuf_Init(&b, 4096, ACM_BUF_CIRCLE, mem.data(), 4100), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_Clear(&b), ACM_BUF_ERR);
    EXPECT_EQ(AcmBuf_Clear(nullptr), ACM_BUF_ERR);
    ASSERT_EQ(AcmBuf_Init(&b, 16, ACM_BUF_LINEAR, mem.data(), 24), ACM_BUF_OK);
    EXPECT_EQ(AcmBuf_UpdateRdIdx(&b, 1), ACM_BUF_ERR);
    // Both settings are shared by all buffers; left on, later tests would keep writing to g_trace.
    ASSERT_EQ(AcmBuf_SetTrace(0, 0), ACM_BUF_OK);
    AcmBuf_SetPrintFunc(nullptr);
    // Must be an ASSERT, since the checks below index entries 0 to 3.
    ASSERT_EQ(g_trace.size(), 4u);
    // The search text stops after the file name and colon, so moving code within acm_buffer.cpp
    // does not break it.
    EXPECT_NE(g_trace[0].find("[ERR ][acm_buffer.cpp:"), std::string::npos) << g_trace[0];
    EXPECT_NE(g_trace[0].find("<AcmBuff>Assert ((bufSize >= (dstSize + (8)))) Failed !  !"), std::string::npos)
        << g_trace[0];
    // The text quotes the checked condition with its constants expanded, so renaming a variable in
    // that condition or changing a constant changes the expected string.
    EXPECT_NE(g_trace[1].find("Assert ((buf->checkCode == (0xA6B4B8A9))) Failed !  !"), std::string::npos)
        << g_trace[1];
    EXPECT_NE(g_trace[2].find("Check pointer Failed ! buf is NULL ~!"), std::string::npos) << g_trace[2];
    EXPECT_NE(g_trace[3].find("Err. DataBytes(0) is not enough for read DstBytes(1)."), std::string::npos)
        << g_trace[3];
}

// Random writes and reads (and, on the linear kind, in-place ones) against a deque of the same
// capacity: every result, size and byte must agree.
void RandomAgainstModel(uint32_t type, uint32_t seed)
{
    constexpr uint32_t kCap = 777;
    std::vector<uint8_t> mem(kCap + ACM_BUF_GAP);
    AcmBuf b{};
    ASSERT_EQ(AcmBuf_Init(&b, kCap, type, mem.data(), static_cast<uint32_t>(mem.size())), ACM_BUF_OK);
    std::deque<uint8_t> model;
    // A fixed seed repeats the same sequence on each run, so the step number printed on failure
    // can be used to reach the same state again.
    std::mt19937 rng(seed);
    uint8_t next = 0;
    std::vector<uint8_t> data(kCap + 64), out(kCap + 64);
    for (int i = 0; i < 20000; ++i) {
        // Gives 0 to 259 bytes, about a third of the capacity at most, so the buffer passes
        // through empty, partly filled and full, and zero-length calls occur too.
        const uint32_t n = rng() % (kCap / 3 + 1);
        // The circular kind draws from 0 and 1 alone, because the in-place calls refuse it.
        const uint32_t what = rng() % (type == ACM_BUF_LINEAR ? 4 : 2);
        if (what == 0) {
            for (uint32_t k = 0; k < n; ++k) {
                data[k] = next++;
            }
            const bool fits = model.size() + n <= kCap;
            ASSERT_EQ(AcmBuf_Write(&b, data.data(), n), fits ? ACM_BUF_OK : ACM_BUF_ERR) << i;
            if (fits) {
                model.insert(model.end(), data.begin(), data.begin() + n);
            } else {
                // Takes back the values of a refused write so that accepted bytes keep counting
                // without a break: from 250, ten bytes bring next to 4, and this returns it to
                // 250.
                next = static_cast<uint8_t>(next - n);
            }
        } else if (what == 1) {
            const bool fits = model.size() >= n;
            ASSERT_EQ(AcmBuf_Read(&b, out.data(), n, n), fits ? ACM_BUF_OK : ACM_BUF_ERR) << i;
            if (fits) {
                for (uint32_t k = 0; k < n; ++k) {
                    ASSERT_EQ(out[k], model.front()) << i;
                    model.pop_front();
                }
            }
        } else if (what == 2) {
            uint8_t *wr = AcmBuf_GetWrAddr(&b, n);
            const bool fits = model.size() + n <= kCap;
            // The address must be null exactly when n does not fit: with 700 bytes held, 77 is
            // granted and 78 is not.
            ASSERT_EQ(wr != nullptr, fits) << i;
            if (fits) {
                // The granted range ends within the capacity and never reaches into the gap behind
                // it.
                ASSERT_LE(wr + n, mem.data() + kCap);
                for (uint32_t k = 0; k < n; ++k) {
                    wr[k] = next;
                    model.push_back(next++);
                }
                ASSERT_EQ(AcmBuf_UpdateWrIdx(&b, n), ACM_BUF_OK);
            }
        } else {
            uint8_t *rd = AcmBuf_GetRdAddr(&b);
            ASSERT_EQ(rd, mem.data());
            const bool fits = model.size() >= n;
            // The bytes are compared before AcmBuf_UpdateRdIdx, which moves the remaining data to
            // the front and would overwrite them.
            if (fits) {
                for (uint32_t k = 0; k < n; ++k) {
                    ASSERT_EQ(rd[k], model[k]) << i;
                }
                model.erase(model.begin(), model.begin() + n);
            }
            ASSERT_EQ(AcmBuf_UpdateRdIdx(&b, n), fits || n == 0 ? ACM_BUF_OK : ACM_BUF_ERR) << i;
        }
        // Checked after refused operations too, which shows that a refusal leaves the amount of
        // data unchanged.
        ASSERT_EQ(AcmBuf_GetDataSize(&b), model.size()) << i;
        ASSERT_EQ(AcmBuf_GetFreeSize(&b), kCap - model.size()) << i;
        if (type == ACM_BUF_LINEAR) {
            ASSERT_EQ(b.headIndex, 0u) << i;
        }
    }
}

TEST(AcmBuffer, RandomCircularAgainstDeque)
{
    RandomAgainstModel(ACM_BUF_CIRCLE, 11);
}

// Adds the in-place operations to plain writes and reads, so data put in one way is also taken out
// the other way.
TEST(AcmBuffer, RandomLinearAgainstDeque)
{
    RandomAgainstModel(ACM_BUF_LINEAR, 12);
}

}  // namespace
