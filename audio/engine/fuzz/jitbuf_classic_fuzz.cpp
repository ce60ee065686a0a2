// The classic jitter buffer on arbitrary received packets: each record of the input is one
// length byte pair and the packet's bytes (inserted), or a zero length (one read). Every node
// must stay accounted for and every handed-out packet must fit the reader.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "auds_jitterbuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 2u) {
        return 0;
    }
    AudioJitBufParams params{};
    params.udwPayloadType = input[0] & 0x7Fu;
    params.udwJitterNum = 1u + input[1] % 8u;
    params.udwMaxCanSortPackets = params.udwJitterNum + input[1] % (AUDIOJITBUF_MAX_DATA_NODES - 8u);
    uint32_t err = 0;
    AudioJitBuf *jb = AudioJitBufCreat(&params, &err);
    if (jb == nullptr) {
        return 0;
    }
    static uint8_t out[AUDIOJITBUF_MAX_PACKET_BYTES];
    size_t at = 2;
    while (at + 2u <= size) {
        const uint32_t len = (static_cast<uint32_t>(input[at]) << 8 | input[at + 1]) % AUDIOJITBUF_NODE_BYTES;
        at += 2;
        if (len == 0u) {
            uint32_t got = 0;
            if (AudioJitBufGetPacket(jb, out, sizeof(out), &got) == 0u && got > sizeof(out)) {
                abort();
            }
        } else {
            AudioJitBufNode *node = AudioJitBufGetEmptyBuffer(jb, &err);
            if (node == nullptr) {
                break;
            }
            const size_t take = len < size - at ? len : size - at;
            memcpy(node->pucData, input + at, take);
            node->udwLen = len;
            at += take;
            AudioJitBufSortPacket(jb, node);
        }
        AudioJitBufStatus st{};
        AudioJitBufGetStatus(jb, &st);
        if (st.udwFreeNodeNum + st.udwCurrDataNumInBuff != AUDIOJITBUF_MAX_DATA_NODES) {
            abort();
        }
    }
    AudioJitBufDelete(jb);
    return 0;
}
