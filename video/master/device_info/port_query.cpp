// Queries on the terminal and chip records: which CPU owns a port, which CPUs a codec may
// use, what kind of camera a vi port has and which ports exist.
#include <cstdio>
#include <cstring>

#include "device_info_internal.h"
#include "video_master_internal.h"

namespace {

// Answers questions about ports and CPUs from the chip port tables and the terminal record. It
// only reads these records, so they must be loaded first; while they are zeroed, no port counts as
// supported. The ownership queries go through PortOwnership, which checks the range and picks the
// input or output table, and then turn the ownership code into CPU ids from the terminal record.
// The camera queries go through ViEntry, whose null result for an out-of-range port becomes a
// plain false or an invalid value.
const VideoViPortInfo *ViEntry(uint32_t port)
{
    return port < VIDEO_VI_PORT_NUM ? &GetChipPortInfo()->viPort[port] : nullptr;
}

// The port's support flag and ownership, after the range check; false when out of range.
bool PortOwnership(bool isInput, uint32_t engineNo, bool *support, uint32_t *ownership)
{
    const VideoChipPortInfo *info = GetChipPortInfo();
    if (isInput) {
        if (engineNo >= VIDEO_VI_PORT_NUM) {
            VM_LOG_ERR("InEngNo[%u] is out of range.", engineNo);
            return false;
        }
        *support = info->viPort[engineNo].support;
        *ownership = info->viPort[engineNo].chipOwnership;
    } else {
        if (engineNo >= VIDEO_VO_PORT_NUM) {
            VM_LOG_ERR("OutEngNo[%u] is out of range.", engineNo);
            return false;
        }
        *support = info->voPort[engineNo].support;
        *ownership = info->voPort[engineNo].chipOwnership;
    }
    return true;
}

}  // namespace

// Gives the single CPU that owns a port: ownership 0 is the master, 1 the slave. Ownership 2,
// which QueryChipIdByPort accepts as both CPUs, fails here because there is room for only one id.
// The support flag is fetched but does not affect the result. On failure `*cpuId` keeps its value.
int QueryCpuIdByPort(bool isInput, uint32_t engineNo, uint32_t *cpuId)
{
    bool support = false;
    uint32_t ownership = 0;
    if (cpuId == nullptr || !PortOwnership(isInput, engineNo, &support, &ownership)) {
        return 1;
    }
    const VideoTermInfo &term = DeviceTermInfo();
    if (ownership == 0u) {
        *cpuId = term.masterCpuId;
    } else if (ownership == 1u) {
        *cpuId = term.slaveCpuId;
    } else {
        VM_LOG_ERR("Invalid chipOwnership[%d], isInput[%d] engineNo[%u].", static_cast<int>(ownership),
                   isInput ? 1 : 0, engineNo);
        return 1;
    }
    return 0;
}

// Unlike QueryCpuIdByPort, this refuses a port the terminal does not support, and it can report
// two owners. `out` is written only on success, and entries past actualIndex keep their old
// contents.
int QueryChipIdByPort(bool isInput, uint32_t engineNo, CpuIdArrMgr *out)
{
    bool support = false;
    uint32_t ownership = 0;
    if (out == nullptr || !PortOwnership(isInput, engineNo, &support, &ownership)) {
        return 1;
    }
    if (!support) {
        if (isInput) {
            VM_LOG_ERR("InEngNo[%u] is not surpport by current terminal.", engineNo);
        } else {
            VM_LOG_ERR("OutEngNo[%u] is not surpport by current terminal.", engineNo);
        }
        return 1;
    }
    const VideoTermInfo &term = DeviceTermInfo();
    if (ownership == 0u) {
        out->cpuId[0] = term.masterCpuId;
        out->actualIndex = 1u;
    } else if (ownership == 1u) {
        out->cpuId[0] = term.slaveCpuId;
        out->actualIndex = 1u;
    } else if (ownership == 2u) {
        // A shared port lists the master first, so a reader that takes only cpuId[0] gets the
        // master.
        out->cpuId[0] = term.masterCpuId;
        out->cpuId[1] = term.slaveCpuId;
        out->actualIndex = 2u;
    } else {
        VM_LOG_ERR("Invalid chipOwnership[%d], isInput[%d] engineNo[%u].", static_cast<int>(ownership),
                   isInput ? 1 : 0, engineNo);
        return 1;
    }
    return 0;
}

// Fills the list with the master and then the slave, and returns the terminal's chip count. Two
// slots are demanded even where there is one chip; in that case list[1] is left unwritten. A
// refused list is not touched.
uint32_t JBXV_GetSlaveCtrlCpuList(uint32_t *list, uint32_t length)
{
    const VideoTermInfo &term = DeviceTermInfo();
    if (list == nullptr || length < 2u || length < term.chipNum) {
        VM_LOG_ERR("Invalid chip list length[%u], real chip number[%u].", length, term.chipNum);
        return 1u;
    }
    list[0] = term.masterCpuId;
    if (term.chipNum > 1u) {
        list[1] = term.slaveCpuId;
    }
    return term.chipNum;
}

// The answer is the local CPU whatever the ids passed in, which are only traced. The list must
// still be non-null, because the trace reads its first entry.
uint32_t JBXV_GetInCpuIdWithOutCpuId(CpuIdArrMgr *inCpu, uint32_t outputCpuId, uint32_t specifiedCpuId)
{
    if (inCpu == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "incpuIdArrMgr");
        VM_LOG_ERR("%s is NULL!", "incpuIdArrMgr");
        return VIDEO_INVALID_CPU_ID;
    }
    VM_TRACE_INFO("incpuId[%u] outputCpuId[%u] specifiedCpuId[%u]", inCpu->cpuId[0], outputCpuId, specifiedCpuId);
    return JBXV_GetLocalCpuId();
}

// Like JBXV_GetInCpuIdWithOutCpuId, this settles on the local CPU; the input list and the engine
// number are only traced. Both outputs are written on success and neither on failure.
int JBXV_GetOutCpuIdWithInCpuId(CpuIdArrMgr *inCpu, uint32_t outEngNo, uint32_t, uint32_t, uint32_t *outCpuId,
                                uint32_t *flag)
{
    if (inCpu == nullptr || outCpuId == nullptr || flag == nullptr) {
        return 1;
    }
    VM_TRACE_INFO("incpuId[%u] outEngNo[%u]", inCpu->cpuId[0], outEngNo);
    *flag = 0u;
    *outCpuId = JBXV_GetLocalCpuId();
    return 0;
}

// Formats the list into a buffer owned by the calling thread. The text lasts until that thread's
// next call, so two results used in one log statement would both show the later list; copy the
// first if both are needed.
const char *JBXV_CpuIdToStr(const CpuIdArrMgr *list)
{
    // One text per thread: callers on different tasks never overwrite each other's line. It is
    // given an initial value so that it is stored in the program's image: a zero-filled
    // thread-local block alone at the start of the writable segment can be placed below that
    // segment by the linker, and a program so linked cannot be loaded.
    thread_local char text[VIDEO_CPU_STR_LEN] = "CpuId";
    // The line with the invalid id is prepared first, as it is the answer for a null list, an
    // empty list and one longer than the terminal's chip count.
    std::memset(text, 0, sizeof text);
    (void)std::snprintf(text, sizeof text, "CpuId[0] = 0x%X ", VIDEO_INVALID_CPU_ID);
    if (list == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "cpuIdArrMgr");
        VM_LOG_ERR("%s is NULL!", "cpuIdArrMgr");
        return text;
    }
    uint32_t chipNum = DeviceTermInfo().chipNum;
    if (list->actualIndex > chipNum) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)(%u)!", "cpuIdArrMgr->actualIndex", list->actualIndex,
                     "cpuMaxNum + 1", chipNum + 1u);
        return text;
    }
    if (list->actualIndex == 0u) {
        return text;
    }
    // Writing starts at offset 0, so the first entry replaces the prepared line. "CpuId[0] = 1 "
    // is 13 characters, so the second entry starts at offset 13, over the first one's terminator.
    size_t used = 0;
    const size_t room = sizeof text - 1u;
    // snprintf returns the length it wanted, not what fitted, so `used` can pass `room` after a
    // cut. The test on `used` ends the loop before the remaining size could wrap below zero.
    for (uint32_t i = 0; i < list->actualIndex && i < VIDEO_CPU_ID_MAX_NUM && used < room; ++i) {
        int n = std::snprintf(text + used, sizeof text - used, "CpuId[%u] = %u ", i, list->cpuId[i]);
        if (n < 0) {
            VM_TRACE_ERR("%s is %d.", "ret", -1);
            break;
        }
        used += static_cast<size_t>(n);
    }
    return text;
}

// Only the master CPU may run a codec, for encoding and decoding alike: `isDec` is just logged,
// and `curParam` is checked for null but not read.
bool JBXV_EnableCpuCodecCap(const void *curParam, uint32_t cpuId, uint32_t isDec)
{
    if (curParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "curParam");
        VM_LOG_ERR("%s is NULL!", "curParam");
        return false;
    }
    VM_LOG_INFO("cupId[%u], isDec[%u]", cpuId, isDec);
    return cpuId == DeviceTermInfo().masterCpuId;
}

// Places a new codec on the master CPU alone, as a list of one entry. The contents of `curParam`
// play no part.
int JBXV_CpuStCodecCreat(const void *curParam, CpuIdArrMgr *cpuIdArrMgr)
{
    // Only the first missing argument is named: with both null, the log says "curParam".
    const char *missing = curParam == nullptr ? "curParam" : cpuIdArrMgr == nullptr ? "cpuIdArrMgr" : nullptr;
    if (missing != nullptr) {
        VM_TRACE_ERR("%s is NULL!", missing);
        VM_LOG_ERR("%s is NULL!", missing);
        return 1;
    }
    cpuIdArrMgr->cpuId[0] = DeviceTermInfo().masterCpuId;
    cpuIdArrMgr->actualIndex = 1u;
    return 0;
}

uint32_t JBXV_CpuStCodecSelect(const void *curParam)
{
    if (curParam == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "curParam");
        VM_LOG_ERR("%s is NULL!", "curParam");
        return VIDEO_INVALID_CPU_ID;
    }
    return DeviceTermInfo().masterCpuId;
}

// There is no return value to show a failure: on a null argument `*outCpuId` is left alone, so
// callers should give it an initial value.
void JBXV_CpuStOutCpuSelect(CpuSelectSt *curParam, uint32_t *outCpuId)
{
    if (curParam == nullptr || outCpuId == nullptr) {
        VM_TRACE_ERR("%s is NULL!", curParam == nullptr ? "curParam" : "outCpuId");
        return;
    }
    *outCpuId = DeviceTermInfo().masterCpuId;
}

// Follows JBXV_CpuStCodecSelect, including the invalid id for a null parameter, so recorded and
// selected CPU agree.
uint32_t JBXV_CpuStCodecInfoRec(const void *curParam)
{
    return JBXV_CpuStCodecSelect(curParam);
}

// The support flag is not consulted: an unsupported port within range still reports the type in
// its record, which is 0 after a reset.
uint32_t JBXV_GetViPortType(uint32_t viPort)
{
    const VideoViPortInfo *e = ViEntry(viPort);
    return e != nullptr ? e->portType : VIDEO_INVALID_PORT_TYPE;
}

// Searches in table order and returns the portId of the first supported match, which is the
// record's own field and not the table index.
uint32_t JBXV_GetViPortByType(int portType)
{
    if (portType > VIDEO_MAX_PORT_TYPE) {
        return VIDEO_INVALID_VI_PORT;
    }
    const VideoChipPortInfo *info = GetChipPortInfo();
    for (uint32_t i = 0; i < VIDEO_VI_PORT_NUM; ++i) {
        const VideoViPortInfo &e = info->viPort[i];
        // The comparison is made at 64 bits so that an unsigned 0xFFFFFFFF stays 4294967295 and
        // does not match an argument of -1.
        if (e.support && static_cast<int64_t>(e.portType) == portType) {
            return e.portId;
        }
    }
    return VIDEO_INVALID_VI_PORT;
}

bool JBXV_GetViPortEdidCapa(uint32_t viPort)
{
    const VideoViPortInfo *e = ViEntry(viPort);
    return e != nullptr && e->edidCapa;
}

// The support test matters here: a zeroed record has camCtrlType 0 and would otherwise pass for an
// inner camera.
bool IsInnerCamera(uint32_t viPort)
{
    const VideoViPortInfo *e = ViEntry(viPort);
    return e != nullptr && e->support && e->camCtrlType == 0u;
}

// This is not the opposite of IsInnerCamera: an unsupported port, or one whose control type is
// neither 0 nor 1, is false for both.
bool IsExternalCamera(uint32_t viPort)
{
    const VideoViPortInfo *e = ViEntry(viPort);
    return e != nullptr && e->support && e->camCtrlType == 1u;
}

// Says nothing about where the camera sits; IsPtzfInnerCamera adds that condition.
bool IsPtzfPort(uint32_t viPort)
{
    const VideoViPortInfo *e = ViEntry(viPort);
    return e != nullptr && e->support && e->camCtrlPtzfCap == VIDEO_PTZF_CAP;
}

bool IsPtzfInnerCamera(uint32_t viPort)
{
    return IsInnerCamera(viPort) && IsPtzfPort(viPort);
}

bool IsEptzInnerCamera(uint32_t viPort)
{
    const VideoViPortInfo *e = ViEntry(viPort);
    // IsInnerCamera is false for an out-of-range port, so `e` is read only when it is not null.
    // Keep this order.
    return IsInnerCamera(viPort) && e->camCtrlPtzfCap == VIDEO_EPTZ_CAP;
}

// Takes the capability of the first supported port of type 0. The choice goes by portType, not by
// the camCtrlType that IsInnerCamera tests. A result of 0 can mean that no such port exists or
// that its record holds 0.
uint32_t JBXV_GetInnerCameraPtzCap(void)
{
    const VideoChipPortInfo *info = GetChipPortInfo();
    for (uint32_t i = 0; i < VIDEO_VI_PORT_NUM; ++i) {
        if (info->viPort[i].support && info->viPort[i].portType == 0u) {
            return info->viPort[i].camCtrlPtzfCap;
        }
    }
    return 0u;
}

bool JBXV_IsSupportPcieVirtualIn(void)
{
    const VideoChipPortInfo *info = GetChipPortInfo();
    for (uint32_t i = 0; i < VIDEO_VI_PORT_NUM; ++i) {
        if (info->viPort[i].support && info->viPort[i].portType == 19u) {
            return true;
        }
    }
    return false;
}

// This looks at the output table, where one supported port of type 6, 7 or 8 is enough.
bool JBXV_IsSupportUvc(void)
{
    const VideoChipPortInfo *info = GetChipPortInfo();
    for (uint32_t i = 0; i < VIDEO_VO_PORT_NUM; ++i) {
        uint32_t t = info->voPort[i].portType;
        if (info->voPort[i].support && (t == 6u || t == 7u || t == 8u)) {
            return true;
        }
    }
    return false;
}
