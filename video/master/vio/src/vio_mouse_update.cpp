// A pointer update for a decoder stream: its record checked before any of its sizes is used, the
// cursor image copied into storage the pointer state owns (the update's block goes back to its
// pool, or the callback's data ends, right after), the judgement whether the pointer may be drawn
// yet, and the coordinate pass that shows or hides it.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vio_debug.h"
#include "vio_dec_report.h"
#include "vio_input_engine.h"
#include "vio_internal.h"
#include "vio_logic_state.h"
#include "vio_mouse.h"
#include "video_master_internal.h"
#include "vyra_video_timer.h"

namespace {

// The two bounds are inclusive: a display entry with a DecID of 52 up to 67 makes the judgement
// below take its branch for this range.
constexpr uint32_t kAirAuxFirst = 52u;
constexpr uint32_t kAirAuxLast = 67u;
constexpr uint32_t kDetailRing = 60u;

// Holds the low 16 bits of the last reported state and starts at 1, so the pointer is not blocked
// before a first report. It is atomic because it is read and written without the mouse lock.
std::atomic<uint32_t> g_mouseStateFlag{1u};
// The cursor image of the last update, owned here; read under the mouse lock.
std::vector<uint8_t> g_cursorImage;

// One debug recording of pointer positions. While saving is 1, each update adds one slot; after
// kDetailRing slots saving falls back to 0 and rate holds the updates per second. A startMs of 0
// means that the first update of the recording has not come yet.
struct MouseDetail {
    uint8_t saving;
    uint32_t startMs, count, index;
    uint32_t value[kDetailRing], timeMs[kDetailRing];
    float rate;
};
MouseDetail g_detail{};

// Copies the bytes instead of casting the pointer, so an odd offset or an unaligned record does no
// harm. The caller must have checked that off + 2 lies within the record.
uint16_t U16(const uint8_t *p, size_t off)
{
    uint16_t v;
    std::memcpy(&v, p + off, sizeof v);
    return v;
}

// Adds one position to a running recording; the update calls it with the mouse lock held. The
// position is the raw four bytes of x and y, not a converted number.
void SaveDetail(uint32_t position)
{
    if (g_detail.saving == 0u) {
        return;
    }
    const uint32_t now = JBXV_CLK_getltime();
    // The first update just sets the start time and is not stored, so 60 stored samples take 61
    // updates and span 60 intervals.
    if (g_detail.startMs == 0u) {
        g_detail.startMs = now;
        return;
    }
    ++g_detail.count;
    g_detail.value[g_detail.index] = position;
    g_detail.timeMs[g_detail.index] = now;
    // After slot 59 the index returns to 0, which keeps both arrays within bounds.
    g_detail.index = (g_detail.index + 1u) % kDetailRing;
    if (g_detail.count >= kDetailRing) {
        g_detail.saving = 0u;
        // Unsigned subtraction stays right across one wrap of the clock. With 60 samples in 480 ms
        // the rate is 60 * 1000 / 480 = 125 per second; with no time elapsed it stays 0 and no
        // division takes place.
        const uint32_t elapsed = now - g_detail.startMs;
        if (elapsed != 0u) {
            g_detail.rate = static_cast<float>(g_detail.count) * 1000.0f / static_cast<float>(elapsed);
        }
    }
}

}  // namespace

// Reads the fixed head, then tests the image sizes. A refused record comes back with valid false
// but with its head fields filled in, which the caller prints. The image pointer refers into the
// caller's data and lives no longer than that data.
VioPointerUpdate VioParsePointerUpdate(const void *data, size_t length)
{
    VioPointerUpdate u{};
    u.valid = false;
    if (data == nullptr || length < VIO_POINTER_HEAD_LEN) {
        return u;
    }
    const auto *p = static_cast<const uint8_t *>(data);
    std::memcpy(&u.cursorId, p, sizeof u.cursorId);
    u.x = static_cast<int16_t>(U16(p, 12));
    u.y = static_cast<int16_t>(U16(p, 14));
    u.hotX = U16(p, 16);
    u.hotY = U16(p, 18);
    u.width = U16(p, 20);
    u.height = U16(p, 22);
    u.bitCount = U16(p, 24);
    u.stride = U16(p, 26);
    u.image = p + VIO_POINTER_HEAD_LEN;
    u.imageLen = 0u;
    if (u.cursorId == 0u) {
        // No pointer: only the position counts, no image is read.
        u.valid = true;
        return u;
    }
    // Bytes needed for one row, rounded up: 33 pixels of 24 bits give (792 + 7) / 8 = 99. Even
    // 65535 * 65535 + 7 fits in 32 bits, so this may be computed before the limits are tested.
    const uint32_t row = (static_cast<uint32_t>(u.width) * u.bitCount + 7u) / 8u;
    const uint64_t need = static_cast<uint64_t>(u.stride) * u.height;
    // The stride may be larger than the row but not smaller, and the depth must be 8, 16, 24 or 32
    // bits. The subtraction from length cannot wrap, because a record shorter than the head was
    // refused at the start.
    if (u.width == 0u || u.height == 0u || u.width > VIO_CURSOR_MAX || u.height > VIO_CURSOR_MAX ||
        u.bitCount == 0u || u.bitCount > 32u || u.bitCount % 8u != 0u || u.stride < row ||
        u.stride > VIO_CURSOR_MAX * 4u || need > length - VIO_POINTER_HEAD_LEN) {
        return u;
    }
    u.imageLen = static_cast<uint32_t>(need);
    u.valid = true;
    return u;
}

// Keeps the low 16 bits, so a state of 0x10000 is stored as 0 and blocks the pointer just as 0
// does.
int32_t VIO_MouseStateChanged(uint32_t state)
{
    g_mouseStateFlag.store(state & 0xFFFFu);
    VM_TRACE_INFO("mouse state changed to %u", state & 0xFFFFu);
    return 0;
}

uint32_t VioGetMouseStateFlag()
{
    return g_mouseStateFlag.load();
}

void VioLogicCtrlResetPointer()
{
    // Run where nothing else uses the pointer: the logic's initialisation.
    g_mouseStateFlag.store(1u);
    g_cursorImage.clear();
    g_cursorImage.shrink_to_fit();
    g_detail = MouseDetail{};
}

// Returns 0 when the pointer may be drawn and 1 when it may not yet. The tests run from the global
// flag, over the stream's engine and its readiness, to the delay after binding; the first one that
// fails decides. The update calls it with the mouse lock held, since it reads the shared display
// entries.
int32_t VIO_LogicCtrlJudgeIsMouseIndependent(uint32_t decStmNo)
{
    if (g_mouseStateFlag.load() == 0u) {
        VM_TRACE_ERR("mouse state is false, not open decStmNo[%u]!", decStmNo);
        return 1;
    }
    const tagVIO_S_MOUSE_STATE *m = VioGetMouseInfo();
    bool airAux = false;
    for (const tagVIO_S_MOUSE_DISPLAY &d : m->display) {
        airAux = airAux || (d.DecID >= kAirAuxFirst && d.DecID <= kAirAuxLast);
    }
    const uint32_t imgType = VioGetDecIdByStmNo(decStmNo);
    // An unknown stream gets the count of engines as its number, which the tests below treat as no
    // engine.
    const uint32_t inEngNo =
        imgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetInEngNoByImgType(imgType) : VIO_E_IN_ENG_INDEX_NUM;
    // With such a display entry the engine's own state must be 1, and the decoder's report is not
    // asked. Otherwise the stream must have reported a good decode.
    if (airAux) {
        uint32_t state = 0u;
        if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM || VIO_InEngCtrlGetState(inEngNo, &state) != 0 || state != 1u) {
            VM_TRACE_ERR("inEngNo[%u] is not open", inEngNo);
            return 1;
        }
    } else {
        if (imgType >= VIO_E_IMAGE_TYPE_BUTT || inEngNo == VIO_E_IN_ENG_INDEX_NUM) {
            VM_TRACE_ERR("decStmNo[%u] is not exist, failed!", decStmNo);
            return 1;
        }
        if (VIO_LogicCtrlGetDecReportStatusByStmNo(decStmNo) != 1u) {
            VM_TRACE_ERR("decStmNo[%u] not dec ok", decStmNo);
            return 1;
        }
        // The value equal to the count was already refused above, so this catches larger ones and
        // leaves a valid index for the information query.
        if (inEngNo > VIO_E_IN_ENG_INDEX_NUM - 1u) {
            VM_TRACE_ERR("Get engine info fail.[%s]", VIO_ErrPrint(7u, 0u));
            return 1;
        }
    }
    tagVIO_S_IN_ENG_INFO info;
    if (VioLogicCtrlGetInEngInfo(inEngNo, reinterpret_cast<uint8_t *>(&info)) != 0u) {
        VM_TRACE_ERR("Get engine info fail.[%s]", VIO_ErrPrint(7u, 0u));
        return 1;
    }
    if (info.Enable != 1u) {
        VM_TRACE_ERR("Engine %u is unable.", inEngNo);
        return 1;
    }
    // No delay was asked for at the binding, so the pointer may be drawn at once.
    if (info.bindDelay == 0u) {
        return 0;
    }
    // Counted in the logic's timeout messages since the binding, across a wrap as well.
    const uint32_t timeDiff = VIO_LogicCtrlGetTimeoutCount() - info.bindTimeoutCount;
    // The comparison is strict: with a delay of 5 the pointer is allowed from a difference of 6
    // on.
    if (info.bindDelay < timeDiff) {
        return 0;
    }
    VM_TRACE_DEBUG("inEngNo[%u] timeDiff[%d] mouseDelayTime[%d]", inEngNo, static_cast<int>(timeDiff),
                   static_cast<int>(info.bindDelay));
    return 1;
}

// Runs in three locked steps: record the position for debugging, store the new pointer state, then
// show or hide through the coordinate pass. The lock is released between them, so tracing happens
// outside it. The result is 1 for refused input, otherwise that of the coordinate pass.
int32_t VIO_LogicCtrlUpdateMouseInfo(uint32_t decStmNo, const void *mouseInfo, size_t length)
{
    if (mouseInfo == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstParam");
        return 1;
    }
    VIO_TestDotAdd(177u);
    const VioPointerUpdate u = VioParsePointerUpdate(mouseInfo, length);
    if (!u.valid) {
        VM_LOG_ERR("pointer update refused: decStmNo[%u] len[%zu] W[%u] H[%u] bits[%u] stride[%u]", decStmNo,
                   length, u.width, u.height, u.bitCount, u.stride);
        return 1;
    }
    uint32_t position = 0u;
    std::memcpy(&position, static_cast<const uint8_t *>(mouseInfo) + 12, sizeof position);
    VioMouseLock();
    SaveDetail(position);
    VioMouseUnlock();
    const uint32_t imgType = VioGetDecIdByStmNo(decStmNo);
    const uint32_t inEngNo =
        imgType < VIO_E_IMAGE_TYPE_BUTT ? VIO_LogicCtrlGetInEngNoByImgType(imgType) : VIO_E_IN_ENG_INDEX_NUM;
    if (inEngNo >= VIO_E_IN_ENG_INDEX_NUM) {
        VM_TRACE_ERR("decStmNo[%u] is not exist, failed!", decStmNo);
        return 1;
    }
    VioMouseLock();
    VIO_TestDotAdd(179u);
    // The identifier used for drawing is separate from the one stored: a blocked pointer is hidden
    // through 0 while TypeID still keeps the real cursor.
    uint32_t showId = u.cursorId;
    if (VIO_LogicCtrlJudgeIsMouseIndependent(decStmNo) != 0) {
        VM_TRACE_WARN("VIO_LogicCtrlJudgeIsMouseIndependent return err! decStmNo[%u]", decStmNo);
        showId = 0u;
    }
    tagVIO_S_MOUSE_STATE *m = VioGetMouseInfo();
    m->Enable = 1u;
    m->TypeID = u.cursorId;
    m->PosInVideoX = u.x;
    m->PosInVideoY = u.y;
    m->PosInCursorX = u.hotX;
    m->PosInCursorY = u.hotY;
    // An update without a pointer carries no image, so the sizes and the picture of the last
    // cursor stay as they were.
    if (u.cursorId != 0u) {
        m->Width = u.width;
        m->Stride = u.stride;
        m->Height = u.height;
        m->BitCount = u.bitCount;
        // The copy may move the vector's storage, so cursorData must be set again after each
        // assign, under the same lock.
        g_cursorImage.assign(u.image, u.image + u.imageLen);
        m->cursorData = g_cursorImage.data();
    }
    // Taken while the lock is held, because the choice between showing and hiding is made after it
    // is released.
    const uint32_t imgNum = m->ImgNum;
    VioMouseUnlock();
    VIO_TestDotAdd(180u);
    VM_TRACE_DEBUG("PosXInVideo[%d], PosYinVideo[%d] MouseWidth[%d] MouseHeight[%d] PosXInCursor[%d] PosYInCursor[%d]",
                   u.x, u.y, u.width, u.height, u.hotX, u.hotY);
    VM_TRACE_DEBUG("CursorID[%d] MouseTypeId[%d], MouseImgNum[%d] inEngNo[%u]", static_cast<int>(u.cursorId),
                   static_cast<int>(showId), static_cast<int>(imgNum), inEngNo);
    int32_t ret;
    if (showId != 0u && imgNum != 0u) {
        VIO_TestDotAdd(186u);
        VIO_TestDotAdd(187u);
        VioMouseLock();
        ret = VIO_LogicCtrlSetMouseCoordinate(1u, m);
        VioMouseUnlock();
        if (ret != 0) {
            VIO_TestDotAdd(188u);
            VM_TRACE_ERR("mouseTypeId[%u] update coordinate failed! mouse Num[%u]", showId, imgNum);
        }
        VIO_TestDotAdd(189u);
        return ret;
    }
    VM_TRACE_DEBUG("mouseTypeId is [%d]", static_cast<int>(showId));
    VIO_TestDotAdd(181u);
    VioMouseLock();
    ret = VIO_LogicCtrlSetMouseCoordinate(0u, m);
    VioMouseUnlock();
    if (ret != 0) {
        VIO_TestDotAdd(182u);
        VM_TRACE_ERR("hide mouse surface failed");
    }
    VIO_TestDotAdd(183u);
    return ret;
}

// Starts a new recording unless one is running, and answers with a text either way. Clearing the
// whole record resets the start time, index and old rate together. An answer that does not fit
// gives 1, although the recording has been started by then.
int32_t VioLogicCtrlDebugSaveMouseDetailInfo(char *answer, size_t size)
{
    if (answer == nullptr || size == 0u) {
        return 1;
    }
    VioMouseLock();
    const bool running = g_detail.saving != 0u;
    if (!running) {
        g_detail = MouseDetail{};
        g_detail.saving = 1u;
    }
    VioMouseUnlock();
    const char *text = running ? "last operation not finish, wait and try again\r\n"
                               : "start to save next 60 times mouse detail info\r\n";
    const int n = std::snprintf(answer, size, "%s", text);
    return n < 0 || static_cast<size_t>(n) >= size ? 1 : 0;
}

// Both targets need room for kDetailRing entries, as the full arrays are copied however many slots
// are filled.
void VioMouseDetailCopy(uint32_t *value, uint32_t *timeMs, float *rate)
{
    std::memcpy(value, g_detail.value, sizeof g_detail.value);
    std::memcpy(timeMs, g_detail.timeMs, sizeof g_detail.timeMs);
    *rate = g_detail.rate;
}

// Gives the number of stored samples, from 0 to 60; the rate is optional and a null pointer skips
// it.
uint32_t VioSeamMouseDetailCount(float *rate)
{
    if (rate != nullptr) {
        *rate = g_detail.rate;
    }
    return g_detail.count;
}
