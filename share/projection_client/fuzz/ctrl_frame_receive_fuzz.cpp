// The control channel's receive path fed with device bytes. Checks beyond "no crash":
// - the same stream gives the same handler calls whether it arrives whole, in uneven reads or
//   one byte at a time, up to the point where the protocol is declared lost;
// - every handler sees only bytes inside the reassembly buffer, compact messages no data;
// - the buffer never holds a frame head announcing more than it can ever take, a loss leaves
//   it empty, and the number of handler calls is bounded by the bytes received;
// - a client frame built by the encoder comes back through the receive path with its data.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "ctrl_frame.h"

namespace {

#define FUZZ_CHECK(cond)                                                          \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "check failed: %s (line %d)\n", #cond, __LINE__); \
            std::abort();                                                         \
        }                                                                         \
    } while (0)

struct Call {
    uint16_t id;
    bool dataNull;
    std::vector<uint8_t> data;
    uint32_t p1;
    uint32_t p2;
    bool operator==(const Call &o) const
    {
        return id == o.id && dataNull == o.dataNull && data == o.data && p1 == o.p1 && p2 == o.p2;
    }
};

std::vector<Call> g_calls;
CtrlFrameReassembly *g_rx = nullptr;
std::atomic<uint32_t> g_submitted{0};
std::atomic<uint32_t> g_miss{0};
std::atomic<uint32_t> g_acked{0};
const CtrlFrameSessionFlags g_flags{&g_submitted, &g_miss, &g_acked};

template <size_t Index>
uint32_t Record(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2)
{
    const uint16_t id = CtrlFrameTableIds()[Index];
    if (data == nullptr) {
        FUZZ_CHECK(length == 0);
    } else if (g_rx != nullptr) {
        FUZZ_CHECK(data >= g_rx->buffer && data + length <= g_rx->buffer + g_rx->fill);
    }
    if (id == PROJECTION_C_TCP_SRV_2_CLT_HEART_BEAT) {
        FUZZ_CHECK(g_miss.load() == 0 && g_acked.load() == 1);
    }
    if (id == PROJECTION_C_TCP_SRV_2_CLT_SUBMIT_DATA) {
        FUZZ_CHECK(g_submitted.load() == 0);
        g_submitted = 1;  // as the share handler does with the first answer
    }
    Call c{id, data == nullptr, {}, p1, p2};
    if (data != nullptr) {
        c.data = std::vector<uint8_t>(data, data + length);
    }
    g_calls.push_back(std::move(c));
    return 0;
}

template <size_t... I>
void RegisterAll(std::index_sequence<I...>)
{
    (CtrlFrameRegisterHandler(CtrlFrameTableIds()[I], &Record<I>), ...);
}

// Feeds the stream in reads cut by sizeOf(read number); returns the calls made up to the loss.
template <typename SizeOf>
std::vector<Call> Feed(const uint8_t *stream, size_t size, SizeOf sizeOf, bool *lost)
{
    auto rx = std::make_unique<CtrlFrameReassembly>();
    rx->fill = 0;
    g_rx = rx.get();
    g_calls.clear();
    g_submitted = 0;
    *lost = false;
    size_t at = 0;
    for (size_t r = 0; at < size; ++r) {
        const size_t n = std::min(sizeOf(r), size - at);
        const uint32_t ret = CtrlFrameReceive(rx.get(), g_flags, stream + at, uint32_t(n));
        at += n;
        FUZZ_CHECK(ret == CTRL_RECV_OK || ret == CTRL_RECV_PROTOCOL_LOST);
        FUZZ_CHECK(rx->fill <= kCtrlRecvBufferSize);
        if (ret == CTRL_RECV_PROTOCOL_LOST) {
            FUZZ_CHECK(rx->fill == 0);
            *lost = true;
            break;
        }
        if (rx->fill >= kCtrlFrameHeadSize) {
            const uint32_t declared = uint32_t(rx->buffer[4]) | uint32_t(rx->buffer[5]) << 8 |
                                      uint32_t(rx->buffer[6]) << 16 | uint32_t(rx->buffer[7]) << 24;
            FUZZ_CHECK(uint64_t{declared} + kCtrlFrameHeadSize <= kCtrlRecvBufferSize);
            // Whatever is still held is one incomplete frame.
            FUZZ_CHECK(rx->fill < declared + kCtrlFrameHeadSize || rx->fill == kCtrlFrameHeadSize);
        }
    }
    FUZZ_CHECK(g_calls.size() <= at / kCtrlDataHeadSize + 1);
    g_rx = nullptr;
    return g_calls;
}

void StreamCase(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return;
    }
    const uint8_t pattern = data[0];
    const uint8_t *stream = data + 1;
    const size_t n = size - 1;
    bool lostWhole = false;
    bool lostUneven = false;
    bool lostTrickle = false;
    const std::vector<Call> whole = Feed(stream, n, [](size_t) { return size_t(1) << 20; }, &lostWhole);
    const std::vector<Call> uneven =
        Feed(stream, n, [pattern](size_t r) { return size_t(1 + (pattern * (r + 3)) % 97); }, &lostUneven);
    FUZZ_CHECK(lostWhole == lostUneven);
    FUZZ_CHECK(whole == uneven);
    if (n <= 20000) {
        const std::vector<Call> trickle = Feed(stream, n, [](size_t) { return size_t(1); }, &lostTrickle);
        FUZZ_CHECK(lostWhole == lostTrickle);
        FUZZ_CHECK(whole == trickle);
    }
}

void EncodeCase(const uint8_t *data, size_t size)
{
    if (size < 9 + kCtrlTransmitIdFieldSize) {
        return;
    }
    CtrlFrameSendContext ctx{};
    ctx.ctrlSocket = 3;
    std::memcpy(&ctx.serial, data, 4);
    ctx.useStandEncrypt = data[4] & 1;
    const uint16_t id = uint16_t(data[5] << 8 | data[6]);
    const uint16_t sub = uint16_t(data[7] << 8 | data[8]);
    std::memcpy(ctx.transmitId, data + 9, kCtrlTransmitIdFieldSize);
    const uint8_t *body = data + 9 + kCtrlTransmitIdFieldSize;
    const uint32_t bodyLength = uint32_t(size - 9 - kCtrlTransmitIdFieldSize);
    const uint32_t frameSize = CtrlFrameClientFrameSize(ctx, bodyLength);
    const uint32_t idBytes = ctx.useStandEncrypt ? kCtrlTransmitIdStandard : kCtrlTransmitIdShort;
    FUZZ_CHECK(frameSize == kCtrlFrameHeadSize + kCtrlDataHeadSize + idBytes + bodyLength);
    std::vector<uint8_t> frame(frameSize);
    CtrlFrameEncodeClient(ctx, id, sub, body, bodyLength, frame.data());
    char tag[16];
    std::snprintf(tag, sizeof tag, "[%02u]", ctx.serial);
    FUZZ_CHECK(std::memcmp(frame.data(), tag, 4) == 0);

    bool lost = false;
    const std::vector<Call> calls = Feed(frame.data(), frame.size(), [](size_t) { return size_t(1) << 20; }, &lost);
    FUZZ_CHECK(lost == (frameSize > kCtrlRecvBufferSize));
    if (lost) {
        FUZZ_CHECK(calls.empty());
        return;
    }
    if (!CtrlFrameHasEntry(id)) {
        FUZZ_CHECK(calls.empty());
        return;
    }
    FUZZ_CHECK(calls.size() == 1);
    std::vector<uint8_t> expected(ctx.transmitId, ctx.transmitId + idBytes);
    expected.insert(expected.end(), body, body + bodyLength);
    FUZZ_CHECK(calls[0].id == id && !calls[0].dataNull && calls[0].data == expected);
    FUZZ_CHECK(calls[0].p1 == 0 && calls[0].p2 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool registered = (RegisterAll(std::make_index_sequence<kCtrlDeviceHandlerCount>{}), true);
    (void)registered;
    if (size == 0) {
        return 0;
    }
    if (data[0] & 1) {
        EncodeCase(data + 1, size - 1);
    } else {
        StreamCase(data + 1, size - 1);
    }
    return 0;
}
