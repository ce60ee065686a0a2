// The SEC6 decoder's intake over any packet sequence: recording callbacks take every buffer the
// adapter hands on or gives back, and once the channel is deleted none may be left with it.
// Input: byte 0 bit 0 selects H.265; then records {op, length (2 bytes, big-endian), bytes}:
// op 0 a received packet, 1 closing (length 0) or opening (length 1), 2 a protocol change (body
// bit 0: H.265), 3 the first sequence number (2 bytes).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>

#include "sec6/sec6_dec_adapt.h"

namespace {

std::set<uint8_t *> g_live;

uint8_t *Take(size_t n)
{
    auto *b = static_cast<uint8_t *>(malloc(n == 0 ? 1 : n));
    g_live.insert(b);
    return b;
}

void Give(uint8_t *b)
{
    if (g_live.erase(b) != 1) {
        abort(); // handed over twice, or never handed out
    }
    free(b);
}

int32_t Get(uint32_t, uint8_t **buf, uint32_t *len)
{
    if (*len > 2048) {
        return 1;
    }
    *buf = Take(2048);
    *len = 2048;
    return 0;
}
int32_t Ret(uint32_t, uint8_t *buf, uint32_t) { Give(buf); return 0; }
int32_t Send(uint32_t, uint8_t *buf, uint32_t len, uint32_t)
{
    if (len < 12 || len > 1500) {
        abort();
    }
    Give(buf);
    return 0;
}
void Trace(const char *, ...) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 200000) {
        return 0;
    }
    const bool h265 = (data[0] & 1) != 0;
    auto *dec = new sec6::JbxvSec6DecAdapt();
    sec6::TagSec6DecCallBackFuncs cb{Get, Ret, Send, Trace};
    sec6::JbxvSec6DecAdaptParams p{};
    p.sec7.WS = 3;
    p.sec7.RS = 8;
    p.sec7.MAXRC = 24;
    p.sec7.MAXOC = 24;
    p.chanNo = 12;
    p.protocol = h265 ? 3 : 2;
    if (dec->Sec6SetRtpBufFunc(&cb) != 0 || dec->Sec6DecChannelInit(&p) != 0) {
        abort();
    }
    size_t i = 1;
    for (uint32_t n = 0; n < 2000 && i + 3 <= size; ++n) {
        const uint8_t op = data[i];
        const size_t len = (static_cast<size_t>(data[i + 1]) << 8) | data[i + 2];
        i += 3;
        if (len > size - i) {
            break;
        }
        const uint8_t *body = data + i;
        i += len;
        switch (op & 3) {
        case 0: {
            uint8_t *pkt = Take(len + 1);
            if (len != 0) {
                memcpy(pkt, body, len);
            }
            (void)dec->Sec6RtpPackRecover(pkt, static_cast<uint32_t>(len));
            break;
        }
        case 1:
            (void)dec->Sec6DecSetOpenFlag(len & 1);
            break;
        case 2:
            (void)dec->Sec6DecProtoChangeProc(len != 0 && (body[0] & 1) != 0 ? 3 : 2);
            break;
        default:
            dec->Sec6SetPreSendRealSeq(len >= 2 ? static_cast<uint16_t>((body[0] << 8) | body[1]) : 0);
            break;
        }
    }
    (void)dec->Sec6DecChannelDelete();
    delete dec;
    if (!g_live.empty()) {
        abort(); // a buffer the adapter kept
    }
    return 0;
}
