// The engine service's debug commands on arbitrary argument vectors through IAEDebug: the first
// byte picks the command, the rest is split at '\n' into at most 10 arguments. Their messages go
// to sink tasks on the bus; no HAL library is loaded.
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "aud_ser_comm.h"
#include "audm_ready.h"
#include "iae_api.h"
#include "vyra_os_msg.h"

namespace {

int Sink(TagMsgBlock *)
{
    return 0;
}

void Drop(const char *, uint32_t, void *) {}

// Runs once, during static initialisation, before the first input. A false result makes each later
// run return at once, so a failed bus setup shows up as a fuzzer that does no work.
const bool g_bus = [] {
    if (OsMsgInit(AUD_SER_PROC_NAME) != OS_MSG_OK) {
        return false;
    }
    // Each task is registered before its thread starts, because the thread finds the routine by
    // name. The lambda copies the pointer, which stays valid in the detached thread since it
    // points at a string literal.
    for (const char *task : {"AUDCTRL", "AUDAO", "AUDMCTRL"}) {
        if (OsMsgRegTask(task, 4096, Sink) != 0u) {
            return false;
        }
        std::thread([task] { (void)OsMsgTaskRoutineByName(task); }).detach();
    }
    AudmSetEngineReady(1u);
    return true;
}();

struct Target {
    uint32_t module;
    const char *name;
};

// Rows are picked by position: with 64 rows, byte 65 selects row 1, SetMosEnable. Inserting or
// reordering rows changes which command a saved input runs, and one byte can reach at most 256
// rows.
const Target kTargets[] = {
    {6, "GetMosInfo"}, {6, "SetMosEnable"}, {6, "GetCtrlTaskInfo"}, {6, "GetQueInfo"}, {6, "GetEtyQueNodeInfo"},
    {6, "ClearQue"}, {6, "ResetMsgRec"}, {6, "TraceMsgRec"}, {6, "SetAudioMap"}, {6, "SetAioMap"},
    {6, "SetTrace"}, {6, "GetMicArraySwitchInfo"}, {6, "ver"}, {6, "SetSleep"}, {6, "Set3AWorkMode"},
    {6, "SetEq"}, {6, "SetBrisaInsert"}, {6, "SetSwitchFence"}, {6, "SetSwitchFenceGrade"}, {6, "ActivateDevice"},
    {6, "SwitchDevice"}, {6, "SetLineOutInsert"}, {6, "SetLineInLocalOut"}, {6, "GetDecSite"},
    {6, "SetSdLocnSwitch"}, {6, "SetUacGainLevel"}, {6, "SelectMainPlayDevice"}, {6, "ResetIis"},
    {6, "ShowAppCallTime"}, {6, "MemMonitor"}, {6, "SetJittNum"}, {6, "SetPLCTest"}, {6, "SetAjbEnable"},
    {6, "SetAVSync"}, {6, "GetJittInfo"}, {6, "SetRtpRcvInfo"}, {6, "UseFecOldVersion"},
    {6, "SetDecNetATEEnable"}, {6, "GetDecNetATEInfo"}, {6, "GetAjbRunParams"}, {6, "GetAjbInfo"},
    {6, "SetAJBOutOfOrderThreshold"}, {6, "GetCodecStreamInOutCfg"}, {6, "GetEncSite"}, {6, "SetEncSeq"},
    {6, "SetEncTS"}, {6, "HoldEnc"}, {6, "SwitchFec"}, {6, "GetFecStatus"}, {6, "CtrlFec"}, {6, "SetFec"},
    {6, "SetEncSendMask"}, {6, "SetEncNetATEEnable"}, {6, "SetNetATELogOn"}, {6, "SetNetateDelay"},
    {6, "GetEncNetATEInfo"}, {6, "SendDtmf"}, {6, "SetG7221CCodeMode"}, {6, "SetOpusParam"},
    {6, "SetLocalLoopOpusBitRate"}, {6, "StartLocalLoop"}, {1, "GetVersion"}, {1, "ShowSlotData"},
    {2, "GetPcmDevInfo"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *input, size_t size)
{
    if (size < 1 || !g_bus) {
        return 0;
    }
    const Target &t = kTargets[input[0] % (sizeof(kTargets) / sizeof(kTargets[0]))];
    std::vector<std::string> args;
    std::string cur;
    // Empty pieces are kept, so "a\n\nb" gives "a", "" and "b". Bytes after the tenth newline are
    // ignored.
    for (size_t i = 1; i < size && args.size() < 10; ++i) {
        if (input[i] == '\n') {
            args.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(static_cast<char>(input[i]));
        }
    }
    // Adds the piece after the last newline, even when empty: "a\n" gives "a" and "". An input of
    // the command byte alone gives no arguments.
    if (size > 1 && args.size() < 10) {
        args.push_back(cur);
    }
    // Filled only once args is complete, since growing args could move the strings and leave these
    // pointers dangling.
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(a.data());
    }
    IAEDebugInfo info = {t.module, 0u, t.name, static_cast<uint32_t>(argv.size()), argv.empty() ? nullptr : argv.data(),
                         nullptr, Drop};
    (void)IAEDebug(&info);
    return 0;
}
