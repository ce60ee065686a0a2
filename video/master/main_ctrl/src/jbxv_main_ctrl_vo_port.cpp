// The output ports as the main control keeps them, and the device layer's events about them:
// plug state (notification 100) and display capability (notification 101). VCTL only; the DDC
// buffer goes back to its pool on every path.
#include <algorithm>
#include <vector>
#include <cstring>

#include "jbxv_cam_config.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_notify.h"
#include "vyra_video_vdm_interface.h"

namespace {

// g_outPortManager holds the live state that the events change, g_outPortCfgInfo the modes as
// configured. JBXV_DeviceVoDdcInfo intersects the configured modes with what the display reports
// and writes the result only to the live record, so each new report starts again from the full
// configuration.
VideoOutPortRecord g_outPortManager[VIDEO_OUT_PORT_NUM];
VyraVideoOutPortInfo g_outPortCfgInfo[VIDEO_OUT_PORT_NUM];
// The interlaced-output setting of the configuration.
uint32_t ConfiguredInterlaceOut()
{
    // The test groups as (call == 0 && on) ? 1 : 0, so a failed read counts as interlace off.
    bool on = false;
    return VyraVideoGetInterlaceOutFlag(&on) == 0 && on ? 1u : 0u;
}
// Called through a pointer so that JbxvMcSeamSetInterlaceOut can replace the source; InterlaceOut
// reads a null pointer as off.
uint32_t (*g_interlaceOut)() = ConfiguredInterlaceOut;
// All entries start null. Until monitorOf is filled in through JbxvMcSeamLedCalls,
// VideoVoCheckAndGetLedParam treats every port as having no LED device.
JbxvMcLedCalls g_led{};
// One list of resolutions per layout mode of the LED wall last found, indexed by layout mode.
std::vector<std::vector<LedResolution>> g_ledResolutionMap;

// Caps the entries written to ledArea. Entry i starts at i * sizeof(VyraVideoOutCtrlParam), so
// raising this number needs an area that still holds them all.
constexpr uint32_t kLedParamMax = 20u;
// One index k picks the name, the monitor value and the block slot, so kLedBlockNames must keep
// the order in which monitorParams fills its values.
constexpr uint32_t kLedValueCount = 4u;
// The block handed to the device manager, in its order, and the monitor value each takes.
const char *const kLedBlockNames[kLedValueCount] = {VIDEO_LED_PARAM_VOLUME, VIDEO_LED_PARAM_BRIGHTNESS,
                                                    VIDEO_LED_PARAM_LAYOUT_MODE, VIDEO_LED_PARAM_HUE};

// A getLedParam hook replaces the XML parser completely; there is no fallback to the parser when
// the hook returns false.
bool GetLedParam(const VideoVoMonitorInfo &monitor, std::vector<LedParamInfo> &params,
                 std::vector<std::vector<LedResolution>> &resolutions)
{
    if (g_led.getLedParam != nullptr) {
        return g_led.getLedParam(monitor, params, resolutions);
    }
    ParseLedXml parser;
    return parser.GetLedParam(monitor, params, resolutions);
}

// Refuses a text that would leave no room for the terminator: with len 32, 31 characters fit and
// 32 do not. A refused copy leaves dst untouched; an accepted one zeroes the rest of it, so no old
// bytes reach the notification.
bool CopyLedText(char *dst, size_t len, const std::string &src)
{
    if (src.size() >= len) {
        return false;
    }
    std::memset(dst, 0, len);
    std::memcpy(dst, src.data(), src.size());
    return true;
}

// The LED device behind an output port: its control parameters into the port record and, for a
// known device, its four monitor values to the device manager.
void VideoVoCheckAndGetLedParam(uint32_t port, VideoOutPortRecord &rec)
{
    VideoVoMonitorInfo monitor{};
    std::vector<LedParamInfo> params;
    std::vector<std::vector<LedResolution>> resolutions;
    // The order of the tests matters: monitorOf fills monitor, which GetLedParam then uses to look
    // up the device.
    if (g_led.monitorOf == nullptr || !g_led.monitorOf(port, &monitor) || !GetLedParam(monitor, params, resolutions)) {
        rec.ledFlag = 0u;
        VM_LOG_ERR("GetLedParam no find such led device");
        return;
    }
    rec.ledFlag = 1u;
    // The map is shared by all ports. A device that brings no resolution lists leaves the map of
    // an earlier one in place.
    if (!resolutions.empty()) {
        g_ledResolutionMap = resolutions;
    }
    // With 25 parameters only the first 20 are kept. The area is zeroed next, so entries of a
    // previous device do not remain behind a shorter list.
    rec.ledCount = static_cast<uint32_t>(params.size() < kLedParamMax ? params.size() : kLedParamMax);
    std::memset(rec.ledArea, 0, sizeof rec.ledArea);
    bool layoutType = false;
    for (uint32_t i = 0; i < rec.ledCount; ++i) {
        VyraVideoOutCtrlParam p{};
        if (!CopyLedText(p.paramName, sizeof p.paramName, params[i].paramName)) {
            VM_LOG_ERR("strcpy_s voDdcInfo.ctrlCap.paramName failed");
            break;
        }
        if (!CopyLedText(p.option, sizeof p.option, params[i].option)) {
            VM_LOG_ERR("strcpy_s voDdcInfo.ctrlCap.option failed");
            break;
        }
        p.defaultValue = params[i].defaultValue;
        // The area is raw bytes that FillOutPortInfo later copies unchanged into ctrlParam, so the
        // entries are packed here in exactly the form the receiver gets.
        std::memcpy(rec.ledArea + i * sizeof p, &p, sizeof p);
        VM_LOG_INFO("DeviceVoDdcInfo, port[%u] ctrlParamCount[%u] LedparamName[%s] option[%s] defaultValue[%u]", port,
                    rec.ledCount, p.paramName, p.option, static_cast<uint32_t>(p.defaultValue));
        layoutType = layoutType || params[i].paramName == VIDEO_LED_PARAM_LAYOUT_MODE;
    }
    // A device with a layout mode parameter has its monitor values read from port 0, whichever
    // port reported it. Further down, only port 0 then passes them to the device manager.
    uint32_t ledPort = port;
    if (layoutType) {
        VM_LOG_INFO("LED196 set port[%u] to 0", port);
        ledPort = 0u;
    }
    int32_t values[kLedValueCount] = {};
    if (g_led.monitorParams == nullptr || g_led.monitorParams(ledPort, values) != 0) {
        VM_LOG_ERR("VideoConfigGetVoMonitorParamOm failed!");
        return;
    }
    // A slot stays -1 when the device does not list that parameter. If it lists only volume and
    // hue and the monitor values are {50, 60, 1, 70}, the block becomes {50, -1, -1, 70}.
    int32_t block[kLedValueCount] = {-1, -1, -1, -1};
    for (uint32_t i = 0; i < rec.ledCount; ++i) {
        for (uint32_t k = 0; k < kLedValueCount; ++k) {
            if (params[i].paramName == kLedBlockNames[k]) {
                block[k] = values[k];
            }
        }
    }
    // Keeps the full mode list before any layout filtering. FlushPortCapability overwrites
    // rec.caps with a subset, so it must filter from this copy, or a second layout change could
    // only choose among the modes left by the first. It is done ahead of the return for ports
    // other than 0 because each port needs its own copy.
    if (layoutType) {
        rec.ledLayoutCaps = rec.caps;
    }
    if (layoutType && port != 0u) {
        VM_LOG_INFO("LED196 no need to set port[%u] param", port);
        return;
    }
    if (VideoVdmSetVoLedParam(ledPort, block) != 0) {
        VM_LOG_ERR("VideoVdmSetVoLedParam failed! device");
        return;
    }
    VM_LOG_INFO("VideoVoCheckAndGetLedParam success! device");
}

// Needs a message whose ulParam1 and ulParam2 still hold the buffer and its length. Call it once
// per message, after the last use of the data.
void ReturnBuffer(const JBXV_S_MESSAGE *view)
{
    (void)JBXV_ReturnBuffer_FuncLine(reinterpret_cast<void *>(view->ulParam1), view->ulParam2, JBXV_BUFFER_QMSG,
                                     __func__, __LINE__);
}

// Read again for each capability report, so a changed setting takes effect with the next one.
bool InterlaceOut()
{
    return g_interlaceOut != nullptr && g_interlaceOut() != 0u;
}

// The port's configured modes as the configuration load left them.
VideoVoModeList ConfiguredModes(uint32_t port)
{
    // port is used as an index directly, so the caller must have checked it against
    // VIDEO_OUT_PORT_NUM. The count is clamped below because it bounds the writes into list.modes.
    const VyraVideoOutPortInfo &cfg = g_outPortCfgInfo[port];
    VideoVoModeList list{};
    list.count = cfg.capabilityNum > VIDEO_VO_MODE_NUM ? VIDEO_VO_MODE_NUM : cfg.capabilityNum;
    for (uint32_t i = 0; i < list.count; ++i) {
        const VyraVideoOutCapability &c = cfg.capability[i];
        list.modes[i] = VideoVoMode{c.width, c.height, c.frameRate, c.isProgressive};
    }
    return list;
}

// The port's information record as notifications 100 and 101 carry it.
void FillOutPortInfo(uint32_t port, const VideoOutPortRecord &rec, bool withModes, VyraVideoOutPortInfo *info)
{
    // Callers pass an uninitialised record and send all of its bytes, so it is cleared first. In a
    // plug notification, which sets withModes to false, the mode, colour and LED fields therefore
    // go out as zero.
    std::memset(info, 0, sizeof *info);
    info->videoPort = port;
    std::memcpy(info->portName, rec.portName, sizeof info->portName);
    info->portName[sizeof info->portName - 1u] = '\0';
    info->portType = rec.portType;
    info->linkState = static_cast<int32_t>(rec.plug);
    info->isSupportDestroyHWC = rec.byte1004;
    if (!withModes) {
        return;
    }
    info->width = rec.current.width;
    info->height = rec.current.height;
    info->frameRate = rec.current.fps;
    info->isProgressive = rec.current.progressive;
    // These fields are placed by byte offset, not by member name. The offsets leave 4 bytes for
    // winCount, 3 for colorGamut, 2 for dynamicRange and 4 for colorSpace before the next field
    // starts. A change to the layout of VyraVideoOutPortInfo or to the size of these arrays must
    // be carried over here by hand.
    std::memcpy(reinterpret_cast<uint8_t *>(info) + 116, &rec.winCount, sizeof rec.winCount);
    auto *bytes = reinterpret_cast<uint8_t *>(info);
    std::memcpy(bytes + 120, rec.colorGamut, sizeof rec.colorGamut);
    std::memcpy(bytes + 123, rec.dynamicRange, sizeof rec.dynamicRange);
    std::memcpy(bytes + 125, rec.colorSpace, sizeof rec.colorSpace);
    std::memcpy(bytes + 129, rec.colorDepth, sizeof rec.colorDepth);
    info->capabilityNum = rec.caps.count;
    for (uint32_t i = 0; i < rec.caps.count; ++i) {
        VyraVideoOutCapability &c = info->capability[i];
        c.width = rec.caps.modes[i].width;
        c.height = rec.caps.modes[i].height;
        c.frameRate = rec.caps.modes[i].fps;
        c.isProgressive = rec.caps.modes[i].progressive;
    }
    info->ctrlParamType = rec.ledFlag;
    info->ctrlParamNum = rec.ledCount;
    // The length comes from the destination, so ledArea must hold at least as many bytes as
    // ctrlParam.
    std::memcpy(info->ctrlParam, rec.ledArea, sizeof info->ctrlParam);
}

}  // namespace

// Pins the number of bytes FillOutPortInfo copies out of ledArea; a change to ctrlParam alone
// stops the build.
static_assert(sizeof(VyraVideoOutPortInfo::ctrlParam) == VIDEO_VO_LED_AREA_LEN, "LED control parameters");

// Hands out the live record itself, so writes through the pointer take effect at once. The storage
// is static and must not be freed; an out-of-range port gives null.
VideoOutPortRecord *VideoOutPortRecordAt(uint32_t port)
{
    return port < VIDEO_OUT_PORT_NUM ? &g_outPortManager[port] : nullptr;
}

// Touches only ports whose portType is 1, so it has a lasting effect only after
// VyraVideoLoadXmlCfg has run: loading clears the records and then sets the types.
void VideoOpenHdmiOutCapability(uint32_t open)
{
    for (VideoOutPortRecord &rec : g_outPortManager) {
        if (rec.portType == 1u) {
            rec.hdmiOutCap = open;
        }
    }
}

VyraVideoOutPortInfo *VideoOutPortCfgInfoAt(uint32_t port)
{
    return port < VIDEO_OUT_PORT_NUM ? &g_outPortCfgInfo[port] : nullptr;
}

// Returns 0 and fills list only when the mode has an entry; otherwise it returns 1 and leaves list
// as it was. With a map of three lists, modes 0 to 2 are accepted and 3 is an error.
uint32_t CheckLayoutModeAndGetReslution(uint32_t layoutMode, std::vector<LedResolution> *list)
{
    if (g_ledResolutionMap.empty()) {
        return 1u;
    }
    VM_LOG_INFO("CheckLayoutModeAndGetReslution layoutMode:%u", layoutMode);
    if (layoutMode >= g_ledResolutionMap.size()) {
        VM_LOG_ERR("CheckLayoutModeAndGetReslution param error");
        return 1u;
    }
    *list = g_ledResolutionMap[layoutMode];
    return 0u;
}

// Narrows the port to the modes whose size appears in list. The frame rate is not compared: for a
// list of 1920x1080 and layout caps of 1920x1080 at 60, 1920x1080 at 30 and 3840x2160 at 30, both
// 1920x1080 modes stay and the one at 60 becomes current. The result follows the order of list
// first, then that of ledLayoutCaps. port must be below VIDEO_OUT_PORT_NUM.
uint32_t FlushPortCapability(uint32_t port, const std::vector<LedResolution> &list)
{
    VideoOutPortRecord &rec = g_outPortManager[port];
    if (rec.ledFlag == 0u) {
        return 0u;
    }
    VideoVoModeList flushed{};
    for (const LedResolution &r : list) {
        for (uint32_t i = 0; i < rec.ledLayoutCaps.count && flushed.count < VIDEO_VO_MODE_NUM; ++i) {
            const VideoVoMode &m = rec.ledLayoutCaps.modes[i];
            if (m.width == r.width && m.height == r.height) {
                flushed.modes[flushed.count++] = m;
            }
        }
    }
    rec.caps = flushed;
    // When nothing matches, the port reports no modes but keeps its previous current mode.
    if (flushed.count != 0u) {
        rec.current = flushed.modes[0];
    }
    VM_LOG_INFO("FlushPortCapability, port[%u] capaCount[%u]", port, flushed.count);
    // Nonzero tells the caller that this is an LED port to be reported, even if no mode was left.
    return rec.ledFlag;
}

void VideoCheckLedLayoutMode(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        return;
    }
    // The port in the message is only logged. The new layout is applied to each LED port whose
    // engine state is 1.
    const auto voPort = static_cast<uint32_t>(view->ulParam1);
    const uint32_t mode = view->ulParam2;
    std::vector<LedResolution> list;
    if (CheckLayoutModeAndGetReslution(mode, &list) != 0u) {
        return;
    }
    VM_LOG_INFO("VideoCheckLedLayoutMode voPort[%u], layoutMode[%d]", voPort, static_cast<int>(mode));
    for (uint32_t port = 0; port < VIDEO_OUT_PORT_NUM; ++port) {
        const VideoOutEngine *eng = VideoOutEngineAt(port);
        // The state is tested first, so a port whose engine is in another state keeps its mode
        // list unfiltered and sends no notification.
        if (eng->state != 1u || FlushPortCapability(port, list) == 0u) {
            continue;
        }
        VyraVideoOutPortInfo info;
        FillOutPortInfo(port, g_outPortManager[port], true, &info);
        (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY, &info, sizeof info);
        VM_LOG_INFO("voPort[%u] state[%d] w[%d] h[%d] fps[%d] capCnt[%d]", port, static_cast<int>(eng->state),
                    static_cast<int>(info.width), static_cast<int>(info.height), static_cast<int>(info.frameRate),
                    static_cast<int>(info.capabilityNum));
    }
}

// Replaces the whole map; the index in the outer vector is the layout mode.
void JbxvMcSeamSetLedResolutionMap(const std::vector<std::vector<LedResolution>> &map)
{
    g_ledResolutionMap = map;
}

// Returns the table by reference, so the caller sets or clears its function pointers in place.
JbxvMcLedCalls &JbxvMcSeamLedCalls()
{
    return g_led;
}

void JbxvMcSeamSetInterlaceOut(uint32_t (*flag)())
{
    g_interlaceOut = flag;
}

// A state other than 1 counts as unplugged, so the plug value stored and reported is 0 or 1.
void JBXV_DeviceVoPlugStatus(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    const uint32_t port = view->usSubMsgID;
    const auto state = static_cast<uint32_t>(view->ulParam1);
    if (port >= VIDEO_OUT_PORT_NUM) {
        VM_LOG_ERR("voPortPlusInfo error portStatus[%d] VoPortID[%d] ", static_cast<int>(state),
                   static_cast<int>(port));
        return;
    }
    VideoOutPortRecord &rec = g_outPortManager[port];
    if (state == 1u) {
        rec.plug = 1u;
    } else {
        // Unplugging also drops the LED data. With ledFlag left set, a later layout change would
        // still filter and report this port as an LED port. The modes are not cleared here; the
        // next DDC report replaces them.
        rec.plug = 0u;
        rec.ledFlag = 0u;
        rec.ledCount = 0u;
        std::memset(rec.ledArea, 0, sizeof rec.ledArea);
    }
    VyraVideoOutPortInfo info;
    FillOutPortInfo(port, rec, false, &info);
    VM_TRACE_INFO("voPortPlugInfo portType[%d] portStatus[%d] VoPortID[%d] ", static_cast<int>(rec.portType),
                  static_cast<int>(rec.plug), static_cast<int>(port));
    VM_LOG_INFO("voPortPlugInfo portType[%d] portStatus[%d] VoPortID[%d] ", static_cast<int>(rec.portType),
                static_cast<int>(rec.plug), static_cast<int>(port));
    (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY, &info, sizeof info);
    VM_LOG_INFO("VoPlugReport, msgid[%u] port[%u] val[%u] name[%s]",
                static_cast<uint32_t>(VYRA_VIDEO_ON_VO_PORT_PLUG_STATE_NOTIFY), port, rec.plug, info.portName);
}

// From the parse onward the message's buffer is held here, so each return after that point must
// first give it back. A zero ulParam1 means there is no buffer to return.
void JBXV_DeviceVoDdcInfo(const JBXV_S_MESSAGE *view)
{
    if (view == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg");
        return;
    }
    if (view->ulParam1 == 0u) {
        VM_TRACE_ERR("%s is NULL!", "pstMsg->ulParam1");
        return;
    }
    const uint32_t port = view->usSubMsgID;
    VideoVoDdcInfo ddc{};
    if (VideoVoParseDdcInfo(reinterpret_cast<const uint8_t *>(view->ulParam1), view->ulParam2, &ddc) != 0u) {
        ReturnBuffer(view);
        return;
    }
    for (uint32_t i = 0; i < ddc.reported.count; ++i) {
        const VideoVoMode &m = ddc.reported.modes[i];
        // Entries without a size are left out of the log only; they stay in the reported list that
        // is passed on to the intersection.
        if (m.width != 0u && m.height != 0u) {
            VM_LOG_INFO("voPort[%u] report w[%d] h[%d] fps[%d]", port, static_cast<int>(m.width),
                        static_cast<int>(m.height), static_cast<int>(m.fps));
        }
    }
    // Must stay ahead of the first use of port as an index. The parse and the log above do not
    // index by port, so they can run before it.
    if (port >= VIDEO_OUT_PORT_NUM) {
        VM_LOG_ERR("voPortPlusInfo error VoPortID[%d] ", static_cast<int>(port));
        ReturnBuffer(view);
        return;
    }
    VM_LOG_INFO("Get vo port[%u] capability[%u] intersection enter", port, ddc.reported.count);
    VideoOutPortRecord &rec = g_outPortManager[port];
    VideoVoModeList configured{};
    VideoVoGetConfCapas(port, ConfiguredModes(port), rec.flag4k != 0u, InterlaceOut(), &configured);
    VideoVoModeList both{};
    VideoVoIntersectCaps(port, configured, ddc.reported, &both);
    // The last common mode becomes current, unlike FlushPortCapability, which takes the first. For
    // common modes 1280x720 and then 1920x1080, the port gets 1920x1080. Without a common mode the
    // current mode from the parsed DDC data stays and an empty mode list is reported.
    if (both.count != 0u) {
        ddc.current = both.modes[both.count - 1u];
        VM_LOG_INFO("reset voDdcInfo voPortId[%d] fps[%d] height[%d] width[%d]", static_cast<int>(port),
                    static_cast<int>(ddc.current.fps), static_cast<int>(ddc.current.height),
                    static_cast<int>(ddc.current.width));
        for (uint32_t i = 0; i < both.count; ++i) {
            VM_LOG_INFO("finally report id[%d] w[%d] h[%d] fps[%d]", static_cast<int>(i),
                        static_cast<int>(both.modes[i].width), static_cast<int>(both.modes[i].height),
                        static_cast<int>(both.modes[i].fps));
        }
    }
    // The record must have its new modes before VideoVoCheckAndGetLedParam runs, because that
    // saves rec.caps as the base for later layout filtering.
    rec.caps = both;
    rec.current = ddc.current;
    std::memcpy(rec.colorGamut, ddc.colorGamut, sizeof rec.colorGamut);
    std::memcpy(rec.dynamicRange, ddc.dynamicRange, sizeof rec.dynamicRange);
    std::memcpy(rec.colorSpace, ddc.colorSpace, sizeof rec.colorSpace);
    std::memcpy(rec.colorDepth, ddc.colorDepth, sizeof rec.colorDepth);
    VM_LOG_INFO("set vo prot[%u] type[%d]", port, static_cast<int>(rec.portType));
    VideoVoCheckAndGetLedParam(port, rec);
    VyraVideoOutPortInfo info;
    // Filled after the LED lookup so that the notification carries the LED flag, count and
    // parameters just found.
    FillOutPortInfo(port, rec, true, &info);
    VM_LOG_INFO("DeviceVoDdcInfo, port[%u] capCnt[%d] w[%d] h[%d] fps[%d] st[%d] winCnt[%d] portType[%d]", port,
                static_cast<int>(info.capabilityNum), static_cast<int>(info.width), static_cast<int>(info.height),
                static_cast<int>(info.frameRate), static_cast<int>(ddc.state), static_cast<int>(rec.winCount),
                static_cast<int>(rec.portType));
    (void)VideoSendPortNotifyMsg(VYRA_VIDEO_ON_VO_PORT_DDC_INFO_NOTIFY, &info, sizeof info);
    VM_TRACE_INFO("voPort[%u] state[%d] w[%d] h[%d] fps[%d] isProgress[%d] capCnt[%d]", port,
                  static_cast<int>(ddc.state), static_cast<int>(info.width), static_cast<int>(info.height),
                  static_cast<int>(info.frameRate), static_cast<int>(info.isProgressive),
                  static_cast<int>(info.capabilityNum));
    ReturnBuffer(view);
}

// ---- The output ports' configuration ---------------------------------------------------------

namespace {

constexpr uint32_t kPathLen = 260u;

// Wipes all live state of every port, plug state and LED data included, so it belongs before the
// configuration is applied and not after it.
void ResetOutPorts()
{
    for (uint32_t p = 0; p < VIDEO_OUT_PORT_NUM; ++p) {
        VideoOutPortRecord &rec = g_outPortManager[p];
        std::memset(&rec, 0, sizeof rec);
        // These values stay in force for a port that gets no configuration or whose configuration
        // has no modes.
        rec.param = VideoOutPortParamRecord{30u, 3840u, 2160u, 1u, 0u, 3u, 2u};
        (void)VideoInitOutPortParam(&rec.northParam);
        (void)VideoInitOutPortInfo(&g_outPortCfgInfo[p]);
    }
}

// Fills the configured information of one port first, then copies what the live record needs from
// it, so that both agree until a display reports.
void VideoOutPortSetCfgValue(const VideoVoPortInfo &cfg)
{
    // portId comes from the configuration and need not equal the entry's place in the chip table,
    // so it is checked before it serves as an index.
    if (cfg.portId >= VIDEO_OUT_PORT_NUM) {
        VM_LOG_WARN("set output port_type[%d] cfg error, port[%u] >= maxPorId[%d]", static_cast<int>(cfg.portType),
                    cfg.portId, static_cast<int>(VIDEO_OUT_PORT_NUM));
        return;
    }
    const uint32_t port = cfg.portId;
    VideoOutPortRecord &rec = g_outPortManager[port];
    VyraVideoOutPortInfo &info = g_outPortCfgInfo[port];
    rec.present = 1u;
    info.videoPort = port;
    std::memset(info.portName, 0, sizeof info.portName);
    // Copies no more than the shorter of the two arrays; the clearing before it and the forced
    // zero after it keep the name terminated in either case.
    std::memcpy(info.portName, cfg.portName, std::min(sizeof info.portName, sizeof cfg.portName));
    info.portName[sizeof info.portName - 1u] = '\0';
    info.portType = cfg.portType;
    info.reserved72 = cfg.physic ? 1u : 0u;
    info.isSlavePort = cfg.isBindVi ? 1u : 0u;
    info.pciePort = cfg.bindViPort;
    info.streamType = static_cast<int32_t>(cfg.streamType);
    info.isSupportGUI = cfg.supportGUI ? 1u : 0u;
    info.isSupportDisable = cfg.supportDisable ? 1u : 0u;
    info.isSupportDestroyHWC = cfg.supportDestroyHWC ? 1u : 0u;
    info.mutexGroup = cfg.groupId;
    info.capabilityNum = cfg.capabilityNum > VIDEO_VO_MODE_NUM ? VIDEO_VO_MODE_NUM : cfg.capabilityNum;
    for (uint32_t i = 0; i < info.capabilityNum; ++i) {
        const VideoVoCapability &c = cfg.capability[i];
        VyraVideoOutCapability &o = info.capability[i];
        o.frameRate = c.framerate;
        o.width = c.width;
        o.height = c.height;
        o.isProgressive = c.isProgressive ? 1u : 0u;
        VM_LOG_INFO("load out port=%d name[%s] capability[%d] fr[%u] w[%u] h[%u] [%u]", static_cast<int>(port),
                    info.portName, static_cast<int>(i), o.frameRate, o.width, o.height,
                    static_cast<uint32_t>(o.isProgressive));
    }
    if (info.capabilityNum != 0u) {
        // A default index beyond the list falls back to the first mode: with 4 modes, index 3 is
        // used as given and index 6 becomes 0.
        const uint32_t sel = cfg.defaultCap < info.capabilityNum ? cfg.defaultCap : 0u;
        const VyraVideoOutCapability &c = info.capability[sel];
        info.width = c.width;
        info.height = c.height;
        info.frameRate = c.frameRate;
        info.isProgressive = c.isProgressive;
        rec.param.frameRate = c.frameRate;
        rec.param.width = c.width;
        rec.param.height = c.height;
        rec.param.colorSpace = 3u;
        rec.param.colorDepth = 0u;
        // Gives the port a current mode before any display has reported; JBXV_DeviceVoDdcInfo
        // overwrites it later.
        rec.current = VideoVoMode{c.width, c.height, c.frameRate, c.isProgressive};
    }
    // This copy takes its length from rec.portName, while the one in FillOutPortInfo takes it from
    // info->portName. The two arrays must therefore have the same size.
    std::memcpy(rec.portName, info.portName, sizeof rec.portName);
    rec.portType = info.portType;
    // FillOutPortInfo reads the name, the type and this flag from the live record, so they must be
    // mirrored here to show up in notifications.
    rec.byte1004 = info.isSupportDestroyHWC;
    VM_LOG_INFO("load out port=%d success name[%s] fr[%u] w[%u] h[%u] isBindVi[%d] bindViPort[%d],stmT[%u] Dis[%d]",
                static_cast<int>(port), info.portName, info.frameRate, info.width, info.height,
                static_cast<int>(info.isSlavePort), static_cast<int>(info.pciePort),
                static_cast<uint32_t>(info.streamType), static_cast<int>(info.isSupportGUI));
}

}  // namespace

// Returns 2 for a null path, 1 when the path or the codec capability file fails, and 0 otherwise.
// A failure returns before the port tables are touched, so they keep their earlier contents.
uint32_t VyraVideoLoadXmlCfg(const char *videoConfPath)
{
    if (videoConfPath == nullptr) {
        VM_LOG_ERR("%s is NULL!", "videoConfPath");
        return 2u;
    }
    char full[kPathLen];
    if (JBXV_XmlGetFullPath(videoConfPath, VIDEO_CODEC_CAP_FILE, full, sizeof full) != 0) {
        VM_LOG_ERR("Can not get correct path");
        return 1u;
    }
    if (VyraVideoInitCodecCap(full) != 0u) {
        VM_LOG_ERR("VyraVideoInitCodecCap failed");
        return 1u;
    }
    VyraVideoEncodeCapability enc;
    VyraVideoDecodeCapability dec;
    (void)VideoServer::VyraVideoGetEncodeCapability(&enc);
    (void)VideoServer::VyraVideoGetDecodeCapability(&dec);
    VM_LOG_INFO("enc maxchan:%d, dec maxchan:%d", static_cast<int>(enc.maxChannel), static_cast<int>(dec.maxChannel));
    VideoInPortLoadCfg();
    // Has to come before the loop below, since it would erase the values the loop sets.
    ResetOutPorts();
    const VideoChipPortInfo *chip = GetChipPortInfo();
    // Without chip information the ports keep their defaults, none is marked present, and the load
    // still counts as successful.
    if (chip != nullptr) {
        for (uint32_t i = 0; i < VIDEO_VO_PORT_NUM; ++i) {
            if (chip->voPort[i].support) {
                VideoOutPortSetCfgValue(chip->voPort[i]);
            }
        }
    }
    return 0u;
}
