// The port configuration store.
#include "osv_port_config.h"

#include <cassert>
#include <cstring>
#include <string>
#include <utility>

#include "jbxv_print_struct.h"
#include "osv_log.h"

// One store serves the process, built on the first call through this constant function pointer.
// Setters copy a caller's record into the live "new" arrays under mtx. A configuration pass
// freezes those arrays with SetLockConfig(true), reads them through the Get...ParamByPort pointers
// while holding the configuration lock, and then calls UpdateParam, which makes what it worked on
// the "old" state. The per-port flags and bNew are atomics set by separate calls: storing a record
// raises no flag.
PortConfig &(*const PortConfig::Instance)() = []() -> PortConfig & {
    static PortConfig store;
    return store;
};

// This lock is taken outside the store's own mtx: the pointer readers require it and then lock mtx
// briefly. Code holding mtx must therefore not ask for this lock, or the two orders could
// deadlock.
OsvConfigMutex &OsvGetConfigLock()
{
    static OsvConfigMutex lock;
    return lock;
}

// The first operand of each subtraction is widened, so the differences are 64-bit too. A rectangle
// from (0,0) to (1920,1080) gives 2073600; one inverted on a single axis gives a negative area and
// sorts behind the normal ones.
int64_t CalcArea(const tagOS_S_SUB_IMG *sub)
{
    const OS_S_SRECT &r = sub->stDstRect;
    return (static_cast<int64_t>(r.lRight) - r.lLeft) * (static_cast<int64_t>(r.lBottom) - r.lTop);
}

void SortVoParam(tagOS_S_VO_PARAM *param)
{
    if (param == nullptr) {
        return;
    }
    // The count comes from the caller, so it is capped at the array size; a larger value would
    // make the loops run past astSubImg.
    const unsigned n = param->ulSubPicNum < OS_MAX_SUB_IMG_NUM ? param->ulSubPicNum : OS_MAX_SUB_IMG_NUM;
    for (unsigned i = 0; i < n; ++i) {
        for (unsigned j = i + 1; j < n; ++j) {
            // Areas 10, 30, 20 become 30, 10, 20 in the first round and 30, 20, 10 in the second.
            if (CalcArea(&param->astSubImg[i]) < CalcArea(&param->astSubImg[j])) {
                std::swap(param->astSubImg[i], param->astSubImg[j]);
            }
        }
    }
}

// The port is unsigned, so a negative number passed by a caller arrives as a huge value and fails
// this one comparison.
bool PortConfig::CheckParam(unsigned port, bool isVi)
{
    return port < (isVi ? OS_VI_PORT_NUM : OS_VO_PORT_NUM);
}

void PortConfig::SetLockConfig(bool lock)
{
    std::lock_guard<std::mutex> guard(mtx);
    // Flag and copies change under the same mtx that the getters take, so no reader sees the lock
    // set with a stale snapshot. Locking again while locked takes a fresh snapshot; unlocking
    // leaves the copies in place but unread.
    bLock.exchange(lock ? 1u : 0u);
    if (lock) {
        std::memcpy(viSnap, viNew, sizeof viSnap);
        std::memcpy(voSnap, voNew, sizeof voSnap);
    }
}

tagOS_S_VI_PARAM *PortConfig::GetViNewParamByPort(unsigned port)
{
    assert(OsvGetConfigLock().HeldByCaller());
    if (!CheckParam(port, true)) {
        return nullptr;
    }
    // mtx covers only the choice between the two arrays. The returned record is used after it is
    // released, which is why the caller must hold the configuration lock throughout.
    std::lock_guard<std::mutex> guard(mtx);
    return bLock.load() != 0u ? &viSnap[port] : &viNew[port];
}

tagOS_S_VI_PARAM *PortConfig::GetViOldParamByPort(unsigned port)
{
    assert(OsvGetConfigLock().HeldByCaller());
    return CheckParam(port, true) ? &viOld[port] : nullptr;
}

tagOS_S_VO_PARAM *PortConfig::GetVoNewParamByPort(unsigned port)
{
    assert(OsvGetConfigLock().HeldByCaller());
    if (!CheckParam(port, false)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(mtx);
    return bLock.load() != 0u ? &voSnap[port] : &voNew[port];
}

tagOS_S_VO_PARAM *PortConfig::GetVoOldParamByPort(unsigned port)
{
    assert(OsvGetConfigLock().HeldByCaller());
    return CheckParam(port, false) ? &voOld[port] : nullptr;
}

namespace {

// The pass compares input records byte for byte: a caller's stray padding bytes must not make a
// port look changed, so the stored copy keeps them zero.
void ZeroViPadding(tagOS_S_VI_PARAM &vi)
{
    auto *bytes = reinterpret_cast<uint8_t *>(&vi);
    std::memset(vi.stFormat.stPixel.aucPad, 0, sizeof vi.stFormat.stPixel.aucPad);
    const size_t nameEnd = offsetof(tagOS_S_VI_PARAM, szDeviceName) + sizeof vi.szDeviceName;
    // Clears the alignment gap between the end of the name and the next member; if the two are
    // adjacent the length is zero. A member added in between would be wiped as padding, so these
    // offsets must follow the record's layout.
    std::memset(bytes + nameEnd, 0, offsetof(tagOS_S_VI_PARAM, pfnGetFrame) - nameEnd);
    const size_t userEnd = offsetof(tagOS_S_VI_PARAM, szUserParam) + sizeof vi.szUserParam;
    std::memset(bytes + userEnd, 0, offsetof(tagOS_S_VI_PARAM, ulExtra3) - userEnd);
    static_assert(offsetof(tagOS_S_VI_PARAM, lExtra5) + sizeof(int32_t) == sizeof(tagOS_S_VI_PARAM), "no tail padding");
}

} // namespace

int PortConfig::SetViConfig(unsigned port, tagOS_S_VI_PARAM *param)
{
    if (!CheckParam(port, true)) {
        OSV_TRACE(OSV_TRACE_ERROR, "error videoPort[%u]!", port);
        return 1;
    }
    if (param == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null param!");
        return 1;
    }
    bool print = false;
    {
        std::lock_guard<std::mutex> guard(mtx);
        std::memcpy(&viNew[port], param, sizeof viNew[port]);
        ZeroViPadding(viNew[port]);
        print = viNew[port].bEnable == 1u;
    }
    // Only enabled ports are traced, and from the caller's record after mtx is released, so
    // building the text does not hold up other users of the store.
    if (print) {
        PrintViParam("New", param);
    }
    return 0;
}

int PortConfig::SetVoConfig(unsigned port, tagOS_S_VO_PARAM *param)
{
    if (!CheckParam(port, false)) {
        OSV_TRACE(OSV_TRACE_ERROR, "error videoPort[%u]!", port);
        return 1;
    }
    if (param == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "null param!");
        return 1;
    }
    // Sorts the caller's own record in place, so the caller sees the new order too. It runs before
    // mtx is taken, since only the caller's memory is touched.
    SortVoParam(param);
    std::lock_guard<std::mutex> guard(mtx);
    std::memcpy(&voNew[port], param, sizeof voNew[port]);
    return 0;
}

void PortConfig::UpdateParam()
{
    {
        std::lock_guard<std::mutex> guard(mtx);
        const bool locked = bLock.load() != 0u;
        // While locked, the pass worked on the snapshot, so that is what becomes "old". Copying
        // the live records instead would mark a setting made during the pass as already applied.
        std::memcpy(viOld, locked ? viSnap : viNew, sizeof viOld);
        std::memcpy(voOld, locked ? voSnap : voNew, sizeof voOld);
        for (auto &flag : viNewFlag) {
            flag.exchange(0u);
        }
        for (auto &flag : voNewFlag) {
            flag.exchange(0u);
        }
    }
    OSV_TRACE(OSV_TRACE_INFO, "fresh param ok");
}

// Only the live records change: while the store is locked, readers keep seeing the snapshot.
// Inputs lose just their enable flag and keep the rest of their configuration.
void PortConfig::DisableAllViVo()
{
    std::lock_guard<std::mutex> guard(mtx);
    for (unsigned i = 0; i < OS_VI_PORT_NUM; ++i) {
        viNew[i].bEnable = 0;
        viNewFlag[i].exchange(1u);
    }
    for (auto &vo : voNew) {
        vo.bEnable = 0;
        vo.enStatus = 0;
        vo.ulSubPicNum = 0;
    }
}

void PortConfig::AddCount()
{
    std::lock_guard<std::mutex> guard(mtx);
    ++ulCount;
}

uint32_t PortConfig::GetCount()
{
    std::lock_guard<std::mutex> guard(mtx);
    return ulCount;
}

// This store-wide flag is independent of the per-port ones, and UpdateParam leaves it as it is.
void PortConfig::SetNew(bool isNew)
{
    bNew.exchange(isNew ? 1u : 0u);
}

bool PortConfig::IsNew()
{
    return bNew.load() != 0u;
}

void PortConfig::SetViParamNew(bool isNew, unsigned port)
{
    if (!CheckParam(port, true)) {
        OSV_TRACE(OSV_TRACE_ERROR, "error videoPort[%u]!", port);
        return;
    }
    viNewFlag[port].exchange(isNew ? 1u : 0u);
}

// An out-of-range port reads as "not new", the same answer as an unchanged one; only the trace
// tells them apart.
bool PortConfig::IsViParamNew(unsigned port)
{
    if (!CheckParam(port, true)) {
        OSV_TRACE(OSV_TRACE_ERROR, "error videoPort[%u]!", port);
        return false;
    }
    return viNewFlag[port].load() != 0u;
}

void PortConfig::SetVoParamNew(bool isNew, unsigned port)
{
    if (!CheckParam(port, false)) {
        OSV_TRACE(OSV_TRACE_ERROR, "error videoPort[%u]!", port);
        return;
    }
    voNewFlag[port].exchange(isNew ? 1u : 0u);
}

bool PortConfig::IsVoParamNew(unsigned port)
{
    if (!CheckParam(port, false)) {
        OSV_TRACE(OSV_TRACE_ERROR, "error videoPort[%u]!", port);
        return false;
    }
    return voNewFlag[port].load() != 0u;
}

void PortConfig::PrintViParam(const char *which, const tagOS_S_VI_PARAM *param)
{
    if (which == nullptr || param == nullptr) {
        return;
    }
    OSV_TRACE(OSV_TRACE_INFO, "%s Vi%s", which, Jbxv::PrintStruct(*param).c_str());
}

void PortConfig::PrintVoParam(const char *which, const tagOS_S_VO_PARAM *param)
{
    (void)which;
    (void)param;
}

// Takes mtx but not the configuration lock. Pointers handed out earlier still point into the
// arrays and will read zeros.
void PortConfig::Reset()
{
    std::lock_guard<std::mutex> guard(mtx);
    std::memset(static_cast<void *>(viNew), 0, sizeof viNew);
    std::memset(static_cast<void *>(viOld), 0, sizeof viOld);
    std::memset(static_cast<void *>(viSnap), 0, sizeof viSnap);
    std::memset(static_cast<void *>(voNew), 0, sizeof voNew);
    std::memset(static_cast<void *>(voOld), 0, sizeof voOld);
    std::memset(static_cast<void *>(voSnap), 0, sizeof voSnap);
    for (auto &flag : viNewFlag) {
        flag.store(0u);
    }
    for (auto &flag : voNewFlag) {
        flag.store(0u);
    }
    bNew.store(0u);
    bLock.store(0u);
    ulCount = 0;
}
