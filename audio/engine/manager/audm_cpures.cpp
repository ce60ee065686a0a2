// The engine manager's CPU-resource table (audm_cpures.h). Its reports arrive on AUDMCTRL; the
// lock lets the message layer read the CPU ids for a data broadcast from another thread.
#include "aud_msg_ids.h"
#include "audm_cpures.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "aud_engine_msg.h"
#include "audm_ctrl.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_xml_cfg.h"

namespace {


// Engine start-up passes through this table in two counted rounds. Each accepted report marks its
// CPU's entry once and raises a counter; a full started count sends out the configuration, and a
// full configured count calls AudServiceStart. AudmInitCpuRes has to fill the table first, and
// each counter must equal the number of entries carrying its mark. One mutex guards entries and
// counters together, and it is released before anything is sent or started.
struct CpuRes {
    std::mutex mu;
    std::vector<AudmCpuResEntry> entries;
    uint8_t started = 0;
    uint8_t configured = 0;
};
// Created at first use and never freed, so a thread still running at process exit finds the mutex
// intact.
CpuRes &R()
{
    static CpuRes *r = new CpuRes;
    return *r;
}

using Guard = std::lock_guard<std::mutex>;

// The caller must hold the lock, and the pointer is good only while it is held, since
// AudmInitCpuRes and AudmDelCpuRes replace the entries. Null means the id is not in the table.
AudmCpuResEntry *EntryOf(uint32_t cpuId)
{
    for (AudmCpuResEntry &e : R().entries) {
        if (e.cpuId == cpuId) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

extern "C" {

uint32_t AudmInitCpuRes(void)
{
    const AudmXmlCfg *cfg = AudmGetXmlCfg();
    if (cfg == nullptr) {
        AUDM_LOGE("[%s]read xml cfg failed!", __FUNCTION__);
        return 1u;
    }
    Guard lock(R().mu);
    // Clearing comes before the count is checked, so an init that fails on the count leaves an
    // empty table, not the previous one.
    R().entries.clear();
    R().started = 0;
    R().configured = 0;
    // The configuration holds AUDM_CPU_CFG_NUM CPU records; a larger count names records that
    // do not exist.
    const int32_t num = cfg->cpuNum;
    if (num <= 0) {
        AUDM_LOGE("[%s]Malloc Cpu Res Failed!", __FUNCTION__);
        return 1u;
    }
    const uint32_t count = static_cast<uint32_t>(num) < AUDM_CPU_CFG_NUM ? static_cast<uint32_t>(num)
                                                                         : AUDM_CPU_CFG_NUM;
    R().entries.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        AudmCpuResEntry &e = R().entries[i];
        std::memset(&e, 0, sizeof(e));
        e.cpuId = static_cast<uint32_t>(cfg->cpuCfg[i].cpuId);
        e.cfgWords[0] = static_cast<uint32_t>(cfg->cpuCfg[i].masterctrl);
        e.cfgWords[1] = static_cast<uint32_t>(cfg->cpuCfg[i].slavectrl);
    }
    AUDM_LOGI("[%s]Init Cpu Res Success", __FUNCTION__);
    return 0u;
}

void AudmDelCpuRes(void)
{
    {
        Guard lock(R().mu);
        // Swapping with an empty vector gives the memory back, which clear() alone need not do.
        std::vector<AudmCpuResEntry>().swap(R().entries);
        R().started = 0;
        R().configured = 0;
    }
    AUDM_LOGI("[%s]Del Cpu Res Success", __FUNCTION__);
}

uint32_t AudmCtrlProCpuResCfg(void)
{
    // Entries are copied under the lock and sent without it, so another thread reading the table
    // does not wait for the transport.
    std::vector<AudmCpuResEntry> todo;
    {
        Guard lock(R().mu);
        for (const AudmCpuResEntry &e : R().entries) {
            // A CPU that was sent its configuration but has not confirmed it is still picked, so a
            // further call sends it again.
            if (e.started != 0u && e.configured == 0u) {
                todo.push_back(e);
            }
        }
    }
    for (const AudmCpuResEntry &e : todo) {
        void *buf = AudmMallocEx(sizeof(AudmCpuResEntry), __FILE__, __LINE__);
        if (buf == nullptr) {
            AUDM_LOGE("[%s]Cpu Res Cfg malloc failed", __FUNCTION__);
            return 1u;
        }
        std::memcpy(buf, &e, sizeof(e));
        AUDM_LOGI("[%s]Send CPU CFG, DstCpuId[0X%x]", __FUNCTION__, e.cpuId);
        AudSerMsg m;
        std::memset(&m, 0, sizeof(m));
        m.uwMsgID = AUD_MSG_CPU_CONFIG;
        m.sdwParam1 = reinterpret_cast<intptr_t>(buf);
        m.sdwParam2 = static_cast<int32_t>(sizeof(AudmCpuResEntry));
        const uint32_t ret = AudmMscSendWithData(e.cpuId, TASKIDX_AUDCTRL, &m);
        // The buffer stays owned here and is freed whether or not the send worked.
        AudmFreeEx(buf, __FILE__, __LINE__);
        if (ret != 0u) {
            AUDM_LOGE("[%s]Send CPU CFG Msg Fialed!ret[0X%x]", __FUNCTION__, ret);
            // The first failure ends the run: CPUs earlier in the list have their message, later
            // ones get none from this call.
            return 1u;
        }
    }
    return 0u;
}

void AudmCtrlProSlaveInitOk(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    const uint32_t cpuId = static_cast<uint32_t>(msg->sdwParam1);
    AUDM_LOGI("[%s]***********AudmCtrlProSlaveInitOk cpuID [0x%x]", __FUNCTION__, cpuId);
    bool allStarted = false;
    {
        Guard lock(R().mu);
        const uint32_t total = static_cast<uint32_t>(R().entries.size());
        // Stops a late report from sending the configuration again. With three CPUs the third
        // report makes the count 3 and triggers the sending; a fourth ends here, as does any
        // report while the table is empty.
        if (R().started == total) {
            AUDM_LOGW("[%s]StartOKCpuNum<%u> = TotalCpuNum<%u>", __FUNCTION__, static_cast<uint32_t>(R().started),
                      total);
            return;
        }
        AudmCpuResEntry *e = EntryOf(cpuId);
        // Only a status of exactly 1 counts, and only once per CPU; an unknown id or a repeated
        // report leaves the counter alone.
        if (e != nullptr && e->started == 0u && msg->sdwParam2 == 1) {
            e->started = 1u;
            ++R().started;
            AUDM_LOGI("[%s]cpuID[0x%x] Init Ok!!!", __FUNCTION__, cpuId);
        }
        allStarted = R().started == total;
        if (!allStarted) {
            AUDM_LOGI("[%s]startOKCpu<%u> != totalCpu<%u>", __FUNCTION__, static_cast<uint32_t>(R().started), total);
        }
    }
    if (allStarted) {
        AUDM_LOGI("[%s]HandleSlaveInitOk: Start to Cfg Auds CPU. ", __FUNCTION__);
        // Called with the lock released, because it takes the same non-recursive mutex.
        if (AudmCtrlProCpuResCfg() != 0u) {
            AUDM_LOGE("[%s]AudmCtrlProCpuResCfg failed !!!. ", __FUNCTION__);
        }
    }
}

void AudmCtrlProSlaveCfgOk(AudSerMsg *msg)
{
    if (msg == nullptr) {
        AUDM_CHECK_PTR_LOG("msgPtr");
        return;
    }
    const uint32_t cpuId = static_cast<uint32_t>(msg->sdwParam1);
    bool nowAll = false;
    {
        Guard lock(R().mu);
        const uint32_t total = static_cast<uint32_t>(R().entries.size());
        AudmCpuResEntry *e = EntryOf(cpuId);
        bool counted = false;
        // Any nonzero status counts as configured and is stored as it came, whereas a start report
        // needs exactly 1.
        if (e != nullptr && e->configured == 0u && msg->sdwParam2 != 0) {
            e->configured = static_cast<uint32_t>(msg->sdwParam2);
            ++R().configured;
            counted = true;
            AUDM_LOGI("[%s]cpuID[%d] Cfg Ok!!!", __FUNCTION__, static_cast<int>(cpuId));
        }
        // The engine start completes once, with the report that configured the last CPU.
        nowAll = counted && R().configured == total;
        if (R().configured != total) {
            AUDM_LOGI("[%s]startOKCpu<%u>  totalCpu<%u>", __FUNCTION__, static_cast<uint32_t>(R().configured), total);
        }
    }
    if (nowAll) {
        AudServiceStart();
    }
}

// Returns the number written, not the table size, so a result equal to max may mean that more CPUs
// exist.
uint32_t AudmGetCpuResIds(uint32_t *ids, uint32_t max)
{
    if (ids == nullptr) {
        return 0u;
    }
    Guard lock(R().mu);
    uint32_t n = 0;
    for (const AudmCpuResEntry &e : R().entries) {
        if (n < max) {
            ids[n++] = e.cpuId;
        }
    }
    return n;
}

// The copy lets the caller use the entry without the lock. When the CPU is not found, the output
// is left untouched.
uint32_t AudmGetCpuResEntry(uint32_t cpuId, AudmCpuResEntry *out)
{
    if (out == nullptr) {
        return 0u;
    }
    Guard lock(R().mu);
    const AudmCpuResEntry *e = EntryOf(cpuId);
    if (e == nullptr) {
        return 0u;
    }
    *out = *e;
    return 1u;
}

}  // extern "C"
