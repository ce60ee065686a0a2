// The codec tasks: the start of VCODEC (timers, codec list, loader, records, plug-ins, the
// capability report), the entries and handlers of VCODEC, VENCIMG and VDECSTM, their dispatch
// tables and the codec timers.
#include "jbxv_codec_ctrl.h"

#include <pthread.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "demand_tick.h"
#include "jbxv_codec_api_adapt.h"
#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_codec_enc_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "jbxv_codec_uvc.h"
#include "video_codec_open_dynamic.h"
#include "jbxv_codec_common.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_device_info.h"
#include "vyra_video_msg_record.h"
#include "vyra_video_thread_pool.h"
#include "vyra_video_timer.h"

namespace {

// Counted in units of 10 ms, so 10 units give the 100 ms tick and 100 units the 1000 ms one.
constexpr uint32_t kTimer100MsTicks = 10u;
constexpr uint32_t kTimer1000MsTicks = 100u;
// Travels as ulParam1 of the start message and reaches the plug-ins as the first argument of init.
constexpr int kMaxColorDepth = 2;
constexpr unsigned kPoolCore = 12u;
constexpr unsigned kPoolMax = 40u;
constexpr unsigned kPoolKeepAliveMs = 10000u;

// The two flags cover different stages. This one is set once the libraries are loaded and the
// records initialised, before the plug-ins are started; g_codecStarted follows only when
// StartDecoders has succeeded as well. After a failed start the pair reads 1 and 0, and a further
// call of JBXV_CodecStartMediaResource tries the start again.
std::atomic<uint32_t> g_taskInit{0u};
std::atomic<uint32_t> g_codecStarted{0u};
// Created on first use by CodecPool and lent to the plug-ins through regThreadPool.
// JbxvCodecTaskExit takes it out and deletes it, so a plug-in must not use it after that.
std::atomic<JbxvThreadPool *> g_codecThreadPool{nullptr};
// Handed to every plug-in's init; holds 0.
uint32_t g_vbTblAddr = 0u;
// Entry 0 counts the runs of the 100 ms handler, entry 1 those of the 1000 ms handler.
std::atomic<uint32_t> g_timerRuns[2];

// The 100 ms and 1000 ms ticks serve the encoders, the decoders and the USB-camera streams
// (their rate figures, reports, rate control and pending key-frame requests); with none of them
// there is nothing to count, so the ticks are armed only while one exists.
JbxvDemandTick &Tick100Ms()
{
    // Built on the first call, which the language makes safe for several threads at once. The
    // object is deliberately left on the heap: a static object would be destroyed at process exit,
    // while another thread could still be calling Want or Settle on it.
    static JbxvDemandTick *tick = new JbxvDemandTick(
        kTimer100MsTicks, TASKIDX_VCODEC, JBXV_S_MESSAGE{TASKIDX_VCODEC, VIDEO_CODEC_100MS_TIMER, 0u, 0u, 0u});
    return *tick;
}

// Has the same lifetime as the tick of Tick100Ms but its own message id, so the two arm, settle
// and stop separately.
JbxvDemandTick &Tick1000Ms()
{
    static JbxvDemandTick *tick = new JbxvDemandTick(
        kTimer1000MsTicks, TASKIDX_VCODEC, JBXV_S_MESSAGE{TASKIDX_VCODEC, VIDEO_CODEC_1000MS_TIMER, 0u, 0u, 0u});
    return *tick;
}

// Read without the channels' locks: a tick that settles holds its own lock, which a creation
// path takes (through JbxvCodecTimerWant) while it holds a channel's.
bool CodecChannelsExist()
{
    // The answer is a snapshot taken record by record, and the first channel found ends the
    // search. A channel created behind the scan is not seen by it, which is why a creation path
    // also calls JbxvCodecTimerWant.
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        JbxvEncMgnt *e = JBXV_CodecGetEncMgntByIdx(i);
        if (e != nullptr && JbxvAtomicLoad(e->created) == 1u) {
            return true;
        }
    }
    for (uint32_t d = 0; d < JBXV_DEC_NUM; ++d) {
        JbxvDecMgnt *dec = JBXV_CodecGetDecMgntByIdx(d);
        // A record of stream type 2 is reported on by the air-encoder tick whether or not it
        // is decoding.
        if (dec != nullptr &&
            (JbxvAtomicLoad(dec->bIsActive) != 0u || JbxvAtomicLoad(dec->stProcCfgInfo.streamType) == 2u)) {
            return true;
        }
    }
    for (uint32_t n = 0; n < JBXV_UVC_STM_NUM; ++n) {
        JbxvCodecUvcMgnt *u = JbxvCodecGetUvcMgnt(n);
        if (u != nullptr && __atomic_load_n(&u->active, __ATOMIC_ACQUIRE) != 0u) {
            return true;
        }
    }
    return false;
}

// The handler that was installed before the codec task's own, given back when it fires.
std::mutex g_newHandlerLock;
// Stays null when the host had no handler. It is read and written only under g_newHandlerLock.
std::new_handler g_hostNewHandler = nullptr;

using MsgHandler = void (*)(JBXV_S_MESSAGE *);
// An entry with a null handler still matters: JBXV_CodecMsgCtrl offers a message to
// JbxvCodecEncMsgCtrl only if its id is listed here, and an unlisted id goes straight to
// UnknownMsg. The search stops at the first match, so an id must appear only once.
struct CodecMsgEntry {
    uint16_t msgId;
    MsgHandler handler; // null: built with the part that owns the message
};

// Searched by id. The handlers of encoder and decoder management, USB-camera streams and
// wallpapers join this table with those parts.
const CodecMsgEntry kCodecMsgTable[] = {
    {0x6000u, nullptr}, // MSG_APP_STMPROC_M3_CREATE_ENC
    {0x2062u, nullptr}, // VIDEO_OSLINK_NOTIFY_CREATE_ENC
    {0x6001u, JBXV_CodecDealCreateDecMsg}, // MSG_APP_STMPROC_M3_CREATE_DEC
    {0x002Eu, JBXV_CodecDealStartDecMsg}, // decoder start
    {0x6002u, nullptr}, // MSG_APP_STMPROC_M3_DELETE_ENC
    {0x6003u, JBXV_CodecDealDeleteDecMsg}, // MSG_APP_STMPROC_M3_DELETE_DEC
    {0x6004u, JBXV_CodecDealPauseDecMsg}, // MSG_APP_STMPROC_M3_PAUSE_DEC
    {VIDEO_CODEC_100MS_TIMER, JBXV_CodecDeal100MsTimerMsg},
    {VIDEO_CODEC_1000MS_TIMER, JBXV_CodecDeal1000MsTimerMsg},
    {0x6005u, nullptr}, // MSG_APP_STMPROC_M3_SET_ENC_FRAME_RATE
    {0x6006u, nullptr}, // MSG_APP_STMPROC_M3_SET_ENC_BAND_RATE
    {0x6007u, nullptr}, // MSG_APP_STMPROC_M3_IFRAME_REQ
    {0x6008u, nullptr}, // MSG_APP_STMPROC_M3_SET_IFRAME_INTERVAL
    {0x601Eu, nullptr}, // MSG_STMPROC_M3_SET_SEC_ENC_PARAMS
    {0x6009u, JBXV_CodecDealFreezeDecMsg}, // MSG_APP_STMPROC_M3_FREEZE_DEC
    {0x600Au, nullptr}, // MSG_APP_STMPROC_M3_UPDATE_ENC
    {0x600Bu, JBXV_CodecDealUpdateDecMsg}, // MSG_APP_STMPROC_M3_UPDATE_DEC
    {0x6011u, JBXV_CodecDealSetDecNeedReportMsg}, // MSG_APP_M3_SET_DEC_NEED_REPORT
    {0x600Cu, JBXV_CodecSetDecOutputModeMsg}, // MSG_APP_STMPROC_SET_DEC_OUTPUT_MODE
    {0x6016u, JBXV_CodecSetDecSecCapMsg}, // MSG_APP_STMPROC_SET_DEC_SEC_CAP
    {0x601Cu, nullptr}, // MSG_APP_STMPROC_SET_ENC_START_FLAG
    {0x205Cu, nullptr}, // VIDEO_START_UVC
    {0x205Du, nullptr}, // VIDEO_STOP_UVC
    {0x205Eu, nullptr}, // VIDEO_UVC_REQ_I_FRAME
    {0x205Bu, nullptr}, // VIDEO_MODIFY_UVC_PARAMS
    {0x205Fu, nullptr}, // VIDEO_UVC_NOTIFY_PRI_PROTO
    {0x2060u, nullptr}, // VIDEO_UVC_SET_MTU
    {0x600Du, JBXV_CodecDealSetWallpaperMsg}, // MSG_APP_STMPROC_SET_WALLPAPER_STM
    {0x600Eu, JBXV_CodecDealCreateWallpaperMsg}, // MSG_APP_STMPROC_CREATE_WP_DEC
    {0x600Fu, JBXV_CodecDealDeleteWallpaperMsg}, // MSG_APP_STMPROC_DELETE_WP_DEC
    {0x6012u, nullptr}, // MSG_APP_STMPROC_SET_IS_AUX_DELAY
    {0x6013u, JBXV_CodecSetDecDiscardModeMsg}, // MSG_APP_STMPROC_SET_DEC_DISCARD_MODE
    // The deferred software re-create runs on this task, never on a thread of its own.
    {VIDEO_CODEC_SW_RECREATE_TIMER, JbxvCodecDealSwReCreateTimerMsg},
};
// Adding or removing an entry breaks the build until this count is changed too, so an entry cannot
// get lost unnoticed.
static_assert(sizeof kCodecMsgTable / sizeof kCodecMsgTable[0] == 33, "VCODEC dispatch table");

// VENCIMG: index = id - 0x2044 (image, web-capture MJPEG image, USB-camera image); VDECSTM:
// received frames and wallpaper frames. Their handlers join with the image and decoder paths.
const MsgHandler kEncImgTable[3] = {JBXV_CodecDealEncImgMsg, JBXV_CodecDealEncMjpegImgMsg,
                                       JbxvCodecDealUvcImgMsg};
// These ids are not consecutive (0x601D and 0x6010), so the table is searched by id instead of
// being indexed like kEncImgTable.
const CodecMsgEntry kDecStmTable[] = {
    {MSG_APP_STMPROC_DEC_PACKET, JBXV_CodecDealDecPacketMsg},
    {MSG_APP_STMPROC_DEC_WP_STM, JBXV_CodecDealDecOneFrameWPStmMsg},
};

// Keeps two cases apart: a known id without a handler leaves only a debug trace, while an id found
// in no table is reported as an error by UnknownMsg.
void RunOrNote(const char *task, MsgHandler handler, JBXV_S_MESSAGE *msg)
{
    if (handler != nullptr) {
        handler(msg);
        return;
    }
    VM_TRACE_DEBUG("%s MsgID = %u has no handler in this build.", task, static_cast<uint32_t>(msg->usMsgID));
}

void UnknownMsg(const char *task, const JBXV_S_MESSAGE *msg)
{
    CODEC_LOG_ERR("%s Recv Msg ERR!,MsgID = %u.", task, static_cast<uint32_t>(msg->usMsgID));
}

// The codec task's start message, also used when a start message arrives later.
JBXV_S_MESSAGE StartMessage()
{
    JBXV_S_MESSAGE msg;
    std::memset(&msg, 0, sizeof msg);
    // JBXV_CodecStartMediaResource reads this back as the maximum colour depth; the fields left at
    // zero are not used by it.
    msg.ulParam1 = static_cast<uintptr_t>(kMaxColorDepth);
    return msg;
}

// Returns the existing pool or creates it, and gives null when the memory for it cannot be had;
// the caller turns null into result 1. The load and the store are separate steps, so the first
// call must not run on two threads at once.
JbxvThreadPool *CodecPool()
{
    JbxvThreadPool *pool = g_codecThreadPool.load();
    if (pool == nullptr) {
        pool = new (std::nothrow) JbxvThreadPool(kPoolCore, kPoolMax, kPoolKeepAliveMs);
        if (pool != nullptr) {
            g_codecThreadPool.store(pool);
        }
    }
    return pool;
}

// Starts the encoder slots one by one. A slot without a function table, init or regThreadPool is
// passed over, so one absent encoder does not stop the others. A failing init is only traced, and
// the slot still receives the pool and the capability callback. There is no result: encoders
// cannot make the media start fail.
void StartEncoders(const VyraVideoDlopen *dl, JbxvThreadPool *pool, int maxColorDepth)
{
    for (uint32_t t = 0; t < VYRA_VIDEO_CODEC_SLOT_NUM; ++t) {
        VideoCodecDynamicFun fun;
        // The members are looked at only after the loader has returned 0, so the order of these
        // tests matters.
        if (dl->UseEncDynamicFunction(static_cast<VyraVideoCodecTypes>(t), &fun) != 0 || fun.init == nullptr ||
            fun.regThreadPool == nullptr) {
            continue;
        }
        if (fun.init(maxColorDepth, &g_vbTblAddr, static_cast<int>(t)) != 0) {
            VM_TRACE_DEBUG("Init encoder failed. maxColorDepth[%d] g_vbTblAddr[%#x]", maxColorDepth, g_vbTblAddr);
        }
        (void)fun.regThreadPool(pool);
        // This member is optional: an encoder plug-in without it is used all the same and just has
        // no way to call JBXV_ReportHardEncodeCapReady.
        if (fun.setCapReport != nullptr) {
            (void)fun.setCapReport(JBXV_ReportHardEncodeCapReady);
        }
    }
}

// Stricter than StartEncoders: a decoder slot that has a function table but no regThreadPool ends
// the start with 1. If that happens at slot 3, the loaded slots among 0 to 2 have already had init
// and the pool, slots 4 and up are not reached, and g_codecStarted stays 0.
int StartDecoders(const VyraVideoDlopen *dl, JbxvThreadPool *pool, int maxColorDepth)
{
    for (uint32_t t = 0; t < VYRA_VIDEO_CODEC_SLOT_NUM; ++t) {
        VideoCodecDynamicFun fun;
        if (dl->UseDecDynamicFunction(static_cast<VyraVideoCodecTypes>(t), &fun) != 0) {
            continue;
        }
        if (fun.init(maxColorDepth, &g_vbTblAddr, static_cast<int>(t)) != 0) {
            VM_TRACE_DEBUG("Init decoder failed. maxColorDepth[%d] g_vbTblAddr[%#x]", maxColorDepth, g_vbTblAddr);
        }
        if (fun.regThreadPool == nullptr) {
            CODEC_LOG_ERR("%s is NULL!", "dyFun.regThreadPool");
            return 1;
        }
        (void)fun.regThreadPool(pool);
    }
    return 0;
}

// The ability of every slot, encoder slots first, into the 1216-byte area.
void CollectAbilities(const VyraVideoDlopen *dl, uint8_t *area)
{
    // One loop covers both halves of the area. With 8 slots, i = 10 is decoder slot 10 % 8 = 2,
    // and its ability of 1216 / 16 = 76 bytes goes to offset 10 * 76 = 760.
    for (uint32_t i = 0; i < 2u * VYRA_VIDEO_CODEC_SLOT_NUM; ++i) {
        bool enc = i < VYRA_VIDEO_CODEC_SLOT_NUM;
        uint32_t t = i % VYRA_VIDEO_CODEC_SLOT_NUM;
        VideoCodecDynamicFun fun;
        int rc = enc ? dl->UseEncDynamicFunction(static_cast<VyraVideoCodecTypes>(t), &fun)
                     : dl->UseDecDynamicFunction(static_cast<VyraVideoCodecTypes>(t), &fun);
        if (rc != 0 || fun.getAbility == nullptr) {
            VM_TRACE_DEBUG(enc ? "Get enc capability skip codecType[%u]" : "Get dec capability skip codecType[%u]", t);
            // The slot's place in the area is left as the caller zeroed it. The later slots do not
            // move up, so a reader can rely on the position alone.
            continue;
        }
        VyraVideoCodecAbility ability;
        // Fields the plug-in does not fill in go out as zero instead of stack contents.
        std::memset(&ability, 0, sizeof ability);
        if (fun.getAbility(&ability) != 0) {
            VM_TRACE_ERR(enc ? "Get enc capability failed codecType[%u]" : "Get dec capability failed codecType[%u]",
                         t);
        }
        std::memcpy(area + i * sizeof ability, &ability, sizeof ability);
    }
}

// The three task functions ignore this result and go on to their message routine whatever it is.
int TaskWaitQueues()
{
    return JBXVScIsInit(static_cast<int>(VYRA_VIDEO_QUEUE_WAIT_POLLS));
}

// A task message out of a bus message; false when it is not one.
bool ParseTaskMsg(TagMsgBlock *msg, JBXV_S_MESSAGE *view)
{
    // Cleared before the parse, so a field the parser does not set reads as zero in the handlers.
    // A null message is treated like one that cannot be parsed.
    std::memset(view, 0, sizeof *view);
    if (msg == nullptr || ParseSimpleMsg(msg, view) != 0) {
        VM_TRACE_ERR("failed to parse or adapt message.");
        return false;
    }
    return true;
}

// An encoder, decoder, camera stream or wallpaper decoder that still exists in a plug-in.
bool AnyCodecInstance()
{
    // Decides whether the libraries may be unloaded, which is a different question from
    // CodecChannelsExist: wallpaper decoders count here, because they hold plug-in code in use,
    // while a record that merely has stream type 2 without being active does not.
    for (uint32_t i = 0; i < JBXV_ENC_NUM; ++i) {
        if (JBXV_CodecGetEncMgntByIdx(i)->created != 0u) {
            return true;
        }
    }
    for (uint32_t i = 0; i < JBXV_DEC_NUM; ++i) {
        if (JbxvAtomicLoad(JBXV_CodecGetDecMgntByIdx(i)->bIsActive) != 0u) {
            return true;
        }
    }
    for (uint32_t i = 0; i < JBXV_UVC_STM_NUM; ++i) {
        if (JbxvCodecGetUvcMgnt(i)->active != 0u) {
            return true;
        }
    }
    for (int loc = 0; loc < static_cast<int>(JBXV_WALLPAPER_NUM); ++loc) {
        if (JBXV_GetWallpaperDecMnt(loc)->bIsActive != 0u) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The report is a plain byte copy with this fixed length, 2 * 8 * 76 = 1216. A change to the slot
// count or to the ability structure has to be matched in JBXV_CODEC_CAP_LEN, or CollectAbilities
// would write past the area.
static_assert(JBXV_CODEC_CAP_LEN == 2u * VYRA_VIDEO_CODEC_SLOT_NUM * sizeof(VyraVideoCodecAbility),
              "capability area");

uint32_t JBXV_GetCodecTaskInitFlag(void)
{
    return g_taskInit.load();
}

void JBXV_SetCodecTaskInitFlag(uint32_t value)
{
    g_taskInit.store(value);
}

uint32_t JBXV_CodeciMediaGetInitFlag(void)
{
    return g_codecStarted.load();
}

void JBXV_CodeciMediaSetInitFlag(uint32_t value)
{
    g_codecStarted.store(value);
}

JbxvThreadPool *Jbxv_GetCodecThreadPool(void)
{
    return g_codecThreadPool.load();
}

// Clears only the task flag. g_codecStarted keeps its value, so an init run again after a
// successful start reloads the records but gets 0 back from JBXV_CodecStartMediaResource without
// calling the plug-ins' init again.
void JbxvCodecSeamResetInit()
{
    g_taskInit.store(0u);
}

// An index above 1 gives 0 instead of reading past the two counters.
uint32_t JbxvCodecSeamTimerRuns(uint32_t which)
{
    return which < 2u ? g_timerRuns[which].load() : 0u;
}

// operator new calls the installed handler in a loop until memory is found, the handler throws or
// none is installed. A handler that only logged and returned would therefore be called without
// end; putting the host's handler back is what lets the loop move on. It also means this message
// is logged once per installation.
void JBXV_CodecNewHandler(void)
{
    VM_TRACE_ERR("Lack of system memory!");
    VM_LOG_ERR("Lack of system memory!");
    // The host's handler takes over again (null when it had none): the failing allocation
    // then goes on as the host would have it.
    std::lock_guard<std::mutex> g(g_newHandlerLock);
    (void)std::set_new_handler(g_hostNewHandler);
}

// Runs the set-up in the order its parts depend on: timers, library list, loader, records, then
// the plug-ins and the capability report. A failure up to the loader returns with g_taskInit still
// unset, so the next call goes through all the steps again.
void JBXV_CodecTaskInit(void)
{
    {
        std::lock_guard<std::mutex> g(g_newHandlerLock);
        std::new_handler previous = std::set_new_handler(JBXV_CodecNewHandler);
        // On a repeated call the handler found may be the codec's own. Saving that as the host's
        // would make JBXV_CodecNewHandler reinstall itself, and a failing allocation would then
        // loop for ever.
        if (previous != JBXV_CodecNewHandler) {
            g_hostNewHandler = previous;
        }
    }
    // Tested after the handler was installed, so a repeated call still puts the codec's handler
    // back in place if it has fired in the meantime.
    if (g_taskInit.load() == 1u) {
        return;
    }
    (void)JBXV_CODEC_InitialMsgRecord();
    if (JBXV_CodecCreateTimer() != 0) {
        CODEC_LOG_ERR("%s is Invalid!", "ret");
        return;
    }
    char path[VYRA_VIDEO_CODEC_LIB_NAME_LEN];
    if (JBXV_XmlGetFullPath(GetVideoConfigPath().c_str(), VYRA_VIDEO_CODEC_LIB_XML, path, sizeof path) != 0) {
        CODEC_LOG_ERR("%s is Invalid!", "ret");
        return;
    }
    // Has to come before the start of the media resources, since StartEncoders, StartDecoders and
    // CollectAbilities all get their function tables from the loader.
    if (JbxvCodecInitDlopen(path) != 0) {
        CODEC_LOG_ERR("%s is Invalid!", "sRet");
        return;
    }
    JBXV_CodecInitAllEncInfo();
    JBXV_CodecInitAllDecInfo();
    JbxvCodecInitUvcInfo();
    JbxvCodecInitWallpaperInfo();
    g_taskInit.store(1u);
    JBXV_S_MESSAGE start = StartMessage();
    int rc = JBXV_CodecStartMediaResource(&start);
    // A failed start is logged but does not end the init: the capability report is still sent, and
    // g_taskInit remains 1.
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_START_MEDIA_RES FAIL! ret[0x%08x]", static_cast<uint32_t>(rc));
    }
    JBXV_GetCodecCapability();
    VM_TRACE_INFO("JBXV_CodecTaskInit OK!");
    VM_LOG_INFO("JBXV_CodecTaskInit OK!");
}

int JBXV_CodecStartMediaResource(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "msg");
        return 1;
    }
    // Makes a repeated start harmless: once a start has succeeded, later ones return 0 and the
    // plug-ins are not initialised a second time.
    if (g_codecStarted.load() == 1u) {
        VM_TRACE_DEBUG("CodeciMedia has inited");
        return 0;
    }
    // The pool must exist before the first plug-in is started, because regThreadPool hands over
    // its pointer. It is kept when a later step fails, and the next attempt uses it again.
    JbxvThreadPool *pool = CodecPool();
    if (pool == nullptr) {
        CODEC_LOG_ERR("%s is Invalid!", "g_codecThreadPool");
        return 1;
    }
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dlhandle");
        return 1;
    }
    int maxColorDepth = static_cast<int>(msg->ulParam1);
    StartEncoders(dl, pool, maxColorDepth);
    if (StartDecoders(dl, pool, maxColorDepth) != 0) {
        return 1;
    }
    // Reached only when both sides have been gone through, so a start that failed among the
    // decoders can be repeated.
    g_codecStarted.store(1u);
    return 0;
}

void JBXV_CodecStartMediaResourceMsg(JBXV_S_MESSAGE *msg)
{
    int rc = JBXV_CodecStartMediaResource(msg);
    if (rc != 0) {
        CODEC_LOG_ERR("MSG_APP_STMPROC_START_MEDIA_RES FAIL! ret[0x%08x]", static_cast<uint32_t>(rc));
    }
}

// Given to the encoder plug-ins as a callback by StartEncoders, so it may be called from outside
// the codec tasks. It only writes a trace and touches no shared state.
void JBXV_ReportHardEncodeCapReady(int ready)
{
    VM_TRACE_INFO("hard encode capability ready[%d]", ready);
}

// Gathers the abilities in a local area first and takes a message buffer only afterwards, then
// sends it to VCTL on the same CPU. Each failure is logged and ends the report; the caller is not
// told.
void JBXV_GetCodecCapability(void)
{
    VM_TRACE_INFO("%s enter.", __func__);
    const VyraVideoDlopen *dl = GetDlHandle();
    if (dl == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "dlhandle");
        return;
    }
    uint8_t area[JBXV_CODEC_CAP_LEN];
    // Slots that CollectAbilities skips stay zero, which is how an absent codec appears in the
    // report.
    std::memset(area, 0, sizeof area);
    CollectAbilities(dl, area);
    void *buf = JBXV_GetBuffer_FuncLine(JBXV_BUFFER_QMSG, JBXV_CODEC_CAP_LEN, __func__, __LINE__);
    if (buf == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "capBuffer");
        return;
    }
    std::memcpy(buf, area, sizeof area);
    VM_TRACE_INFO("%s send msg.", __func__);
    TagJbxvSmsg req;
    std::memset(&req, 0, sizeof req);
    // Marks ulParam1 as a buffer of the kind named in the next field; that kind must be the one
    // the buffer was taken with.
    req.ulWithData = 1u;
    req.ulBuffType = JBXV_BUFFER_QMSG;
    req.usMsgID = VIDEO_CODEC_MAIN_CAPABILITY;
    req.ulParam1 = reinterpret_cast<uintptr_t>(buf);
    req.ulParam2 = JBXV_CODEC_CAP_LEN;
    uint32_t cpu = JBXV_GetLocalCpuId();
    // The buffer belongs to this function until the send succeeds. On failure it is given back
    // here with the same length and kind; after a success it goes with the message and must not be
    // touched or returned any more.
    if (JBXV_SendMsg(cpu, TASKIDX_VCODEC, cpu, TASKIDX_VCTL, req) != 0) {
        CODEC_LOG_ERR("Send message failed");
        (void)JBXV_ReturnBuffer_FuncLine(buf, JBXV_CODEC_CAP_LEN, JBXV_BUFFER_QMSG, __func__, __LINE__);
        return;
    }
    VM_TRACE_INFO("%s Ok.", __func__);
}

int JBXV_CodecCreateTimer(void)
{
    (void)Tick100Ms().Enable(CodecChannelsExist);
    (void)Tick1000Ms().Enable(CodecChannelsExist);
    VM_TRACE_INFO("Codec create timer succeed");
    return 0;
}

int JBXV_CodecDeleteTimer(void)
{
    if (Tick100Ms().Disable()) {
        VM_TRACE_INFO("delete VIDEO_CODEC_100MS_TIMER timer, ret[%d].", 0);
    }
    if (Tick1000Ms().Disable()) {
        VM_TRACE_INFO("delete VIDEO_CODEC_1000MS_TIMER timer, ret[%d].", 0);
    }
    return 0;
}

// The two ticks are tried independently: if the first cannot be armed, that is logged and the
// second is still attempted. The caller gets no result, so creating a channel does not fail
// because of a tick.
void JbxvCodecTimerWant(void)
{
    int rc = Tick100Ms().Want();
    if (rc != 0) {
        CODEC_LOG_ERR("Err[%d] to create VIDEO_CODEC_100MS_TIMER timer.", rc);
    }
    rc = Tick1000Ms().Want();
    if (rc != 0) {
        CODEC_LOG_ERR("Err[%d] to create VIDEO_CODEC_1000MS_TIMER timer.", rc);
    }
}

bool JbxvCodecSeamTimerArmed(uint32_t which)
{
    // Any index other than 0 and 1 answers false.
    return which == 0u ? Tick100Ms().Armed() : which == 1u ? Tick1000Ms().Armed() : false;
}

// The periodic work of the USB-camera streams, the encoders and the decoders joins these two
// handlers with those parts.
void JBXV_CodecDeal100MsTimerMsg(JBXV_S_MESSAGE *)
{
    g_timerRuns[0].fetch_add(1u);
    // The decoders' periodic work comes before the settling, so the tick on which the last channel
    // is found gone still does one final pass.
    JbxvCodecDecTimerTick();
    Tick100Ms().Settle(CodecChannelsExist);
}

void JBXV_CodecDeal1000MsTimerMsg(JBXV_S_MESSAGE *)
{
    g_timerRuns[1].fetch_add(1u);
    // The state from before Settle is kept to recognise the one run in which the tick goes to
    // sleep. A timer message handled when the tick is already asleep finds wasArmed false and does
    // not release the cached memory again.
    const bool wasArmed = Tick1000Ms().Armed();
    Tick1000Ms().Settle(CodecChannelsExist);
    if (wasArmed && !Tick1000Ms().Armed()) {
        // The last channel is gone (a share stopped): what it held goes back to the system.
        (void)VideoMemPoolReleaseCached();
    }
}

// Dispatches in two stages: the id must be in the table, then the encoder side is asked first, and
// only a message it declines goes to the table's handler. For 0x6000, whose handler is null, this
// means it is either taken by JbxvCodecEncMsgCtrl or just noted in the debug trace.
void JBXV_CodecMsgCtrl(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "msg");
        return;
    }
    for (const CodecMsgEntry &e : kCodecMsgTable) {
        if (e.msgId == msg->usMsgID) {
            if (JbxvCodecEncMsgCtrl(msg)) {
                return;
            }
            RunOrNote("VCODEC", e.handler, msg);
            return;
        }
    }
    UnknownMsg("VCODEC", msg);
}

void JBXV_EncImgMsgCtrl(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "msg");
        return;
    }
    VM_TRACE_DEBUG("Receive message, Id = %u", static_cast<uint32_t>(msg->usMsgID));
    // The subtraction is unsigned, so an id below 0x2044 wraps to a huge index; the test below
    // rejects it along with ids above 0x2046. For example, 0x2045 gives index 1, the web-capture
    // MJPEG handler, and 0x2047 gives 3 and is reported as unknown.
    uint32_t index = static_cast<uint32_t>(msg->usMsgID) - VIDEO_ENC_IMG_FIRST;
    if (msg->usMsgID < VIDEO_ENC_IMG_FIRST || index >= 3u) {
        UnknownMsg("VENCIMG", msg);
        return;
    }
    RunOrNote("VENCIMG", kEncImgTable[index], msg);
}

void JBXV_DecStmMsgCtrl(JBXV_S_MESSAGE *msg)
{
    if (msg == nullptr) {
        CODEC_LOG_ERR("%s is NULL!", "msg");
        return;
    }
    VM_TRACE_INFO("Receive message, Id = %u", static_cast<uint32_t>(msg->usMsgID));
    for (const CodecMsgEntry &e : kDecStmTable) {
        if (e.msgId == msg->usMsgID) {
            RunOrNote("VDECSTM", e.handler, msg);
            return;
        }
    }
    UnknownMsg("VDECSTM", msg);
}

// Body of the VCODEC task. The init runs before the message routine is entered, so the records and
// function tables have been set up, where that succeeded, by the time this task handles its first
// message.
int JBXV_CODECTask(TASK_INFO *)
{
    (void)pthread_setname_np(pthread_self(), "VCODEC_TASK");
    (void)TaskWaitQueues();
    JBXV_CodecTaskInit();
    (void)VyraVideoAddInfo();
    VyraVideoSetTaskInitStatus("VCODEC", 1u);
    // A non-zero result is only traced; the clean-up below runs either way.
    if (OsMsgTaskRoutineByName("VCODEC") != 0u) {
        VM_TRACE_INFO("init routine codec fail");
    }
    JbxvCodecTaskExit();
    VM_LOG_INFO("exit codec task!.");
    return 0;
}

// Takes things down in reverse: first the ticks, then the thread pool, last the libraries. The
// pool has to be shut down before the unload because its threads may be executing plug-in code,
// which disappears with the library.
void JbxvCodecTaskExit(void)
{
    (void)JBXV_CodecDeleteTimer();
    if (AnyCodecInstance()) {
        // Plug-in threads of a live instance may still run library code: the libraries stay.
        VM_LOG_INFO("codec instances remain, codec libraries stay loaded");
        return;
    }
    // Swapping in null first means Jbxv_GetCodecThreadPool no longer hands out the pool while it
    // is being shut down, and a second call finds nothing to delete.
    JbxvThreadPool *pool = g_codecThreadPool.exchange(nullptr);
    if (pool != nullptr) {
        pool->shutdown();
        delete pool;
    }
    JbxvCodecDeInitDlopen();
    VM_LOG_INFO("codec libraries unloaded");
}

int JBXV_CODECHandler(TagMsgBlock *msg)
{
    // Lives on the stack for this call only. A handler that leaves work for later has to copy what
    // it needs and must not keep the pointer.
    JBXV_S_MESSAGE view;
    if (!ParseTaskMsg(msg, &view)) {
        return 1;
    }
    JBXV_CodecMsgCtrl(&view);
    // 0 says only that the message could be parsed. An unknown id or a failure inside a handler is
    // logged further down and does not show in this result.
    return 0;
}

// Does no codec set-up of its own: the libraries, records and plug-ins come from
// JBXV_CodecTaskInit on the VCODEC task. Unlike the other two tasks it sets no task init status.
int JBXV_ENCIMGTask(TASK_INFO *)
{
    (void)pthread_setname_np(pthread_self(), "VENCIMG_TASK");
    (void)TaskWaitQueues();
    (void)VyraVideoAddInfo();
    if (OsMsgTaskRoutineByName("VENCIMG") != 0u) {
        VM_TRACE_INFO("init routine encimg fail");
    }
    VM_LOG_INFO("exit encimg task!.");
    return 0;
}

int JBXV_ENCIMGHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view;
    if (!ParseTaskMsg(msg, &view)) {
        return 1;
    }
    JBXV_EncImgMsgCtrl(&view);
    return 0;
}

int JBXV_DECSTMTask(TASK_INFO *)
{
    (void)pthread_setname_np(pthread_self(), "VDECSTM_TASK");
    (void)TaskWaitQueues();
    (void)VyraVideoAddInfo();
    // The status is registered as "VDEC", while the message routine below uses the name "VDECSTM";
    // a search for the one will not find the other.
    VyraVideoSetTaskInitStatus("VDEC", 1u);
    if (OsMsgTaskRoutineByName("VDECSTM") != 0u) {
        VM_TRACE_INFO("init routine decstm fail");
    }
    VM_LOG_INFO("exit decstm task!.");
    return 0;
}

// Follows the same contract as JBXV_CODECHandler: 1 for a message that cannot be parsed, otherwise
// 0 whatever the frame handler did with it.
int JBXV_DECSTMHandler(TagMsgBlock *msg)
{
    JBXV_S_MESSAGE view;
    if (!ParseTaskMsg(msg, &view)) {
        return 1;
    }
    JBXV_DecStmMsgCtrl(&view);
    return 0;
}
