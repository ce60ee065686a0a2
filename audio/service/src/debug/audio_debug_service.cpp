// The service's own debug module "AudSer": views of the client-layer registry, the stream tasks,
// the message recorder and the memory monitor, and settings of the output volume and mode, the
// encoder stream gain and the line-in routing; and the "Audio" module's forced HDMI output.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "control/audio_engine_events.h"
#include "debug/audio_debug.h"
#include "dispatch/audio_config_keys.h"
#include "registry/audio_layer_registry.h"
#include "streams/audio_stream.h"
#include "vyra_audio_common.h"
#include "vyra_audio_devext.h"
#include "vyra_audio_service.h"

namespace {

// Runs the AudSer console commands handed out through kSerCmds, plus the handler of the forced
// HDMI output. A handler checks its arguments before doing its work, then reads or changes
// something and answers the connection named by the words w1 and w2. Views build their whole text
// in a bounded buffer and send it in one piece. Settings travel to the control task as posted
// messages, except the line-in routing, which calls the device functions directly; volume and HDMI
// settings are also saved in the configuration. The only state kept here is MemMonitor's
// connection pair, guarded by g_memMu.
constexpr char kInvalid[] = "invalid param";
// Doubles as the instance number of the main output: AudioConfigSaveValue turns it into the key
// AUDIO.OUTPUT_GAIN.37, which VyraOmConfigGetAudioOutputMainGain reads by its full name, and
// AudSendConfig compares against the same 37. All of these have to change together.
constexpr uint32_t kMainOutGainPort = 37u;
constexpr uint32_t kOutStreamMark = 0xBB000000u;
// 5 MiB for the listing of TraceMsgRec, too large for a usual thread stack, so it is taken from
// the heap for the length of one command.
constexpr uint32_t kMsgRecordPrintLen = 5242880u;
constexpr uint32_t kMsgRecordMax = 2000u;
// Sizes in bytes of the records the report calls fill. ShowEncReport reads words up to index 11,
// which end at byte 47 of the 104; ShowDecReport reads up to word 13, which ends at byte 55 of the
// 304.
constexpr uint32_t kEncReportLen = 104u;
constexpr uint32_t kDecReportLen = 304u;

// Indexed by event number: LayerText prints entry e beside subscribe[e] and sentCnt[e]. A name
// inserted in the middle would shift the labels of the events after it.
const char *const kLayerEventNames[AUD_LAYER_EVENT_COUNT] = {
    "EVENT_IO_VOL", "EVENT_INPUT_STATUS", "EVENT_OUTPUT_STATUS", "EVENT_ENC_BANDWIDTH", "EVENT_DEC_ERR",
    "EVENT_AUD_SER_START", "EVENT_SDLOCN_ANGLE", "EVENT_ASR_BOS", "EVENT_ASR_EOS", "EVENT_TTS_END",
    "EVENT_STREAM_LINK", "EVENT_LOCAL_VAD", "EVENT_FENCE_VAD", "EVENT_AUDIO_CAP", "EVENT_HOWLING",
    "EVENT_IN_GAIN_CHANGE", "EVENT_OUT_GAIN_CHANGE", "EVENT_IN_DEVICE_DEFAULT_CHANGE",
    "EVENT_OUT_DEVICE_DEFAULT_CHANGE", "EVENT_DEV_LISTS_CHANGE", "EVENT_OUTPUT_MODE", "EVENT_PROJECTION_CODE_FIND",
    "EVENT_COMPOUND_PLAY_END", "unknown",
};

// A text of at most limit - 1 characters: what does not fit is cut.
class Text {
public:
    explicit Text(uint32_t limit) : limit_(limit) {}
    // Formats one piece and appends it. The attribute names arguments 2 and 3 because the hidden
    // this pointer counts as the first; with it the compiler checks the values against the format.
    void Add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        // One call adds at most 511 characters, however much room the whole text still has.
        char line[512];
        va_list args;
        va_start(args, format);
        const int n = vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        // A formatting error (negative) and an empty result both leave the text as it was.
        if (n <= 0) {
            return;
        }
        // Compared before subtracting, so the unsigned difference cannot wrap. With a limit of 100
        // and 95 characters held, 4 more fit.
        const size_t room = limit_ - 1u > s_.size() ? limit_ - 1u - s_.size() : 0u;
        // vsnprintf returns the length the full output would have had, so n may exceed the buffer.
        // It is brought down first to the 511 characters that exist, then to the room left: n =
        // 600 with 200 free appends 200.
        s_.append(line, std::min(static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1u, room));
    }
    const char *c_str() const { return s_.c_str(); }
    size_t size() const { return s_.size(); }
    void Clear() { s_.clear(); }

private:
    uint32_t limit_;
    std::string s_;
};

// Reads the 32-bit word at position index in host byte order. memcpy is used because a byte buffer
// need not be aligned for uint32_t. The caller must keep index * 4 + 4 within the record, as
// nothing is checked here.
uint32_t Word(const uint8_t *rec, uint32_t index)
{
    uint32_t v = 0;
    memcpy(&v, rec + index * 4u, sizeof(v));
    return v;
}

// Exact, case-sensitive match; a null argument counts as no match and never reaches strcmp.
bool Is(const char *text, const char *want)
{
    return text != nullptr && strcmp(text, want) == 0;
}

// Visitor for AudmCtrlVisitLayers. The context must be a Text, as passed by AudSerDbgGetLayerInfo,
// because the cast is unchecked. Once the text is full, further lines are dropped silently, so a
// long registry shows its first layers only.
void LayerText(const AudmCtrlEventManage *manage, void *context)
{
    Text &t = *static_cast<Text *>(context);
    t.Add("layerCnt: %d \n", static_cast<int>(manage->layerCnt));
    t.Add("historyConnectCnt: %d \n", static_cast<int>(manage->historyConnectCnt));
    t.Add("timerDriverTimes: %d \n", static_cast<int>(manage->timerDriverTimes.load()));
    // The null test sits in the loop condition, so a registry without nodes still gets its three
    // counter lines.
    for (uint32_t i = 0; manage->nodes != nullptr && i < manage->layerCnt; ++i) {
        const AudmCtrlLayerNode &n = manage->nodes[i];
        t.Add("------clinetId: %d--------------\n", static_cast<int>(i));
        t.Add("  inUse: 0x%x \n", n.inUse);
        t.Add("  layerCpuId: 0x%x \n", n.layerCpuId);
        t.Add("  layerCpuId: %s \n", n.layerProcName);
        t.Add("  index: %d \n", static_cast<int>(n.index));
        t.Add("  rcvHeartbeatCnt: %d \n", static_cast<int>(n.rcvHeartbeatCnt));
        t.Add("  lastRcvHeartbeat: %d \n", static_cast<int>(n.lastRcvHeartbeat));
        t.Add("  sndHeartbeatCnt: %d \n", static_cast<int>(n.sndHeartbeatCnt));
        t.Add("  sndHeartbeatFailCnt: %d \n", static_cast<int>(n.sndHeartbeatFailCnt));
        t.Add("  timeoutCnt: %d \n", static_cast<int>(n.timeoutCnt));
        t.Add("  timeoutThrd: %d \n", static_cast<int>(n.timeoutThrd));
        t.Add("  -- event register info --\n");
        for (uint32_t e = 0; e < AUD_LAYER_EVENT_COUNT; ++e) {
            t.Add("  [%-2d] %-25s :%d  :%u\n", static_cast<int>(e), kLayerEventNames[e], static_cast<int>(n.subscribe[e]),
                  n.sentCnt[e]);
        }
    }
}

// MemMonitor's connection: the print callback sends to it; one command at a time uses it.
std::mutex g_memMu;
// The print callback has no context argument, so the connection to answer has to be kept outside
// the command.
uint32_t g_memWords[2] = {0u, 0u};

// Reads the two words without locking, since MemMonitor holds g_memMu around the call that is
// given this callback. Taking the lock here as well would deadlock on the same thread, because
// std::mutex is not recursive.
void MemPrint(const char *text, uint32_t len)
{
    if (text != nullptr) {
        AudioSendTextToSSH(g_memWords[0], g_memWords[1], text, len);
    }
}

// Refuses a TraceMsgRec call: the failure goes to the operation record only, and no text is sent
// to the connection.
int TraceMsgRecFailed()
{
    AudDbgOpRecord(1u, "SSH COMMAND: AudSer TraceMsgRec failed");
    return -1;
}

// Refuses a call with an answer and, when opText is given, an operation record. opText passes
// through %s so that a percent sign in it is printed and not read as a format.
int InvalidAnswer(uint32_t w1, uint32_t w2, const char *opText)
{
    AudDbgAnswer(w1, w2, kInvalid);
    if (opText != nullptr) {
        AudDbgOpRecord(1u, "%s", opText);
    }
    return -1;
}

// Fills in what the rows share, including one access level for all commands, and leaves name,
// handler and usage to the row. The values are positional and must follow the field order of
// VyraOmSshCmdEntry.
#define AUD_SER_ENTRY(name, handler, usage) {0u, 0u, name, "", usage, handler, AUD_DBG_ACCESS_LEVEL}
const VyraOmSshCmdEntry kSerCmds[] = {
    AUD_SER_ENTRY("GetLayerInfo", AudSerDbgGetLayerInfo, "example:\n\rGetLayerInfo \r\n"),
    AUD_SER_ENTRY("GetStreamTaskInfo", AudSerDbgGetStreamtaskInfo,
                  "example:\n\rGetStreamTaskInfo \r\nGetStreamTaskInfo <ChnType> <Type> <Direct> <Index> : "
                  "[rtp|rtcp] [codec|assistant] [in|out] <Index>\r\n"),
    AUD_SER_ENTRY("SetOutputVol", AudSerDbgSetOutputVol, "example:\n\rSetOutputVol <vol> : [0~15]\r\n"),
    AUD_SER_ENTRY("MemMonitor", AudSerDbgDisplayMemMonitor,
                  "example:\n\rMemMonitor <type> [fileName] : [0~3]\r\n"),
    AUD_SER_ENTRY("TraceMsgRec", AudSerDbgTraceMsgRec,
                  "example:\n\rTraceMsgRec 0 [RecNum] : [1~2000]\r\nTraceMsgRec 1 <Switch> : [0|1]\r\n"
                  "TraceMsgRec 2\r\n"),
    AUD_SER_ENTRY("SetEncStreamGain", AudSerDbgSetEncStreamGain,
                  "example: SetEncStreamGain <SiteIndex> <gain>: [0~39] [0~100]\r\n"),
    AUD_SER_ENTRY("SetoutPutMode", AudSerDbgSetoutPutMode, "example:\n\rSetoutPutMode <mode> <id> : [0~5] [>=0]\r\n"),
    AUD_SER_ENTRY("SetLineInSend", AudSerSetLineInSend, "example:\n\rSetLineInSend <send> <local> : [0|1] [0|1]\r\n"),
    AUD_SER_ENTRY("GetoutPutMode", AudSerDbgGetoutPutMode, "example:\n\rGetoutPutMode \r\n"),
};
#undef AUD_SER_ENTRY
// Stops the build when a row is added or dropped without this count being changed as well.
static_assert(sizeof(kSerCmds) / sizeof(kSerCmds[0]) == 9, "AudSer commands");

// Picks the fields by word index, so portId is word 1, bytes 4 to 7. The indexes must follow the
// layout that AudioGetEncReportInfo writes; a shifted field there would show up under the wrong
// label here.
void ShowEncReport(uint32_t channel, uint32_t w1, uint32_t w2)
{
    uint8_t rec[kEncReportLen];
    (void)AudioGetEncReportInfo(rec, channel);
    Text t(AUD_DBG_TEXT_LEN);
    t.Add("\n---------- site[%u] Enc Report Info ----------\n", channel);
    t.Add("%-30s: 0x%-12x\n", "portId", Word(rec, 1));
    t.Add("%-30s: %-12d\n", "protocol", static_cast<int>(Word(rec, 3)));
    t.Add("%-30s: %-12d\n", "sampleRate", static_cast<int>(Word(rec, 4)));
    t.Add("%-30s: %-12d\n", "rate", static_cast<int>(Word(rec, 5)));
    t.Add("%-30s: %-12d\n", "chnNum", static_cast<int>(Word(rec, 6)));
    t.Add("%-30s: %-12u\n", "ptVal", Word(rec, 7));
    // Prints only the low 16 bits of word 9: 0x00030002 would show as 2.
    t.Add("%-30s: %-12u\n", "redudancyDepth", Word(rec, 9) & 0xFFFFu);
    t.Add("%-30s: %-12u\n", "packetsSent", Word(rec, 10));
    t.Add("%-30s: %-12u\n", "sendMeanSpeechLevel", Word(rec, 11));
    AudDbgAnswer(w1, w2, t.c_str());
}

void ShowDecReport(uint32_t channel, uint32_t w1, uint32_t w2)
{
    uint8_t rec[kDecReportLen];
    (void)AudioGetDecReportInfo(rec, channel);
    Text t(AUD_DBG_TEXT_LEN);
    t.Add("\n---------- site[%u] Dec Report Info ----------\n", channel);
    t.Add("%-30s: 0x%-12x\n", "portId", Word(rec, 1));
    static const char *const kSigned[] = {"protocol", "sampleRate", "rate", "chnNum"};
    // The names stand in word order, entry i being word 3 + i: protocol is word 3, chnNum word 6.
    // The loop bound has to follow the length of the list.
    for (uint32_t i = 0; i < 4u; ++i) {
        t.Add("%-30s: %-12d\n", kSigned[i], static_cast<int>(Word(rec, 3u + i)));
    }
    static const char *const kUnsigned[] = {"ptVal", "pktLostRate", "pktLostTotalCnt", "totalDelay",
                                            "aveDelay", "aveJitt", "curJitt"};
    // Continues at word 7 without a gap, so ptVal is word 7 and curJitt word 13.
    for (uint32_t i = 0; i < 7u; ++i) {
        t.Add("%-30s: %-12u\n", kUnsigned[i], Word(rec, 7u + i));
    }
    AudDbgAnswer(w1, w2, t.c_str());
}

}  // namespace

extern "C" {

const char *AudSerDebugGetModuleName(void)
{
    return "AudSer";
}

const char *AudSerDebugGetHelpInfo(void)
{
    return "AudSer help";
}

// Hands out a pointer to the constant table itself, which lives as long as the program, so the
// receiver must not free it. With a null output pointer nothing is written and the result is -1.
int32_t AudSerDebugGetCommands(const VyraOmSshCmdEntry **table, uint32_t *count)
{
    if (table == nullptr || count == nullptr) {
        return -1;
    }
    *table = kSerCmds;
    *count = static_cast<uint32_t>(sizeof(kSerCmds) / sizeof(kSerCmds[0]));
    return 0;
}

int AudSerDbgGetLayerInfo(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    (void)argv;
    if (argc != 0u) {
        AudDbgAnswer(w1, w2, "invalid param\r\n");
        return -1;
    }
    Text t(AUD_DBG_TEXT_LEN);
    AudmCtrlVisitLayers(LayerText, &t);
    AudDbgAnswer(w1, w2, t.c_str());
    return 0;
}

// Without arguments it sends the list of streams in use; with four it sends the details of one
// stream, then its codec report. Other counts, unknown words and an empty result give -1 without
// any text. Example: "rtp codec out 3" becomes usage 0, direction 1, channel 3 and rtp flag 1,
// followed by the encoder report of channel 3.
int AudSerDbgGetStreamtaskInfo(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    // nothrow turns a failed allocation into a null pointer, which can be answered, where an
    // exception would leave a handler with C linkage.
    std::unique_ptr<char[]> text(new (std::nothrow) char[AUD_DBG_STREAM_TEXT_LEN]);
    if (!text) {
        AudDbgAnswer(w1, w2, "Malloc Mem Fail");
        return -1;
    }
    text[0] = '\0';
    if (argc == 0u) {
        const uint32_t n = AudioStreamUsingInfo(text.get(), AUD_DBG_STREAM_TEXT_LEN);
        if (n == 0u) {
            return -1;
        }
        AudioSendTextToSSH(w1, w2, text.get(), n);
        return 0;
    }
    if (argc != 4u || argv == nullptr) {
        return -1;
    }
    const bool rtp = Is(argv[0], "rtp");
    const bool known = rtp || Is(argv[0], "rtcp");
    // -1 marks a word that is neither of the two known ones, so one test below can refuse both
    // fields.
    const int32_t usage = Is(argv[1], "assistant") ? 1 : (Is(argv[1], "codec") ? 0 : -1);
    const int32_t direct = Is(argv[2], "out") ? 1 : (Is(argv[2], "in") ? 0 : -1);
    if (!known || usage < 0 || direct < 0 || !AudioIsIntStr(argv[3])) {
        return -1;
    }
    const uint32_t channel = static_cast<uint32_t>(AudioStrToInt(argv[3], 0));
    const uint32_t n = AudioStreamDetailedInfo(text.get(), AUD_DBG_STREAM_TEXT_LEN, static_cast<uint32_t>(usage),
                                               static_cast<uint32_t>(direct), channel, rtp ? 1u : 0u);
    if (n == 0u) {
        return -1;
    }
    AudioSendTextToSSH(w1, w2, text.get(), n);
    // Only the direction chooses the report: "out" gives the encoder's, "in" the decoder's, for
    // rtp and rtcp alike.
    AudioGetCodecReportInfo(direct == 1 ? 1u : 0u, channel, w1, w2);
    return 0;
}

void AudioGetCodecReportInfo(uint32_t encoder, uint32_t channel, uint32_t word1, uint32_t word2)
{
    if (encoder == 1u) {
        ShowEncReport(channel, word1, word2);
    } else {
        ShowDecReport(channel, word1, word2);
    }
}

// Accepts 0 to 15 and derives the quiet switch from the volume: 0 turns quiet on, any other value
// turns it off.
int AudSerDbgSetOutputVol(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    if (argc != 1u || argv == nullptr || AudioVerifyIntLimit(argv[0], 0, 15) == 0) {
        AudDbgAnswer(w1, w2, kInvalid);
        AUD_LOGE("SSH COMMAND: AudSer SetOutputVol failed!");
        return -1;
    }
    const int32_t volume = AudioStrToInt(argv[0], 0);
    const int32_t quiet = volume == 0 ? 1 : 0;
    // Stays 0 when the stored gain cannot be read, because the getter writes its output only on
    // success; the answer then reports a change from 0.
    uint8_t old = 0;
    (void)VyraOmConfigGetAudioOutputMainGain(&old);
    // An equal volume gets this notice but does not end the command: the value is sent and saved
    // again and the success answer follows.
    if (static_cast<int32_t>(old) == volume) {
        AudDbgAnswer(w1, w2, "Set output value not changed!");
    }
    // Holds the text of the first step that failed. Outside soft type 3 the steps form a chain: a
    // failure skips the later ones, while the earlier ones stand. Volume 0 posts gain 0 for port
    // 37, saves AUDIO.OUTPUT_GAIN.37 as 0 and AUDIO.QUIET as 1, then posts quiet 1.
    const char *failure = nullptr;
    if (AudGetSoftType() == 3) {
        (void)AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", static_cast<int32_t>(kMainOutGainPort), volume);
        (void)AudioConfigSaveValue("AUDIO.QUIET", -1, quiet);
        (void)AudPostApiMsgToCtrl(AUD_SER_MSG_SET_OUT_DEVICE_GAIN, 0, volume);
        AudSvcSleepMs(100u);
        AudSetMainOutMute(static_cast<uint8_t>(quiet));
    } else if (AudPostApiMsgToCtrl(AUD_SER_MSG_OUTPUT_GAIN, static_cast<int32_t>(kMainOutGainPort), volume) != 0u) {
        failure = "Transfer output gain failed";
    } else if (AudioConfigSaveValue("AUDIO.OUTPUT_GAIN", static_cast<int32_t>(kMainOutGainPort), volume) != 0u) {
        failure = "set output vol failed";
    } else if (AudioConfigSaveValue("AUDIO.QUIET", -1, quiet) != 0u) {
        failure = "set output quiet failed";
    } else if (AudPostApiMsgToCtrl(AUD_SER_MSG_LOCAL_SPK_QUIET, quiet, 0) != 0u) {
        failure = "Transfer output quiet failed";
    }
    if (failure != nullptr) {
        AudDbgAnswer(w1, w2, failure);
        AUD_LOGE("SSH COMMAND: AudSer SetOutputVol failed!");
        AudDbgOpRecord(1u, "SSH COMMAND: AudSer SetOutputVol failed!");
        return -1;
    }
    char text[AUD_DBG_TEXT_LEN];
    const int n = snprintf(text, sizeof(text), "Audser set output vol from [%d] to [%d] success!",
                           static_cast<int>(old), static_cast<int>(volume));
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) {
        AudDbgAnswer(w1, w2, "sprintf_s fail");
        return -1;
    }
    AudDbgAnswer(w1, w2, text);
    AUD_LOGI("%s", text);
    AudDbgOpRecord(3u, "SSH COMMAND: AudSer SetOutputVol success.");
    return 0;
}

int AudSerDbgDisplayMemMonitor(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    // Held until the command ends, so a second MemMonitor cannot redirect the output of one that
    // is still printing.
    std::lock_guard<std::mutex> lock(g_memMu);
    g_memWords[0] = w1;
    g_memWords[1] = w2;
    if (argc == 0u || argv == nullptr) {
        return -1;
    }
    int32_t ret;
    // The type is compared as text, so "01" is not taken as 1. Types 0 to 2 allow no further
    // argument, type 3 allows a file name, and anything else returns -1.
    if (Is(argv[0], "0") && argc == 1u) {
        ret = AudioMemGetMemScan(MemPrint);
    } else if (Is(argv[0], "1") && argc == 1u) {
        ret = AudioMemGetMemoryUseMonitor(MemPrint);
    } else if (Is(argv[0], "2") && argc == 1u) {
        ret = AudioMemGetMemStatus(MemPrint);
    } else if (Is(argv[0], "3") && argc <= 2u) {
        ret = AudioMemGetMemRec(argc == 2u ? argv[1] : nullptr, MemPrint);
    } else {
        return -1;
    }
    if (ret != 0) {
        AudDbgAnswer(w1, w2, "display memory info err.\r\n");
    }
    return 0;
}

// Kind 0 prints recorded messages, 1 sets the recording switch and 2 resets the record. Each kind
// sends its own text first and then shares the closing success answer; refused arguments leave
// through TraceMsgRecFailed before anything is changed.
int AudSerDbgTraceMsgRec(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    if (argc < 1u || argc > 2u || argv == nullptr || AudioVerifyIntLimit(argv[0], 0, 2) == 0) {
        return TraceMsgRecFailed();
    }
    const int32_t kind = AudioStrToInt(argv[0], 0);
    if (kind == 2) {
        if (argc != 1u) {
            return TraceMsgRecFailed();
        }
        AudioRecvMsgRecordReset();
        AudDbgAnswer(w1, w2, "msg record reset\n");
        AudDbgOpRecord(3u, "SSH COMMAND: AudSer TraceMsgRec %s success", argv[0]);
    } else if (kind == 1) {
        if (argc != 2u || AudioIsBoolValue(argv[1]) == 0) {
            return TraceMsgRecFailed();
        }
        AudioRecvMsgRecordSwitch(static_cast<uint32_t>(AudioStrToInt(argv[1], 0)));
        AudDbgAnswer(w1, w2, "msg record switch\n");
        AudDbgOpRecord(3u, "SSH COMMAND: AudSer TraceMsgRec %s %s success", argv[0], argv[1]);
    } else {
        // An explicit number must lie in 1 to 2000, so AudioGetRecvMsgInfo receives 0 only when no
        // number was given.
        uint32_t count = 0;
        if (argc == 2u) {
            if (AudioVerifyIntLimit(argv[1], 1, static_cast<int32_t>(kMsgRecordMax)) == 0) {
                return TraceMsgRecFailed();
            }
            count = static_cast<uint32_t>(AudioStrToInt(argv[1], 0));
        }
        std::unique_ptr<char[]> text(new (std::nothrow) char[kMsgRecordPrintLen]);
        if (!text) {
            AudDbgAnswer(w1, w2, "alloc mem failed\n");
            return -1;
        }
        text[0] = '\0';
        const uint32_t n = AudioGetRecvMsgInfo(count, text.get(), kMsgRecordPrintLen);
        AudioSendTextToSSH(w1, w2, text.get(), n);
        AudDbgOpRecord(3u, "SSH COMMAND: AudSer TraceMsgRec %s success", argv[0]);
    }
    AudDbgAnswer(w1, w2, "TraceMsgRec success\n");
    return 0;
}

int AudSerDbgSetEncStreamGain(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    if (argc != 2u || argv == nullptr || AudioVerifyIntLimit(argv[0], 0, 39) == 0 ||
        AudioVerifyIntLimit(argv[1], 0, 100) == 0) {
        return InvalidAnswer(w1, w2, "SSH COMMAND: AudSer SetEncStreamGain failed!");
    }
    const uint32_t site = static_cast<uint32_t>(AudioStrToInt(argv[0], 0));
    const uint32_t gain = static_cast<uint32_t>(AudioStrToInt(argv[1], 0));
    char text[AUD_DBG_TEXT_LEN];
    // The answer is built before the message is posted, so a formatting failure returns with the
    // gain unchanged.
    const int n = snprintf(text, sizeof(text), "Succeed To Set Enc Gain Val<%u>.", gain);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) {
        AudDbgAnswer(w1, w2, "snprintf_s failed");
        return -1;
    }
    // The mark occupies the top byte and a site of at most 39 (0x27) the lowest, so the OR loses
    // nothing: site 5 gives 0xBB000005. Cast to int32_t for the message it becomes negative, with
    // the same bits.
    const uint32_t port = site | kOutStreamMark;
    if (AudPostApiMsgToCtrl(AUD_SER_MSG_SET_ENC_SEND_GAIN, static_cast<int32_t>(port), static_cast<int32_t>(gain)) != 0u) {
        AudDbgAnswer(w1, w2, "Transfe AsynMsg failed");
        return -1;
    }
    AudDbgAnswer(w1, w2, text);
    AUD_LOGI("Audser Set Enc StreamGain ulSiteIndex[0x%x] gain[%u] ok!", port, gain);
    AudDbgOpRecord(3u, "SSH COMMAND: Audser Set Enc StreamGain ulSiteIndex[0x%x] gain[%u] ok!", port, gain);
    return 0;
}

int AudSerDbgSetoutPutMode(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    if (argc != 2u || argv == nullptr) {
        return InvalidAnswer(w1, w2, "SSH COMMAND: AudSer SetoutPutMode failed!");
    }
    const uint32_t mode = static_cast<uint32_t>(AudioStrToInt(argv[0], 0));
    const uint32_t id = static_cast<uint32_t>(AudioStrToInt(argv[1], 0));
    char text[AUD_DBG_TEXT_LEN];
    const int n = snprintf(text, sizeof(text), "Succeed To Set outPut Mode<%u> portid[%u].\r\n", mode, id);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(text)) {
        AudDbgAnswer(w1, w2, "snprintf_s failed");
        AudDbgOpRecord(1u, "SSH COMMAND: AudSer SetoutPutMode failed!");
        return -1;
    }
    // The success text is ready by now but goes out only once the post is accepted; a refused post
    // is both answered and put in the operation record.
    if (AudPostApiMsgToCtrl(AUD_SER_MSG_SET_OUTPUT_MODE, static_cast<int32_t>(mode), static_cast<int32_t>(id)) != 0u) {
        AudDbgAnswer(w1, w2, "Transfe AsynMsg failed");
        AudDbgOpRecord(1u, "SSH COMMAND: AudSer SetoutPutMode failed!");
        return -1;
    }
    AudDbgAnswer(w1, w2, text);
    AUD_LOGI("Audser Set outPut Mode outputType[0x%x] portid[%u] ok!", mode, id);
    AudDbgOpRecord(3u, "SSH COMMAND: AudSer SetoutPutMode success.");
    return 0;
}

// Runs a fixed series of device calls and drops their results. The first argument picks the last
// step: "1" activates the input device, otherwise local play is set. The device functions return
// -1 without doing anything on this platform, so the closing answer says only that the series has
// run.
int AudSerSetLineInSend(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    if (argc != 2u || argv == nullptr || AudioIsBoolValue(argv[0]) == 0 || AudioIsBoolValue(argv[1]) == 0) {
        return InvalidAnswer(w1, w2, "SSH COMMAND: AudSer SetLineInSend failed!");
    }
    (void)AudGetInputPortIdExtend(1);
    (void)SetDefaultAudioInputDevice();
    (void)AudGetInputportIdIntera(1);
    (void)SetAudioInputType();
    (void)AudGetInputportIdIntera(1);
    if (Is(argv[0], "1")) {
        (void)ActivateAudioInputDevice();
    } else {
        (void)SetLocalPlay();
    }
    AudDbgAnswer(w1, w2, "SetLineInSend finish");
    return 0;
}

int AudSerDbgGetoutPutMode(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    (void)argv;
    if (argc != 0u) {
        AudDbgAnswer(w1, w2, kInvalid);
        return -1;
    }
    // The device status records: this platform keeps no record list, so none are printed.
    Text t(AUD_DBG_TEXT_LEN);
    t.Add("MainOutVolume:%u  MainOutMute:%d  AndroidVolume:%d SystemMode:%d:%s\r\n",
          static_cast<unsigned>(AudGetMainOutVolume(0)), static_cast<int>(AudGetMainOutMute()),
          static_cast<int>(AudGetMainOutVolume(1)), static_cast<int>(AudGetAudioSystemMode()),
          AudGetAudioSystemModeName());
    t.Add("\r\n");
    t.Add("id portId active a2dpCap scoCap connect outputModeName\r\n");
    // The output-mode list is empty on this platform (no output mode is ever added).
    if (AudGetSoftType() == 3) {
        t.Add("id InportId outputModeName\r\n");
        // Five rows, for types 0 to 4. AudGetInputPortIdExtend returns -1 on this platform, so the
        // InportId column shows -1.
        for (int32_t type = 0; type <= 4; ++type) {
            t.Add("%-4d %-7d %-10s\r\n", static_cast<int>(type), static_cast<int>(AudGetInputPortIdExtend(type)),
                  AudioGetOutputName());
        }
        t.Add("\r\n");
        t.Add("InteraChannel:\r\n");
        t.Add("id InportId InConnect OutporIdt  OutConnect outputModeName\r\n");
        // The mode name can be null, and passing null to %s is undefined, so an empty text is
        // printed in its place.
        for (int32_t chn = 0; chn < 2; ++chn) {
            t.Add("%-4d %-7d %-7d %-7d %-7d %-15s\r\n", static_cast<int>(chn),
                  static_cast<int>(AudGetInputportIdIntera(chn)), static_cast<int>(AudGetInPortIdInteraPlug()),
                  static_cast<int>(AudGetOutputportIdIntera(chn)), static_cast<int>(AudGetOutPortIdInteraPlug()),
                  AudGetInteraModeName() != nullptr ? AudGetInteraModeName() : "");
        }
        AudGetDeviceListDebug();
    }
    t.Add("\r\n");
    AudDbgAnswer(w1, w2, t.c_str());
    return 0;
}

// Saves the switch under its plain key, where -1 means no instance number, and then posts it, so a
// refused save sends no message. The success text shows both values, such as [0->1].
int AudioDbgSetHdmiForceOut(uint32_t argc, char **argv, uint32_t w1, uint32_t w2)
{
    if (argc != 1u || argv == nullptr || AudioIsBoolValue(argv[0]) == 0) {
        AudDbgAnswer(w1, w2, kInvalid);
        AudDbgOpRecord(1u, "SSH COMMAND: %s", "Audio SetHdmiForceOut failed");
        return -1;
    }
    const int32_t value = AudioStrToInt(argv[0], 0);
    int32_t old = 0;
    // A stored value that cannot be read is shown as 0 in the answer; it has no influence on what
    // is saved.
    if (ConfigGetInt("AUDIO.HDMI_FORCE_OUT", &old, 0u) != 0u) {
        old = 0;
    }
    char text[AUD_DBG_TEXT_LEN];
    if (AudioConfigSaveValue("AUDIO.HDMI_FORCE_OUT", -1, value) != 0u) {
        (void)snprintf(text, sizeof(text), "%s", "save hdmi-out force config failed!");
    } else if (AudPostApiMsgToCtrl(AUD_SER_MSG_SET_HDMI_FORCE_OUT, value, 0) != 0u) {
        (void)snprintf(text, sizeof(text), "%s", "Transfer hdmi-out force msg failed!");
    } else {
        (void)snprintf(text, sizeof(text), "set hdmi-out force [%d->%d] success.", static_cast<int>(old),
                       static_cast<int>(value));
    }
    AudDbgAnswer(w1, w2, text);
    AudDbgOpRecord(3u, "SSH COMMAND: Audio SetHdmiForceOut success.");
    return 0;
}

}  // extern "C"
