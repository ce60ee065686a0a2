// The RFC 2190 packer and its H.263 analyser over any picture: a settings byte (bit 0 the Cisco
// cutting mode, the rest the maximum payload), then the picture. Picture and GOB headers, GOB
// start codes at any alignment and the macroblock walk with the H.263 code tables must stay
// inside the picture (the analyser reads an exact-size copy) and every payload inside 1500 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "h263_pack.h"
#include "vyra_video_stmproc.h"

namespace {

void Check(void *, const uint8_t *payload, uint32_t length, uint32_t marker)
{
    if (payload == nullptr || length < 4u || length > 1500u || marker > 1u) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2u || size > 200000u) {
        return 0;
    }
    g_JbxvStmH263TermType = data[0] & 1u;
    const H263PackCreateParam p{1u, 16u + 10u * (data[0] >> 1), nullptr, Check};
    H263PackHandle *h = H263PACK_Create(&p);
    if (h == nullptr) {
        return 0;
    }
    const size_t n = size - 1u;
    std::unique_ptr<uint8_t[]> pic(new uint8_t[n]);
    std::memcpy(pic.get(), data + 1, n);
    (void)H263PACK_Pack(h, pic.get(), static_cast<uint32_t>(n));
    H263PACK_Delete(h);
    return 0;
}
