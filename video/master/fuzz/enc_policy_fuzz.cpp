// The encode format policies on descriptions of any values: the far end's capability bits come
// from the network, the sizes and rates from the client and the capture device. Whatever they
// are, the policies end without a crash or undefined arithmetic and an H.263, H.264 or H.265
// target never runs above 60 frames a second.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "conf_internal.h"
#include "video_service_internal.h"
#include "vyra_video_conf.h"

namespace {

struct Reader {
    const uint8_t *p;
    size_t n;
    uint32_t U32()
    {
        uint32_t v = 0u;
        const size_t k = n < sizeof v ? n : sizeof v;
        std::memcpy(&v, p, k);
        p += k;
        n -= k;
        return v;
    }
    // Mostly picture-like values, now and then any 32-bit value.
    uint32_t Size()
    {
        const uint32_t v = U32();
        return (v & 0x80000000u) != 0u ? v : v % 8193u;
    }
};

JbxvVideoDesc Desc(Reader &r, uint32_t adapt)
{
    JbxvVideoDesc d{};
    d.bitRate = r.U32();
    d.adaptMode = adapt;
    d.format = r.U32() % 160u;
    d.ulCustWidth = r.Size();
    d.ulCustHeight = r.Size();
    d.ulFrameRate = r.U32() % 128u;
    d.field = r.U32() & 1u;
    d.area = d.ulCustWidth * d.ulCustHeight;
    d.capability = d.area * d.ulFrameRate;
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Reader r{data, size};
    JbxvEncPolicyParam policy{};
    const uint32_t sel = r.U32();
    policy.proto = sel & 7u;
    policy.h264Profile = (sel & 8u) != 0u ? 66u : 100u;
    policy.stmType = (sel >> 4) & 7u;
    policy.fluentLevel = (sel >> 7) & 3u;
    policy.svc = (sel >> 9) & 1u;
    policy.picAdaptMode = (sel >> 10) & 15u;
    policy.one = 1u;
    const uint64_t capHigh = r.U32();
    policy.DtFmtCap = (capHigh << 32) | r.U32();
    policy.srcStmNo = r.U32() % 256u;
    JbxvVideoDesc cfg = Desc(r, 8u);
    const JbxvVideoDesc in = Desc(r, (sel >> 14) & 1u);
    JbxvVideoDesc tar{};
    JBXV_PolicyOfEncFmtFr(&policy, &cfg, &in, &tar);
    if (policy.proto >= 1u && policy.proto <= 3u && policy.stmType <= 3u && tar.ulFrameRate > 60u) {
        __builtin_trap();
    }
    VideoServiceSeamSetVdmTerminal(200u, (sel >> 16) & 7u);
    JbxvVideoDesc inAir = in;
    JbxvVideoDesc tarAir{};
    JBXV_PolicyOfH264AirAux(&policy, &cfg, &inAir, &tarAir);
    JbxvVideoDesc t = tar;
    (void)JbxvMcAdjHorizontallyAuxStmEncFormat(&in, &cfg, &t, policy.DtFmtCap, &policy);
    t = tar;
    (void)JbxvMcAdjVerticallyAuxStmEncFormat(&in, &cfg, &t, policy.DtFmtCap, &policy);
    t = tar;
    (void)SoftTerminalGetVerticallyAuxStmEnc(&in, &cfg, &t, policy.DtFmtCap, &policy);
    t = tar;
    (void)JbxvMcSetAuxStmEncFramerate(&in, &cfg, &t);
    (void)JBXV_SeletcAusFormatInSmoothMode(&in, &cfg, &tar);
    (void)JBXV_AdaptEncSupportFormat(in.ulCustWidth, in.ulCustHeight);
    return 0;
}
