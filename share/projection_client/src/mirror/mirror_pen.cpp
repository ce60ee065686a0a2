/*
 * The presentation pen of reverse control (device message 41006): the device's pen moves the
 * pointer to its place, and the keys Ctrl+A (and Ctrl+P when a pen is seen on the shared screen)
 * switch the presentation program to the arrow or the pen; 200 ms later the pen is checked again
 * and the device is told (client message 43000).
 *
 * The keys go to whatever window has the focus on this computer, so they are typed only while the
 * device's reverse control of this computer is running, and every injection is logged; otherwise
 * the message is ignored.
 */
#include <json/json.h>

#include <atomic>
#include <mutex>
#include <string>

#include "ctrl_frame.h"
#include "ctrl_frame_bytes.h"
#include "mirror_session.h"
#include "projection_client_internal.h"
#include "session_links.h"
#include "vyra_desktop.h"
#include "vyra_os_timer.h"

namespace {

constexpr uint32_t kVkControl = 0x11u;
constexpr uint32_t kVkA = 'A';
constexpr uint32_t kVkP = 'P';
constexpr uint32_t kPenCheckMs = 200u;
constexpr uint32_t kMoveBelowCount = 2u;

struct PenState {
    std::mutex lock;
    OsRelTimerHandle timer = nullptr;
    int32_t penType = 0;     /* the pen type seen when the keys went out */
    bool holdTimer = false;  /* tests: the check is run by hand */
    uint32_t heldInterval = 0;
};

PenState &Pen()
{
    static PenState *p = new PenState; /* the timer thread may call in until exit */
    return *p;
}

std::atomic<MirrorPenKeySender> g_keySender{nullptr};

int SendKeys(const VyraDeskKey *keys, size_t count)
{
    MirrorPenKeySender sender = g_keySender.load();
    return sender != nullptr ? sender(keys, count) : VyraDeskSendKeys(keys, count);
}

void StartPenCheck()
{
    PenState &p = Pen();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.holdTimer) {
        p.heldInterval = kPenCheckMs;
        return;
    }
    if (p.timer == nullptr) {
        p.timer = OsCreateRelTimerM(MirrorPenCheckTimerProc, OS_RELTIMER_MODE_ONCE, __LINE__, __FILE__);
        if (p.timer == nullptr) {
            PC_LOGE("createreltimer penCheckTimer fail");
            return;
        }
    }
    const int32_t ret = OsStartRelTimer(p.timer, kPenCheckMs, nullptr);
    if (ret != 0) {
        PC_LOGE("StartRelTimer penCheckTimer fail: 0x%x", static_cast<uint32_t>(ret));
    }
}

}  // namespace

uint32_t ReverseCtrlMouseToPpt(const uint8_t *data, uint32_t length, uint32_t, uint32_t)
{
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("get tcp param fail");
        return 1u;
    }
    if (data == nullptr || length < sizeof(uint32_t)) {
        PC_LOGE("pData is nullptr");
        return 1u;
    }
    if (!ProjectionClientReverseCtrlRunning()) {
        PC_LOGW("[41006] reverse control is not running: no keys are typed");
        return 0u;
    }
    const uint32_t count = CtrlReadLe32(data);
    if (count < kMoveBelowCount) {
        ReverseCtrlMoveMouseToPos();
        PC_LOGI("ReverseCtrlMouseToPpt num(%d)", static_cast<int>(count));
    }
    const int32_t pen = ProjectionClientCheckPenType();
    {
        std::lock_guard<std::mutex> guard(Pen().lock);
        Pen().penType = pen;
    }
    PC_LOGI("ProjectionClientCheckPenType ret %d %d %d", static_cast<int>(pen), static_cast<int>(count),
            static_cast<int>(length));
    VyraDeskKey keys[6];
    size_t n = 0;
    keys[n++] = {kVkControl, 1};
    keys[n++] = {kVkA, 1};
    if (pen != 0) {
        keys[n++] = {kVkP, 1};
        keys[n++] = {kVkP, 0};
    }
    keys[n++] = {kVkA, 0};
    keys[n++] = {kVkControl, 0};
    const int typed = SendKeys(keys, n);
    PC_LOGI("[41006] typed Ctrl+A%s for the presentation pen, ret %d", pen != 0 ? "+P" : "", typed);
    StartPenCheck();
    return 0u;
}

void MirrorPenCheckTimerProc(void *)
{
    const int32_t now = ProjectionClientCheckPenType();
    PC_LOGI("ProjectionClientCheckPenType ret %d", static_cast<int>(now));
    int32_t before = 0;
    OsRelTimerHandle timer = nullptr;
    {
        std::lock_guard<std::mutex> guard(Pen().lock);
        before = Pen().penType;
        timer = Pen().timer;
        Pen().timer = nullptr;
    }
    if (timer != nullptr) {
        (void)OsFreeRelTimer(timer);
    }
    if (ProjectionClientGetTcpClientGlbMngr() == nullptr) {
        PC_LOGE("get tcp param fail");
        return;
    }
    Json::Value doc(Json::objectValue);
    doc["result"] = ((before != 0 && now != 0) || before == now) ? 1u : 0u;
    doc["status"] = now == 0 ? 1u : 0u;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    const std::string text = Json::writeString(builder, doc);
    const uint32_t ret = ProjectionClientSentTlsCtrlMessage(CTRL_MSG_CLT_PEN_TYPE_REPORT, 0u,
                                                            static_cast<uint32_t>(text.size()), text.data());
    if (ret != 0u) {
        PC_LOGE("[43000] ProjectionClientSentTlsCtrlMessage fail, ret = %u", ret);
    }
}

void MirrorPenRegisterHandlers(void)
{
    if (CtrlFrameRegisterHandler(CTRL_MSG_DEV_PRESENTATION_PEN_EVENT, ReverseCtrlMouseToPpt) != 0u) {
        PC_LOGE("no table entry for device message %u", unsigned{CTRL_MSG_DEV_PRESENTATION_PEN_EVENT});
    }
}

void MirrorPenSeamSetKeySender(MirrorPenKeySender sender)
{
    g_keySender.store(sender);
}

void MirrorPenSeamHoldTimer(bool hold)
{
    std::lock_guard<std::mutex> guard(Pen().lock);
    Pen().holdTimer = hold;
    Pen().heldInterval = 0u;
}

uint32_t MirrorPenHeldIntervalForTest(void)
{
    std::lock_guard<std::mutex> guard(Pen().lock);
    return Pen().heldInterval;
}
