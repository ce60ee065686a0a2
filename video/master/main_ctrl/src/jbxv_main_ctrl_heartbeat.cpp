// The sub-CPU heartbeat table with its check every 50th system-state message, the CPU status
// that pushes the settings to a CPU that came alive, and the push of the HDMI display
// parameters to the slave CPU's output ports. Everything here runs on VCTL.
#include <cstdio>
#include <cstring>

#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_video_timer.h"
#include "vyra_video_vio.h"

namespace {

JbxvSubsysCheck g_stSubsysCheck[JBXV_CPU_ID_ARR_SIZE];
uint32_t g_checkSysTmrId = 0u;
uint32_t g_checkCount = 0u;
bool g_displayPending = true;
bool g_colorSpacePushed = false;
JbxvVoDisplayParam g_voHDMIDisplayParam[JBXV_SLAVE_VO_PORT_NUM];

bool NoColorSpacePort()
{
    return false;
}

// A CPU that comes alive again gets the current stream-processing settings from the rate policy.
JbxvMcHeartbeatHooks g_hooks{VyraVideoStringGet,
                             VyraVideoStringGetDefault,
                             VyraVideoConfigStringSet,
                             JBXV_GetIsAuxDelay,
                             NoColorSpacePort,
                             JBXV_McSetSubSysCpuSecHP10PerFlag,
                             JBXV_McSetSubSysCpuSecCloseTime,
                             JBXV_McSetSubSysCpuFrAdaptMode,
                             JBXV_McSetSubSysCpuMaxNaluSize,
                             JBXV_McSetSubSysCpuIsAuxDelay};

const char *const kDisplayKeys[4] = {"Video.Vo.Monitor.Brightness", "Video.Vo.Monitor.Contrast",
                                     "Video.Vo.Monitor.Hue", "Video.Vo.Monitor.Saturation"};
const char kColorSpaceKey[] = "VIDEO.VO.MONITOR.COLORSPACE";
constexpr uint32_t kFirstDisplayType = 4u;
constexpr uint32_t kColorSpaceType = 8u;

void Push(void (*fn)(uint32_t, uint32_t), uint32_t cpuId, uint32_t value)
{
    if (fn != nullptr) {
        fn(cpuId, value);
    }
}

bool HaveNotSetHdmiParam(const uint32_t *current, const uint32_t *defaults)
{
    for (uint32_t k = 0u; k < 4u; ++k) {
        if (current[k] != defaults[k]) {
            return false;
        }
    }
    return true;
}

}  // namespace

JbxvMcHeartbeatHooks &JbxvMcSeamHeartbeatHooks()
{
    return g_hooks;
}

bool JbxvMcSeamDisplayPending()
{
    return g_displayPending;
}

void JbxvMcSeamResetHeartbeat()
{
    g_checkCount = 0u;
    g_displayPending = true;
    g_colorSpacePushed = false;
    JBXV_McInitSubsysCheck();
}

JbxvSubsysCheck *JBXV_GetSubsysCheckPtr(uint32_t cpuId)
{
    if (cpuId >= JBXV_CPU_ID_ARR_SIZE) {
        VM_TRACE_ERR("subCpu[%u] exceeds the limit JBXV_CPU_ID_ARR_SIZE!", cpuId);
        return nullptr;
    }
    return &g_stSubsysCheck[cpuId];
}

void JBXV_McInitSubsysCheck(void)
{
    uint32_t now = JbxvMcNow();
    for (JbxvSubsysCheck &r : g_stSubsysCheck) {
        r = JbxvSubsysCheck{0u, 0xFFFFFFFFu, 0u, 0u, 0u, now, now};
    }
}

void JBXV_McCreateSystemStateTimer(void)
{
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    msg.ulSenderTaskIndex = TASKIDX_VCTL;
    msg.usMsgID = static_cast<uint16_t>(VID_CHECK_SUBSYS_STATE);
    int rc = JBXV_SetTimer(20u, TASKIDX_VCTL, 1u, &msg, &g_checkSysTmrId);
    if (rc != 0) {
        VM_TRACE_ERR("Err[%d] to create CheckSysTmr.", rc);
        VM_LOG_ERR("Err[%d] to create CheckSysTmr.", rc);
        return;
    }
    VM_TRACE_INFO("succeed to create CheckSysTmr.");
}

void JBXV_McDeleteSystemStateTimer(void)
{
    if (g_checkSysTmrId == 0u) {
        VM_LOG_INFO("invalid timer ID.");
        return;
    }
    int rc = JBXV_DelTimer(&g_checkSysTmrId);
    VM_LOG_INFO("delete CheckSys timer, ret[%d].", rc);
    g_checkSysTmrId = 0u;
}

void JBXV_McCheckSubsysTime(void)
{
    for (uint32_t i = 0u; i < JBXV_CPU_ID_ARR_SIZE; ++i) {
        JbxvSubsysCheck &r = g_stSubsysCheck[i];
        if (r.CpuID != i) {
            continue;
        }
        if (r.NewTime == r.LastTime) {
            ++r.CheckCnt;
            if (r.CheckCnt > JBXV_HEARTBEAT_LOST_CHECKS) {
                JBXV_McRecordCpuStatus(i, 0u);
                VM_TRACE_ERR("Codec cpu[%u] lost heartbeat.", i);
            }
        } else {
            r.CheckCnt = 0u;
        }
        r.LastTime = r.NewTime;
    }
}

void JBXV_McCheckSubSysStateMsg(const JBXV_S_MESSAGE *)
{
    ++g_checkCount;
    if (g_checkCount % JBXV_SUBSYS_CHECK_EVERY != 0u) {
        return;
    }
    JBXV_McCheckSubsysTime();
    if (g_displayPending) {
        VM_TRACE_INFO("JBXV_McCheckSubSysStateMsg calls VyraVideoVoDisplayParamInit");
        VM_LOG_INFO("JBXV_McCheckSubSysStateMsg calls VyraVideoVoDisplayParamInit");
        g_displayPending = VyraVideoVoDisplayParamInit() != 0u;
    }
    if (!g_colorSpacePushed && g_hooks.outPortWantsColorSpace()) {
        uint32_t values[JBXV_DISPLAY_CFG_INST_NUM] = {};
        if (g_hooks.readCfg(kColorSpaceKey, values, JBXV_DISPLAY_CFG_INST_NUM) != 0) {
            VM_LOG_ERR("failed to VyraVideoStringGet!");
            return;
        }
        VM_LOG_INFO("reboot set xml colorSpace[%d]", static_cast<int>(values[4]));
        if (values[4] != 0u) {
            VioSlaveDisplayParam p{kColorSpaceType, values[4]};
            if (VioDbgSetSlaveDisplayParam(1u, &p) == 0u) {
                VM_LOG_INFO("call HDMI VioDbgSetSlaveDisplayParam Displayparm success,paramType[DISPLAY_COLORSPACE] "
                            "voDisplayparm.setvalue[%u] port[1]!",
                            values[4]);
            } else {
                VM_LOG_ERR("failed to call HDMI VioDbgSetSlaveDisplayParam Displayparm.paramType[DISPLAY_COLORSPACE] "
                           "voDisplayparm.setvalue[%u] port[1]!",
                           values[4]);
            }
        }
        g_colorSpacePushed = true;
    }
}

void JBXV_McRecordCpuStatus(uint32_t cpuId, uint32_t alive)
{
    if (cpuId == 0xFFFFFFFFu) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s)!", "cpuId", cpuId, "JBXV_CPU_ID_ARR_SIZE");
        return;
    }
    JbxvSubsysCheck *r = JBXV_GetSubsysCheckPtr(cpuId);
    if (r == nullptr || r->Alive == alive) {
        return;
    }
    r->Alive = alive;
    if (alive == 1u) {
        VM_TRACE_INFO("CPU[%u] is alived.", cpuId);
        VM_LOG_INFO("CPU[%u] is alived.", cpuId);
        Push(g_hooks.pushSecHP10PerFlag, cpuId, JBXV_GetSecSmallLostEnable());
        Push(g_hooks.pushSecCloseTime, cpuId, JBXV_GetSecCloseTime());
        Push(g_hooks.pushFrAdaptMode, cpuId, JBXV_GetFrAdaptMode());
        Push(g_hooks.pushMaxNaluSize, cpuId, JBXV_GetMTU());
        Push(g_hooks.pushIsAuxDelay, cpuId, g_hooks.isAuxDelay());
        return;
    }
    VM_TRACE_INFO("CPU[%u] is not alived.", cpuId);
    if (cpuId != 0u) {
        VM_LOG_ERR("Codec cpu[%u] lost heartbeat", cpuId);
    }
}

uint32_t ConvertVyraOmConfigKeyAndSet(const char *key, uint32_t port, uint32_t value)
{
    if (key == nullptr) {
        VM_LOG_ERR("vyraOmConfigKey is null");
        return 1u;
    }
    if (port >= JBXV_SLAVE_VO_PORT_NUM) {
        VM_LOG_ERR("ConvertVyraOmConfigKeyAndSet port too much [%d]", static_cast<int>(port));
        return 1u;
    }
    char full[128];
    (void)std::snprintf(full, sizeof full, "%s.%u", key, port + 3u);
    if (g_hooks.writeCfg(full, static_cast<int32_t>(value)) != 0) {
        VM_LOG_ERR("failed to VyraVideoConfigStringInstSet!");
        return 1u;
    }
    return 0u;
}

uint32_t JBXV_SetSlaveHDMIVoDisplayParam(uint32_t port, uint32_t type, uint32_t value)
{
    VM_TRACE_INFO("JBXV_SetSlaveHDMIVoDisplayParam paramType[%u] port[%d]", type, static_cast<int>(port));
    VM_LOG_INFO("JBXV_SetSlaveHDMIVoDisplayParam paramType[%u] port[%d]", type, static_cast<int>(port));
    if (port >= JBXV_SLAVE_VO_PORT_NUM) {
        VM_LOG_ERR("JBXV_SetSlaveHDMIVoDisplayParam port too much [%d]", static_cast<int>(port));
        return 1u;
    }
    JbxvVoDisplayParam &p = g_voHDMIDisplayParam[port];
    const char *key = nullptr;
    switch (type) {
        case 4u: p.brightness = value; key = kDisplayKeys[0]; break;
        case 5u: p.contrast = value; key = kDisplayKeys[1]; break;
        case 6u: p.hue = value; key = kDisplayKeys[2]; break;
        case 7u: p.saturation = value; key = kDisplayKeys[3]; break;
        case 8u:
            p.colorSpace = value;
            VM_LOG_INFO("save colorSpace[%d]", static_cast<int>(value));
            key = kColorSpaceKey;
            break;
        default: return 1u;
    }
    return ConvertVyraOmConfigKeyAndSet(key, port, value);
}

uint32_t VyraVideoVoDisplayParamInit(void)
{
    VM_TRACE_INFO("VyraVideoVoDisplayParamInit begin");
    VM_LOG_INFO("VyraVideoVoDisplayParamInit begin");
    // cur[k][i]: instance i of parameter k (brightness, contrast, hue, saturation).
    uint32_t cur[4][JBXV_DISPLAY_CFG_INST_NUM] = {};
    uint32_t def[4][JBXV_DISPLAY_CFG_INST_NUM] = {};
    for (uint32_t k = 0u; k < 4u; ++k) {
        if (g_hooks.readCfg(kDisplayKeys[k], cur[k], JBXV_DISPLAY_CFG_INST_NUM) != 0) {
            VM_LOG_ERR("failed to VyraVideoStringGet!");
            VM_TRACE_ERR("failed to VyraVideoStringGet!");
            return 1u;
        }
    }
    for (uint32_t k = 0u; k < 4u; ++k) {
        if (g_hooks.readCfgDefault(kDisplayKeys[k], def[k], JBXV_DISPLAY_CFG_INST_NUM) != 0) {
            VM_LOG_ERR("failed to VyraVideoStringGetDefault!");
            VM_TRACE_ERR("failed to VyraVideoStringGetDefault!");
            return 1u;
        }
    }
    uint32_t use[2][4];
    for (uint32_t j = 0u; j < 2u; ++j) {
        uint32_t inst = 4u + j;
        uint32_t c[4] = {cur[0][inst], cur[1][inst], cur[2][inst], cur[3][inst]};
        uint32_t d[4] = {def[0][inst], def[1][inst], def[2][inst], def[3][inst]};
        bool untouched = HaveNotSetHdmiParam(c, d);
        for (uint32_t k = 0u; k < 4u; ++k) {
            use[j][k] = untouched ? 50u : c[k];
        }
    }
    for (uint32_t j = 0u; j < 2u; ++j) {
        for (uint32_t k = 0u; k < 4u; ++k) {
            if (JBXV_SetSlaveHDMIVoDisplayParam(1u + j, kFirstDisplayType + k, use[j][k]) != 0u) {
                VM_LOG_ERR("failed to JBXV_SetSlaveHDMIVoDisplayParam!");
                VM_TRACE_ERR("failed to JBXV_SetSlaveHDMIVoDisplayParam!");
                VM_LOG_ERR("failed to SetHDMIDisplayParam!");
                return 1u;
            }
        }
    }
    for (uint32_t j = 0u; j < 2u; ++j) {
        for (uint32_t k = 0u; k < 4u; ++k) {
            VioSlaveDisplayParam p{kFirstDisplayType + k, use[j][k]};
            if (VioDbgSetSlaveDisplayParam(j, &p) != 0u) {
                VM_LOG_ERR("failed to call HDMI VioDbgSetSlaveDisplayParam Displayparm.paramType[%u] "
                           "voDisplayparm.setvalue[%u] port[%u]!",
                           p.type, p.value, j);
                VM_LOG_ERR("failed to SetSlaveDisplayParam!");
                return 1u;
            }
        }
    }
    return 0u;
}
