// The debug shell's "test" command: its dispatch table of tests, their help (short on a terminal
// of type 13, else built from the table) and the tests 37 to 91 it reaches. Each test checks its
// exact word count, counting the test number, and its numbers' ranges.
//
// Tests 83 and 84 switch all encoding or decoding off for the whole process and 85 shields the
// encoder parameters: they are reached only in-process here, through the shell's own word table.
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jbxv_codec_ctrl.h"
#include "jbxv_debug_fields.h"
#include "jbxv_debug_internal.h"
#include "vyra_video_debug_testcase.h"
#include "vyra_video_stmproc_debug.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_timer.h"

namespace {

const char *const kSource = "jbxv_m_debug_testcase";
constexpr uint32_t kShortHelpTerminal = 13u;
constexpr uint32_t kEncStreamBase = 96u;

struct ArgRange {
    const char *name;
    const char *range;
};
const ArgRange kRanges[] = {
    {"encNo", "[0~11] Encoder number"},
    {"bitRate", "[10~4000] Bit rate(kbps)"},
    {"fmRate", "[5~60] Frame rate"},
    {"decNo", "[0~27] Decoder number"},
    {"model", "[0|1|2] 0:disable, 1:single-nal, 2:STAP-A"},
    {"svcEn", "[0|1] 0:disable, 1:enable"},
    {"width", "[160~3840] Width"},
    {"height", "[90~2160] Height"},
    {"stmtype", "[0|1] 0:origin, 1:exchange"},
    {"minI", "[0~51] Min QP of I frames"},
    {"maxI", "[0~51] Max QP of I frames"},
    {"minP", "[0~51] Min QP of P frames"},
    {"maxP", "[0~51] Max QP of P frames"},
    {"enable", "[on|off]"},
};

struct TestEntry {
    uint32_t number;
    JbxvDbgHandler handler;
    const char *args; // argument names, space separated
    const char *description;
};

const TestEntry m_aJBXVIdx2ExecFunc[] = {
    {37u, JBXV_dbgVidTest37, "encNo", "Force encode I Frame"},
    {38u, JBXV_dbgVidTest38, "encNo bitRate", "Modify Enc BitRate"},
    {39u, JBXV_dbgVidTest39, "encNo fmRate", "Modify Enc FrameRate"},
    {40u, JBXV_dbgVidTest40, "decNo", "Request decCode remote I frame"},
    {41u, JBXV_dbgVidTest41, "model", "Set multi Slice model"},
    {43u, JBXV_dbgVidTest43, "svcEn", "Set codec enable svc"},
    {44u, JBXV_dbgVidTest44, "encNo width height", "Modify Enc Resolution"},
    {46u, JBXV_dbgVidTest46, "stmtype", "Set exchange stmtype"},
    {50u, JBXV_dbgVidTest50, "decNo", "tnd error info"},
    {51u, JBXV_dbgVidTest51, "decNo", "tnd packet lost info"},
    {83u, JBXV_dbgVidTest83, "enable", "Open or close Enc"},
    {84u, JBXV_dbgVidTest84, "enable", "Open or close Dec"},
    {85u, JBXV_dbgVidTest85, "enable", "Enc Params Shield"},
    {87u, JBXV_dbgVidTest87, "minI maxI minP maxP", "Modify I/P Frame QP"},
    {91u, JBXV_dbgVidTest91, "enable", "Open or close repeat decoder"},
};

// The words of the test (argv[0] is the test number): false with the help and the failure log
// for another count, false with a trace for a null list.
bool Words(uint32_t test, uint32_t argc, char **argv, uint32_t count, uint32_t replyA, uint32_t replyB)
{
    if (argc != count) {
        JBXV_dbgVidPrintTestHelp(replyA, replyB);
        JbxvDbgOperLog(0, kSource, "jbxv test %u", test);
        return false;
    }
    if (argv == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pszArgv");
        return false;
    }
    return true;
}

// Numbers of the test within their ranges; false with the help and the failure log.
bool Numbers(uint32_t test, char **argv, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges, uint32_t *out,
             uint32_t replyA, uint32_t replyB)
{
    uint32_t i = 0u;
    for (const auto &r : ranges) {
        const uint32_t v = JBXV_Char2Uint(argv[i + 1u]);
        if (v == JBXV_CHAR2UINT_INVALID || v < r.first || v > r.second) {
            JBXV_dbgVidPrintTestHelp(replyA, replyB);
            JbxvDbgOperLog(0, kSource, "jbxv test %u", test);
            return false;
        }
        out[i++] = v;
    }
    return true;
}

// The encoder parameters of a stream, read into a zeroed record (a failed read is traced and
// the change goes on).
JBX_V_ENC_PARAMS ReadParams(uint32_t stm)
{
    JBX_V_ENC_PARAMS p;
    std::memset(&p, 0, sizeof p);
    const uint32_t ret = JBX_V_Encoder_GetParams(stm, &p);
    if (ret != 0u) {
        VM_TRACE_WARN("JBX_V_Encoder_GetParams failsed!,Ret[%d]", static_cast<int>(ret));
    }
    return p;
}

}  // namespace

int JBXV_dbgVidTest37(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[1];
    if (!Words(37u, argc, argv, 2u, replyA, replyB) || !Numbers(37u, argv, {{0u, 11u}}, v, replyA, replyB)) {
        return 1;
    }
    const uint32_t stm = v[0] + kEncStreamBase;
    const uint32_t ret = JBX_V_Encoder_ForceKeyFrame(&stm);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "JBX_V_Encoder_ForceKeyFrame-----result %d ,ulEncStreamNo = %u----\n", static_cast<int>(ret),
          stm);
    JbxvDbgOperLog(1, kSource, "jbxv test 37 %u", v[0]);
    return 0;
}

int JBXV_dbgVidTest38(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[2];
    if (!Words(38u, argc, argv, 3u, replyA, replyB) ||
        !Numbers(38u, argv, {{0u, 11u}, {10u, 4000u}}, v, replyA, replyB)) {
        return 1;
    }
    const uint32_t stm = v[0] + kEncStreamBase;
    JBX_V_ENC_PARAMS p = ReadParams(stm);
    p.uiSendBitRate = v[1];
    const uint32_t ret = JBX_V_Encoder_SetParams(stm, &p);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen",
          "JBX_V_Encoder_SetParams(modify Enc BitRate)\n-----result[%d], ulEncStreamNo[%u], ulBitRate[%u]----\n",
          static_cast<int>(ret), stm, v[1]);
    JbxvDbgOperLog(1, kSource, "jbxv test 38 %u %u", v[0], v[1]);
    return 0;
}

int JBXV_dbgVidTest39(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[2];
    if (!Words(39u, argc, argv, 3u, replyA, replyB) || !Numbers(39u, argv, {{0u, 11u}, {5u, 60u}}, v, replyA, replyB)) {
        return 1;
    }
    const uint32_t stm = v[0] + kEncStreamBase;
    JBX_V_ENC_PARAMS p = ReadParams(stm);
    p.fFrameRate = static_cast<float>(v[1]);
    const uint32_t ret = JBX_V_Encoder_SetParams(stm, &p);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen",
          "JBX_V_Encoder_SetParams(modify Enc FrameRate)\n-----result[%d], ulEncStreamNo[%u], ulFrameRate[%u]-----\n",
          static_cast<int>(ret), stm, v[1]);
    JbxvDbgOperLog(1, kSource, "jbxv test 39 %u %u", v[0], v[1]);
    return 0;
}

int JBXV_dbgVidTest40(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[1];
    if (!Words(40u, argc, argv, 2u, replyA, replyB) || !Numbers(40u, argv, {{0u, 27u}}, v, replyA, replyB)) {
        return 1;
    }
    const uint32_t ret = JBXV_ReqIFrame(v[0]);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "JBX request remount to encode I frame -----DecStmNo = %u,Ret = %u ----\n", v[0], ret);
    JbxvDbgOperLog(1, kSource, "jbxv test 40 %u", v[0]);
    return 0;
}

int JBXV_dbgVidTest41(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[1];
    if (!Words(41u, argc, argv, 2u, replyA, replyB) || !Numbers(41u, argv, {{0u, 2u}}, v, replyA, replyB)) {
        return 1;
    }
    (void)JBXV_SetMultiSliceMode(v[0]);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "g_jbxvMultiSliceMode[%u]\n", JBXV_GetMultiSliceMode());
    JbxvDbgOperLog(1, kSource, "jbxv test 41 %u", v[0]);
    return 0;
}

int JBXV_dbgVidTest43(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[1];
    if (!Words(43u, argc, argv, 2u, replyA, replyB) || !Numbers(43u, argv, {{0u, 1u}}, v, replyA, replyB)) {
        return 1;
    }
    __atomic_store_n(&g_bTestIsSvcCodec, v[0] == 1u ? 1u : 0u, __ATOMIC_RELAXED);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "g_bTestIsSvcCodec[%u]\n", __atomic_load_n(&g_bTestIsSvcCodec, __ATOMIC_RELAXED));
    JbxvDbgOperLog(1, kSource, "jbxv test 43 %u", v[0]);
    return 0;
}

int JBXV_dbgVidTest44(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[3];
    if (!Words(44u, argc, argv, 4u, replyA, replyB) ||
        !Numbers(44u, argv, {{0u, 11u}, {160u, 3840u}, {90u, 2160u}}, v, replyA, replyB)) {
        return 1;
    }
    const uint32_t stm = v[0] + kEncStreamBase;
    JBX_V_ENC_PARAMS p = ReadParams(stm);
    p.uiWidth = v[1];
    p.uiHeight = v[2];
    const uint32_t ret = JBX_V_Encoder_SetParams(stm, &p);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen",
          "JBX_V_Encoder_SetParams(modify Enc Resolution)\n-----ret[%d], encStreamNo[%u], uiWidth[%u], "
          "uiHeight[%u]-----\n",
          static_cast<int>(ret), stm, v[1], v[2]);
    JbxvDbgOperLog(1, kSource, "jbxv test 44 %u %u %u", v[0], v[1], v[2]);
    return 0;
}

int JBXV_dbgVidTest46(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[1];
    if (!Words(46u, argc, argv, 2u, replyA, replyB) || !Numbers(46u, argv, {{0u, 1u}}, v, replyA, replyB)) {
        return 1;
    }
    JbxvSetExchangeStmType(v[0] != 0u ? 1u : 0u);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "g_jbxvExchangeStmType[%u]\n", JbxvGetExchangeStmType());
    JbxvDbgOperLog(1, kSource, "jbxv test 46 %u", v[0]);
    return 0;
}

namespace {
// Tests 50 and 51: one of the two FEC views of a decoder, replied by the stream-processing
// report itself (no log line of their own).
int DecoderTndView(uint32_t test, uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB, bool errorView)
{
    uint32_t v[1];
    if (!Words(test, argc, argv, 2u, replyA, replyB) || !Numbers(test, argv, {{0u, 27u}}, v, replyA, replyB)) {
        return 1;
    }
    return JBXVSecDecTndInfo(static_cast<int32_t>(replyA), replyB, v[0], errorView ? 1u : 0u, errorView ? 0u : 1u);
}
}  // namespace

int JBXV_dbgVidTest50(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    return DecoderTndView(50u, argc, argv, replyA, replyB, true);
}

int JBXV_dbgVidTest51(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    return DecoderTndView(51u, argc, argv, replyA, replyB, false);
}

namespace {

// One on/off word; false with the help and the failure log for another word.
bool OnOff(uint32_t test, const char *source, uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB, bool *on)
{
    if (!Words(test, argc, argv, 2u, replyA, replyB)) {
        return false;
    }
    if (argv[1] != nullptr && (strcasecmp(argv[1], "on") == 0 || strcasecmp(argv[1], "off") == 0)) {
        *on = strcasecmp(argv[1], "on") == 0;
        return true;
    }
    JBXV_dbgVidPrintTestHelp(replyA, replyB);
    JbxvDbgOperLog(0, source, "jbxv test %u", test);
    return false;
}

// Tests 83 and 84: off sets the close switch to 1, on to 0.
int CloseSwitch(uint32_t test, uint32_t *closeWord, const char *openText, const char *closeText, uint32_t argc,
                char **argv, uint32_t replyA, uint32_t replyB)
{
    bool on = false;
    if (!OnOff(test, kSource, argc, argv, replyA, replyB, &on)) {
        return 1;
    }
    __atomic_store_n(closeWord, on ? 0u : 1u, __ATOMIC_RELAXED);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "%s", on ? openText : closeText);
    JbxvDbgOperLog(1, kSource, "jbxv test %u %s", test, argv[1]);
    return 0;
}

}  // namespace

int JBXV_dbgVidTest83(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    return CloseSwitch(83u, &g_bCloseEnc, "open codec enc!\n", "close codec enc!\n", argc, argv, replyA, replyB);
}

int JBXV_dbgVidTest84(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    return CloseSwitch(84u, &g_bCloseDec, "open codec dec!\n", "close codec dec!\n", argc, argv, replyA, replyB);
}

int JBXV_dbgVidTest85(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    bool on = false;
    if (!OnOff(85u, kSource, argc, argv, replyA, replyB, &on)) {
        return 1;
    }
    (void)JBXV_SetEncParamShield(on ? 1u : 0u);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "%s", on ? "Enc Param Shield ON\n" : "Enc Param Shield OFF\n");
    JbxvDbgOperLog(1, kSource, "jbxv test 85 %s ", argv[1]);
    return 0;
}

int JBXV_dbgVidTest87(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t v[4];
    if (!Words(87u, argc, argv, 5u, replyA, replyB) ||
        !Numbers(87u, argv, {{0u, 51u}, {0u, 51u}, {0u, 51u}, {0u, 51u}}, v, replyA, replyB)) {
        return 1;
    }
    __atomic_store_n(&m_udwJbxvTestQPMinI, v[0], __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJbxvTestQPMaxI, v[1], __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJbxvTestQPMinP, v[2], __ATOMIC_RELAXED);
    __atomic_store_n(&m_udwJbxvTestQPMaxP, v[3], __ATOMIC_RELAXED);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "JBX set I/P Frame QP:MinI[%u] MaxI[%u] MinP[%u] MaxP[%u]\n", v[0], v[1], v[2], v[3]);
    JbxvDbgOperLog(1, kSource, "jbxv test 87 %u %u %u %u", v[0], v[1], v[2], v[3]);
    return 0;
}

int JBXV_dbgVidTest91(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    bool on = false;
    if (!OnOff(91u, kSource, argc, argv, replyA, replyB, &on)) {
        return 1;
    }
    JBXV_CodecSetIsRepeatDec(on ? 1u : 0u);
    jbxv_dbg::Replyf(replyA, replyB, "tempStrLen", "%s", on ? "open repeat decoder!\n" : "close repeat decoder!\n");
    JbxvDbgOperLog(1, kSource, "jbxv test 91 %s", argv[1]);
    return 0;
}


void JBXV_dbgVidPrintTestHelp(uint32_t replyA, uint32_t replyB)
{
    JbxvDbgOutCtx ctx{replyA, replyB, 0, 0u};
    if (JBXV_GetBspTermType() == kShortHelpTerminal) {
        (void)JbxvDbgPrintHelp(&ctx, "%s",
                               "40  Request encode remote I frame\n84  Open/close Dec\n87  Modify I/P Frame QP\n"
                               "90  JBXV set test value\n93  close/open repeat decoder\n");
    } else {
        (void)JbxvDbgPrintHelp(&ctx, "example:\r\n");
        std::vector<std::string> names;
        for (const TestEntry &e : m_aJBXVIdx2ExecFunc) {
            std::string line = "jbxv test " + std::to_string(e.number);
            std::string args = e.args;
            size_t at = 0;
            while (at < args.size()) {
                size_t end = args.find(' ', at);
                end = end == std::string::npos ? args.size() : end;
                const std::string name = args.substr(at, end - at);
                line += " <" + name + ">";
                bool seen = false;
                for (const std::string &n : names) {
                    seen = seen || n == name;
                }
                if (!seen) {
                    names.push_back(name);
                }
                at = end + 1u;
            }
            (void)JbxvDbgPrintHelp(&ctx, "%s: %s\r\n", line.c_str(), e.description);
        }
        (void)JbxvDbgPrintHelp(&ctx, "parameter description\r\n");
        for (const std::string &n : names) {
            for (const ArgRange &r : kRanges) {
                if (n == r.name) {
                    (void)JbxvDbgPrintHelp(&ctx, ">> <%s> : %s\r\n", r.name, r.range);
                }
            }
        }
    }
    if (ctx.used > 0) {
        JbxvDbgSend(&ctx, JbxvDbgOutBuf());
    }
}

int JBXV_DbgTest(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc == 0u || argv == nullptr) {
        JBXV_dbgVidPrintTestHelp(replyA, replyB);
        JbxvDbgOperLog(0, kSource, "jbxv test");
        return 0;
    }
    const uint32_t number = JBXV_Char2Uint(argv[0]);
    for (const TestEntry &e : m_aJBXVIdx2ExecFunc) {
        if (e.number == number) {
            (void)e.handler(argc, argv, replyA, replyB);
            return 0;
        }
    }
    JBXV_dbgVidPrintTestHelp(replyA, replyB);
    JbxvDbgOperLog(0, kSource, "jbxv test");
    return 0;
}

