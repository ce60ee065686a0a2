// The port configuration store: for every input and output port the configuration set last
// (new), the one last applied (old) and a frozen copy of the new one (snapshot), with a per-port
// "new" flag. Setting the lock freezes the new records into the snapshot; while it is set,
// readers of the new records see the snapshot, so a configuration pass works on a stable copy
// while setters keep writing the live one.
#ifndef OSV_PORT_CONFIG_H
#define OSV_PORT_CONFIG_H

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "vyra_video_os_config.h"

// The area of a sub-picture's destination rectangle. Computed in 64 bits: the 32-bit product
// of a wide rectangle overflows, and every in-range rectangle keeps its order.
int64_t CalcArea(const tagOS_S_SUB_IMG *sub);
// Orders the first ulSubPicNum (at most 40) sub-pictures so that the largest comes first, by
// pairwise exchange: i < j are swapped when area(i) < area(j). Equal areas are never swapped
// with each other, though exchanges with other pictures may still change their order.
void SortVoParam(tagOS_S_VO_PARAM *param);

class PortConfig {
public:
    // The one store of the process, made on first use.
    static PortConfig &(*const Instance)();

    PortConfig() = default;
    PortConfig(const PortConfig &) = delete;
    PortConfig &operator=(const PortConfig &) = delete;
    virtual ~PortConfig() = default;

    virtual void SetLockConfig(bool lock);
    // The new record of a port: the snapshot while locked, the live record otherwise; null for a
    // port out of range. The pointer stays valid only while the caller holds the configuration
    // lock (OsvGetConfigLock): setters write the record under it.
    virtual tagOS_S_VI_PARAM *GetViNewParamByPort(unsigned port);
    virtual tagOS_S_VI_PARAM *GetViOldParamByPort(unsigned port);
    virtual tagOS_S_VO_PARAM *GetVoNewParamByPort(unsigned port);
    virtual tagOS_S_VO_PARAM *GetVoOldParamByPort(unsigned port);
    virtual int SetViConfig(unsigned port, tagOS_S_VI_PARAM *param);
    virtual int SetVoConfig(unsigned port, tagOS_S_VO_PARAM *param);
    virtual void UpdateParam();
    virtual void DisableAllViVo();
    virtual void AddCount();
    virtual uint32_t GetCount();
    virtual void SetNew(bool isNew);
    virtual bool IsNew();
    virtual void SetViParamNew(bool isNew, unsigned port);
    virtual bool IsViParamNew(unsigned port);
    virtual void SetVoParamNew(bool isNew, unsigned port);
    virtual bool IsVoParamNew(unsigned port);

    static bool CheckParam(unsigned port, bool isVi);
    void PrintViParam(const char *which, const tagOS_S_VI_PARAM *param);
    void PrintVoParam(const char *which, const tagOS_S_VO_PARAM *param);

    // Back to all zero (every port disabled, nothing locked): for a fresh start of a test.
    void Reset();

private:
    tagOS_S_VI_PARAM viNew[OS_VI_PORT_NUM]{};
    tagOS_S_VI_PARAM viOld[OS_VI_PORT_NUM]{};
    tagOS_S_VI_PARAM viSnap[OS_VI_PORT_NUM]{};
    std::atomic<uint8_t> viNewFlag[OS_VI_PORT_NUM]{};
    tagOS_S_VO_PARAM voNew[OS_VO_PORT_NUM]{};
    tagOS_S_VO_PARAM voOld[OS_VO_PORT_NUM]{};
    tagOS_S_VO_PARAM voSnap[OS_VO_PORT_NUM]{};
    std::atomic<uint8_t> voNewFlag[OS_VO_PORT_NUM]{};
    std::atomic<uint8_t> bNew{0};
    std::atomic<uint8_t> bLock{0};
    uint32_t ulCount = 0;
    std::mutex mtx;
};

// The configuration lock: setters, the enable call, the snapshot request and "clear all" take
// it, so a pass never sees a half-written configuration. It knows its holder, so that the
// readers of store pointers can check (in debug builds) that they hold it.
class OsvConfigMutex {
public:
    void lock()
    {
        m_mutex.lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    bool try_lock()
    {
        if (!m_mutex.try_lock()) {
            return false;
        }
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
        return true;
    }
    void unlock()
    {
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.unlock();
    }
    bool HeldByCaller() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};
OsvConfigMutex &OsvGetConfigLock();

#endif
