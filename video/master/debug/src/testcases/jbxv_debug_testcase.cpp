// The debug shell's tests outside the "test" command's table: the FEC capability override (42),
// saving encoded and decoded streams (81, 82) and an output port's parameters (93).
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "jbxv_debug_internal.h"
#include "main_ctrl_internal.h"
#include "video_master_internal.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_debug_switches.h"
#include "vyra_video_debug_testcase.h"
#include "vyra_video_timer.h"

namespace {

const char *const kSource = "jbxv_debug_testcase";
const char *const kTableSource = "jbxv_m_debug_testcase";

void Send(uint32_t replyA, uint32_t replyB, const char *text)
{
    JBXV_DebugSendToClient(replyA, replyB, text, static_cast<int32_t>(std::strlen(text)));
}

// Tests 81 and 82: one switch word saved as 1 (on) or 0 (off).
int SaveStream(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB, uint32_t *word, uint32_t test,
               const char *what)
{
    char text[512];
    if (argc != 2u || argv == nullptr) {
        (void)std::snprintf(text, sizeof text,
                            "------------------------------------------------------------\r\n"
                            "Function: open/close save %s stm.\r\nParameter:\r\nExample:\r\n\t jbxv test %u on/off\r\n"
                            "------------------------------------------------------------\r\n",
                            what, test);
        Send(replyA, replyB, text);
        return 1;
    }
    if (argv[1] != nullptr && strcasecmp(argv[1], "on") == 0) {
        __atomic_store_n(word, 1u, __ATOMIC_RELAXED);
        (void)std::snprintf(text, sizeof text, "open save %s stm\n", what);
    } else if (argv[1] != nullptr && strcasecmp(argv[1], "off") == 0) {
        __atomic_store_n(word, 0u, __ATOMIC_RELAXED);
        (void)std::snprintf(text, sizeof text, "close save %s stm!\n", what);
    } else {
        (void)std::snprintf(text, sizeof text, "you should input like this: jbxv test %u on/off\n", test);
        Send(replyA, replyB, text);
        return 1;
    }
    Send(replyA, replyB, text);
    return 0;
}

}  // namespace

int JBXV_dbgVidTest42(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc != 2u) {
        JBXV_dbgVidPrintTestHelp(replyA, replyB);
        JbxvDbgOperLog(0, kTableSource, "jbxv test 42");
        return 1;
    }
    if (argv == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "pszArgv");
        return 1;
    }
    const uint32_t v = JBXV_Char2Uint(argv[1]);
    if (v > 5u) {
        JBXV_dbgVidPrintTestHelp(replyA, replyB);
        JbxvDbgOperLog(0, kTableSource, "jbxv test 42");
        return 1;
    }
    __atomic_store_n(&g_ulJbxvTestSecCap, v, __ATOMIC_RELAXED);
    char text[64];
    (void)std::snprintf(text, sizeof text, "g_ulJbxvTestSecCap[%u]\n", v);
    Send(replyA, replyB, text);
    JbxvDbgOperLog(1, kTableSource, "jbxv test 42 %u", v);
    return 0;
}

int JBXV_dbgVidTest81(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    // The whole word is stored: readers see the same 0 or 1 as a one-byte write would give.
    return SaveStream(argc, argv, replyA, replyB, &g_udwJBXVSAVEEncSTM, 81u, "enc");
}

int JBXV_dbgVidTest82(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    return SaveStream(argc, argv, replyA, replyB, &g_udwJBXVSAVEDecSTM, 82u, "dec");
}

int JBXV_dbgVidTest93(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc != 5u || argv == nullptr || argv[1] == nullptr || argv[2] == nullptr || argv[3] == nullptr ||
        argv[4] == nullptr) {
        JBXV_dbgVidPrintTestHelp(replyA, replyB);
        JbxvDbgOperLog(0, kSource, "jbxv test 93");
        return 1;
    }
    VyraVideoOutPortParam param;
    std::memset(&param, 0, sizeof param);
    param.width = JBXV_Char2Uint(argv[1]);
    param.height = JBXV_Char2Uint(argv[2]);
    param.frameRate = JBXV_Char2Uint(argv[3]);
    const uint32_t port = JBXV_Char2Uint(argv[4]);
    if (VideoServer::VyraVideoVoSetParam(port, &param) == 0u) {
        Send(replyA, replyB, "Set VO port param sucess\n");
        JbxvDbgOperLog(1, kSource, "jbxv test 93 %s %s %s %s", argv[1], argv[2], argv[3], argv[4]);
        return 0;
    }
    Send(replyA, replyB, "Set VO port param failed\n");
    JbxvDbgOperLog(0, kSource, "jbxv test 93 %s %s %s %s", argv[1], argv[2], argv[3], argv[4]);
    return 1;
}
