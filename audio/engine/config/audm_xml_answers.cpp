// The configuration's answers to the engine manager's synchronous requests.
#include <cstring>

#include "acm_codec_ops.h"
#include "audm_dynlib.h"
#include "audm_log.h"
#include "audm_xml_internal.h"

namespace {

// Codec numbers of the engine API, whose capability word is 1 + 10 x number.
enum : uint32_t {
    kG711u = 0,
    kG711a = 1,
    kG722_48k = 2,
    kG722_64k = 4,
    kG729a = 8,
    kAacLd = 9,
    kG7221c = 13,
    kG7221b24 = 14,
    kG7221b32 = 15,
    kG719 = 16,
    kOpus = 17,
    kPcm = 18,
};

uint32_t Word(uint32_t protocol) { return 1u + 10u * protocol; }

// The codec manager's key of each configured codec library.
const char *const kKeys[AUDM_CODEC_NUM] = {"G711", "G722", "G722x1C", "AACLD", "OPUS", "G729", "G719"};

// What a codec's loaded library really does: an encoder and a decoder are made and given back
// through its table. A library that is missing, or that makes only one of them, cannot carry a
// call both ways.
struct Works {
    bool enc;
    bool dec;
};
Works Probe(AudmCodecIdx i)
{
    AcmCodecOps *ops = nullptr;
    AudmDynLibGetCodecOps(&ops, kKeys[i]);
    Works w = {false, false};
    if (ops == nullptr) {
        return w;
    }
    // The library keeps its handle in the object's first word.
    struct {
        void *handle;
        unsigned char rest[504];
    } obj = {};
    if (ops->pCreateEnc != nullptr && ops->pDelEnc != nullptr && ops->pCreateEnc(&obj) == 0 && obj.handle != nullptr) {
        w.enc = ops->pDelEnc(obj.handle) == 0;
    }
    obj.handle = nullptr;
    if (ops->pCreateDec != nullptr && ops->pDelDec != nullptr && ops->pCreateDec(&obj) == 0 && obj.handle != nullptr) {
        w.dec = ops->pDelDec(obj.handle) == 0;
    }
    return w;
}

}  // namespace

void AudmFillCodecCap(uint32_t words[AUDM_CODEC_CAP_WORDS])
{
    const AudmXmlCfg &cfg = audm_xml::Cfg();
    std::memset(words, 0, AUDM_CODEC_CAP_RSP_LEN);
    words[0] = AUDM_CODEC_CAP_SLOT;
    // A codec is claimed (1) only when it is enabled and its library encodes and decodes; one
    // that only decodes is marked 2, which callers take as not claimed, while a receive stream
    // of it can still be set up.
    uint32_t claim[AUDM_CODEC_NUM];
    for (uint32_t i = 0; i < AUDM_CODEC_NUM; ++i) {
        const Works w = cfg.codecs[i].enable != 0 ? Probe(static_cast<AudmCodecIdx>(i)) : Works{false, false};
        claim[i] = w.enc && w.dec ? static_cast<uint32_t>(cfg.codecs[i].enable) : (w.dec ? 2u : 0u);
    }
    auto enable = [&claim](AudmCodecIdx i) { return claim[i]; };
    words[Word(kG711u)] = enable(AUDM_CODEC_G711);
    words[Word(kG711a)] = enable(AUDM_CODEC_G711);
    words[Word(kG722_48k)] = enable(AUDM_CODEC_G722);
    words[Word(kG722_64k)] = enable(AUDM_CODEC_G722);
    words[Word(kG729a)] = enable(AUDM_CODEC_G729A);
    words[Word(kAacLd)] = enable(AUDM_CODEC_AAC_LD);
    words[Word(kG7221c)] = enable(AUDM_CODEC_G7221C);
    words[Word(kG7221b24)] = enable(AUDM_CODEC_G7221C);
    words[Word(kG7221b32)] = enable(AUDM_CODEC_G7221C);
    words[Word(kG719)] = enable(AUDM_CODEC_G719);
    words[Word(kOpus)] = enable(AUDM_CODEC_OPUS);
    words[Word(kPcm)] = 1u;
    words[191] = cfg.netate;
    words[192] = cfg.fecv20;
    words[193] = cfg.fecv30;
}

uint32_t AudmGetCodecCapRsp(TagMsgBlock *request)
{
    if (request == nullptr) {
        AUDM_CHECK_PTR_LOG("msg");
        return 1u;
    }
    uint32_t words[AUDM_CODEC_CAP_WORDS];
    AudmFillCodecCap(words);
    return OsMsgSynSendResp(request, words, AUDM_CODEC_CAP_RSP_LEN);
}

uint32_t AudmGetSysVolumeRange(TagMsgBlock *request)
{
    if (request == nullptr) {
        AUDM_CHECK_PTR_LOG("msg");
        return 1u;
    }
    const AudmXmlCfg &cfg = audm_xml::Cfg();
    int32_t range[2] = {cfg.volumeMin, cfg.volumeMax};
    return OsMsgSynSendResp(request, range, AUDM_VOLUME_RANGE_RSP_LEN);
}

uint32_t AudmGetSysSoftType(TagMsgBlock *request)
{
    if (request == nullptr) {
        AUDM_CHECK_PTR_LOG("msg");
        return 1u;
    }
    int32_t softType = audm_xml::Cfg().softType;
    return OsMsgSynSendResp(request, &softType, sizeof(softType));
}
