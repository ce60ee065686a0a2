// The receive jitter buffer driven by sequence numbers from the input, over buffers of a real
// RTP pool. The first 4 input bytes give the starting number (big-endian; a start just below
// 2^32 makes every run cross it); then each operation is a byte followed by its arguments:
// insert a packet at a signed 16-bit distance from the newest number so far (so that the
// numbers walk across 2^32, with reordering, duplicates, late packets and jumps), add a recovery
// entry, let the reader take the oldest packet, tick, discard, mark, free a number, reset.
// After each step the data list must be in wrap-aware order within the sorting range and every
// held packet must be found by its number; at the end every buffer is back in the pool.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_rtp_pool.h"
#include "rtp_jitter.h"
#include "rtp_util.h"
#include "vyra_os_queue.h"

namespace {

constexpr uint32_t kMargin = 100;

void Violated(const char *what)
{
    std::fprintf(stderr, "jitter buffer: %s\n", what);
    std::abort();
}

struct Input {
    const uint8_t *p;
    size_t n;
    bool Empty() const { return n == 0; }
    uint8_t Byte()
    {
        if (n == 0) {
            return 0;
        }
        --n;
        return *p++;
    }
    uint16_t Word()
    {
        const uint16_t hi = Byte();
        return static_cast<uint16_t>((hi << 8) | Byte());
    }
};

void CheckOrder(RtpJitterBuffer *jb)
{
    QueueBuffer *first = RtpJbFirstPacket(jb);
    uint32_t count = 0;
    for (QueueBuffer *p = first; p != nullptr; p = RtpJbNextPacket(p)) {
        QueueBuffer *next = RtpJbNextPacket(p);
        if (next != nullptr && !RtpUtilSeqBefore(p->extSeq, next->extSeq)) {
            Violated("data list out of order");
        }
        if (p->extSeq - first->extSeq >= RTP_JB_INDEX_SIZE - kMargin) {
            Violated("a packet beyond the sorting range");
        }
        if (RtpJbPacketOfSeq(jb, p->extSeq) != p) {
            Violated("a held packet is not found by its number");
        }
        if (++count > RtpJbDataCount(jb)) {
            Violated("list longer than its count");
        }
    }
    if (count != RtpJbDataCount(jb)) {
        Violated("count differs from the list");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = FuzzRtpPoolStart("fzjb", 600);
    if (!ready) {
        Violated("no pool");
    }
    if (size < 4 || size > 8192) {
        return 0;
    }
    Input in{data, size};
    uint32_t newest = (static_cast<uint32_t>(in.Byte()) << 24) | (static_cast<uint32_t>(in.Byte()) << 16);
    newest |= static_cast<uint32_t>(in.Word());
    RtpPacketList dataList;
    RtpPacketList recoverList;
    RtpJbInitList(&dataList);
    RtpJbInitList(&recoverList);
    RtpJitterBuffer *jb = nullptr;
    if (RtpCreateJitterBuffer(nullptr, &dataList, &recoverList, nullptr, kMargin, &jb) != 0) {
        Violated("no buffer");
    }
    std::vector<QueueBuffer *> used;
    while (!in.Empty()) {
        const uint8_t op = in.Byte();
        switch (op % 8) {
        case 0:
        case 1:
        case 2: { // a packet at a distance from the newest number
            const auto delta = static_cast<int16_t>(in.Word());
            const uint32_t seq = newest + static_cast<uint32_t>(static_cast<int32_t>(delta));
            if (RtpUtilSeqAfter(seq, newest)) {
                newest = seq;
            }
            QueueBuffer *p = RtpApiAllocBuffer();
            if (p == nullptr) {
                break;
            }
            used.push_back(p);
            p->extSeq = seq;
            p->len = 100;
            if (RtpAddData2SeqBuff(jb, p) != 0) {
                (void)RtpApiFreeBuffer(p);
            }
            break;
        }
        case 3: { // a recovery entry near the newest number
            const uint32_t seq = newest - (in.Byte() % 64u);
            QueueBuffer *e = RtpAddRecover2SeqBuff(jb, seq, seq);
            if (e != nullptr) {
                used.push_back(e);
            }
            break;
        }
        case 4: { // the reader takes the oldest packet
            QueueBuffer *first = RtpJbGetReleasePacket(jb, static_cast<uint8_t>(in.Byte() & 1u));
            if (first != nullptr) {
                QueueBuffer *taken = RtpJbTakePacket(jb, first->extSeq);
                if (taken != nullptr) {
                    (void)RtpApiFreeBuffer(taken);
                }
            }
            break;
        }
        case 5: // a tick of up to 65 ms
            RtpFlushJitterBuffer(jb, static_cast<uint32_t>(in.Word()));
            break;
        case 6: { // discard below a number near the newest, or everything (-1)
            const uint8_t b = in.Byte();
            RtpDiscardJitterBuffer(jb, 1, b == 0xFF ? RTP_JB_NO_SEQ : newest - b * 16u);
            break;
        }
        default: { // mark, free a number, or start over
            const uint8_t b = in.Byte();
            const uint32_t seq = newest - (b % 32u);
            if (b < 96) {
                (void)RtpJbSetMark(jb, seq, b % 3u);
            } else if (b < 250) {
                (void)RtpJbFreeSeq(jb, seq);
            } else {
                RtpResetJitterBuffer(jb, nullptr);
            }
            break;
        }
        }
        CheckOrder(jb);
    }
    RtpDestroyJitterBuffer(&jb);
    for (QueueBuffer *b : used) {
        if (b->refCount != 0) {
            Violated("a buffer was not given back");
        }
    }
    return 0;
}
