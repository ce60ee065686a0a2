// The single video settings besides cameras and presets: output monitor settings, the low frame
// rate of the auxiliary stream, the HDMI quantisation range, the inner camera's correction angle,
// interlaced output, the MTU, two codec switches, the terminal role with the sub-terminal
// addresses and the main stream's source. Each is read afresh and handed to its consumer.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "jbxv_cam_config.h"
#include "jbxv_cam_internal.h"
#include "video_config_internal.h"
#include "video_master_internal.h"
#include "video_neighbours.h"
#include "vyra_os_mem.h"
#include "vyra_video_debug_log.h"
#include "vyra_video_device_info.h"

// Moves single settings from the configuration service to the video modules that act on them. The
// start-up functions read a setting through the shared accessors and pass it on. The change
// handlers first check the notice, most of them also the id; then some take the value from the
// notice itself, while others treat it as a signal and read the stored value again. Nothing is
// remembered between calls. Since the shared numeric read reports success off the master CPU
// without storing anything, the variables passed to it start at 0.
#define RING(...) JBXV_DebugLog(__func__, static_cast<uint32_t>(__LINE__), __VA_ARGS__)

namespace {

constexpr uint32_t kMonitorFields = 4u;
// Position of the layout mode in the key table below; the two must change together.
constexpr uint32_t kLayoutField = 2u;
constexpr int32_t kMaxAngle = 30;
// Both ends are allowed: 576 and 9216 are taken, 575 and 9217 are not.
constexpr uint32_t kMtuMin = 576u;
constexpr uint32_t kMtuMax = 9216u;
constexpr uint32_t kKeyMax = 127u;

// The order is a contract: the same index selects the key here, the value read from the store and
// the field handed to VideoVdmSetVoLedParam.
const char *const g_videoVoMonitorItem[kMonitorFields] = {"VIDEO.VO.MONITOR.VOLUME", "VIDEO.VO.MONITOR.BRIGHTNESS",
                                                          "VIDEO.VO.MONITOR.LAYOUTMODE", "VIDEO.VO.MONITOR.HUE"};

// Tests only the pointers. The value count may still be 0, which each handler has to deal with
// itself.
bool ValuesMissing(const VyraOmConfigItemCollection *collection)
{
    if (collection == nullptr || collection->vals == nullptr) {
        CAM_ERR("%s is NULL!", "collection.vals");
        return true;
    }
    return false;
}

// The text of the first value, terminated within its field; "" when there is none.
std::string FirstText(const VyraOmConfigItemCollection *collection)
{
    // vals can be set while the count is 0, so the count decides whether the first entry may be
    // read.
    if (collection->valueCount == 0u) {
        return std::string();
    }
    const VyraOmConfigCollectionVal &v = collection->vals[0];
    return std::string(v.data, strnlen(v.data, sizeof v.data));
}

// An instance's text: its stored length counts the terminating character.
std::string InstanceText(const ConfigValueRecord &rec)
{
    // A length of 0 is kept at 0, since subtracting 1 would wrap to a huge unsigned number. A
    // length of 4 allows three characters; the limit below keeps a wrong length from reading past
    // the field.
    uint32_t len = rec.len == 0u ? 0u : rec.len - 1u;
    if (len > VYRA_OM_CONFIG_VALUE_LEN - 1u) {
        len = VYRA_OM_CONFIG_VALUE_LEN - 1u;
    }
    return std::string(rec.data, strnlen(rec.data, len));
}

}  // namespace

// ---- Output monitor ------------------------------------------------------------------------------

int VideoConfigGetVoMonitorParamOm(uint32_t voPort, int32_t *out)
{
    // Returns 0 before out is even looked at and leaves it unwritten, so callers must fill it
    // first. Otherwise out must have room for four numbers.
    if (!IsMasterCpu()) {
        return 0;
    }
    if (out == nullptr) {
        return -1;
    }
    tagVyraOmConfigVal items[kMonitorFields];
    for (uint32_t i = 0; i < kMonitorFields; ++i) {
        std::memset(&items[i], 0, sizeof items[i]);
        char key[VYRA_OM_CONFIG_KEY_LEN];
        // Port 2 gives keys such as VIDEO.VO.MONITOR.HUE.2.
        int n = std::snprintf(key, sizeof key, "%s.%u", g_videoVoMonitorItem[i], voPort);
        if (n < 0 || static_cast<uint32_t>(n) > kKeyMax || VyraOmConfigcopyStr2Key(&items[i], key) != 0) {
            VM_TRACE_ERR("%s is %d.", "strLen", n);
            return -1;
        }
    }
    // One request fetches all four fields, so a client failure leaves out untouched, and its code
    // is returned as it is.
    uint32_t ret = VyraOmConfigStringMget(items, kMonitorFields);
    if (ret != 0u) {
        CAM_ERR("VideoConfigGetVoLedParamOm failed");
        return static_cast<int>(ret);
    }
    int rc = 0;
    for (uint32_t i = 0; i < kMonitorFields; ++i) {
        items[i].value.data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
        // Results are combined, so one bad text makes the whole call fail, yet the remaining
        // fields are still converted.
        rc |= VyraOmConfigstr2I32Value(&out[i], items[i].value);
    }
    return rc;
}

int VideoConfigSetVoMonitorParam(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection) || cfgId != 104u || collection->valueCount == 0u) {
        return 1;
    }
    // Only the first value's index names the port; further values in the notice are not looked at.
    const uint32_t voPort = VideoCfgValueIndex(collection->vals[0]);
    // Zeros stand in for the stored values where the read below returns 0 without filling them.
    int32_t stored[kMonitorFields] = {0};
    if (VideoConfigGetVoMonitorParamOm(voPort, stored) != 0) {
        CAM_ERR("VideoConfigGetVoLedParamOm error");
        return 1;
    }
    const std::string key(collection->key, strnlen(collection->key, sizeof collection->key));
    // -1 tells the consumer to leave a field alone, so only the setting named in the notice is
    // sent. A brightness change to 60 goes out as {-1, 60, -1, -1}, with the 60 taken from the
    // store, not from the notice.
    int32_t rec[kMonitorFields] = {-1, -1, -1, -1};
    for (uint32_t i = 0; i < kMonitorFields; ++i) {
        // Exact and case-sensitive: a key written otherwise leaves every field unchanged.
        if (key != g_videoVoMonitorItem[i]) {
            continue;
        }
        // The layout mode is checked for this port before anything is applied, so a refused mode
        // changes nothing.
        if (i == kLayoutField &&
            JbxvCheckLedLayoutMode(voPort, static_cast<uint32_t>(stored[kLayoutField])) != 0u) {
            CAM_ERR("JbxvCheckLedLayoutMode failed!");
            return 1;
        }
        rec[i] = stored[i];
    }
    if (VideoVdmSetVoLedParam(voPort, rec) != 0) {
        CAM_ERR("VideoVdmSetVoLedParam error");
        return 1;
    }
    return 0;
}

// ---- Auxiliary frame rate and HDMI quantisation range --------------------------------------------------

int VyraVideoCfgItemSetLowFrameRateMode(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection) || cfgId != 111u) {
        return 1;
    }
    // Only the exact text "0" switches the mode off. Anything else switches it on, including "00"
    // and the empty text that a notice without values gives.
    const bool on = FirstText(collection) != "0";
    if (VideoSetAuxFrameRateMode(on ? 1u : 0u) != 0) {
        CAM_ERR("VideoSetAuxFrameRateMode error");
        return 1;
    }
    return 0;
}

int VyraVideoCfgItemSetHdmiQuantizationRangeMode(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection) || cfgId != 113u) {
        return 1;
    }
    const std::string text = FirstText(collection);
    // The leading digits as atoi takes them, without its overflow: a number past 32 bits is 0.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    // Text without leading digits also gives 0, so an empty value selects mode 0. strtoll returns
    // its largest or smallest value for longer numbers, and the range test turns those into 0 too.
    const int mode = v >= INT32_MIN && v <= INT32_MAX ? static_cast<int>(v) : 0;
    RING("om QuantizationRange mode:%d", mode);
    if (VideoSetHdmiQuantizationRangeMode(static_cast<uint32_t>(mode)) != 0) {
        CAM_ERR("VideoSetHdmiQuantizationRangeMode error");
        return 1;
    }
    return 0;
}

// ---- Inner camera correction angle ------------------------------------------------------------------

int VyraVideoGetOmConfigCamCorrectionLevel(int32_t *out)
{
    if (out == nullptr) {
        return 1;
    }
    *out = 0;
    // Stays 0 where the read returns success without storing, so the angle is then 0 and valid.
    uint32_t v = 0u;
    int ret = VyraVideoStringGet("VIDEO.CORRECTION_ANGLES", &v, 1u);
    *out = static_cast<int32_t>(v);
    // The unsigned slot carries negative angles as their bit pattern: "-5" arrives as 4294967291
    // and the cast restores -5. Both limits are allowed. On failure *out may hold the refused
    // angle, for instance 31, so the result must be tested before using it.
    if (ret != 0 || *out > kMaxAngle || *out < -kMaxAngle) {
        RING("get correctionLevel[%d] err, ret[%d]", *out, ret);
        return 1;
    }
    return 0;
}

void VyraVideoSetInnerCamCorrectionParam()
{
    int32_t angle = 0;
    if (VyraVideoGetOmConfigCamCorrectionLevel(&angle) != 0) {
        CAM_ERR("get innercam correction angle err");
        return;
    }
    VideoCamInfo info;
    // Needed for the control id of the camera at port 0. The angle has been read and range-checked
    // by now, so an error in either step sends nothing.
    if (VideoConfigGetCamInfo(0u, &info) != 0) {
        CAM_ERR("GetCamInfo failed");
        return;
    }
    int ret = VyraVideoVdmSetCamParamOne(0u, info.camCtrlId, VIDEO_CAM_PARAM_CORRECTION_ANGLE, angle);
    // A failure is only recorded; the function returns nothing, so its callers cannot react to it.
    if (ret != 0) {
        VM_TRACE_ERR("set innercam correction angle err");
    }
    RING("SetInnerCamCorrectionParam ret[%d], correctionLevel[%d]", ret, angle);
}

int VideoSetCorrectionParam(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    if (ValuesMissing(collection)) {
        return 1;
    }
    if (cfgId != 25u) {
        CAM_ERR("cmdType[%d] err", static_cast<int>(cfgId));
        return 1;
    }
    for (uint32_t i = 0; i < collection->valueCount; ++i) {
        // Only index 0 concerns the inner camera. The value in the notice is ignored, because the
        // call below reads the stored angle again. The handler returns 0 even when that setting
        // fails.
        if (VideoCfgValueIndex(collection->vals[i]) == 0u) {
            RING("om notify to set innerCamCorrectionParam");
            VyraVideoSetInnerCamCorrectionParam();
        }
    }
    return 0;
}

// ---- Interlaced output, MTU, codec switches ----------------------------------------------------------

int VyraVideoGetInterlaceOutFlag(bool *out)
{
    // Off the master CPU the result is 0 and *out keeps the caller's value.
    if (!IsMasterCpu()) {
        return 0;
    }
    uint32_t v = 0u;
    // A null out is turned into a failed read, so it leaves through the same error path before
    // *out is written. The flag is set only for numbers above 0, read as signed: "-1" gives false.
    int ret = out != nullptr ? VyraVideoStringGet("VIDEO.VO.ENINTERLACE", &v, 1u) : -1;
    if (ret != 0) {
        RING("get interlaceOutFlag[%d] err, ret[%d]", static_cast<int>(v), ret);
        return 1;
    }
    *out = static_cast<int32_t>(v) > 0;
    return 0;
}

void VyraVideoMTUInit()
{
    if (!IsMasterCpu()) {
        return;
    }
    uint32_t v = 0u;
    // A failed read returns before the setter, so the MTU in use stays as it is.
    if (VyraVideoStringGet("DEVM.NET.LAN1.MTU", &v, 1u) != 0) {
        CAM_ERR("failed to init MTU!");
        return;
    }
    (void)JBX_V_SetMTU(v);
}

// Applies the text carried by the notice and does not read the store again. The id is ignored, so
// the dispatch table alone decides which key leads here.
int VyraVideoMTUUpdate(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    (void)cfgId;
    if (ValuesMissing(collection)) {
        return 1;
    }
    const std::string text = FirstText(collection);
    uint32_t mtu = 0u;
    // Packetisation derives its largest unit from the MTU: only a whole number of a real link's
    // range is taken, anything else leaves the MTU as it is.
    if (!VideoCfgParseNumber(text.c_str(), &mtu) || mtu < kMtuMin || mtu > kMtuMax) {
        CAM_ERR("MTU[%s] is invalid, kept", text.c_str());
        return 1;
    }
    (void)JBX_V_SetMTU(mtu);
    return 0;
}

void VyraVideoEncEnH264BpCifFmtInit()
{
    if (!IsMasterCpu()) {
        return;
    }
    uint32_t v = 0u;
    // Any number other than 0 counts as on and is passed as 1.
    if (VyraVideoStringGet("VIDEO.ENC.ENH264BPCIFFMT", &v, 1u) != 0) {
        CAM_ERR("failed to init H264BP CIF FORMAT!");
        return;
    }
    (void)JBX_V_Encoder_SetH264TarCIFEnc(v != 0u ? 1u : 0u);
}

void VyraVideoDecIFrameIntervalInit()
{
    if (!IsMasterCpu()) {
        return;
    }
    uint32_t on = 0u;
    uint32_t interval = 0u;
    // Both settings must be readable even if the first one is 0; otherwise the decoder keeps its
    // interval.
    if (VyraVideoStringGet("VIDEO.DEC.ENTIMINGIFRAMEREQ", &on, 1u) != 0 ||
        VyraVideoStringGet("VIDEO.DEC.IFRAMEINTERVAL", &interval, 1u) != 0) {
        CAM_ERR("failed to init Dec I Frame Interval!");
        return;
    }
    // Switched off is expressed as an interval of 0: a stored interval of 10 is passed as 10 with
    // the switch at 1 and as 0 with the switch at 0.
    JBX_V_SetDecIFrameInterval(on != 0u ? interval : 0u);
}

// ---- Terminal role ------------------------------------------------------------------------------------

int SetTpConfig()
{
    uint32_t role = 0u;
    if (VyraVideoStringGet("DEVM.DEVICE.TERMINALROLE", &role, 1u) != 0) {
        CAM_ERR("get role error");
        return -1;
    }
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof item);
    if (VyraOmConfigcopyStr2Key(&item, "DEVM.DEVICE.SUBTERMINAL.IPV4ADDR") != 0) {
        return -1;
    }
    ConfigValueRecord *got = nullptr;
    uint32_t m = 0u;
    uint32_t ret = VyraOmConfigStringInstGet(item.keyRec, &got, &m);
    // Declared outside the branches because the texts are copied out of the client's buffer, which
    // is freed before they are used.
    std::string first;
    std::string second;
    int rc = 0;
    if (ret != 0u) {
        CAM_ERR("VyraOmConfigStringInstGet get fail, result[%u]", ret);
        // A successful call may still give no buffer or fewer than two instances, and both
        // addresses are needed.
        rc = -1;
    } else if (got == nullptr || m < 2u) {
        CAM_ERR("valParams invalid or instance num not enough, tmpLen[%u]", m);
        rc = -1;
    } else {
        first = InstanceText(got[0]);
        second = InstanceText(got[1]);
    }
    // Runs for every outcome above, so a buffer delivered along with an error is released too.
    if (got != nullptr) {
        (void)OSMemTypeFreeMon(got, OS_MEM_TYPE_DYN, 0u, static_cast<uint32_t>(__LINE__), __FILE__);
    }
    if (rc != 0) {
        return rc;
    }
    // Role 1 with addresses A and B becomes "1#A#B". An empty address keeps its separators, as in
    // "1##B", so each part stays in its place.
    const std::string text = std::to_string(role) + "#" + first + "#" + second;
    (void)VideoTpConfig(text.c_str());
    return 0;
}

int UpdateTpconfig(uint32_t cfgId, const VyraOmConfigItemCollection *collection)
{
    VM_TRACE_INFO("update tpconfig");
    if (collection == nullptr || collection->vals == nullptr) {
        CAM_ERR("%s is NULL!", "collection.vals");
        return 1;
    }
    // Two ids share this handler. Whichever changed, SetTpConfig rebuilds the whole text from the
    // stored role and both addresses, so the notice's values are not used.
    if (cfgId != 29u && cfgId != 30u) {
        CAM_ERR("set udpconfig cmdType[%d] err", static_cast<int>(cfgId));
        return 1;
    }
    return SetTpConfig();
}

// ---- Main stream source ---------------------------------------------------------------------------------

int VideoConfigGetMainSrcPort(uint32_t *port)
{
    // Must be the full value size, because VideoConfigStringGet fills the buffer to its end.
    char text[VYRA_OM_CONFIG_VALUE_LEN];
    if (port == nullptr || VideoConfigStringGet("Mediactrl.Vi.mainStreamSrcName", text) != 0) {
        CAM_ERR("VideoConfigGetMainSrcPort fail !");
        return 1;
    }
    uint32_t n = 0u;
    // A number is taken as the port directly; only other text is looked up as a port name.
    if (VideoCfgParseNumber(text, &n) && n != VIDEO_CFG_INVALID_NUMBER) {
        *port = n;
        VM_LOG_INFO("VideoConfigGetMainSrcPort port[%u] success.", n);
        return 0;
    }
    for (uint32_t i = 0; i < VIDEO_CAM_PORT_NUM; ++i) {
        const std::string name = VideoInPortName(i);
        // Ports without a name are skipped, otherwise an empty setting would match the first of
        // them. The comparison is exact, case included.
        if (!name.empty() && name == text) {
            *port = i;
            VM_LOG_INFO("VideoConfigGetMainSrcPort viPort[%u] portName[%s]", i, name.c_str());
            return 0;
        }
    }
    // An unknown name returns -1, while a failed read or a null port returns 1; *port is unchanged
    // in both cases.
    CAM_ERR("VideoConfigGetMainSrcPort portName[%s] fail.", text);
    return -1;
}
