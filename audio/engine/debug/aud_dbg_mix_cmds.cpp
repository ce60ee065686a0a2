// The automixer commands of the "Audio" debug module: the automixer's state report, the
// dereverberation level of the echo-cancellation stage, and the automixer AGC's parameters.
// The AGC is reached only through the control entry the automixer registers, which takes the
// same lock as its per-frame processing, so a parameter write never tears a frame's read.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "agc_api.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "fagc_api.h"
#include "auds_agc.h"
#include "auds_aimix.h"
#include "auds_apa.h"
#include "auds_automixer.h"
#include "auds_dbg_dec_site.h"
#include "auds_fence.h"
#include "audm_log.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace {


using AgcControlFn = uint32_t (*)(uint32_t, AgcStatus *);
// Holds the control function last handed to AudDbgSetAmAgcControl; null until then. It is atomic
// because registration and a debug command may run on different threads.
std::atomic<AgcControlFn> g_amAgc{nullptr};

// Gives the parameter command a fixed function to call whether or not a control has been
// registered. With none registered it returns AGC_ERR_NULL and does not touch status.
uint32_t AmAgcControl(uint32_t command, AgcStatus *status)
{
    // Loaded once into a local, so the null test and the call use the same pointer. Reading
    // g_amAgc twice would let a concurrent store of null slip in between them.
    const AgcControlFn fn = g_amAgc.load();
    return fn != nullptr ? fn(command, status) : AGC_ERR_NULL;
}

}  // namespace

extern "C" {

void AudDbgSetAmAgcControl(uint32_t (*control)(uint32_t command, AgcStatus *status))
{
    // Replaces the earlier registration; storing null makes later commands get AGC_ERR_NULL. A
    // command that has already loaded the old pointer still calls it, so the old function must
    // stay callable across the swap.
    g_amAgc.store(control);
}

int32_t AudDbgSetAMAgcParam(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    // The wrapper is passed instead of the registered pointer, so the registration is looked up
    // again on each control call. Parsing, replying and the return value are all left to
    // AudDbgAgcParamCmd.
    return AudDbgAgcParamCmd(argc, argv, rc1, rc2, "audio SetAMAgcParam", AmAgcControl);
}

// Takes exactly one argument, the level, and hands it to the control task as a message instead of
// changing the audio stage from the debug thread. Returns -1 for a bad argument and 0 once the
// message has been tried.
int32_t AudDbgSetDereverbParam(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t level = 0;
    // The order of the tests matters: argv[0] is read only after argc is known to be 1 and argv
    // not null. The level is parsed against the bounds 0 and 4, and a zero result from
    // AudDbgIntArg means it was refused.
    if (argc != 1u || argv == nullptr || AudDbgIntArg(argv[0], 0, 4, &level) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd("audio SetDereverbParam", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    // Zero-filled first, so the message fields not set below go out as 0 and not as stack
    // contents.
    AudSerMsg m = {};
    m.udwTaskID = TASKIDX_AUDMCTRL;
    m.uwMsgID = AUD_MSG_SET_DEREVERB_PARAM;
    m.sdwParam1 = level;
    // A failed send shows only in the reply text; the log entry and the return value are 0 either
    // way.
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &m, 0u);
    AudDbgReply(rc1, rc2, ret == 0u ? "Send Set AEC Msg successfully.\r\n" : "Send Set AEC Msg failed.\r\n");
    AudmLogSshCmd("audio SetDereverbParam", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

// Builds the whole report in one buffer and sends it with a single reply at the end. Returns 1
// when arguments are given, -1 when the buffer cannot be had and 0 once the report is sent.
int32_t AudDbgGetAMTaskInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (argc > 0u) {
        AudDbgReply(rc1, rc2, "param err\r\n");
        return 1;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]malloc failed", "AudDbgGetAMTaskInfo");
        return -1;
    }
    const AudAMTaskCtx *am = AudAMGetCtx();
    // An all-zero context that takes the place of a null one, so the report is still printed, with
    // zeros, when there is no automixer context.
    AudAMTaskCtx none;
    std::memset(static_cast<void *>(&none), 0, sizeof(none));
    // Bound by reference because a context with atomic members cannot be copied. The fields are
    // therefore read live, one at a time, and a report made while audio runs may mix values from
    // neighbouring moments.
    const AudAMTaskCtx &c = am != nullptr ? *am : none;
    const AudAMFagcInfo *agc = AudAMGetFagcInfo();
    // Borrowed from b, so t and the text taken from it for the reply are valid only while b is in
    // scope.
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "\r\n---------------------AM Task Info-------------\r\n");
    AudStrBuffAppend(t, "TerminalID\t:[0x%x]\r\n", c.TerminalID.load());
    AudStrBuffAppend(t, "AMWorkMode\t:[0x%x]\r\n", c.AMWorkMode.load());
    AudStrBuffAppend(t, "EffectMicType\t:[0x%x]\r\n", c.EffectMicType);
    AudStrBuffAppend(t, "LoopType\t:[0x%x]\r\n", c.LoopType.load());
    AudStrBuffAppend(t, "isEncoding\t:[0x%x]\r\n", static_cast<uint32_t>(c.isEncoding));
    AudStrBuffAppend(t, "androidRecord\t:[%d]\r\n", static_cast<int>(c.androidRecord.load()));
    AudStrBuffAppend(t, "andHdmiInUse\t:[%d]\r\n", static_cast<int>(c.andHdmiInUse.load()));
    AudStrBuffAppend(t, "opsInsert\t:[%d]\r\n", static_cast<int>(c.opsInsert));
    AudStrBuffAppend(t, "ulAMProCnt\t:%u\r\n", c.ulAMProCnt.load());
    AudStrBuffAppend(t, "MicAutoSwitch\t:%d\r\n", static_cast<int>(c.MicAutoSwitch));
    // Shows two switches side by side: the context's own and, in brackets, the one in the FAGC
    // info, which prints as 0 when that info is null.
    AudStrBuffAppend(t, "AgcEnable\t:%d[%d]\r\n", static_cast<int>(c.AgcEnable.load()),
                     static_cast<int>(agc != nullptr ? agc->bEnableAgc : 0u));
    // The wake-up switch and the speech-recognition state are not kept by the automixer: 0.
    const struct {
        const char *name;
        int32_t value;
    } values[] = {{"enableAmVE", static_cast<int32_t>(c.enableAmVE.load())},
                  {"micMute", static_cast<int32_t>(c.micMute.load())},
                  {"LineInJoinMix", static_cast<int32_t>(c.LineInJoinMix)},
                  {"RCAInJoinMix", static_cast<int32_t>(c.RCAInJoinMix)},
                  {"bHasPSTN", static_cast<int32_t>(c.bHasPSTN)},
                  {"ulMicArrayNum", static_cast<int32_t>(c.ulMicArrayNum)},
                  {"bChannelLeft", static_cast<int32_t>(c.bChannelLeft)},
                  {"CurChannelCnt", static_cast<int32_t>(c.CurChannelCnt)},
                  {"enSampleRate", static_cast<int32_t>(c.enSampleRate.load())},
                  {"enFrameLen", static_cast<int32_t>(c.enFrameLen.load())},
                  {"ulSampleNum", static_cast<int32_t>(c.ulSampleNum.load())},
                  {"switchMicOutVol", static_cast<int32_t>(AudAMGetMixStatus())},
                  {"videoMirrorMode", static_cast<int32_t>(c.videoMirrorMode.load())},
                  {"isEnableASR", static_cast<int32_t>(c.isEnableASR)},
                  {"isEnableWakeup", 0},
                  {"isEnableVad", static_cast<int32_t>(c.isEnableVad)},
                  {"asrState", 0}};
    // The table's values were all converted to int32_t, so one format serves every row. A new
    // plain integer field needs only a new table entry.
    for (const auto &v : values) {
        AudStrBuffAppend(t, "%s\t:%d\r\n", v.name, static_cast<int>(v.value));
    }
    AudStrBuffAppend(t, "\r\n---------------------AM FAGC Info-------------\r\n");
    FagcCtrlRecord mono = {};
    // The mono instance is asked first as a gate for the whole section: if the info is null or
    // this query fails, only the heading is printed and stereo is not asked. The record itself is
    // not used, since the loop queries mono again.
    if (agc != nullptr && FAGCControl(agc->fagcMono, FAGC_CTRL_GET, &mono) == FAGC_OK) {
        const struct {
            const void *handle;
            // Labels are matched by position to the seven appends in the loop below, so both must
            // change together. They are spelled out for each side because the wording differs, as
            // in "cmpGainDb" and "cmpGain".
            const char *labels[7];
        } sides[] = {{agc->fagcMono,
                      {"mono: inited", "mono: enable", "mono: rate", "mono: channel", "mono: cmpGainDb", "mono: limiter",
                       "mono: targetDb"}},
                     {agc->fagcStereo,
                      {"stereo: inited", "stereo: enable", "stereo: rate", "stereo: channel", "stereo: cmpGain",
                       "stereo: limiter", "stereo: target"}}};
        for (const auto &side : sides) {
            // A fresh record for each side, so nothing read from mono can show up under stereo.
            FagcCtrlRecord r = {};
            if (FAGCControl(const_cast<void *>(side.handle), FAGC_CTRL_GET, &r) != FAGC_OK) {
                // A side whose query fails is left out; the other side and the rest of the report
                // still follow.
                continue;
            }
            AudStrBuffAppend(t, "%s\t:[%d]\r\n", side.labels[0], r.inited);
            // The first value belongs to this instance, the second is the enable flag in the
            // shared info and so is the same for both sides.
            AudStrBuffAppend(t, "%s\t:[%d][%d]\r\n", side.labels[1], r.enable, static_cast<int>(agc->fagcEnable));
            AudStrBuffAppend(t, "%s\t:[%d]\r\n", side.labels[2], static_cast<int>(r.rateIdx));
            AudStrBuffAppend(t, "%s\t:[%d]\r\n", side.labels[3], static_cast<int>(r.channels));
            AudStrBuffAppend(t, "%s\t:[%d]\r\n", side.labels[4], r.compressGain);
            AudStrBuffAppend(t, "%s\t:[%d]\r\n", side.labels[5], r.limiter);
            AudStrBuffAppend(t, "%s\t:[%d]\r\n", side.labels[6], r.target);
        }
    }
    AudStrBuffAppend(t, "******************for Vad Notify*************\r\n");
    AudStrBuffAppend(t, "vadReportCount\t:%u\r\n", AudAMVadReportCount());
    AudStrBuffAppend(t, "vadReportNoiceCount\t:%u\r\n", AudAMVadSilenceReportCount());
    AudStrBuffAppend(t, "vadResults\t:%0.3f\r\n", static_cast<double>(AudAMVadLastProb()));
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}

}  // extern "C"

// ---- The input mixer's listing -------------------------------------------------------------

namespace {

// Limits each text of the AI mix listing on its own, not their sum, because the buffer is cleared
// and reused between replies.
constexpr uint32_t kAiMixBufLen = 12144u;

// Maps a channel count from 1 to 6 to its name, so 1 gives "SINGLE" and 6 gives "SIXFOLD". Values
// outside that range, such as 0 or 7, give "CHN_BUTT" instead of reading past the table.
const char *ChnName(uint32_t n)
{
    static const char *const kNames[] = {"SINGLE", "DOUBLE", "TREBLE", "FOURFOLD", "FIVEFOLD", "SIXFOLD"};
    return n >= 1u && n <= 6u ? kNames[n - 1u] : "CHN_BUTT";
}

// A bounded text in a fixed array: an append that does not fit whole fails and leaves the text
// as it was.
class MixText {
public:
    // Keeps a reference to the caller's vector, which must outlive this object, hold at least one
    // element because Clear writes a_[0], and not be resized meanwhile.
    explicit MixText(std::vector<char> &a) : a_(a) { Clear(); }
    void Clear()
    {
        len_ = 0u;
        a_[0] = '\0';
    }
    // The format attribute counts the hidden this pointer as argument 1, hence 2 for the format
    // and 3 for the first value. Callers chain the result with && so that nothing more is added
    // after a failure.
    bool __attribute__((format(printf, 2, 3))) Add(const char *format, ...)
    {
        va_list ap;
        va_start(ap, format);
        const int n = std::vsnprintf(&a_[len_], a_.size() - len_, format, ap);
        va_end(ap);
        // vsnprintf returns the length the full text needs, without its terminator, so a result
        // equal to the free space is already too long. With 4 bytes free, 3 characters fit and 4
        // do not.
        if (n < 0 || static_cast<size_t>(n) >= a_.size() - len_) {
            // vsnprintf may have written a cut-off piece; putting the terminator back at the old
            // end removes it from the text.
            a_[len_] = '\0';
            return false;
        }
        len_ += static_cast<size_t>(n);
        return true;
    }
    // The pointer refers to the shared buffer, so the text must be sent before the next Clear or
    // Add changes it.
    const char *Str() const { return a_.data(); }

private:
    std::vector<char> &a_;
    // Index of the terminating zero. It stays below a_.size(), so there is always at least one
    // byte free for the next Add to write to.
    size_t len_ = 0u;
};

// The name field of a mixer port, ended inside its field.
std::string PortName(const char *name)
{
    // strnlen stops at the field's size, so a name that fills the whole field without a terminator
    // is not read beyond it.
    return std::string(name, strnlen(name, AUDS_AIMIX_NAME_LEN));
}

// The out-port list: 0, -1 when the text overflowed, or the fetch's error (the list is then
// not sent).
int32_t AiMixOutPortInfo(MixText &t, void *rc1, void *rc2)
{
    AudAiMixOutPort *out = nullptr;
    uint32_t outNum = 0u;
    const int32_t ret = AudAiMixGetOutPortInfo(&out, &outNum);
    if (ret != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]get the out-port table failed, ret[%d]", "AudDbgGetAiMixOutPortInfo",
                 static_cast<int>(ret));
        // Returns before t is cleared and without a reply, leaving the caller to decide what still
        // gets printed.
        return ret;
    }
    t.Clear();
    bool ok = t.Add("************AI Mix Out Port Info************\r\n") && t.Add("[Map Index - Out Port Enum ID]\n");
    // A null table with a zero return counts as empty: the heading and the closing line break are
    // still sent.
    for (uint32_t i = 0; ok && out != nullptr && i < outNum; ++i) {
        // The temporary string from PortName lives until the whole statement ends, so its c_str()
        // stays valid during Add.
        ok = t.Add("[%-2u - %2u]: %-10s ", i, out[i].outPortId, PortName(out[i].portName).c_str());
        // Breaks the line after every fifth port, that is after indexes 4, 9, 14 and so on.
        if (ok && i % 5u == 4u) {
            ok = t.Add("\r\n");
        }
    }
    ok = ok && t.Add("\r\n");
    if (!ok) {
        return -1;
    }
    AudDbgReply(rc1, rc2, t.Str());
    return 0;
}

// The in-port rows against every out-port: 0, or 1 when a table cannot be fetched or the text
// overflowed.
int32_t AiMixInPortInfo(MixText &t, void *rc1, void *rc2)
{
    t.Clear();
    AudAiMixOutPort *out = nullptr;
    AudAiMixInPort *in = nullptr;
    uint32_t outNum = 0u, inNum = 0u;
    // The tables are fetched in order, and the in-port fetch is skipped when the out-port one
    // fails. Both are needed, as the rows come from one and the columns from the other.
    if (AudAiMixGetOutPortInfo(&out, &outNum) != 0 || AudAiMixGetInPortInfo(&in, &inNum) != 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]get the port tables failed", "AudDbgGetAiMixInPortInfo");
        return 1;
    }
    // A null table is given a count of 0, so the loops below need no pointer test of their own.
    if (out == nullptr) {
        outNum = 0u;
    }
    if (in == nullptr) {
        inNum = 0u;
    }
    bool ok = t.Add("**---------------------AI Mix In Port Info----------------------------------------------**\r\n") &&
              t.Add("Index Use ID  PortName     QueId GetOk  GetFailed ");
    for (uint32_t k = 0; ok && k < outNum; ++k) {
        // Column headings are 2 wide for indexes 0 to 9 and 3 wide from 10 on, which leaves a
        // space after a two-digit index. The marks below use the same rule, and the columns line
        // up only while the two agree.
        ok = t.Add(k < 10u ? "%-2u" : "%-3u", k);
    }
    ok = ok && t.Add("\r\n");
    for (uint32_t j = 0; ok && j < inNum; ++j) {
        const AudAiMixInPort &p = in[j];
        ok = t.Add("%-5u %-3u %-3u %-12s %-5u %-6u %-9u ", j, p.use, p.portId, PortName(p.portName).c_str(), p.queId,
                   p.getOk, p.getFailed);
        for (uint32_t k = 0; ok && k < outNum; ++k) {
            // The bound on j is tested first, so map is not indexed at or beyond
            // AUDS_AIMIX_INPORT_NUM; rows past it show "." throughout. Relaxed loads are enough
            // for a listing, but a matrix printed during a routing change may show some old and
            // some new routes.
            const char *mark = j < AUDS_AIMIX_INPORT_NUM && out[k].map[j].load(std::memory_order_relaxed) != 0u ? "X" : ".";
            ok = t.Add(k < 10u ? "%-2s" : "%-3s", mark);
        }
        ok = ok && t.Add("\r\n");
    }
    if (!ok) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]the listing does not fit", "AudDbgGetAiMixInPortInfo");
        return 1;
    }
    AudDbgReply(rc1, rc2, t.Str());
    return 0;
}

}  // namespace

// Sends up to three separate replies from one buffer: the summary, the out-port list and the
// in-port matrix. A later failure does not take back replies already sent.
extern "C" int32_t AudDbgGetAIMixInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    // Allocated on the heap, which keeps a buffer of this size off the stack of the thread running
    // the command.
    std::vector<char> a(kAiMixBufLen);
    MixText t(a);
    const uint32_t chn = AudAIMixGetWorkChnNum();
    bool ok = t.Add("************AI Mix Info************\r\n") &&
              t.Add("enMixOutChnNum       :[0x%x]%s \r\n", chn, ChnName(chn));
    // The input delays are not kept by this engine: they print as 0.
    for (const char *label : {"MIC DelayNum(16ms)   :[%u] \r\n", "PSTN DelayNum(16ms)  :[%u] \r\n",
                              "RCA DelayNum(16ms)   :[%u] \r\n", "TRS01 DelayNum(16ms) :[%u] \r\n",
                              "TRS02 DelayNum(16ms) :[%u] \r\n", "TRS03 DelayNum(16ms) :[%u] \r\n",
                              "HDMI DelayNum(16ms)  :[%u] \r\n", "DVI DelayNum(16ms)   :[%u] \r\n",
                              "DP DelayNum(16ms)    :[%u] \r\n", "SDI DelayNum(16ms)    :[%u] \r\n"}) {
        // Each label is itself the format string, so it must contain exactly one %u for the zero
        // passed here.
        ok = ok && t.Add(label, 0u);
    }
    if (!ok) {
        return -1;
    }
    // Must be sent before the next call, which clears t for its own text.
    AudDbgReply(rc1, rc2, t.Str());
    int32_t ret = AiMixOutPortInfo(t, rc1, rc2);
    // A result of -1 ends the command here, without the matrix.
    if (ret == -1) {
        return -1;
    }
    // A failed out-port fetch leaves its error as the result and the matrix still follows.
    if (AiMixInPortInfo(t, rc1, rc2) != 0) {
        return 1;
    }
    // Either 0 or the out-port fetch's error, even though the matrix was sent.
    return ret;
}

// ---- The fence status and the USB-audio output ----------------------------------------------

extern "C" int32_t AudsGetFenceInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (argc != 0u) {
        return 1;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return 1;
    }
    // Each of the three pointers may be null and is tested where it is used, so one absent source
    // zeroes only its own rows.
    const AudAMTaskCtx *am = AudAMGetCtx();
    const AudApaInfo *apa = AudApaGetState();
    const AudAMAudioCap *cap = AudAMGetCapInfo();
    // The fence's report state and counters, the line-in and capture switches and the circle
    // restriction are not kept by this engine: they print as 0 (the circle support as 1).
    struct Item {
        const char *name;
        uint32_t value;
    };
    const Item fence[] = {{"isFenceLimit", AudFenceIsTypeAvailable(1u) == 0u ? 1u : 0u},
                          {"Fence Grade", AudFenceGetGrade()},
                          {"Fence ReportStatus", 0u},
                          {"Fence Report Count", 0u},
                          {"Fence Pro Count", 0u}};
    // Stereo is reported only while encoding is on and the work mode is 1; the null test comes
    // first because the other two read through am.
    const bool stereo = am != nullptr && am->isEncoding != 0u && am->AMWorkMode.load() == 1u;
    // The insert rows turn a count into a yes or no: three microphone arrays print as 1, the same
    // as one. DeviceFenceCap prints the stored value as it is.
    const Item device[] = {
        {"DeviceFenceCap", cap != nullptr ? cap->cap[AUDS_AM_CAP_S_FENCE].load() : 0u},
        {"OMConfig FenceEnable", 0u},
        {"BrisaInsert", am != nullptr && am->ulMicArrayNum != 0u ? 1u : 0u},
        {"UsbMicInsert", apa != nullptr && apa->usbMicNum != 0u ? 1u : 0u},
        {"LineInersert", 0u},
        {"StereoMode", stereo ? 1u : 0u},
        {"CapSwitch", 0u},
        {"CirCle Suport", 1u}};
    AudStrBuffAppend(b.get(), "-------------------------Fence Status---------------------\r\n");
    for (const Item &i : fence) {
        AudStrBuffAppend(b.get(), "| %-20s : %u\n", i.name, i.value);
    }
    AudStrBuffAppend(b.get(), "-----------------------------------------------------------\r\n");
    for (const Item &i : device) {
        AudStrBuffAppend(b.get(), "| %-20s : %u\n", i.name, i.value);
    }
    // The append results are not looked at one by one; an empty buffer at the end is what tells
    // that nothing was written.
    if (AudStrBufLen(b.get()) == 0u) {
        AudDbgReply(rc1, rc2, "get info failed\r\n");
        return 1;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

extern "C" int32_t AudDbgGetAIMicarraySwitchInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    // The same report under a second command name, so a change to AudsGetFenceInfo changes both.
    return AudsGetFenceInfo(argc, argv, rc1, rc2);
}

extern "C" int32_t AudDbgGetUacOutCfgInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsNewBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    const AudAMTaskCtx *am = AudAMGetCtx();
    AudAMTaskCtx none;
    // Zeroed for the same purpose as in AudDbgGetAMTaskInfo: without a context the report prints
    // zeros. The cast to void * avoids a compiler warning about memset on a class type.
    std::memset(static_cast<void *>(&none), 0, sizeof(none));
    const AudAMTaskCtx &c = am != nullptr ? *am : none;
    AudStrBuff *t = b.get();
    // The left/right enables and the channel failure count are not kept: they print as 0. The
    // four "0x" lines carry decimal values, as the report always printed them.
    AudStrBuffAppend(t, "************UAC OUT CFG INFO IN AM************\r\n");
    AudStrBuffAppend(t, "uacOutInsert:        0x%u\r\n", c.uacOutInsert);
    AudStrBuffAppend(t, "uacOutLeftEnable:        0x%u\r\n", 0u);
    AudStrBuffAppend(t, "uacOutRightEnable:        0x%u\r\n", 0u);
    AudStrBuffAppend(t, "opsPermSwitch:        0x%u\r\n", c.opsPermSwitch);
    // Indexes 0 to 5 pass through and anything larger becomes 6, so a stored 9 is looked up as 6
    // and the name function never gets a value above that.
    AudStrBuffAppend(t, "uacOutSampleRate:   %s\r\n", AudsDbgSampleRateName(c.uacOutSampleRate < 6u ? c.uacOutSampleRate : 6u));
    AudStrBuffAppend(t, "uacOutSampleNum:    %u\r\n", c.uacOutSampleNum);
    AudStrBuffAppend(t, "uacGainLevel:    %d\r\n", static_cast<int>(c.uacGainLevel));
    AudStrBuffAppend(t, "uacOutChannelFail:  %d\r\n", 0);
    AudStrBuffAppend(t, "omUacGainVal:    %d\r\n", static_cast<int>(c.omUacGainVal));
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}
