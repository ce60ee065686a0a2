// Overlay channels: a watermark channel is kept in the logic's own map and changes the input's
// image (the next logic pass draws it); every other channel is the render layer's. The per-input
// calls of the north API reach the OS layer with the input's image type.
#include "vio_overlay.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_logic_enable.h"
#include "vio_os_adapt.h"
#include "vio_os_forward.h"
#include "vio_ports.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_task_msg.h"

namespace {

// Guards the map alone. Each user copies the engine out and lets go of the lock before changing an
// image or calling another layer, so no such call runs with it held.
std::mutex g_waterMarkLock;
std::unordered_map<uint32_t, uint32_t> g_waterMarkMap; // channel id -> input engine

// Tells watermark channels from the render layer's by their presence in the map. The engine is
// returned as a copy, so it may be out of date if the channel is destroyed or created again
// meanwhile; on false the output is not written.
bool WaterMarkChannel(uint32_t channelId, uint32_t *inEngNo)
{
    std::lock_guard<std::mutex> l(g_waterMarkLock);
    auto it = g_waterMarkMap.find(channelId);
    if (it == g_waterMarkMap.end()) {
        return false;
    }
    *inEngNo = it->second;
    return true;
}

// The input's image type, or the failure line and false.
bool InputImage(uint32_t inEngNo, uint32_t *imgType)
{
    *imgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(inEngNo));
    if (*imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG("ERROR: VIO_LogicCtrlInEngGetImgType failed !");
        VM_LOG_ERR("VIO_LogicCtrlInEngGetImgType failed !");
        return false;
    }
    return true;
}

void TraceImage(uint32_t inEngNo, uint32_t imgType)
{
    VM_TRACE_INFO("INFO: VIO_LogicCtrlInEngGetImgType inEngNo[%u]", inEngNo);
    VIO_DBG("INFO: VIO_LogicCtrlInEngGetImgType inEngNo[%u]", inEngNo);
    VM_TRACE_INFO("INFO: VIO_LogicCtrlInEngGetImgType imgNo[%d]", static_cast<int>(imgType));
    VIO_DBG("INFO: VIO_LogicCtrlInEngGetImgType imgNo[%d]", static_cast<int>(imgType));
}

}  // namespace

// The table starts with null entries, and a null entry makes the matching call go to the OS layer.
// A test that fills an entry has to clear it again to restore that.
VideoVioOverlaySeam &VideoVioSeamOverlay()
{
    static VideoVioOverlaySeam table{};
    return table;
}

// Forgets the watermark channels but leaves the images as they are; a mark already enabled there
// is not switched off.
void VioOverlayReset()
{
    std::lock_guard<std::mutex> l(g_waterMarkLock);
    g_waterMarkMap.clear();
}

int32_t VIO_LogicCtrlOverlayParamCreate(const VioOverlayCreateReq &req)
{
    VM_TRACE_INFO("VIO_LogicCtrlOverlayParamCreate enter inEngNo[%u], channelId[%u]", req.inEngNo, req.channelId);
    // Creation only records which input the channel belongs to; the engine number is checked
    // later, when the mark is set or cleared. Creating the same channel again replaces its input:
    // first engine 3, then 5, leaves 5.
    if (req.kind == VIO_OVERLAY_KIND_WATERMARK) {
        std::lock_guard<std::mutex> l(g_waterMarkLock);
        g_waterMarkMap[req.channelId] = req.inEngNo;
        return 0;
    }
    // Other channels need a valid image type at once, because the layer below is addressed by
    // image type and not by input engine.
    uint32_t imgType = 0u;
    if (!InputImage(req.inEngNo, &imgType)) {
        return -1;
    }
    auto fn = VideoVioSeamOverlay().create;
    return fn != nullptr ? fn(imgType, req.channelId, req.queId, req.kind)
                         : VIO_OverlayParamCreate(imgType, req.channelId, req.queId, req.kind);
}

int32_t VIO_LogicCtrlOverlayParamDestroy(uint32_t channelId)
{
    VM_TRACE_INFO("VIO_LogicCtrlOverlayParamDestroy enter channelId[%u]", channelId);
    uint32_t inEngNo = 0u;
    bool waterMark = false;
    {
        // Finding and erasing happen under one lock, so of two simultaneous destroys just one sees
        // the watermark; the other is passed to the render layer like an unknown channel.
        std::lock_guard<std::mutex> l(g_waterMarkLock);
        auto it = g_waterMarkMap.find(channelId);
        if (it != g_waterMarkMap.end()) {
            inEngNo = it->second;
            g_waterMarkMap.erase(it);
            waterMark = true;
        }
    }
    // The channel is already gone from the map here, even if clearing the mark then returns an
    // error.
    if (waterMark) {
        return VIO_ClearWaterMark(inEngNo);
    }
    auto fn = VideoVioSeamOverlay().destroy;
    return fn != nullptr ? fn(channelId) : VIO_OverlayParamDestroy(channelId);
}

// Disabling a watermark clears the mark but keeps the channel in the map, so a later set still
// finds its input. An enable request skips the map lookup and goes to the render layer whatever
// the channel.
int32_t VIO_LogicCtrlOverlayParamEnable(const VioOverlayEnableReq &req)
{
    VM_TRACE_INFO("VIO_LogicCtrlOverlayParamEnable enter ,channelId[%u],enable[%u]", req.channelId,
                  static_cast<uint32_t>(req.enable));
    uint32_t inEngNo = 0u;
    // A watermark shows again only through its next set.
    if (req.enable == 0u && WaterMarkChannel(req.channelId, &inEngNo)) {
        return VIO_ClearWaterMark(inEngNo);
    }
    auto fn = VideoVioSeamOverlay().enable;
    return fn != nullptr ? fn(req.channelId, req.enable != 0u) : VIO_OverlayParamEnable(req.channelId, req.enable != 0u);
}

int32_t VIO_LogicCtrlSetOverlayParam(const VioOverlaySetReq &req)
{
    VM_TRACE_INFO("VIO_LogicCtrlSetOverlayParam enter ,channelId[%u]", req.channelId);
    uint32_t inEngNo = 0u;
    // The map decides how req.param is read: as a watermark record or as an overlay header. The
    // caller must pass the record that fits the kind the channel was created with. For a
    // watermark, length and data are not used.
    if (WaterMarkChannel(req.channelId, &inEngNo)) {
        return VIO_SetWaterMark(inEngNo, static_cast<const VioWaterMarkParam *>(req.param));
    }
    const auto *header = static_cast<const VyraVideoOverlayHeader *>(req.param);
    auto fn = VideoVioSeamOverlay().set;
    return fn != nullptr ? fn(req.channelId, header, req.length, req.data)
                         : VIO_OverlayParamSet(req.channelId, header, req.length, req.data);
}

// Writes the mark into the input's image. Returns 1 for a null parameter, -1 when the input has no
// image, and 0 otherwise, also when the text had to be cut.
int32_t VIO_SetWaterMark(uint32_t inEngNo, const VioWaterMarkParam *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return 1;
    }
    VM_LOG_INFO("VIO_SetWaterMark port:%d, enable:%d", static_cast<int>(inEngNo), static_cast<int>(param->enable));
    const uint32_t imgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(inEngNo));
    tagVIO_S_IMAGE_INFO *img = imgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(imgType) : nullptr;
    if (img == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstImgInfo");
        return -1;
    }
    // The text below is stored even when this is 0, so a disabled mark still replaces the previous
    // text.
    img->watermarkEnable = param->enable;
    // At most 255 characters; an unterminated text is cut, the work goes on.
    const int n = std::snprintf(img->watermarkText, sizeof img->watermarkText, "%.*s",
                                static_cast<int>(sizeof param->text), param->text);
    // snprintf returns the length the whole text would need, so a result equal to the buffer size
    // already means that a character was lost. The precision above stops the read at the end of
    // param->text when it has no terminator.
    if (n < 0 || static_cast<size_t>(n) >= sizeof img->watermarkText) {
        VM_TRACE_ERR("strcpy_s fail, ret:%d", n);
    }
    // Has to come after both the flag and the text are in the image, so that the work it starts
    // finds them complete.
    VioLogicCtrlApplyDeferred();
    return 0;
}

// Switches the mark off and leaves its text in the image. An engine number out of range gives -1;
// a valid engine without an image still gives 0.
int32_t VIO_ClearWaterMark(uint32_t inEngNo)
{
    VM_LOG_INFO("VIO_ClearWaterMark port:%d", static_cast<int>(inEngNo));
    if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "inEngNo", inEngNo, "VIO_E_IN_ENG_INDEX_BUTT");
        VM_TRACE_ERR("%s is NULL.", "pstViInfo");
        return -1;
    }
    const uint32_t imgType = VIO_LogicCtrlInEngGetImgType(static_cast<int32_t>(inEngNo));
    tagVIO_S_IMAGE_INFO *img = imgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetImage(imgType) : nullptr;
    if (img != nullptr) {
        // With no image there is nothing to switch off, yet the apply step below is still carried
        // out.
        img->watermarkEnable = 0u;
    }
    VioLogicCtrlApplyDeferred();
    return 0;
}

int32_t VyraVideoLogicCtrlGetQueHandle(uint32_t inEngNo, uint32_t *queHandle)
{
    uint32_t imgType = 0u;
    if (!InputImage(inEngNo, &imgType)) {
        return -1;
    }
    TraceImage(inEngNo, imgType);
    return VyraVideoGetOsQueHandle(imgType, queHandle);
}

int32_t VyraVideoLogicCtrlSetSrEnable(bool enable)
{
    VIO_SrEnable(enable);
    return 0;
}

// On an input without a valid image type the window array is not touched and -1 is returned.
int32_t VyraVideoLogicCtrlAddFilterWindow(uint32_t inEngNo, uint32_t count, uint32_t *windows)
{
    uint32_t imgType = 0u;
    return InputImage(inEngNo, &imgType) ? VIO_AddFilterWindow(imgType, count, windows) : -1;
}

int32_t VyraVideoLogicCtrlDeleteFilterWindow(uint32_t inEngNo, uint32_t count, uint32_t *windows)
{
    uint32_t imgType = 0u;
    return InputImage(inEngNo, &imgType) ? VIO_DeleteFilterWindow(imgType, count, windows) : -1;
}

// Here the number is an output engine, so the image type comes from the output lookup and not from
// InputImage, although the failure lines are worded the same.
int32_t VyraVideoLogicCtrlVoSetDefaultImage(uint32_t outEngNo, uint32_t reserved, const char *imagePath)
{
    const uint32_t imgType = VIO_LogicCtrlOutEngGetImgType(outEngNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VIO_DBG("ERROR: VIO_LogicCtrlInEngGetImgType failed !");
        VM_LOG_ERR("VIO_LogicCtrlInEngGetImgType failed !");
        return -1;
    }
    return VIO_VoSetDefaultImage(imgType, reserved, imagePath);
}

int32_t VyraVideoLogicCtrlSetAnnotationStatus(uint32_t inEngNo, int32_t status, bool enable)
{
    uint32_t imgType = 0u;
    if (!InputImage(inEngNo, &imgType)) {
        return -1;
    }
    TraceImage(inEngNo, imgType);
    return VIO_SetAnnotationStatus(imgType, status, enable);
}

// Turns the caller's array into the list the OS layer takes. When strategies is not null it must
// hold at least count elements.
int32_t VyraVideoLogicCtrlViFreeze(uint32_t inEngNo, bool freeze, const VyraVideoDefreezeStrategy *strategies,
                                   uint32_t count)
{
    uint32_t imgType = 0u;
    if (!InputImage(inEngNo, &imgType)) {
        return -1;
    }
    TraceImage(inEngNo, imgType);
    std::vector<VioFreezeStrategy> list;
    // A null array gives an empty list whatever count says, so the freeze or unfreeze still goes
    // through without strategies.
    if (strategies != nullptr) {
        list.reserve(count);
        for (uint32_t i = 0u; i < count; ++i) {
            list.push_back({strategies[i].strategy, strategies[i].isIFrame});
        }
    }
    return VIO_ViFreeze(imgType, freeze, list);
}

// The parameter is a block of 16 bytes, all of which must be readable. A null pointer is allowed
// and sends four zero words.
int32_t VyraVideoLogicCtrlSetAppParam(uint32_t inEngNo, const void *param16)
{
    uint32_t imgType = 0u;
    if (!InputImage(inEngNo, &imgType)) {
        return -1;
    }
    VM_TRACE_INFO("imgNo[%u]", imgType);
    uint32_t copy[4] = {};
    if (param16 != nullptr) {
        // Copying bytes rather than reading words means the caller's block needs no particular
        // alignment.
        std::memcpy(copy, param16, sizeof copy);
    }
    return VIO_SetAppParam(imgType, copy);
}

namespace {

// Counts ticks and wraps to 0 after its largest value, so comparisons with it go by signed
// difference and not by size.
std::atomic<uint32_t> g_timeoutCount{0u};
std::atomic<uint32_t> g_reqLocEncIFrameInterval{0u};
std::atomic<uint32_t> g_reqRemoteIFrameInterval{0u};
// The count the tick must reach before nothing waits on it any more.
std::mutex g_countNeedLock;
// This flag and the count below belong together and are read and written under g_countNeedLock.
bool g_countNeeded = false;
uint32_t g_countNeededUntil = 0u;

}  // namespace

// Keeps the tick wanted until a delay that began at count from has passed. From 100 with 5 ticks
// gives 106. The arithmetic may wrap: from 0xFFFFFFFE with 5 ticks gives 4.
void VioLogicCtrlNeedCountFor(uint32_t from, uint32_t ticks)
{
    {
        std::lock_guard<std::mutex> l(g_countNeedLock);
        // A binding's delay is over once the count is past the binding's count plus the delay.
        const uint32_t until = from + ticks + 1u;
        // The end only moves later: with 106 pending, a request that ends at 103 changes nothing.
        // The signed difference keeps this right across a wrap, as long as the two counts are less
        // than half the 32-bit range apart.
        if (!g_countNeeded || static_cast<int32_t>(until - g_countNeededUntil) > 0) {
            g_countNeededUntil = until;
        }
        g_countNeeded = true;
    }
    // Called after the need is recorded and the lock released, so a check of
    // VioLogicCtrlCountNeeded made from here on already sees it and can take the lock.
    VioMainWantLogicTimer();
}

// Says whether anything still depends on the tick. A nonzero I-frame interval needs it without
// end; a recorded delay needs it until its count is reached. With an end of 106, count 105 still
// answers true and 106 answers false.
bool VioLogicCtrlCountNeeded()
{
    if (g_reqLocEncIFrameInterval.load() != 0u || g_reqRemoteIFrameInterval.load() != 0u) {
        return true;
    }
    std::lock_guard<std::mutex> l(g_countNeedLock);
    if (g_countNeeded && static_cast<int32_t>(g_countNeededUntil - g_timeoutCount.load()) > 0) {
        return true;
    }
    // Dropping the flag matters because the count wraps: an old end left in force would look as if
    // it lay ahead again once the count had moved on by half its range.
    g_countNeeded = false;
    return false;
}

// Adds one tick despite its name; VioSeamSetTimeoutCount is the call that stores a given count.
int32_t VIO_LogicCtrlSetTimeoutCount()
{
    g_timeoutCount.fetch_add(1u);
    return 0;
}

uint32_t VIO_LogicCtrlGetTimeoutCount()
{
    return g_timeoutCount.load();
}

uint32_t VIO_LogicCtrlGetReqLocEncIFrameTimeInterval()
{
    return g_reqLocEncIFrameInterval.load();
}

uint32_t VIO_LogicCtrlGetReqRemoteIFrameTimeInterval()
{
    return g_reqRemoteIFrameInterval.load();
}

void VioSeamSetTimeoutCount(uint32_t count)
{
    g_timeoutCount.store(count);
}

// The timer is asked for after both intervals are stored, so the tick finds them in place. Zero
// turns a request off.
void VioSeamSetIFrameIntervals(uint32_t local, uint32_t remote)
{
    g_reqLocEncIFrameInterval.store(local);
    g_reqRemoteIFrameInterval.store(remote);
    VioMainWantLogicTimer();
}

// Asks for an I-frame whenever the count is a multiple of the interval: with a local interval of
// 50 that is at 50, 100, 150 and also at count 0. The two intervals are independent, so both
// requests can fall on one tick. A failed request is logged and not repeated before the next
// multiple.
int32_t VIO_LogicCtrlDealIFrameReqMsg()
{
    const uint32_t count = g_timeoutCount.load();
    const uint32_t local = g_reqLocEncIFrameInterval.load();
    const uint32_t remote = g_reqRemoteIFrameInterval.load();
    // The test for zero must stand first, as it keeps the remainder from dividing by zero; a
    // nonzero result of the request call counts as failure.
    if (local != 0u && count % local == 0u && JbxvForceEncOrDecReqIFrame(0u) != 0u) {
        VM_TRACE_ERR("reqLocEncIFrame failed. reqIFrameType[%d]", 0);
    }
    if (remote != 0u && count % remote == 0u && JbxvForceEncOrDecReqIFrame(1u) != 0u) {
        VM_TRACE_ERR("reqRemoteIFrame failed. reqIFrameType[%d]", 1);
    }
    return 0;
}

namespace {

// First and last AI output, both inclusive: with a nonzero state, 12 to 16 are accepted.
constexpr uint32_t kAiOutFirst = 12u;
constexpr uint32_t kAiOutLast = 16u;
constexpr uint16_t kMsgAiConnect = 0x2049u;

// The 24-byte body of the AI connect message.
struct AiConnectMsg {
    // One byte of state and three reserved bytes put the five 32-bit words at offset 4, which
    // gives 4 + 20 = 24 bytes. The order and size of the fields are part of the message, so sender
    // and receiver must agree on any change.
    uint8_t state;
    uint8_t reserved1[3];
    uint32_t imgType, inEngNo, unused, outEngNo, value;
};
static_assert(sizeof(AiConnectMsg) == 24, "the AI connect message");

}  // namespace

// Tells the image task about a connect or disconnect by message, and returns 1 on any failure. The
// result covers the sending, not what the receiver makes of the message.
int32_t VioLogicctrlSetAiPortConnectState(uint8_t state, uint32_t inEngNo, uint32_t outEngNo, uint32_t value)
{
    // The output is checked only for a nonzero state: output 17 with state 1 is refused, while
    // with state 0 it goes on, so a disconnect is not held up by its output number.
    if (state != 0u && (outEngNo < kAiOutFirst || outEngNo > kAiOutLast)) {
        return 1;
    }
    VM_TRACE_INFO("set ai port connect state[%d], inEngNo=%u outEngNo=%u", static_cast<int>(state), inEngNo, outEngNo);
    VM_LOG_INFO("set ai port connect state[%d], inEngNo=%u outEngNo=%u", static_cast<int>(state), inEngNo, outEngNo);
    const uint32_t imgType = VIO_LogicCtrlViGetImgType(inEngNo);
    if (imgType >= VIO_E_IMAGE_TYPE_BUTT) {
        VM_TRACE_ERR("get imgtype fail, outEngNo=%u", outEngNo);
        return 1;
    }
    auto *msg = static_cast<AiConnectMsg *>(
        JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, sizeof(AiConnectMsg), __func__, static_cast<uint32_t>(__LINE__)));
    if (msg == nullptr) {
        VM_TRACE_ERR("Get QMSG Buffer Fail");
        return 1;
    }
    *msg = AiConnectMsg{state, {}, imgType, inEngNo, 0u, outEngNo, value};
    // The message carries the buffer's address as a number and not its contents. That works
    // because sender and receiver are given the same local CPU.
    const TagJbxvSmsg request{1u, 1u, kMsgAiConnect, 0u, reinterpret_cast<uintptr_t>(msg), sizeof(AiConnectMsg)};
    const uint32_t cpu = JBXV_GetLocalCpuId();
    const int ret = JBXV_SendMsg(cpu, TASKIDX_VIO, cpu, TASKIDX_VIMG, request);
    // Once the send has succeeded this function no longer touches the buffer. On failure nobody
    // else will return it, so it is given back here with the same size and type it was taken with.
    if (ret != 0) {
        (void)JBXV_ReturnBuffer_FuncLine(msg, sizeof(AiConnectMsg), JBXV_BUFFER_QMSG, __func__,
                                         static_cast<uint32_t>(__LINE__));
        VM_TRACE_ERR("send vio connect to img fail, ret=%d", ret);
        return 1;
    }
    return 0;
}

// Returns 0 even when the OS call fails, so a caller cannot learn of the failure from the result;
// only the log shows it.
int32_t VIO_LogicCtrlSetOutputDisplayMode(uint32_t displayMode, uint8_t frameRate)
{
    VM_TRACE_INFO("VIO_LogicCtrlSetOutputDisplayMode displayMode[%d] frame[%u] enter", static_cast<int>(displayMode),
                  static_cast<uint32_t>(frameRate));
    if (VIO_SetOsOutputDisplayMode(displayMode, frameRate) != 0) {
        VIO_DBG("ERROR: VIO_SetOsOutputDisplayMode Error! displayMode:[%d] frame:[%u].", static_cast<int>(displayMode),
                static_cast<uint32_t>(frameRate));
        VM_LOG_ERR("VIO_SetOsOutputDisplayMode Error! displayMode:[%d] frame:[%u].", static_cast<int>(displayMode),
                   static_cast<uint32_t>(frameRate));
    } else {
        VM_TRACE_INFO("VIO_SetOsOutputDisplayMode Success! displayMode:[%d] frame:[%u].", static_cast<int>(displayMode),
                      static_cast<uint32_t>(frameRate));
    }
    VM_TRACE_INFO("Set displayMode[%d] frame[%u] end.", static_cast<int>(displayMode), static_cast<uint32_t>(frameRate));
    return 0;
}

// The acquire load pairs with the release store in the setter below, so a reader that sees a new
// value also sees what the writer did before storing it.
uint32_t VIO_LogicCtrlGetSetVoSrcType()
{
    return __atomic_load_n(&g_setVoSrcType, __ATOMIC_ACQUIRE);
}

uint32_t VIO_LogicCtrlGetSetViParamType()
{
    return __atomic_load_n(&g_setViParamType, __ATOMIC_ACQUIRE);
}

// Stores only on a change and returns the value asked for, not the previous one. Comparing and
// storing are two steps, so with two writers at once the last store wins. The next pointer rebuild
// overwrites the value with 0 or 1.
uint32_t VIO_LogicCtrlSetSetVoSrcType(uint32_t value)
{
    if (VIO_LogicCtrlGetSetVoSrcType() != value) {
        __atomic_store_n(&g_setVoSrcType, value, __ATOMIC_RELEASE);
    }
    return value;
}

// Works like the setter above. A value of 1 makes the pointer rebuild use delay 0 for all pictures
// that get an entry, and unlike the output type it is not reset there.
uint32_t VIO_LogicCtrlSetSetViParamType(uint32_t value)
{
    if (VIO_LogicCtrlGetSetViParamType() != value) {
        __atomic_store_n(&g_setViParamType, value, __ATOMIC_RELEASE);
    }
    return value;
}

// Hands the two wallpaper paths on in the record the lower call takes. A null parameter gives 1;
// otherwise the lower call's code is returned, with zero meaning success.
int32_t VioLogicCtrlSetDynamicWallpaper(const VIO_S_DYNAMIC_WALLPAPER *param)
{
    if (param == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "wallpaperParam");
        return 1;
    }
    VM_TRACE_INFO("Set Dynamic Wallpaper.");
    JbxvDynamicWallpaper paths;
    // The copies below are raw and take the destination's size, so a difference between the
    // records would read too far or cut a path; this stops the build instead.
    static_assert(sizeof paths.leftPath == sizeof param->leftPath && sizeof paths.rightPath == sizeof param->rightPath,
                  "the two records carry the same paths");
    std::memcpy(paths.leftPath, param->leftPath, sizeof paths.leftPath);
    std::memcpy(paths.rightPath, param->rightPath, sizeof paths.rightPath);
    const uint32_t ret = JbxvSetDynamicWallpaper(&paths);
    if (ret != 0u) {
        VM_LOG_ERR("set dynamic wallpaper path fail! ret[0x%x]", ret);
    }
    return static_cast<int32_t>(ret);
}
