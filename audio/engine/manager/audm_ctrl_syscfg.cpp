// The engine manager's system configuration (see audm_ctrl.h).
#include <algorithm>
#include <atomic>
#include <cstring>

#include "aud_msg_cpus.h"
#include "audm_cpures.h"
#include "audm_ctrl.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_xml_cfg.h"

namespace {

AudmSysCfgInfo g_sys;
// Read by the message layer on every engine thread; written on AUDMCTRL's at start.
std::atomic<uint32_t> g_localCpu{0};
std::atomic<uint32_t> g_codecCpu{0};

uint32_t LocalCpu()
{
    return g_localCpu.load(std::memory_order_relaxed);
}

uint32_t CodecCpu()
{
    return g_codecCpu.load(std::memory_order_relaxed);
}

uint32_t SlaveCpus(uint32_t *ids, uint32_t max)
{
    const uint32_t n = std::min(g_sys.slaveNum, max);
    for (uint32_t i = 0; i < n; ++i) {
        ids[i] = g_sys.slaveCpus[i];
    }
    return n;
}

}  // namespace

extern "C" uint32_t AudmInitSynCfgInfo(void)
{
    const AudmXmlCfg *xml = AudmGetXmlCfg();
    if (xml == nullptr) {
        AUDM_LOGE("[%s]read xml cfg failed!", __FUNCTION__);
        return 1u;
    }
    AudmDeInitSynCfgInfo();
    // A slave count of 0 asks for an empty list, which the allocation refuses.
    const uint32_t n = xml->slaveNum > 0 ? static_cast<uint32_t>(xml->slaveNum) : 0u;
    auto *slaves = static_cast<uint32_t *>(AudmMallocEx(n * sizeof(uint32_t), __FILE__, __LINE__));
    if (slaves == nullptr) {
        return 1u;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const bool slave = i < AUDM_CPU_CFG_NUM && xml->cpuCfg[i].slavectrl != 0;
        slaves[i] = slave ? static_cast<uint32_t>(xml->cpuCfg[i].cpuId) : 0u;
        if (slave) {
            AUDM_LOGI("[%s][%d] = [0x%x]", __FUNCTION__, static_cast<int>(i), slaves[i]);
        }
    }
    g_sys.terminalType = static_cast<uint32_t>(xml->terminalType);
    g_sys.localCpu = static_cast<uint32_t>(xml->localCpu);
    g_sys.masterCpu = static_cast<uint32_t>(xml->masterCpu);
    g_sys.codecCpu = static_cast<uint32_t>(xml->codecCpu);
    g_sys.slaveNum = n;
    g_sys.slaveCpus = slaves;
    g_localCpu.store(g_sys.localCpu, std::memory_order_relaxed);
    g_codecCpu.store(g_sys.codecCpu, std::memory_order_relaxed);
    return 0u;
}

extern "C" void AudmDeInitSynCfgInfo(void)
{
    if (g_sys.slaveCpus != nullptr) {
        AudmFreeEx(g_sys.slaveCpus, __FILE__, __LINE__);
    }
    memset(&g_sys, 0, sizeof(g_sys));
}

extern "C" const AudmSysCfgInfo *AudmGetSysCfgInfo(void)
{
    return &g_sys;
}

extern "C" uint32_t AudmGetLocalCpu(void)
{
    return LocalCpu();
}

extern "C" uint32_t AudmGetCodecCpu(void)
{
    return CodecCpu();
}

extern "C" void AudmCtrlInstallCpuReaders(void)
{
    AudMsgCpuReaders readers = {};
    readers.audmLocalCpu = LocalCpu;
    readers.codecCpu = CodecCpu;
    readers.slaveCpus = SlaveCpus;
    readers.resourceCpus = AudmGetCpuResIds;
    AudMsgUpdateCpuReaders(&readers);
}
