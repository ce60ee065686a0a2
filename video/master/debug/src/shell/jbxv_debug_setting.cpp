// The debug shell's setting commands: each reads or changes one video setting, applies it to its
// owner and keeps it in the configuration. Their words are compared without regard to case.
#include <strings.h>

#include <cstdarg>
#include <cstdio>

#include "jbxv_codec_dec_ctrl.h"
#include "jbxv_configset_common.h"
#include "jbxv_debug_fields.h"
#include "jbxv_debug_internal.h"
#include "jbxv_debug_vdm.h"
#include "video_master_internal.h"
#include "vyra_video_conf.h"
#include "vyra_video_debug_cmd.h"
#include "vyra_video_timer.h"
#include "vyra_video_vio.h"

namespace {

const char *const kSource = "jbxv_debug";
const char kCifKey[] = "VIDEO.ENC.ENH264BPCIFFMT";
const char kTimingSwitchKey[] = "VIDEO.DEC.ENTIMINGIFRAMEREQ";
const char kTimingIntervalKey[] = "VIDEO.DEC.IFRAMEINTERVAL";
const char kInterlaceKey[] = "VIDEO.VO.ENINTERLACE";
constexpr uint32_t kIntervalMin = 5u;
constexpr uint32_t kIntervalMax = 65534u;
constexpr uint32_t kUvcStreams = 8u;

bool Is(const char *word, const char *expected)
{
    return word != nullptr && strcasecmp(word, expected) == 0;
}

// One stored setting: false (traced) when it cannot be read.
bool ReadSetting(const char *key, uint32_t *value)
{
    const int ret = VyraVideoStringGet(key, value, 1u);
    if (ret != 0) {
        VM_TRACE_ERR("%s is Invalid![0x%x][0x%x]", "ret", static_cast<uint32_t>(ret), 0u);
        return false;
    }
    return true;
}

}  // namespace

int JbxvGetDecOutputMode(uint32_t argc, char **, uint32_t replyA, uint32_t replyB)
{
    if (argc != 0u) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s", "example:\njbxv getDecOutputMode\r\n");
        JbxvDbgOperLog(0, kSource, "jbxv getDecOutputMode");
        return 1;
    }
    jbxv_dbg::Replyf(replyA, replyB, "strLen", "cur dec mode[%d]", GetDecMode());
    JbxvDbgOperLog(1, kSource, "jbxv getDecOutputMode");
    return 0;
}

int JbxvSetDecOutputMode(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argc != 1u || argv == nullptr) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s",
              "example:\njbxv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\n");
        JbxvDbgOperLog(0, kSource, "jbxv setDecOutputMode");
        return 1;
    }
    uint32_t mode = 0u;
    if (!jbxv_dbg::Digits(argv[0], 2u, &mode)) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s",
              "example:\r\njbxv setDecOutputMode <enum> : [0|1|2], 0:auto, 1:freeze frames, 2:display frames\r\n");
        JbxvDbgOperLog(0, kSource, "jbxv setDecOutputMode");
        return 1;
    }
    UpdateDecMode(static_cast<int>(mode));
    jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s", "set dec output mode success.");
    JbxvDbgOperLog(1, kSource, "dec output mode %d", static_cast<int>(mode));
    return 0;
}

int JbxvDbgH264CifEnable(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argv == nullptr) {
        JbxvDbgOperLog(0, kSource, "jbxv H264CifEnable");
        return 1;
    }
    if (argc == 1u && Is(argv[0], "get")) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "H264CifSwitch: %u\n", JBX_V_Encoder_GetH264TarCIFEnc());
        return 0;
    }
    uint32_t v = 0u;
    if (argc == 2u && Is(argv[0], "set") && jbxv_dbg::Digits(argv[1], 1u, &v)) {
        (void)JBX_V_Encoder_SetH264TarCIFEnc(v);
        (void)VyraVideoConfigStringSet(kCifKey, static_cast<int32_t>(v));
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "set H264CifSwitch %u success\n", v);
        JbxvDbgOperLog(1, kSource, "set H264CifSwitch %u success", v);
        return 0;
    }
    jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s",
          "example:\r\njbxv H264CifEnable get\r\njbxv H264CifEnable set <enum>\r\n >> <enum> : [0~1], 0:disable, "
          "1:enable\r\n");
    JbxvDbgOperLog(0, kSource, "jbxv H264CifEnable");
    return 1;
}

int JbxvDbgDecTimingIFrameReq(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    if (argv == nullptr) {
        JbxvDbgOperLog(0, kSource, "jbxv decTimingIFrameReq");
        return 1;
    }
    uint32_t sw = 0u;
    uint32_t interval = 0u;
    if (!ReadSetting(kTimingSwitchKey, &sw) || !ReadSetting(kTimingIntervalKey, &interval)) {
        return 1;
    }
    if (argc == 1u && Is(argv[0], "get")) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "decTimingIFrameReq: Switch[%d] Interval[%d]\n", static_cast<int>(sw),
              static_cast<int>(interval));
        return 0;
    }
    uint32_t v = 0u;
    if (argc == 2u && Is(argv[0], "switch") && jbxv_dbg::Digits(argv[1], 1u, &v)) {
        JBX_V_SetDecIFrameInterval(v == 1u ? interval : 0u);
        (void)VyraVideoConfigStringSet(kTimingSwitchKey, static_cast<int32_t>(v));
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "decTimingIFrameReq set Switch %d success\n", static_cast<int>(v));
        JbxvDbgOperLog(1, kSource, "decTimingIFrameReq set Switch %d", static_cast<int>(v));
        return 0;
    }
    if (argc == 2u && Is(argv[0], "interval") && jbxv_dbg::Digits(argv[1], kIntervalMax, &v) && v >= kIntervalMin) {
        (void)VyraVideoConfigStringSet(kTimingIntervalKey, static_cast<int32_t>(v));
        if (sw == 1u) {
            JBX_V_SetDecIFrameInterval(v);
        }
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "decTimingIFrameReq set Interval %d success\n", static_cast<int>(v));
        JbxvDbgOperLog(1, kSource, "decTimingIFrameReq set Interval %d ", static_cast<int>(v));
        return 0;
    }
    JbxvDbgOperLog(0, kSource, "jbxv decTimingIFrameReq");
    return 1;
}

int JbxvInterlaceOutFlag(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t flag = 0u;
    if (VyraVideoStringGet(kInterlaceKey, &flag, 1u) != 0) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s", "product not suport set interlaceOutFlag\n");
        return 1;
    }
    if (argv == nullptr) {
        JbxvDbgOperLog(0, kSource, "jbxv InterlaceOutFlag");
        return 0;
    }
    if (argc == 1u && Is(argv[0], "get")) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "InterlaceOutFlag: [%d]\n", static_cast<int>(flag));
        return 0;
    }
    uint32_t v = 0u;
    if (argc == 2u && Is(argv[0], "set") && jbxv_dbg::Digits(argv[1], 1u, &v)) {
        // Takes effect when the output port is plugged again.
        (void)VyraVideoConfigStringSet(kInterlaceKey, static_cast<int32_t>(v));
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "interlaceFlag set mode %d success, need to re-plug the output port!\n",
              static_cast<int>(v));
        JbxvDbgOperLog(1, kSource, "InterlaceOutFlag set %d", static_cast<int>(v));
        return 0;
    }
    JbxvDbgOperLog(0, kSource, "jbxv InterlaceOutFlag");
    return 1;
}

int JbxvDbgUvcReqIFrame(uint32_t argc, char **argv, uint32_t replyA, uint32_t replyB)
{
    uint32_t stm = 0u;
    if (argc != 1u || argv == nullptr || !jbxv_dbg::Digits(argv[0], kUvcStreams - 1u, &stm)) {
        jbxv_dbg::Replyf(replyA, replyB, "strLen", "%s", "example:\njbxv uvcReqIFrame <stmNo>: [0~7], stmNo\n");
        JbxvDbgOperLog(0, kSource, "jbxv uvcReqIFrame");
        return 1;
    }
    if (VIO_UvcReqIFrame(stm) != 0u) {
        VM_TRACE_ERR("requst I frame failed, uvcStmNo[%u]", stm);
    }
    jbxv_dbg::Replyf(replyA, replyB, "strLen", "uvcStmNo[%u] requst encode I Frame finish\n", stm);
    JbxvDbgOperLog(1, kSource, "jbxv uvcReqIFrame %u", stm);
    return 0;
}
