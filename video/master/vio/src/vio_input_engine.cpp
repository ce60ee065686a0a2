// Input engine control: the 100 input engines' records inside the logic's input records, the
// cameras found at start, and the capture parameters the media control keeps per engine.
#include "vio_input_engine.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "vio_debug.h"
#include "vio_internal.h"
#include "vio_os_adapt.h"
#include "video_master_internal.h"
#include "vyra_video_buffer.h"
#include "vyra_video_log.h"

namespace {

constexpr uint32_t kLastConfiguredEngine = 67u; // DEC inputs (69..) are configured elsewhere
constexpr uint32_t kListingLen = 2048u;
constexpr uint32_t kErrReadInfo = 36u;
constexpr uint32_t kErrRead = 7u;
constexpr uint32_t kErrUnable = 16u;
constexpr uint32_t kErrOpen = 39u;
constexpr uint32_t kErrClosed = 41u;
// Capture parameter words compared for a change (8, 9 and 12 are not).
constexpr uint32_t kComparedWords[] = {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u, 13u, 31u, 32u, 33u};

struct InEngTable {
    uint32_t cameraCount;
    tagVIO_S_IN_ENG_INFO eng[VIO_E_IN_ENG_INDEX_NUM];
};
InEngTable g_inEngTable;
OsSem g_semInEng;
std::once_flag g_semOnce;
bool g_semOk = false;
std::atomic<bool> g_failNextInit{false};

#define IN_FAIL(...)                    \
    do {                                \
        VM_TRACE_ERR(__VA_ARGS__);      \
        VIO_DBG("ERROR: " __VA_ARGS__); \
        VM_LOG_ERR(__VA_ARGS__);        \
    } while (0)

bool Read(uint32_t inEngNo, tagVIO_S_IN_ENG_INFO *info)
{
    return VioLogicCtrlGetInEngInfo(inEngNo, reinterpret_cast<uint8_t *>(info)) == 0u;
}

bool Write(uint32_t inEngNo, const tagVIO_S_IN_ENG_INFO &info)
{
    return VioLogicCtrlSetInEngInfo(inEngNo, reinterpret_cast<const uint8_t *>(&info)) == 0u;
}

const char *Err(uint32_t code)
{
    return VIO_ErrPrint(code, 0u);
}

uint32_t Word(const JBX_V_CAPTURE_PARAMS &p, uint32_t i)
{
    uint32_t w[sizeof p / sizeof(uint32_t)];
    std::memcpy(w, &p, sizeof w);
    return w[i];
}

// Port types 0, 7 and all others form three classes.
uint32_t PortClass(uint32_t type)
{
    return type == 0u ? 0u : type == 7u ? 1u : 2u;
}

void StartValues(tagVIO_S_IN_ENG_INFO &e, uint32_t inEngNo)
{
    std::memset(&e, 0, sizeof e);
    e.word1 = 1u;
    e.InEngNum = inEngNo;
    e.decStmNo = VIO_DEC_STM_NONE;
}

}  // namespace

int32_t VIO_InEngCtrlInit()
{
    std::call_once(g_semOnce, [] { g_semOk = JbxvSemCreate(&g_semInEng, 0, 1u) == 0; });
    if (!g_semOk || g_failNextInit.exchange(false)) {
        VM_TRACE_ERR("ERROR: Sem Init Err!");
        VM_LOG_ERR("Sem init fail.");
        return -1;
    }
    std::memset(&g_inEngTable, 0, sizeof g_inEngTable);
    for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
        StartValues(g_inEngTable.eng[i], i);
        // The logic's own records start the same way: no decoder stream binds an engine yet.
        tagVIO_S_IN_ENG_INFO cur{};
        if (Read(i, &cur) && cur.Enable == 0u) {
            (void)Write(i, g_inEngTable.eng[i]);
        }
    }
    uint32_t count = 0u;
    const uint32_t ret = JbxvCaptureGetCameraCount(&count);
    if (ret != 0u) {
        IN_FAIL("Get camera count fail.(%d)", static_cast<int>(ret));
        VM_LOG_ERR("Get camera info fail.");
        return -1;
    }
    g_inEngTable.cameraCount = count;
    VM_TRACE_INFO("Input count %u.", count);
    for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
        tagVIO_S_IN_ENG_INFO &e = g_inEngTable.eng[i];
        if (e.Enable == 1u) {
            VIO_DBG("WARNING: InEngine[%u] has been used, get info failed!", i);
            continue;
        }
        const uint32_t osInput = VIO_GetInputIndexByVideo(i);
        if (osInput >= VIO_OS_VI_BUTT) {
            continue;
        }
        const uint32_t r = JbxvCaptureEnumCamera(osInput, &e.device);
        if (r != 0u) {
            VM_TRACE_ERR("Get camera(%d) enum fail.(%d)", static_cast<int>(i), static_cast<int>(r));
            VIO_DBG("WARNING: Get camera(%d) enum fail, it may be ok if there is no aux in.(%d)", static_cast<int>(i),
                    static_cast<int>(r));
            continue;
        }
        VM_TRACE_DEBUG("Camera[%u] name[%s] ID[%d]", i, e.device.szCameraName,
                       static_cast<int>(static_cast<uint8_t>(e.device.szCameraID[0])));
        tagVIO_S_IN_ENG_INFO cur{};
        if (Read(i, &cur)) {
            cur.device = e.device;
            (void)Write(i, cur);
        }
    }
    VM_TRACE_INFO("szCameraName = %s", g_inEngTable.eng[0].device.szCameraName);
    return 0;
}

void VioInEngSeamFailNextInit()
{
    g_failNextInit = true;
}

uint32_t VioInEngSeamCameraCount()
{
    return g_inEngTable.cameraCount;
}

uint32_t VIO_InEngCtrlGetEngineNoByImgType(uint32_t imgType)
{
    return VIO_LogicCtrlGetInEngNoByImgType(imgType);
}

uint32_t VIO_InEngCtrlGetEngNoByStmNo(uint32_t decStmNo)
{
    // 28 is the "no stream" mark every unbound engine carries: it names no engine.
    if (decStmNo == VIO_DEC_STM_NONE) {
        return VIO_E_INPUT_INDEX_BUTT;
    }
    if (g_semOk) {
        JBXV_sm_p(&g_semInEng);
    } else {
        VM_TRACE_ERR("ERROR: Sem Wait Err!");
    }
    uint32_t found = VIO_E_INPUT_INDEX_BUTT;
    for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
        tagVIO_S_IN_ENG_INFO e{};
        if (Read(i, &e) && e.decStmNo == decStmNo) {
            found = e.InEngNum;
        }
    }
    if (g_semOk) {
        JBXV_sm_v(&g_semInEng);
    } else {
        VM_TRACE_ERR("ERROR: Sem Post Err!");
    }
    return found;
}

int32_t VIO_InEngCtrlOpen(uint32_t inEngNo)
{
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine info fail.[%s]", Err(kErrReadInfo));
        return -1;
    }
    if (e.Enable == 0u) {
        IN_FAIL("Engine %u is unable.[%s]", inEngNo, Err(kErrUnable));
        return -1;
    }
    if (e.State == 1u) {
        IN_FAIL("Engine %u is already open.[%s]", inEngNo, Err(kErrOpen));
        return 0;
    }
    e.State = 1u;
    e.Start = 0u;
    if (!Write(inEngNo, e)) {
        IN_FAIL("Set engine info fail.");
        return -1;
    }
    return 0;
}

int32_t VIO_InEngCtrlClose(uint32_t inEngNo, const tagVIO_S_CPU_ID_ARR *cpuArr, uint32_t imgNo)
{
    if (cpuArr == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstCpuIdArr");
        return -1;
    }
    if (cpuArr->actualIndex > VIO_CPU_ID_MAX) {
        VM_TRACE_ERR("%s (%u) exceeds the limit (%s).", "pstCpuIdArr->actualIndex", cpuArr->actualIndex, "(16) + 1");
        return -1;
    }
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine info fail.[%s]", Err(kErrRead));
        return -1;
    }
    if (e.Enable == 0u) {
        IN_FAIL("Engine %u is unable.[%s]", inEngNo, Err(kErrUnable));
        return -1;
    }
    if (e.State == 0u) {
        VM_TRACE_INFO("Engine %u is already close.", inEngNo);
        return 0;
    }
    if (inEngNo <= kLastConfiguredEngine) {
        for (uint32_t i = 0; i < cpuArr->actualIndex; ++i) {
            tagVIO_S_CFG_VI_PARAM off;
            std::memset(&off, 0, sizeof off);
            off.enable = 0u;
            off.ulImgNo = imgNo;
            off.udwCpuId = cpuArr->cpuId[i];
            if (VIO_SetViConfig(inEngNo, &off) != 0) {
                IN_FAIL("VIO_InEngCtrlClose ERROR! [input Port:%d]!", static_cast<int>(inEngNo));
                return -1;
            }
        }
    }
    e.State = 0u;
    e.Start = 0u;
    if (!Write(inEngNo, e)) {
        IN_FAIL("Set engine info fail.");
        return -1;
    }
    return 0;
}

int32_t VIO_InEngCtrlGetState(uint32_t inEngNo, uint32_t *state)
{
    if (state == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pudwState");
        return -1;
    }
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine %u info fail.", inEngNo);
        return -1;
    }
    if (e.Enable == 0u) {
        VM_TRACE_WARN("Engine %u is unable.", inEngNo);
        return -1;
    }
    *state = e.State;
    return 0;
}

uint32_t VIO_InEngCtrlCheckIsParamsChanged(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *params)
{
    if (params == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstInCapParams");
        return 0u;
    }
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine[%d] info fail.[%s]", static_cast<int>(inEngNo), Err(kErrRead));
        return 0u;
    }
    if (e.Enable == 0u) {
        IN_FAIL("Engine %u is unable.[%s]", inEngNo, Err(kErrUnable));
        return 0u;
    }
    JBX_V_CAPTURE_PARAMS cur{};
    if (JbxvCaptureGetParams(inEngNo, &cur) != 0u) {
        IN_FAIL("Get Capture param fail.");
        return 0u;
    }
    bool changed = false;
    const uint32_t oldCount = Word(cur, VIO_CAP_WORD_CPU_COUNT);
    const uint32_t newCount = Word(*params, VIO_CAP_WORD_CPU_COUNT);
    if (oldCount == newCount) {
        if (newCount > VIO_CPU_ID_MAX) {
            VIO_DBG("ERROR: actualIndex out of range.");
            VM_LOG_ERR("actualIndex out of range.");
            return 0u;
        }
        for (uint32_t i = 0; i < newCount && !changed; ++i) {
            changed = Word(cur, VIO_CAP_WORD_CPU_FIRST + i) != Word(*params, VIO_CAP_WORD_CPU_FIRST + i);
        }
    } else {
        changed = true;
    }
    for (uint32_t w : kComparedWords) {
        changed = changed || Word(cur, w) != Word(*params, w);
    }
    if (!changed) {
        VM_TRACE_INFO("Input Param is same, no need to change!");
        return 0u;
    }
    VM_TRACE_INFO("params changed. \n\t\t\t old[%u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u]", Word(cur, 0),
                  Word(cur, 1), Word(cur, 2), Word(cur, 3), Word(cur, 4), Word(cur, 5), Word(cur, 6), Word(cur, 7),
                  Word(cur, 8), Word(cur, 9), Word(cur, 10), Word(cur, 11), Word(cur, 12), Word(cur, 13),
                  Word(cur, 31), Word(cur, 32));
    VM_TRACE_INFO("\n\t\t\t new[%u %u %u %u %u %u %u %u %u %u %u %u %u %u %u %u]", Word(*params, 0), Word(*params, 1),
                  Word(*params, 2), Word(*params, 3), Word(*params, 4), Word(*params, 5), Word(*params, 6),
                  Word(*params, 7), Word(*params, 8), Word(*params, 9), Word(*params, 10), Word(*params, 11),
                  Word(*params, 12), Word(*params, 13), Word(*params, 31), Word(*params, 32));
    return 1u;
}

uint32_t VIO_InEngCtrlCheckIsPortTypeChanged(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *params)
{
    if (params == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstInCapParams");
        return 0u;
    }
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e) || e.Enable == 0u || inEngNo > kLastConfiguredEngine) {
        return 0u;
    }
    JBX_V_CAPTURE_PARAMS cur{};
    if (JbxvCaptureGetParams(inEngNo, &cur) != 0u) {
        return 0u;
    }
    const uint32_t oldType = Word(cur, VIO_CAP_WORD_PORT_TYPE);
    const uint32_t newType = Word(*params, VIO_CAP_WORD_PORT_TYPE);
    VM_TRACE_INFO("udwInEngNo :%u old type:%u new type:%u", inEngNo, oldType, newType);
    return PortClass(oldType) != PortClass(newType) ? 1u : 0u;
}

uint32_t VIO_InEngCtrlCheckIsAdaptModeChanged(uint32_t inEngNo, uint32_t adaptMode)
{
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e) || e.Enable == 0u || inEngNo > kLastConfiguredEngine) {
        return 0u;
    }
    JBX_V_CAPTURE_PARAMS_EX ex{};
    if (JbxvCaptureGetParamsEx(inEngNo, &ex) != 0u) {
        VM_TRACE_ERR("Get vi param fail.");
        return 0u;
    }
    return ex.eAdaptMode != adaptMode ? 1u : 0u;
}

int32_t VIO_InEngCtrlSetParams(uint32_t inEngNo, const JBX_V_CAPTURE_PARAMS *params)
{
    if (params == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "pstInCapParams");
        return -1;
    }
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine[%d] info fail.[%s]", static_cast<int>(inEngNo), Err(kErrRead));
        return -1;
    }
    if (e.Enable == 0u) {
        IN_FAIL("Engine %u is unable.[%s]", inEngNo, Err(kErrUnable));
        return -1;
    }
    if (e.State == 0u) {
        IN_FAIL("Engine %u closed, can't set params![%s]", inEngNo, Err(kErrClosed));
        return -1;
    }
    JBX_V_CAPTURE_PARAMS cur{};
    if (JbxvCaptureGetParams(inEngNo, &cur) != 0u) {
        IN_FAIL("Get Capture param fail.");
        return -1;
    }
    const char *fmt = "[W, H, Fr, Rota, Cap, BM, Fl, Inter, CS, ST, Mi, CD, CG]: %s[%u, %u, %u, %u, %u, %d, %u, %u, %u, "
                      "%u, %u, %u, %u, %u].";
    for (const JBX_V_CAPTURE_PARAMS *p : {static_cast<const JBX_V_CAPTURE_PARAMS *>(&cur), params}) {
        VM_TRACE_INFO(fmt, p == &cur ? "old" : "new", Word(*p, 0), Word(*p, 1), Word(*p, 2), Word(*p, 4),
                      Word(*p, 5), static_cast<int>(Word(*p, 6)), Word(*p, 7), Word(*p, 8), Word(*p, 9),
                      Word(*p, 10), Word(*p, 11), Word(*p, 31), Word(*p, 32), Word(*p, 33));
    }
    // Word 8 is the media control's own: the current value stays.
    JBX_V_CAPTURE_PARAMS next = *params;
    next.words5[8u - 5u] = cur.words5[8u - 5u];
    if (JbxvCaptureSetParams(inEngNo, &next) != 0u) {
        IN_FAIL("Set Capture param fail.");
        return -1;
    }
    return 0;
}

int32_t VIO_InEngCtrlGetInputHandle(uint32_t inEngNo, uint32_t *handle)
{
    if (handle == nullptr) {
        VM_TRACE_ERR("%s is NULL.", "phInputHandle");
        return -1;
    }
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine info fail.");
        return -1;
    }
    if (e.Enable == 0u) {
        IN_FAIL("Engine %u is unable.", inEngNo);
        return -1;
    }
    *handle = e.InputHandle;
    return 0;
}

int32_t VIO_InEngCtrlSetAdaptMode(uint32_t inEngNo, uint32_t adaptMode)
{
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e) || e.Enable == 0u || e.State == 0u) {
        IN_FAIL("Input engine %u is unable or close, Eable[%d], State[%d].", inEngNo, e.Enable, e.State);
        return -1;
    }
    if (inEngNo > kLastConfiguredEngine) {
        VM_TRACE_INFO("Input engine %u can't or needn't set param.", inEngNo);
        return 0;
    }
    JBX_V_CAPTURE_PARAMS_EX ex{};
    if (JbxvCaptureGetParamsEx(inEngNo, &ex) != 0u) {
        IN_FAIL("Get vi param fail.");
        return -1;
    }
    if (ex.eAdaptMode == adaptMode) {
        return 0;
    }
    VM_TRACE_INFO("adaptMode: old[%u], new[%u].", ex.eAdaptMode, adaptMode);
    ex.eAdaptMode = adaptMode;
    if (JbxvCaptureSetParamsEx(inEngNo, &ex) != 0u) {
        IN_FAIL("Set vi param fail.");
        return -1;
    }
    return 0;
}

uint32_t VIO_InEngCtrlSetInputHandle(uint32_t inEngNo, uint32_t decStmNo, uint32_t mouseIndepFlag, uint32_t delayMs)
{
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine info fail.[%s]", Err(kErrRead));
        return 1u;
    }
    VM_TRACE_INFO("EngineNum = %u, decStmNo = %d, mouseIndepFlag[%d]", inEngNo, static_cast<int>(decStmNo),
                  static_cast<int>(mouseIndepFlag));
    if (e.Enable == 0u) {
        VIO_TestDotAdd(129u);
        VM_TRACE_ERR("Engine[%u] is unable", inEngNo);
    }
    if (g_semOk) {
        JBXV_sm_p(&g_semInEng);
    }
    e.decStmNo = decStmNo;
    e.mouseIndepFlag[0] = mouseIndepFlag;
    e.mouseIndepFlag[1] = mouseIndepFlag;
    e.bindTimeoutCount = VIO_LogicCtrlGetTimeoutCount();
    e.bindDelay = delayMs / 10u;
    const bool written = Write(inEngNo, e);
    if (g_semOk) {
        JBXV_sm_v(&g_semInEng);
    }
    if (!written) {
        IN_FAIL("Set engine[%u] info fail.", inEngNo);
        return 1u;
    }
    if (e.bindDelay != 0u) {
        // The pointer's delay is counted in logic ticks: they must run until it is over.
        VioLogicCtrlNeedCountFor(e.bindTimeoutCount, e.bindDelay);
    }
    return 0u;
}

uint8_t VIO_InEngCtrlGetEnable(uint32_t inEngNo)
{
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine info fail.");
        return 0u;
    }
    VM_TRACE_DEBUG("EngineNum = %u, Enable = %d", inEngNo, e.Enable);
    return e.Enable;
}

void VIO_InEngCtrlSetEnable(uint32_t inEngNo, uint8_t enable)
{
    VM_TRACE_DEBUG("EngineNum = %u, Enable = %u", inEngNo, enable);
    tagVIO_S_IN_ENG_INFO e{};
    if (!Read(inEngNo, &e)) {
        IN_FAIL("Get engine info fail.");
        return;
    }
    e.Enable = enable;
    if (!Write(inEngNo, e)) {
        IN_FAIL("Set engine info fail.");
    }
}

int32_t VIO_InEngCtrlDebugGetInEngInfo(uint32_t h1, uint32_t h2)
{
    char buf[kListingLen];
    int n = std::snprintf(buf, sizeof buf, "%s",
                          "InEngNum InputHandle Enable State Start OpenResult CameraID CameraName\r\n"
                          "-------------------------\r\n");
    VyraVideoLogSshSend(h1, h2, buf, n);
    for (uint32_t i = 0; i < VIO_E_IN_ENG_INDEX_NUM; ++i) {
        tagVIO_S_IN_ENG_INFO e{};
        if (!Read(i, &e)) {
            n = std::snprintf(buf, sizeof buf, "%s", "Get In eng info fail.");
            VyraVideoLogSshSend(h1, h2, buf, n);
            return -1;
        }
        char id[8];
        (void)std::snprintf(id, sizeof id, "%u", static_cast<uint8_t>(e.device.szCameraID[0]));
        n = std::snprintf(buf, sizeof buf, "%8u %6u %5u %5u %13u %7s %.255s\r\n", e.InEngNum, e.InputHandle,
                          e.Enable, e.State, e.Start, id, e.device.szCameraName);
        VyraVideoLogSshSend(h1, h2, buf, n);
    }
    return 0;
}

int32_t VIO_InEngCtrlDebugList(uint32_t h1, uint32_t h2)
{
    return VIO_InEngCtrlDebugGetInEngInfo(h1, h2);
}
