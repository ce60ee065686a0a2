// The port configuration entry points: validation and completion of the port records, their
// store, the forward of another processor's ports to its configuration task, the enable call,
// the fixed port tables and the maps between ports and layer nodes, and the checks run before a
// configuration pass.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "jbxv_data_container.h"
#include "osv_log.h"
#include "osv_port_cfg_internal.h"
#include "osv_port_config.h"
#include "osv_vlink_binding.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

constexpr uint32_t kBuffTypeCfg = 15u;
constexpr uint16_t kMsgSlaveViCfg = 0xA001u;
constexpr uint16_t kMsgSlaveVoCfg = 0xA002u;
constexpr uint16_t kMsgSlaveEnable = 0xA003u;
constexpr uint32_t kSlaveEnableSecondWord = 24u;
constexpr const char *kColorBarTail = "/slave_data/picture/colorbar_1080p.yuv.dat";
constexpr const char *kColorBarDevicePath = "/data/slave_data/picture/colorbar_1080p.yuv.dat";
constexpr const char *kModuleSource = "os_vid_cfg";
constexpr unsigned kPicNameMax = OS_PIC_FILE_NAME_LEN - 1u;

std::mutex g_cpuLock;
VyraVideoCpuInfo g_cpuInfo{};
std::atomic<uint32_t> g_termType{0};
std::atomic<int> g_initOk{0};
std::atomic<uint16_t> g_enableCnt{0};
std::atomic<uint32_t> g_enableFailedCnt{0};
std::atomic<uint32_t> g_timeOutTimes{0};

VyraVideoCpuInfo CpuInfo()
{
    std::lock_guard<std::mutex> guard(g_cpuLock);
    return g_cpuInfo;
}

// A port belongs to the slave processor when its processor is the slave's; a terminal without
// a slave names its own processor as the slave, and its ports stay here.
bool BelongsToSlave(uint32_t cpuId, const VyraVideoCpuInfo &cpu)
{
    return cpuId == cpu.ulSlaveCpuId && cpu.ulSlaveCpuId != cpu.ulLocalCpuId;
}

// One row of a port table: {port, port kind, display index, format word}.
struct PortRow {
    uint32_t port;
    uint32_t kind;
    uint32_t display;
    uint32_t format;
};

struct ViTable {
    PortRow rows[OS_VI_PORT_NUM]{};
    constexpr ViTable()
    {
        unsigned n = 0;
        auto add = [&](uint32_t first, uint32_t last, uint32_t kind, uint32_t display, uint32_t format) {
            for (uint32_t p = first; p <= last; ++p) {
                rows[n++] = PortRow{p, kind, display, format};
            }
        };
        add(0, 15, 1, 1, 4);
        rows[0].display = 0;
        rows[5].display = 0;
        add(16, 16, 36, 9, 4);
        add(17, 25, 2, 9, 3);
        add(26, 57, 3, 9, 3);
        add(58, 58, 8, 9, 9);
        add(59, 61, 4, 9, 3);
        add(62, 65, 5, 9, 3);
        add(66, 66, 6, 9, 3);
        add(67, 67, 31, 9, 4);
        add(68, 71, 31, 9, 3);
        add(78, 78, 32, 9, 3);
        add(79, 94, 1, 9, 3);
        add(95, 95, 7, 9, 4);
        add(96, 108, 7, 9, 3);
        // Six all-zero rows close the table.
    }
};

struct VoTable {
    PortRow rows[OS_VO_PORT_NUM]{};
    constexpr VoTable()
    {
        unsigned n = 0;
        auto add = [&](uint32_t first, uint32_t last, uint32_t kind, uint32_t display, uint32_t format) {
            for (uint32_t p = first; p <= last; ++p) {
                rows[n++] = PortRow{p, kind, display, format};
            }
        };
        add(0, 0, 14, 0, 4);
        add(1, 1, 14, 2, 4);
        add(2, 3, 14, 1, 4);
        add(4, 4, 14, 9, 4);
        add(5, 5, 11, 9, 4);
        add(6, 6, 15, 9, 3);
        add(7, 7, 36, 9, 4);
        add(8, 23, 12, 9, 3);
        add(24, 33, 13, 9, 3);
        add(34, 35, 17, 9, 3);
        add(36, 37, 20, 9, 3);
        add(38, 42, 21, 9, 3);
        add(43, 45, 22, 9, 3);
        add(46, 46, 23, 9, 4);
        add(47, 56, 23, 9, 3);
        add(57, 57, 24, 9, 3);
    }
};

constexpr ViTable kViTable{};
constexpr VoTable kVoTable{};

struct PortNode {
    uint32_t port;
    uint32_t node;
};

constexpr unsigned kViMapNum = 104u;
constexpr unsigned kVoMapNum = 59u;

struct ViMap {
    PortNode pairs[kViMapNum]{};
    constexpr ViMap()
    {
        unsigned n = 0;
        auto add = [&](uint32_t first, uint32_t last, uint32_t node) {
            for (uint32_t p = first; p <= last; ++p) {
                pairs[n++] = PortNode{p, node + (p - first)};
            }
        };
        add(0, 25, 0);
        add(26, 57, 27);
        add(58, 58, 60);
        add(59, 61, 62);
        add(62, 65, 66);
        add(66, 66, 71);
        add(67, 71, 73);
        add(78, 108, 84);
        add(109, 109, 116);
    }
};

struct VoMap {
    PortNode pairs[kVoMapNum]{};
    constexpr VoMap()
    {
        unsigned n = 0;
        auto add = [&](uint32_t first, uint32_t last, uint32_t node) {
            for (uint32_t p = first; p <= last; ++p) {
                pairs[n++] = PortNode{p, node + (p - first)};
            }
        };
        add(0, 5, 117);
        add(6, 6, 124);
        add(7, 7, 123);
        add(8, 23, 126);
        add(24, 33, 143);
        add(34, 35, 154);
        add(36, 37, 157);
        add(38, 42, 160);
        add(43, 45, 166);
        add(46, 56, 170);
        add(57, 57, 182);
        add(58, 58, 183);
    }
};

constexpr ViMap kViMap{};
constexpr VoMap kVoMap{};
static_assert(kViMap.pairs[kViMapNum - 1].port == 109u && kViMap.pairs[kViMapNum - 1].node == 116u, "input map");
static_assert(kVoMap.pairs[kVoMapNum - 1].port == 58u && kVoMap.pairs[kVoMapNum - 1].node == 183u, "output map");
static_assert(kViTable.rows[102].port == 108u && kViTable.rows[103].port == 0u, "input table");

template <size_t N>
const uint32_t *FindRow(const PortRow (&rows)[N], unsigned port)
{
    if (port < N && rows[port].port == port) {
        return &rows[port].port;
    }
    for (const PortRow &row : rows) {
        if (row.port == port) {
            return &row.port;
        }
    }
    return nullptr;
}

template <size_t N>
bool FindNode(const PortNode (&pairs)[N], unsigned port, unsigned *node)
{
    for (const PortNode &pair : pairs) {
        if (pair.port == port) {
            *node = pair.node;
            return true;
        }
    }
    return false;
}

template <size_t N>
bool FindPort(const PortNode (&pairs)[N], unsigned node, unsigned *port)
{
    for (const PortNode &pair : pairs) {
        if (pair.node == node) {
            *port = pair.port;
            return true;
        }
    }
    return false;
}

DataContainer *PresentParam(unsigned node, std::string &name)
{
    name = "Node[" + std::to_string(node) + "]PresentParam";
    return reinterpret_cast<DataContainer *>(OsvVlink::VyraVideoGetDataContainer(name.c_str()));
}

// Copies a port record into a buffer of the configuration type and sends it to the slave's
// configuration task. 0, OS_SYNC_ABNORMAL when the send failed, 1 for a local failure.
int SendRecordToSlave(const void *record, uint32_t length, uint16_t msgId, unsigned port, const char *portName)
{
    const VyraVideoCpuInfo cpu = CpuInfo();
    void *buffer = JBXV_GetBuffer_FuncLine(kBuffTypeCfg, length, __func__, static_cast<uint32_t>(__LINE__));
    if (buffer == nullptr) {
        if (msgId == kMsgSlaveViCfg) {
            OSV_TRACE(OSV_TRACE_ERROR, "null viParam! viPort[%d].", static_cast<int>(port));
        } else {
            OSV_TRACE(OSV_TRACE_ERROR, "get buffer failed!");
        }
        return 1;
    }
    const uint32_t heapLen = JBXV_GetHeapSizeByBuffType(kBuffTypeCfg);
    if (heapLen < length) {
        if (msgId == kMsgSlaveViCfg) {
            OSV_TRACE(OSV_TRACE_ERROR, "mem memcpy_s failed, ret = %d. viPort[%u] heapLen[%u].", 1, port, heapLen);
        } else {
            OSV_TRACE(OSV_TRACE_ERROR, "mem copy_s failed, ret = %d. voPort[%u].", 1, port);
        }
        (void)JBXV_ReturnBuffer_FuncLine(buffer, heapLen, kBuffTypeCfg, __func__, static_cast<uint32_t>(__LINE__));
        return 1;
    }
    std::memset(buffer, 0, heapLen);
    std::memcpy(buffer, record, length);
    TagJbxvSmsg request;
    std::memset(&request, 0, sizeof request);
    request.ulWithData = 1u;
    request.ulBuffType = kBuffTypeCfg;
    request.usMsgID = msgId;
    request.usSubMsgID = static_cast<uint16_t>(port);
    request.ulParam1 = reinterpret_cast<uintptr_t>(buffer);
    request.ulParam2 = length;
    if (msgId == kMsgSlaveViCfg) {
        OSV_TRACE(OSV_TRACE_INFO, "MSC msg begin, viPort[%d], usMsgID[0x%x], localCpuId[0x%x] slaveCpuId[0x%x].",
                  static_cast<int>(port), msgId, cpu.ulLocalCpuId, cpu.ulSlaveCpuId);
    } else {
        OSV_TRACE(OSV_TRACE_INFO, "MSC msg begin, voPort[%u], usMsgID[0x%x], slaveCpuId[0x%x].", port, msgId,
                  cpu.ulSlaveCpuId);
    }
    int ret = JBXV_SendMsg(cpu.ulLocalCpuId, TASKIDX_VIO, cpu.ulSlaveCpuId, TASKIDX_VLKSCFG, request);
    if (ret != 0) {
        // The send path keeps a buffer it could not send.
        (void)JBXV_ReturnBuffer_FuncLine(buffer, heapLen, kBuffTypeCfg, __func__, static_cast<uint32_t>(__LINE__));
        if (msgId == kMsgSlaveViCfg) {
            OSV_TRACE(OSV_TRACE_ERROR,
                      "MSC msg failed! set slave vi config: viPort[%d], usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].",
                      static_cast<int>(port), msgId, cpu.ulSlaveCpuId, static_cast<unsigned>(ret));
        } else {
            OSV_TRACE(OSV_TRACE_ERROR,
                      "MSC msg failed! set slave vo config: voPort[%u], usMsgID[0x%x], slaveCpuId[0x%x], ret[0x%x].",
                      port, msgId, cpu.ulSlaveCpuId, static_cast<unsigned>(ret));
        }
        return static_cast<int>(OS_SYNC_ABNORMAL);
    }
    OSV_TRACE(OSV_TRACE_INFO, "MSC msg ok. %s[%u], usMsgID[0x%x].", portName, port, msgId);
    return 0;
}

int OsSetViConfig2Slave(unsigned viPort, const tagOS_S_VI_PARAM *param)
{
    return SendRecordToSlave(param, sizeof *param, kMsgSlaveViCfg, viPort, "viPort");
}

int OsSetVoConfig2Slave(unsigned voPort, const tagOS_S_VO_PARAM *param)
{
    return SendRecordToSlave(param, sizeof *param, kMsgSlaveVoCfg, voPort, "voPort");
}

int OsSetViConfigImpl(unsigned viPort, tagOS_S_VI_PARAM *param)
{
    unsigned node = 0;
    (void)OsvGetNodeIdxByVi(viPort, &node);
    std::string name;
    DataContainer *container = PresentParam(node, name);
    if (container == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "dataContainer null");
        return 1;
    }
    (void)container->SetDataByString<uint32_t>("imgNo", param->ulImgNo);
    (void)container->SetDataByString<uint32_t>("portId", viPort);
    int ret = OSV_SetViConfig(viPort, param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "set master Vi[%u] config failed!", viPort);
    }
    return ret;
}

int OsSetVoConfigImpl(unsigned voPort, tagOS_S_VO_PARAM *param)
{
    unsigned node = 0;
    (void)OsvGetNodeIdxByVo(voPort, &node);
    std::string name;
    DataContainer *container = PresentParam(node, name);
    if (container == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "dataContainer null");
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "dataContainer name=%s imgNo=%d", name.c_str(), static_cast<int>(param->ulImgNo));
    (void)container->SetDataByString<uint32_t>("imgNo", param->ulImgNo);
    (void)container->SetDataByString<uint32_t>("portId", voPort);
    uint32_t count = 0;
    for (const tagOS_S_SUB_IMG &sub : param->astSubImg) {
        if (sub.ulSrcImg == OS_IMG_NONE || sub.isSurface == 0u) {
            continue;
        }
        const unsigned long long handle = sub.surfaceId;
        OSV_TRACE(OSV_TRACE_INFO, "srcImg[%u] -> winHandle[%#llx]", sub.ulSrcImg, handle);
        OSV_DLOG("srcImg[%u] -> winHandle[%#llx]", sub.ulSrcImg, handle);
        (void)container->SetDataByString<uint32_t>("surfaceIdFor" + std::to_string(count), sub.surfaceId);
        (void)container->SetDataByString<uint32_t>("surfaceIdNode" + std::to_string(count), sub.ulSrcImg);
        ++count;
    }
    (void)container->SetDataByString<uint32_t>("surfaceIdNum", count);
    int ret = OSV_SetVoConfig(voPort, param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetMasterVoConfig Vo[%u] failed! ret[%d].", voPort, ret);
    }
    return ret;
}

// The test picture of an enabled test port: 0, or 1 when it cannot be shown.
int CheckTestPicture(unsigned viPort, tagOS_S_VI_PARAM *param)
{
    if (param->bEnable != 1u) {
        OSV_TRACE(OSV_TRACE_INFO, "test viport[%u] disbale.", viPort);
        return 0;
    }
    const int bar = static_cast<int>(param->enBarID);
    OSV_TRACE(OSV_TRACE_INFO, "test viport[%u] enable, enBarID[%d].", viPort, bar);
    if (bar == 6 || bar == 13) {
        const std::string path = OsvColorBarPicturePath();
        if (path.size() > kPicNameMax) {
            OSV_TRACE(OSV_TRACE_ERROR, "picFileName copy failed!");
        } else {
            std::memset(param->stTestPic.picFileName, 0, sizeof param->stTestPic.picFileName);
            std::memcpy(param->stTestPic.picFileName, path.data(), path.size());
        }
    } else if (bar == 14) {
        OSV_TRACE(OSV_TRACE_INFO, "test viport[%u] enable, normal mode.", viPort);
    } else {
        OSV_TRACE(OSV_TRACE_ERROR, "test viport[%u] enable, but invalid enBarID[%d]!", viPort, bar);
        OSV_TRACE(OSV_TRACE_ERROR, "testImg is invalid! viPort[%u].", viPort);
        return 1;
    }
    const size_t len = strnlen(param->stTestPic.picFileName, sizeof param->stTestPic.picFileName);
    if (len < 1u || len > kPicNameMax) {
        OSV_TRACE(OSV_TRACE_ERROR, "test viport[%u] enable, enBarID[%d], but fileName is inValid! fileLen[%u]", viPort,
                  bar, static_cast<unsigned>(len));
        OSV_TRACE(OSV_TRACE_ERROR, "testImg is invalid! viPort[%u].", viPort);
        return 1;
    }
    return 0;
}

} // namespace

/* ---- What start-up sets ------------------------------------------------------------------ */
void OsvStoreCpuInfo(const VyraVideoCpuInfo &info)
{
    std::lock_guard<std::mutex> guard(g_cpuLock);
    g_cpuInfo = info;
    g_cpuInfo.bInit = 1u;
}

void OsvSetTermType(uint32_t termType)
{
    g_termType.store(termType, std::memory_order_relaxed);
}

void OsvSetInitStatus(bool initialised)
{
    g_initOk.store(initialised ? 1 : 0, std::memory_order_release);
}

std::string OsvColorBarPicturePath()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::string(data) + "/VyraUI" + kColorBarTail;
    }
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/share/VyraUI" + kColorBarTail;
    }
    return kColorBarDevicePath;
}

uint16_t OsvGetEnableCount()
{
    return g_enableCnt.load(std::memory_order_relaxed);
}

uint32_t OsvGetEnableFailedCount()
{
    return g_enableFailedCnt.load(std::memory_order_relaxed);
}

uint32_t OsvGetEnableTimeOutTimes()
{
    return g_timeOutTimes.load(std::memory_order_relaxed);
}

int OSV_SetOutputDisplayModeProc(int displayMode, int frameRate)
{
    OSV_TRACE(OSV_TRACE_INFO, "OSV_SetOutputDisplayModeProc displayMode [%u] framerate [%u] enter",
              static_cast<unsigned>(displayMode), static_cast<unsigned>(frameRate));
    int ret = OsvVlink::VyraVideoSetVoDisplayMode(static_cast<VyraVideoDisplayMode>(displayMode),
                                                  static_cast<unsigned>(frameRate));
    if (ret == 0) {
        OSV_TRACE(OSV_TRACE_INFO, "OSV_SetOutputDisplayModeProc succes");
    } else {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV_SetOutputDisplayModeProc failed");
    }
    return ret;
}

/* ---- Queries ----------------------------------------------------------------------------- */
int OsvCheckInitStatus(void)
{
    return g_initOk.load(std::memory_order_acquire);
}

void VyraVideoGetCpuInfo(VyraVideoCpuInfo *out)
{
    if (out != nullptr) {
        *out = CpuInfo();
    }
}

uint32_t VyraVideoGetCurCpuId(void)
{
    return VyraVideoGetCpuId();
}

uint32_t OsvGetTermType(void)
{
    return g_termType.load(std::memory_order_relaxed);
}

const uint32_t *OsGetViTab(void)
{
    return &kViTable.rows[0].port;
}

const uint32_t *OsGetVoTab(void)
{
    return &kVoTable.rows[0].port;
}

const uint32_t *OsGetViTableByPort(unsigned viPort)
{
    return viPort < OS_VI_PORT_NUM ? FindRow(kViTable.rows, viPort) : nullptr;
}

const uint32_t *OsGetVoTableByPort(unsigned voPort)
{
    return voPort < OS_VO_PORT_NUM ? FindRow(kVoTable.rows, voPort) : nullptr;
}

int OsvGetNodeIdxByVi(unsigned viPort, unsigned *node)
{
    if (node == nullptr || viPort > OS_VI_PORT_NUM) {
        return 1;
    }
    if (viPort == 0u) {
        *node = 0u;
        return 0;
    }
    return FindNode(kViMap.pairs, viPort, node) ? 0 : 1;
}

int OsvGetNodeIdxByVo(unsigned voPort, unsigned *node)
{
    if (node == nullptr || voPort > OS_VO_PORT_NUM) {
        return 1;
    }
    return FindNode(kVoMap.pairs, voPort, node) ? 0 : 1;
}

int OsvGetVoByNodeIdx(unsigned node, unsigned *voPort)
{
    if (voPort == nullptr || node > 183u) {
        return 1;
    }
    if (node == 117u) {
        *voPort = 0u;
        return 0;
    }
    return FindPort(kVoMap.pairs, node, voPort) ? 0 : 1;
}

int OsvGetViPortByNode(unsigned node, unsigned *viPort)
{
    if (viPort == nullptr || node > 115u) {
        return 1;
    }
    if (node == 0u) {
        *viPort = 0u;
        return 0;
    }
    return FindPort(kViMap.pairs, node, viPort) ? 0 : 1;
}

unsigned OsvIsViNeedOpen(unsigned viPort)
{
    if (viPort >= OS_VI_PORT_NUM) {
        return 0u;
    }
    const tagOS_S_VI_PARAM *param = PortConfig::Instance().GetViNewParamByPort(viPort);
    const unsigned enable = param != nullptr ? param->bEnable : 0u;
    if (enable == 1u) {
        OSV_TRACE(OSV_TRACE_INFO, "viPort[%u] bEnable[%u].", viPort, enable);
    }
    return enable;
}

/* ---- Checks ------------------------------------------------------------------------------ */
int OsvCheckFmt(const BVM_VideoPixel *format)
{
    if (format == nullptr) {
        return 1;
    }
    const uint32_t w = format->ulWidth;
    const uint32_t h = format->ulHeight;
    const uint32_t f = format->ulFrameRate;
    bool ok;
    if (h < w) {
        ok = w >= 128u && w <= 5500u && h >= 90u && h <= 3500u;
    } else {
        ok = w >= 90u && w <= 3500u && h >= 128u && h <= 5500u;
    }
    ok = ok && f >= 1u && f <= 200u;
    if (!ok) {
        OSV_TRACE(OSV_TRACE_ERROR, "W-H-F [%u-%u-%d] ERR ", w, h, static_cast<int>(f));
        return 1;
    }
    return 0;
}

int OsvConvertVoLayer2Pri(unsigned layer, unsigned *priority)
{
    if (priority == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "ConvertVoLayer2Pri input null, layer[%u].", layer);
        return 1;
    }
    if (layer == 999666u) {
        *priority = 0u;
        OSV_TRACE(OSV_TRACE_INFO, "special proc: layer[%u] *priority[%d].", layer, 0);
        return 0;
    }
    if (layer <= 10u) {
        *priority = layer + 33u;
    } else if (layer >= 199999u && layer <= 199999u + 11u) {
        *priority = layer - 199956u;
    } else if (layer >= 269999u && layer <= 269999u + 8u) {
        *priority = layer - 269944u;
    } else {
        OSV_TRACE(OSV_TRACE_ERROR, "ConvertVoLayer2Pri fail, layer[%u].", layer);
        return 1;
    }
    OSV_TRACE(OSV_TRACE_DEBUG, "ConvertVoLayer2Pri ok, layer[%u] *priority[%u].", layer, *priority);
    return 0;
}

int OsvCheckVoParam(void)
{
    PortConfig &store = PortConfig::Instance();
    for (unsigned vo = 0; vo < OS_VO_PORT_NUM; ++vo) {
        tagOS_S_VO_PARAM *param = store.GetVoNewParamByPort(vo);
        if (param == nullptr) {
            OSV_TRACE(OSV_TRACE_ERROR, "null voNewParam! Vo[%u]", vo);
            continue;
        }
        if (param->bEnable != 1u) {
            continue;
        }
        BVM_VideoPixel format{};
        format.ulWidth = param->ulWidth;
        format.ulHeight = param->ulHeight;
        format.ulFrameRate = param->ulFrameRate;
        if (param->ulSubPicNum > OS_MAX_SUB_IMG_NUM || OsvCheckFmt(&format) != 0) {
            OSV_TRACE(OSV_TRACE_ERROR, "Vo[%u] W-H-F[%u-%u-%u] SubPicNum[%u].", vo, param->ulWidth, param->ulHeight,
                      param->ulFrameRate, param->ulSubPicNum);
            return 1;
        }
        for (unsigned i = 0; i < param->ulSubPicNum; ++i) {
            const tagOS_S_SUB_IMG &sub = param->astSubImg[i];
            if (store.GetViNewParamByPort(sub.ulViPort) == nullptr) {
                OSV_TRACE(OSV_TRACE_ERROR, "Vo[%u] SubPic[%u] SrcImg[%u] viPort[%u]", vo, i, sub.ulSrcImg,
                          sub.ulViPort);
                return 1;
            }
            unsigned priority = 0;
            if (OsvConvertVoLayer2Pri(sub.ulLayer, &priority) == 0) {
                continue;
            }
            if (vo >= 46u && vo <= 56u && param->ulSubPicNum == 1u) {
                param->bEnable = 0u;
                param->ulSubPicNum = 0u;
                OSV_TRACE(OSV_TRACE_ERROR,
                          "VIRTUAL_OUT: Vo[%u] enable, ulSubPicNum[%u], but params check failed! force disbale!", vo,
                          param->ulSubPicNum);
                break;
            }
            return 1;
        }
    }
    return 0;
}

/* ---- Storing ----------------------------------------------------------------------------- */
int OSV_SetViConfig(unsigned viPort, tagOS_S_VI_PARAM *param)
{
    if (viPort >= OS_VI_PORT_NUM || param == nullptr) {
        OSV_TRACE(OSV_TRACE_DEBUG, "invalid Vi[%u] or null param.", viPort);
        return 1;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    if (viPort >= 17u && viPort <= 25u && CheckTestPicture(viPort, param) != 0) {
        return 1;
    }
    std::lock_guard<OsvConfigMutex> guard(OsvGetConfigLock());
    if (param->bEnable != 0u) {
        BVM_VideoPixel &pixel = param->stFormat.stPixel;
        pixel.enColorDepth = 2u;
        if (!(viPort <= 16u && OsvGetTermType() == 5u)) {
            pixel.enColorSpace = 2u;
        }
        pixel.enColorGamut = 1u;
        pixel.enDynamicRange = 0u;
    }
    int ret = PortConfig::Instance().SetViConfig(viPort, param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetViConfigProc failed! Vi[%u].", viPort);
    }
    return ret;
}

int OSV_SetVoConfig(unsigned voPort, tagOS_S_VO_PARAM *param)
{
    if (voPort >= OS_VO_PORT_NUM || param == nullptr) {
        OSV_TRACE(OSV_TRACE_DEBUG, "invalid Vo[%u] or null param.", voPort);
        return 1;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    std::lock_guard<OsvConfigMutex> guard(OsvGetConfigLock());
    if (voPort == 0u && param->bEnable != 0u) {
        OSV_TRACE(OSV_TRACE_INFO, "voPort[%u] enable, fisrt ulSubPicNum[%u].", voPort, param->ulSubPicNum);
        if (param->ulSubPicNum > OS_VO0_MAX_SUB_IMG_NUM) {
            OSV_TRACE(OSV_TRACE_ERROR, "voPort[%u], param->ulSubPicNum[%u] > maxSupportSubImgNum[%u]!", voPort,
                      param->ulSubPicNum, OS_VO0_MAX_SUB_IMG_NUM);
            OSV_TRACE(OSV_TRACE_ERROR, "SetVoConfigProc failed! Vo[%u].", voPort);
            return 1;
        }
    }
    if (param->bEnable != 0u) {
        param->enColorDepth = 2u;
        param->enColorSpace = 2u;
        param->enColorGamut = 1u;
        param->enDynamicRange = 0u;
    }
    int ret = PortConfig::Instance().SetVoConfig(voPort, param);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetVoConfigProc failed! Vo[%u].", voPort);
    }
    return ret;
}

/* ---- Entry points ------------------------------------------------------------------------ */
int OS_SetViConfig(unsigned viPort, tagOS_S_VI_PARAM *param)
{
    if (viPort >= OS_VI_PORT_NUM || param == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid Vi[%u] or null param.", viPort);
        return 1;
    }
    if (viPort >= 95u && viPort <= 105u) {
        OSV_TRACE(OSV_TRACE_ERROR, "extern virtual vi port[%u], cat't be configed!", viPort);
        return 1;
    }
    if (param->ulCpuId > OS_MAX_CPU_ID) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid ulCpuId[%u]! ViPort[%u].", param->ulCpuId, viPort);
        return 1;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "Vi[%u].ImgNo = [%u], ViPort[%u], CpuId[%u]", viPort, param->ulImgNo, param->ulViPort,
              param->ulCpuId);
    if (BelongsToSlave(param->ulCpuId, CpuInfo())) {
        return OsSetViConfig2Slave(viPort, param);
    }
    return OsSetViConfigImpl(viPort, param);
}

int OS_SetVoConfig(unsigned voPort, tagOS_S_VO_PARAM *param)
{
    if (voPort >= OS_VO_PORT_NUM || param == nullptr) {
        OSV_TRACE(OSV_TRACE_ERROR, "invalid Vo[%u] or null param.", voPort);
        return 1;
    }
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    const tagOS_S_SUB_IMG &first = param->astSubImg[0];
    OSV_TRACE(OSV_TRACE_INFO,
              "Vo[%u]: VoPort[%u] cpuId[%u] Enable[%u] ImgNo[%u] SubNum[%u] ViPort[%u] SrcImg[%u] cpuId[%u] "
              "ColorSpace[%u].",
              voPort, param->ulVoPort, param->ulCpuId, param->bEnable, param->ulImgNo, param->ulSubPicNum,
              first.ulViPort, first.ulSrcImg, param->ulCpuId, first.enColorSpace);
    if (BelongsToSlave(param->ulCpuId, CpuInfo())) {
        return OsSetVoConfig2Slave(voPort, param);
    }
    return OsSetVoConfigImpl(voPort, param);
}

int OS_EnableConfig(void)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "request slave to enable ViVo config begin.");
    const VyraVideoCpuInfo cpu = CpuInfo();
    const uint16_t cnt = static_cast<uint16_t>(g_enableCnt.fetch_add(1u, std::memory_order_relaxed) + 1u);
    TagJbxvSmsg request;
    std::memset(&request, 0, sizeof request);
    request.ulWithData = 0u;
    request.ulBuffType = kSlaveEnableSecondWord;
    request.usMsgID = kMsgSlaveEnable;
    request.usSubMsgID = cnt;
    OSV_TRACE(OSV_TRACE_INFO, "MSC msg begin, usMsgID[0x%x], slaveCpuId[0x%x], enable Cnt[%u].", kMsgSlaveEnable,
              cpu.ulSlaveCpuId, cnt);
    int ret = JBXV_SendMsg(cpu.ulLocalCpuId, TASKIDX_VIO, cpu.ulSlaveCpuId, TASKIDX_VLKSCFG, request);
    if (ret != 0) {
        const uint32_t failed = g_enableFailedCnt.fetch_add(1u, std::memory_order_relaxed) + 1u;
        OSV_TRACE(OSV_TRACE_ERROR, "MSC msg failed! enable slave config:ret[0x%x]. ConfigCnt[%u]. failedCnt[%u].",
                  static_cast<unsigned>(ret), cnt, failed);
    } else {
        const uint32_t failed = g_enableFailedCnt.load(std::memory_order_relaxed);
        OSV_TRACE(OSV_TRACE_INFO, "MSC msg ok. ConfigCnt[%u], usMsgID[0x%x]. failedCnt[%u].", cnt, kMsgSlaveEnable,
                  failed);
        OSV_DLOG("MSC msg ok. ConfigCnt[%u], usMsgID[0x%x]. failedCnt[%u].", cnt, kMsgSlaveEnable, failed);
    }
    OSV_TRACE(OSV_TRACE_INFO, "request slave to enable ViVo config end, ret[%d].", ret);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "request slave to enable ViVo config failed!");
    }
    OSV_TRACE(OSV_TRACE_INFO, "enable master ViVo config begin.");
    ret = OS_EnableViVoConfig();
    OSV_TRACE(OSV_TRACE_INFO, "enable master ViVo config end, ret[%d].", ret);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "enable master ViVo config failed!");
    }
    return ret;
}

int OS_EnableViVoConfig(void)
{
    OSV_TRACE(OSV_TRACE_INFO, "IN.");
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    const uint64_t startUs = OsvGetTimestampUs();
    int ret;
    uint32_t cfgCnt;
    double diff;
    {
        std::lock_guard<OsvConfigMutex> guard(OsvGetConfigLock());
        const std::time_t begin = std::time(nullptr);
        PortConfig &store = PortConfig::Instance();
        store.AddCount();
        cfgCnt = store.GetCount();
        OSV_TRACE(OSV_TRACE_INFO, "EnableConfig begin: cfgCnt[%u].", cfgCnt);
        ret = OsvEnableConfig();
        OSV_TRACE(OSV_TRACE_INFO, "EnableConfig end: ret[%d], ulCfgCnt[%u].", ret, cfgCnt);
        diff = std::difftime(std::time(nullptr), begin);
        OSV_TRACE(OSV_TRACE_INFO, "difftime[%f].", diff);
    }
    if (diff >= 3.0) {
        const uint32_t times = g_timeOutTimes.fetch_add(1u, std::memory_order_relaxed);
        OSV_TRACE(OSV_TRACE_ERROR, "CfgCnt[%d] difftime[%f] timeOutTimes[%d]", static_cast<int>(cfgCnt), diff,
                  static_cast<int>(times));
    }
    const unsigned long long diffUs = OsvGetTimestampUs() - startUs;
    OSV_TRACE(OSV_TRACE_INFO, "finished: ret[%d], cfgCnt[%u], diffTimeUs[%llu].", ret, cfgCnt, diffUs);
    return ret;
}

int OSV_ClearAllPileLink(void)
{
    std::lock_guard<OsvConfigMutex> guard(OsvGetConfigLock());
    PortConfig::Instance().DisableAllViVo();
    return OsvEnableConfig();
}

int OS_SetOutputDisplayMode(int displayMode, int frameRate)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok!");
        return 1;
    }
    OSV_TRACE(OSV_TRACE_INFO, "SetOutputDisplayMode start. display Mode[%d], frame[%d].", displayMode, frameRate);
    int ret = OSV_SetOutputDisplayMode(displayMode, frameRate);
    OSV_TRACE(OSV_TRACE_INFO, "SetOutputDisplayMode end, ret[%d], display Mode[%d], frame[%d].", ret, displayMode,
              frameRate);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "enable master ViVo config failed! display Mode[%d], frame[%d].", displayMode,
                  frameRate);
    }
    return ret;
}

int OSV_SetOutputDisplayMode(int displayMode, int frameRate)
{
    if (OsvCheckInitStatus() == 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "OSV init not ok! displayMode[%d], frame[%d].", displayMode, frameRate);
        return 1;
    }
    int ret = OSV_SetOutputDisplayModeProc(displayMode, frameRate);
    if (ret != 0) {
        OSV_TRACE(OSV_TRACE_ERROR, "SetOutputDisplayModeProc failed! displayMode[%d], frame[%d].", displayMode,
                  frameRate);
        return ret;
    }
    OSV_TRACE(OSV_TRACE_INFO, "SetOutputDisplayModeProc ok. displayMode[%d], frame[%d].", displayMode, frameRate);
    OSV_DLOG("SetOutputDisplayModeProc ok. displayMode[%d], frame[%d].", displayMode, frameRate);
    OSV_MODULE_LOG(kModuleSource, 3, "SetOutputDisplayModeProc ok. displayMode[%d], frame[%d].", displayMode,
                   frameRate);
    return 0;
}
