// The decode task's receive path on arbitrary packet records {site, length, packet} as the
// switch hands them over, against a G.711 site on the adaptive buffer, an AAC-LD stereo site on
// the classic buffer with header recovery, an Opus site with NetATE, a 16 kHz Opus site taking the
// 48 kHz RTP clock, a 48 kbit/s G.722 site with concealment, and a stereo 64 kbit/s G.722 site
// and a stereo G.711 A-law site concealing each channel; each record is followed by one output
// tick, so the fuzzed payloads are decoded too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "aud_msg_ids.h"
#include "aud_ser_comm.h"
#include "audm_dynlib.h"
#include "auds_dectask.h"
#include "fuzz_codec_dir.h"

namespace {

void Handle(uint32_t sender, uint16_t id, intptr_t p1, int32_t p2, const void *data, uint32_t length)
{
    AudSerMsg msg;
    std::memset(&msg, 0, sizeof(msg));
    msg.udwTaskID = sender;
    msg.uwMsgID = id;
    msg.sdwParam1 = data != nullptr ? reinterpret_cast<intptr_t>(data) : p1;
    msg.sdwParam2 = data != nullptr ? static_cast<int32_t>(length) : p2;
    TagMsgBlock header;
    std::memset(&header, 0, sizeof(header));
    AudSerPlaceMsg(&msg, &header, OS_MSG_TYPE_ASYN, data != nullptr);
    (void)AudSerCopyName(header.sendProcName, AUD_SER_PROC_NAME);
    (void)AudSerCopyName(header.sendTaskName, AudSerGetTaskName(sender));
    (void)AudDecMsgHandler(&header);
}

void AddSite(uint32_t site, uint32_t protocol, uint32_t rate, uint32_t channels, float frameMs, uint32_t pt,
             uint32_t fecVer, uint32_t netAte)
{
    AudDecSiteParam p;
    std::memset(&p, 0, sizeof(p));
    p.siteIndex = site;
    p.PTVal = pt;
    p.FecVer = fecVer;
    p.netAteEnable = netAte;
    p.RedPT = 127u;
    p.protocol = protocol;
    p.sampleRate = rate;
    p.chnNum = channels;
    p.decRate = 64u;
    p.enablePLC = 1u;
    p.frameMs = frameMs;
    p.SubFrameNum = 1u;
    p.enWinType = 1u;
    Handle(TASKIDX_AUDCTRL, AUD_MSG_ADD_DECODER, 0, 0, &p, sizeof(p));
    Handle(TASKIDX_AUDCTRL, AUD_MSG_DEC_HOLD, site, 0, nullptr, 0u);
}

// The sites go before the process ends, so that the leak check sees only what the inputs left.
void Teardown()
{
    for (uint32_t site = 1u; site <= 8u; ++site) {
        Handle(TASKIDX_AUDCTRL, AUD_MSG_DEL_DECODER, site, 0, nullptr, 0u);
    }
}

bool Setup()
{
    const std::string dir = FuzzCodecDir();
    for (const char *lib : {"libvyra_codec_g711.so", "libvyra_codec_g722.so", "libvyra_codec_opus.so",
                            "libvyra_codec_aacld.so"}) {
        if (AudmDynLibLoadCodec(dir.c_str(), lib) != 0) {
            std::abort();
        }
    }
    AudDecTaskInit();
    AddSite(1u, 0u, 0u, 1u, 20.0f, 0u, 1u, 0u);
    AddSite(2u, 9u, 5u, 2u, 10.0f, 96u, 2u, 0u);
    AddSite(3u, 17u, 5u, 1u, 20.0f, 111u, 2u, 1u);
    AddSite(4u, 18u, 1u, 1u, 10.0f, 100u, 1u, 0u); // raw PCM, 16 kHz mono frames
    AddSite(5u, 17u, 1u, 1u, 20.0f, 111u, 2u, 0u);
    AddSite(6u, 2u, 1u, 1u, 20.0f, 9u, 1u, 0u);
    AddSite(7u, 4u, 1u, 2u, 20.0f, 9u, 1u, 0u);
    AddSite(8u, 1u, 0u, 2u, 20.0f, 8u, 1u, 0u);
    (void)std::atexit(Teardown);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = Setup();
    (void)ready;
    if (size < 1u) {
        return 0;
    }
    // The first byte picks the sender (the switch, the automixer, the engine manager), the rest
    // is the record as the message carries it.
    static const uint32_t kSenders[3] = {TASKIDX_AUDSWH, TASKIDX_AUDAM, TASKIDX_AUDCTRL};
    const uint32_t sender = kSenders[data[0] % 3u];
    std::vector<uint8_t> rec(data + 1, data + size);
    Handle(sender, AUD_MSG_RTP_DATA, 0, 0, rec.empty() ? nullptr : rec.data(), static_cast<uint32_t>(rec.size()));
    Handle(TASKIDX_AUDHALAO, AUD_MSG_DEC_GET_DATA_TIMER, 0, 0, nullptr, 0u);
    return 0;
}
