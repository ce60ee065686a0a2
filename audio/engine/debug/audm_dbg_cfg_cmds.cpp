// The engine manager's configuration listings of debug module "Audm": the CPU-resource table,
// the system configuration with the device ports, a copy of the XML configuration, and the
// receive codec capabilities of every site. They read live engine records without the engine
// tasks' cooperation; the copies taken under the tables' own locks are used where there are any.
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "audm_conf.h"
#include "audm_cpures.h"
#include "audm_ctrl.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "audm_xml_cfg.h"

namespace {

constexpr uint32_t kCapRowsPerText = 10u;

// Rows of the capability listing counted over every call: where a listing is cut into texts
// depends on the calls before it.
std::atomic<uint32_t> g_capRows{0};

const char kLine[] = "--------------------\n";

// The ports of one device table as rows of name, port id, device kind and plug state.
void PortRows(AudStrBuff *b, const char *title, const std::vector<AudmDevCapacity> &devs)
{
    AudStrBuffAppend(b, "%s", title);
    AudStrBuffAppend(b, "name               portId    DevId   plug \n");
    for (const AudmDevCapacity &d : devs) {
        AudStrBuffAppend(b, "%-16s 0x%-10x %-7u %-8u\n", d.devName, d.portId, d.dev,
                         static_cast<unsigned>(d.plugged));
    }
}

// The selected microphones of a 24-entry flag list, as their indices.
void MicList(AudStrBuff *b, const char *label, const uint8_t *mics)
{
    AudStrBuffAppend(b, "%s", label);
    for (size_t i = 0; i < AUDM_MIC_NUM; ++i) {
        if (mics[i] != 0u) {
            AudStrBuffAppend(b, " %zu", i);
        }
    }
    AudStrBuffAppend(b, "\n");
}

// A codec's library name, terminated inside its field.
std::string CodecText(const AudmCodecCfg &c)
{
    size_t n = 0;
    while (n < sizeof(c.libFile) && c.libFile[n] != '\0') {
        ++n;
    }
    return std::string(c.libFile, n);
}

void CapHeader(AudStrBuff *b, bool first)
{
    AudStrBuffAppend(b, first ? "Site index NeedMix redPT PTVal UseFecDec FecDecRtpPt Is1V1A Protocol SampleRate "
                                "FecVer Bitrate netATEEnable\r\n"
                              : "Site index NeedMix PTVal UseFecDec FecDecRtpPt Is1V1A Protocol SampleRate FecVer "
                                "Bitrate netATEEnable\r\n");
}

// The words of a capability slot's decoder description, in the order of a decoder block.
enum CapDescWord : uint32_t {
    kDescNeedMix = 1,
    kDescPt = 2,
    kDescUseFecDec = 3,
    kDescFecPt = 4,
    kDescIs1V1A = 5,
    kDescFecVer = 6,
    kDescNetAte = 7,
    kDescRedPt = 9,
    kDescProtocol = 10,
    kDescSampleRate = 11,
    kDescBitRate = 13,
};

}  // namespace

extern "C" {

int32_t AudmDbgGetCpuCfgTable(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    uint32_t ids[AUDM_CPU_CFG_NUM] = {0};
    const uint32_t total = AudmGetCpuResIds(ids, AUDM_CPU_CFG_NUM);
    std::vector<AudmCpuResEntry> entries;
    uint32_t started = 0;
    uint32_t ready = 0;
    for (uint32_t i = 0; i < total; ++i) {
        AudmCpuResEntry e = {};
        if (AudmGetCpuResEntry(ids[i], &e) == 0u) {
            continue;
        }
        started += e.started != 0u ? 1u : 0u;
        ready += e.configured != 0u ? 1u : 0u;
        entries.push_back(e);
    }
    const AudmSysCfgInfo *sys = AudmGetSysCfgInfo();
    AudStrBuffAppend(b.get(), "terminalId: %d \n", sys != nullptr ? static_cast<int>(sys->terminalType) : 0);
    AudStrBuffAppend(b.get(), "totalCpuNum: %d \n", static_cast<int>(total));
    AudStrBuffAppend(b.get(), "startOKCpuNum: %d \n", static_cast<int>(started));
    AudStrBuffAppend(b.get(), "readyCpuNum: %d \n", static_cast<int>(ready));
    for (const AudmCpuResEntry &e : entries) {
        // Which CPU runs the codecs and which the voice processing is the CPU's own XML record.
        const AudmCpuCfg *cpu = AudmGetCpuCfg(static_cast<int32_t>(e.cpuId));
        AudStrBuffAppend(b.get(), "%s", kLine);
        AudStrBuffAppend(b.get(), "  cpuID: 0x%x \n", e.cpuId);
        AudStrBuffAppend(b.get(), "  isStartOK: %d \n", static_cast<int>(e.started));
        AudStrBuffAppend(b.get(), "  isReady: %d \n", static_cast<int>(e.configured));
        AudStrBuffAppend(b.get(), "  isCodecCpu: %d \n", cpu != nullptr ? static_cast<int>(cpu->codec) : 0);
        AudStrBuffAppend(b.get(), "  is3ACpu: %d \n", cpu != nullptr ? static_cast<int>(cpu->preproc) : 0);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudmDbgGetSysCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    const AudmSysCfgInfo *sys = AudmGetSysCfgInfo();
    const AudmSysCfgInfo none = {};
    const AudmSysCfgInfo &s = sys != nullptr ? *sys : none;
    AudStrBuffAppend(b.get(), "terminalId: %d \n", static_cast<int>(s.terminalType));
    // The configuration carries no terminal name.
    AudStrBuffAppend(b.get(), "terminalName: %s \n", "");
    AudStrBuffAppend(b.get(), "localCpuId: 0x%x \n", s.localCpu);
    AudStrBuffAppend(b.get(), "MasterCpuId: 0x%x \n", s.masterCpu);
    AudStrBuffAppend(b.get(), "codecCpuId: 0x%x \n", s.codecCpu);
    AudStrBuffAppend(b.get(), "slaveNum: %d \n", static_cast<int>(s.slaveNum));
    for (uint32_t i = 0; s.slaveCpus != nullptr && i < s.slaveNum; ++i) {
        AudStrBuffAppend(b.get(), "%s", kLine);
        AudStrBuffAppend(b.get(), "slaveCpuId: 0x%x \n", s.slaveCpus[i]);
    }
    std::vector<AudmDevCapacity> in(AUDM_DEV_CAPS_MAX);
    std::vector<AudmDevCapacity> out(AUDM_DEV_CAPS_MAX);
    in.resize(AudmCopyInputDevCaps(in.data(), AUDM_DEV_CAPS_MAX));
    out.resize(AudmCopyOutputDevCaps(out.data(), AUDM_DEV_CAPS_MAX));
    if (!in.empty() && !out.empty()) {
        PortRows(b.get(), "---------- inport status--------------\n", in);
        PortRows(b.get(), "---------- outport status--------------\n", out);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

int32_t AudmDbgGetXmlCfgInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    std::unique_ptr<AudmXmlCfg> cfg(new (std::nothrow) AudmXmlCfg());
    if (!cfg) {
        AudDbgReply(rc1, rc2, "memset SysXmlStInfo Failed\r\n");
        return -1;
    }
    if (AudmCopyXmlCfg(cfg.get()) != 0) {
        AudDbgReply(rc1, rc2, "Get XML Info Failed\r\n");
        return -1;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_ALLOC_FAILED);
        return -1;
    }
    const AudmXmlCfg &c = *cfg;
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "terminalType: %d \n", static_cast<int>(c.terminalType));
    AudStrBuffAppend(t, "masterCpu: 0x%x \n", static_cast<unsigned>(c.masterCpu));
    AudStrBuffAppend(t, "codecCpu: 0x%x \n", static_cast<unsigned>(c.codecCpu));
    AudStrBuffAppend(t, "cpuNum: %d \n", static_cast<int>(c.cpuNum));
    AudStrBuffAppend(t, "slaveNum: %d \n", static_cast<int>(c.slaveNum));
    AudStrBuffAppend(t, "----CODEC----------------\n");
    static const char *const kCodecFmt[AUDM_CODEC_NUM] = {
        "G711:[%s] %d \n", "G722:[%s] %d \n", "g7221c:[%s] %d \n", "aac_ld:[%s] %d \n",
        "opus:[%s] %d \n", "g729a:[%s] %d \n", "g719:[%s] %d \n",
    };
    for (uint32_t i = 0; i < AUDM_CODEC_NUM; ++i) {
        AudStrBuffAppend(t, kCodecFmt[i], CodecText(c.codecs[i]).c_str(), static_cast<int>(c.codecs[i].enable));
    }
    AudStrBuffAppend(t, "%s", kLine);
    // The local CPU's record of the copy (an all-zero record when none carries the local id).
    AudmCpuCfg local = {};
    for (const AudmCpuCfg &cpu : c.cpuCfg) {
        if (c.localCpu != -1 && cpu.cpuId == c.localCpu) {
            local = cpu;
            break;
        }
    }
    AudStrBuffAppend(t, "  cpuId: 0x%x \n", static_cast<unsigned>(local.cpuId));
    AudStrBuffAppend(t, "  loadAi: %d \n", static_cast<int>(local.ai));
    AudStrBuffAppend(t, "  loadAo: %d \n", static_cast<int>(local.ao));
    AudStrBuffAppend(t, "  loadXpu: %d \n", static_cast<int>(local.xpu));
    AudStrBuffAppend(t, "  loadDec: %d \n", static_cast<int>(local.dec));
    AudStrBuffAppend(t, "  loadSdlocn: %d \n", static_cast<int>(local.sdlocn));
    AudStrBuffAppend(t, "  loadMaec: %d \n", static_cast<int>(local.maec));
    AudStrBuffAppend(t, "  loadAM: %d \n", static_cast<int>(local.am));
    AudStrBuffAppend(t, "  masterCtrl: %d \n", static_cast<int>(local.masterctrl));
    AudStrBuffAppend(t, "  slaveCtrl: %d \n", static_cast<int>(local.slavectrl));
    AudStrBuffAppend(t, "  isCodecCpu: %d \n", static_cast<int>(local.codec));
    AudStrBuffAppend(t, "  is3ACpu: %d \n", static_cast<int>(local.preproc));
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    AudStrBuffReset(t);

    const AudmMicCheckCfg &m = c.micCheck;
    AudStrBuffAppend(t, "---------------------SDLOCN CONFIG---------------------\n");
    AudStrBuffAppend(t, "  sdlocnEnable: %d \n", static_cast<int>(m.enable));
    AudStrBuffAppend(t, "  sdlocnMode: %d \n", static_cast<int>(m.sdMode));
    AudStrBuffAppend(t, "  sdlocnMicCheckNum: %d \n", static_cast<int>(m.micCheckNum));
    AudStrBuffAppend(t, "  sdlocnAllMicNum: %d \n", static_cast<int>(m.allMicNum));
    AudStrBuffAppend(t, "  sdlocnIncreaseDB: %d \n", static_cast<int>(m.increaseDb));
    AudStrBuffAppend(t, "  sdlocnBackTalkClean: %d \n", static_cast<int>(m.backTalkClean));
    MicList(t, "  sdlocnSelectMic:", m.selectMic);
    MicList(t, "  sdlocnMcseMic:", m.mcseMic);
    AudStrBuffAppend(t, "---------------------BEAMFORM CONFIG---------------------\n");
    AudStrBuffAppend(t, "  beamFormEnable: %d \n", static_cast<int>(c.beamForm.enable));
    AudStrBuffAppend(t, "  beamFormDsaMode: %d \n", static_cast<int>(c.beamForm.dsaMode));
    AudStrBuffAppend(t, "---------------------FEATURE CONFIG---------------------\n");
    AudStrBuffAppend(t, "  kalman: %d \n", static_cast<int>(c.kalman));
    AudStrBuffAppend(t, "  stereoMicSwitch: %d \n", static_cast<int>(c.stereoMicSwitch));
    // This build's configuration has no third I2S bus.
    AudStrBuffAppend(t, "  iis3Used: %d \n", 0);
    AudStrBuffAppend(t, "  bindcore: %d \n", static_cast<int>(c.bindCore));
    AudStrBuffAppend(t, "---------------------DNN CONFIG---------------------\n");
    AudStrBuffAppend(t, "  dnnRes: %d \n", static_cast<int>(c.dnn.dnnres));
    AudStrBuffAppend(t, "  dnnDenoise: %d \n", static_cast<int>(c.dnn.dnndenoise));
    AudStrBuffAppend(t, "  dnnDereverb: %d \n", static_cast<int>(c.dnn.dnndereverb));
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

int32_t AudmDbgGetDecCodecCapInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AUDM_LOGE("[%s]%s", __FUNCTION__, AUD_DBG_ALLOC_FAILED);
        return 1;
    }
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "************DecCodecCap Info************\r\n");
    CapHeader(t, true);
    for (uint32_t site = 0; site < AUD_CONF_SITE_NUM; ++site) {
        for (uint32_t slot = 0; slot < AUD_CONF_CAP_SLOT_NUM; ++slot) {
            const AudmDecCapSlot *cap = AudmGetSiteDecCapInfo(site, slot);
            if (cap == nullptr || cap->used == 0u) {
                continue;
            }
            const uint32_t *d = cap->description;
            AudStrBuffAppend(t, "%-4u %-9u %-5u %-6u %-6u %-7u %-12u %-5u %-11u %-8u %-5u %-10u %u\r\n", site, slot,
                             d[kDescNeedMix], d[kDescRedPt], d[kDescPt], d[kDescUseFecDec], d[kDescFecPt],
                             d[kDescIs1V1A], d[kDescProtocol], d[kDescSampleRate], d[kDescFecVer],
                             d[kDescBitRate] * 1000u, d[kDescNetAte]);
            if ((g_capRows.fetch_add(1u, std::memory_order_relaxed) + 1u) % kCapRowsPerText == 0u) {
                AudDbgReply(rc1, rc2, AudStrBufStr(t));
                AudStrBuffReset(t);
                CapHeader(t, false);
            }
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

}  // extern "C"
