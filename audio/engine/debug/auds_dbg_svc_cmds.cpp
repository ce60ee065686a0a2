// The engine service's control commands of module "Audio": the voice-quality report and its
// switch, the control task report, the frame queues and their nodes, the per-task message rings,
// the device/stream maps, the component traces, the version text and the terminal sleep. Reply
// texts keep their spelling. A command that changes engine state sends one message and says only
// whether it was queued.
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "../input/auds_ai_internal.h"
#include "acm_ajb.h"
#include "acm_decoder.h"
#include "acm_encoder.h"
#include "acm_fec.h"
#include "acm_matrix.h"
#include "acm_queue.h"
#include "acm_resample.h"
#include "apa_d_api.h"
#include "aud_absent_algos.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_device.h"
#include "audm_dev_caps.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_xml_cfg.h"
#include "auds_ctrl_cep.h"
#include "auds_aotask.h"
#include "auds_apa.h"
#include "auds_automixer.h"
#include "auds_ctrltask.h"
#include "auds_dbg_cmds.h"
#include "auds_mos.h"
#include "auds_queue.h"
#include "fagc_api.h"

namespace {

constexpr uint32_t kQueNum = 407u;       // queues 0..406
constexpr uint32_t kFirstPool = 397u;    // pools 397..406
// Queue, node and message tables are sent as one reply per ten rows, and the heading is written
// again at the top of each new text.
constexpr uint32_t kRowsPerText = 10u;
constexpr uint32_t kMosSites = 5u;       // sites 0..4; 0..3 have an estimator channel
// A ring slot whose score lies within this distance of zero counts as empty: it is rated as not
// detecting, left out of the averages and left blank in the "< 2.2" row.
constexpr float kMosZero = 0.000001f;

// Builds the dashed rules of the charts and of the queue table's footer.
std::string Dashes(uint32_t n)
{
    return std::string(n, '-');
}

// ---- Voice quality ------------------------------------------------------------------------------

// Site 4 has an enable flag but no estimator channel.
std::atomic<uint8_t> g_mosSite4{0};

// Numbers from AUD_MOS_CHN_NUM up all read the one site 4 flag; the number itself is not checked
// here, so callers keep it within 0..4.
uint32_t MosSiteEnabled(uint32_t site)
{
    return site < AUD_MOS_CHN_NUM ? AudMosIsChnEnabled(site) : g_mosSite4.load();
}

// The zero test comes first, since an empty slot would otherwise be rated bad. Both limits belong
// to the middle grade: 3.8 and 3.2 are good, 3.9 is excellent, 3.1 is bad.
const char *SigVerdict(float s)
{
    if (std::fabs(s) < kMosZero) {
        return "Mos is not detecting!";
    }
    if (s > 3.8f) {
        return "Current speech quality is excellent!";
    }
    return s >= 3.2f ? "Current speech quality is good!" : "Current speech quality is bad!";
}

// Works like SigVerdict but with stricter limits, 4.0 and 3.4, so a score of 3.9 is only good here
// while the same speech score is excellent.
const char *NoiseVerdict(float n)
{
    if (std::fabs(n) < kMosZero) {
        return "Mos is not detecting!";
    }
    if (n > 4.0f) {
        return "Current background noise quality is excellent!";
    }
    return n >= 3.4f ? "Current background noise quality is good!" : "Current background noise quality is bad!";
}

// One chart: 15 rows 5.0 .. 2.2, oldest entry first from the write position.
void MosChart(AudStrBuff *b, const char *name, const float *ring, uint32_t writePos)
{
    AudStrBuffAppend(b, "\r\n********************************************  %s  "
                        "********************************************", name);
    // k = 0 gives 50 tenths and k = 14 gives 22, so the rows run downwards from 5.0 to 2.2 in
    // steps of 0.2.
    for (int k = 0; k < 15; ++k) {
        // The level from an integer: repeated subtraction of 0.2 would move boundary cells.
        const int tenths = 50 - 2 * k;
        const float e = static_cast<float>(tenths) / 10.0f;
        // The upper edge uses the same division as the lower edge of the row above. Both are
        // therefore the identical float, and no score can fall into a gap between two rows.
        const float top = static_cast<float>(tenths + 2) / 10.0f;
        // A rule is drawn above the 3.8 and 3.2 rows, the limits of SigVerdict. All three charts
        // get the rules at these levels, the noise chart included, although NoiseVerdict grades at
        // 4.0 and 3.4.
        if (tenths == 38 || tenths == 32) {
            AudStrBuffAppend(b, "\r\n%s", Dashes(98).c_str());
        }
        // The label takes eight characters, the same as "< 2.2   " below, so the columns of all
        // rows line up.
        AudStrBuffAppend(b, "\r\n%.1f     ", static_cast<double>(e));
        for (uint32_t i = 0; i < AUD_MOS_RING_LEN; ++i) {
            // The slot at writePos is the next to be overwritten and so holds the oldest entry;
            // stepping on from it with wrap-around puts the newest entry in the last column.
            const float v = ring[(writePos + i) % AUD_MOS_RING_LEN];
            // Both edges are inclusive, so a score exactly on an edge is drawn twice: 4.0 marks
            // the 4.0 row (4.0 to 4.2) and the 3.8 row (3.8 to 4.0). Each cell is three characters
            // wide whether marked or blank.
            AudStrBuffAppend(b, "%s", (e <= v && v <= top) ? "***" : "   ");
        }
    }
    AudStrBuffAppend(b, "\r\n< 2.2   ");
    for (uint32_t i = 0; i < AUD_MOS_RING_LEN; ++i) {
        const float v = ring[(writePos + i) % AUD_MOS_RING_LEN];
        // The zero test keeps slots that were never filled from showing up as very poor scores.
        AudStrBuffAppend(b, "%s", (std::fabs(v) > kMosZero && v < 2.2f) ? "***" : "   ");
    }
    AudStrBuffAppend(b, "\r\n******************************************  %s end ******************************************",
                     name);
}

// Sends five replies for one site: the counts, the verdicts with the averages, and three charts.
// They share the caller's buffer, which is reset before each text is built. The site indexes chn
// unchecked, so it must be below AUD_MOS_CHN_NUM.
void MosReport(uint32_t site, void *rc1, void *rc2, AudStrBuff *b)
{
    const AudMosChnInfo &c = AudMosGetInfo()->chn[site];
    const AudMosChnDesc *desc = AudMosGetChnDesc(site);
    AudStrBuffReset(b);
    AudStrBuffAppend(b, "****************************************");
    if (desc != nullptr && desc->name != nullptr) {
        AudStrBuffAppend(b, "   %s   ", desc->name);
    }
    AudStrBuffAppend(b, "****************************************\r\n");
    AudStrBuffAppend(b, "mos speak count     :%d \r\n", static_cast<int>(c.speechWindows));
    AudStrBuffAppend(b, "mos quiet count     :%d \r\n", static_cast<int>(c.quietWindows));
    AudDbgReply(rc1, rc2, AudStrBufStr(b));

    // The modulo keeps the position inside the ring even if ringIndex is a count that runs past
    // the ring length.
    const uint32_t w = c.ringIndex % AUD_MOS_RING_LEN;
    // The newest entry sits just before the write position. Adding the length first keeps the
    // unsigned value from going below zero: w = 0 gives the last slot.
    const uint32_t newest = (w + AUD_MOS_RING_LEN - 1u) % AUD_MOS_RING_LEN;
    AudStrBuffReset(b);
    AudStrBuffAppend(b, "\r\ncurrent sig: %s", SigVerdict(c.sigRing[newest]));
    AudStrBuffAppend(b, "\r\ncurrent noise: %s", NoiseVerdict(c.bakRing[newest]));
    double sig = 0.0;
    double bak = 0.0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < AUD_MOS_RING_LEN; ++i) {
        // A slot counts only when both scores are present, so the two sums share one divisor.
        // Empty slots would drag the result down: with 3.0 and 4.0 in a ring otherwise empty, the
        // average is 3.5.
        if (std::fabs(c.sigRing[i]) > kMosZero && std::fabs(c.bakRing[i]) > kMosZero) {
            sig += c.sigRing[i];
            bak += c.bakRing[i];
            ++n;
        }
    }
    // Without a usable slot there is no divisor, so the text says so instead of dividing by zero.
    if (n == 0u) {
        AudStrBuffAppend(b, "\r\naverage sig: Mos is not detecting!\r\naverage noise: Mos is not detecting!");
    } else {
        AudStrBuffAppend(b, "\r\naverage sig: %f\r\naverage noise: %f", sig / n, bak / n);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b));

    const struct {
        const char *name;
        const float *ring;
    } charts[] = {{"ovr mos", c.ovrRing}, {"sig mos", c.sigRing}, {"bak mos", c.bakRing}};
    for (const auto &ch : charts) {
        AudStrBuffReset(b);
        MosChart(b, ch.name, ch.ring, w);
        AudDbgReply(rc1, rc2, AudStrBufStr(b));
    }
}

// ---- Queues ---------------------------------------------------------------------------------------

void QueRow(AudStrBuff *b, const AcmQueStatus &s)
{
    // One row layout serves the single-queue, all-queues and pool tables. The seventh value is the
    // count of failed posts and the eighth the count of gets on an empty queue, whatever label the
    // heading above them carries.
    AudStrBuffAppend(b, "%-32s %-5u %-6u %-7u %-8u %-9u %-10u %-9u %-9u\r\n", s.name != nullptr ? s.name : "", s.id,
                     s.capacity, s.nodeSize, s.count, s.gets, s.postFailures, s.emptyGets, s.posts);
}

// The three headings differ in wording and line ends but stand over the same columns of QueRow; a
// change of width there has to be made in each of them.
const char kQueHeadOne[] =
    "\nQUENAME                          QueID QueLth BufSize NumInQue GetOk     GetFailErr GetFailNo SendOk \r\n";
const char kQueHeadAll[] =
    "QUENAME                          QueID QueLth BufSize NumInQue GetOk     PushFail GetFail SendOk\r\n";
const char kQueHeadPool[] =
    "QUENAME                          QueID QueLth BufSize NumInQue GetOk     GetFailErr GetFailNo SendOk   \r\n";

// ---- Message rings ---------------------------------------------------------------------------------

void MsgRecHeader(AudStrBuff *b)
{
    // The widths follow the row format in AudsDbgTraceMsgRec. The 40 of MsgID, for example, is
    // eight digits in brackets (10) plus the 30 of the message name.
    AudStrBuffAppend(b, "%-6s %-10s %-10s %-40s %-10s %-10s %-10s %s\r\n", "Index", "SendTask", "RcvTask", "MsgID",
                     "SubMsg", "Param1", "Param2", "SysTime");
}

// ---- Maps -------------------------------------------------------------------------------------------

constexpr uint32_t kInDevIds = 69u;   // input ids 0..68 are devices, 69..98 streams 0..29
constexpr uint32_t kOutDevIds = 27u;  // output ids 0..26 are devices, 27..56 streams 0..29
constexpr uint32_t kStreamIds = 30u;

// The port id of a map id, or false for an id that names nothing.
bool MapPort(uint32_t id, bool input, uint32_t *port)
{
    // An id below devIds is a position in the device table and one above it a stream. Input id 72
    // is stream 72 - 69 = 3 and gives 0xAA000003; output id 30 is also stream 3 and gives
    // 0xBB000003. When the result is false, *port is left untouched.
    const uint32_t devIds = input ? kInDevIds : kOutDevIds;
    if (id >= devIds) {
        // The subtraction cannot wrap because id is at least devIds here. Input id 99 gives 30 and
        // is refused, as is output id 57.
        if (id - devIds >= kStreamIds) {
            return false;
        }
        *port = (input ? 0xAA000000u : 0xBB000000u) + (id - devIds);
        return true;
    }
    // The table is copied anew on each call, so an id means whatever device holds that position
    // now, not when the list was printed.
    std::vector<AudmDevCapacity> caps(AUDM_DEV_CAPS_MAX);
    const uint32_t n = input ? AudmCopyInputDevCaps(caps.data(), AUDM_DEV_CAPS_MAX)
                             : AudmCopyOutputDevCaps(caps.data(), AUDM_DEV_CAPS_MAX);
    // The table may hold fewer devices than the id range reserves; positions past its end name
    // nothing.
    if (id >= n) {
        return false;
    }
    *port = caps[id].portId;
    return true;
}

// Prints the ids in the numbering MapPort resolves, so an id read from this list can be typed into
// the connect command. The two functions must keep the same ranges.
void MapList(AudStrBuff *b, bool input)
{
    std::vector<AudmDevCapacity> caps(AUDM_DEV_CAPS_MAX);
    const uint32_t n = input ? AudmCopyInputDevCaps(caps.data(), AUDM_DEV_CAPS_MAX)
                             : AudmCopyOutputDevCaps(caps.data(), AUDM_DEV_CAPS_MAX);
    const uint32_t devIds = input ? kInDevIds : kOutDevIds;
    uint32_t cells = 0;
    // The count runs on from the devices into the streams, so both share lines of four cells. With
    // 5 devices there are 35 cells, and the first stream is the second cell of the second line.
    auto endCell = [&]() {
        if (++cells % 4u == 0u) {
            AudStrBuffAppend(b, "\r\n");
        }
    };
    // Stopping at devIds keeps a long device table from printing ids that belong to the streams.
    for (uint32_t i = 0; i < n && i < devIds; ++i) {
        // The name is printed up to its terminator, so one is forced into the last byte. This
        // touches only the local copy of the table.
        caps[i].devName[AUDM_DEV_NAME_LEN - 1u] = '\0';
        AudStrBuffAppend(b, "   %3u : %-12s", i, caps[i].devName);
        endCell();
    }
    for (uint32_t s = 0; s < kStreamIds; ++s) {
        // "inStream" with four places and "outStream" with three both fill twelve characters, the
        // width of a device name, which keeps the columns aligned.
        if (input) {
            AudStrBuffAppend(b, "   %3u : inStream%-4u", devIds + s, s);
        } else {
            AudStrBuffAppend(b, "   %3u : outStream%-3u", devIds + s, s);
        }
        endCell();
    }
    // Closes a last line that has fewer than four cells; a full one was already ended by endCell.
    if (cells % 4u != 0u) {
        AudStrBuffAppend(b, "\r\n");
    }
}

// ---- Traces -----------------------------------------------------------------------------------------

using TraceSetter = void (*)(uint32_t level, uint32_t on);
// These wrappers give the components' trace setters one signature and drop their results, so that
// they can stand together in a table. A setter that fails is therefore not noticed by the trace
// command.
void TraceAjb(uint32_t l, uint32_t on) { (void)AcmAjb_SetTrace(l, on); }
void TraceEnc(uint32_t l, uint32_t on) { (void)AcmEnc_SetTrace(l, on); }
void TraceDec(uint32_t l, uint32_t on) { (void)AcmDec_SetTrace(l, on); }
void TraceQue(uint32_t l, uint32_t on) { (void)AcmQueSetTrace(l, on); }
void TraceSrc(uint32_t l, uint32_t on) { (void)AcmSrc_SetTrace(l, on); }
void TraceMatrix(uint32_t l, uint32_t on) { (void)AcmMatrix_SetTrace(l, on); }
void TraceFec(uint32_t l, uint32_t on) { (void)AcmFec_SetTrace(l, on); }
void TraceAuds(uint32_t l, uint32_t on) { (void)AudsSetTraceOn(l, on); }
// The position is the module number of the trace command minus one: module 1 is the first entry
// and module 8 the last. Reordering the table changes what the numbers typed by the user mean.
const TraceSetter kTraceTargets[8] = {TraceAjb, TraceEnc, TraceDec, TraceQue, TraceSrc, TraceMatrix, TraceFec, TraceAuds};

// ---- Version ------------------------------------------------------------------------------------------

std::once_flag g_verOnce;
// Written only inside the call_once of AudsDbgVer and read after it. That call orders the write
// before the reads, so the text and g_verOk need no lock of their own.
std::string g_verText;
// Atomic because AudsDbgVerBuildCount reads it without going through the once flag.
std::atomic<uint32_t> g_verBuilds{0};
bool g_verOk = false;

void BuildVersion()
{
    // Counted before the buffer is requested, so a build that gets no buffer is counted too.
    g_verBuilds.fetch_add(1u);
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        return;
    }
    AudStrBuffAppend(b.get(), "[Audio]\t2.1.1.001\r\n");
    // A missing version prints as "-null", because a null pointer must not reach a %s conversion.
    // The name is padded to 20 characters so that the colons line up.
    auto line = [&](const char *name, const char *text) {
        AudStrBuffAppend(b.get(), "%-20s:\t%s\r\n", name, text != nullptr ? text : "-null");
    };
    const char *sd = nullptr;
    // The text pointer is used only if the call returned 0; the condition is evaluated before sd
    // is read.
    line("SDLOCN", SdLocnGetVersion(&sd) == 0 ? sd : nullptr);
    const char *apa[APA_D_VERSION_NUM] = {};
    const bool apaOk = ApaGetVersion(apa) == 0;
    // The library fills eleven texts; the third one is not shown.
    static const struct {
        const char *name;
        uint32_t index;
    } kApa[] = {{"AEC", 0},  {"ANS", 1}, {"AIRES", 3}, {"AIDNS", 4}, {"AIDRB", 5},
                {"SWH", 6},  {"HP", 7},  {"EQ", 8},    {"NLP", 9},   {"APACtrl", 10}};
    for (const auto &c : kApa) {
        // One failed call to ApaGetVersion turns all ten of these lines into "-null"; a single
        // null entry affects just its own line.
        line(c.name, apaOk ? apa[c.index] : nullptr);
    }
    const char *fagc = nullptr;
    line("FAGC", FAGCGetVersion(&fagc) == 0 ? fagc : nullptr);
    // The text is copied into the string because the buffer belongs to the local b. The success
    // flag is set last, once the text is complete.
    g_verText = AudStrBufStr(b.get());
    g_verOk = true;
}

// The engine task names by task index.
const char *const kTaskNames[AUDS_TASK_NUM] = {
    "CLIENT",   "MCMSG",      "AUDMCTRL",   "AUDCTRL",      "AUDAI",       "AUDAO",      "AUDDEC",
    "AUDMAEC",  "AUDAM",      "AUDCAP",     "AUDSL",        "AUDTIMER",    "AUDSWH",     "AUDMIX",
    "RTP",      "MSC",        "AIANDROID",  "CFG",          "API",         "AUDLAYER",   "AUDHALAI",
    "AUDHALAO", "AUDIOCTRL",  "AUDMONIT",   "AUDDBG",       "ANDRDAPT",    "AUDRECOVERY", "AUDXPU",
    "AUDFMQDOWN", "AUDFMQUP", "AUDFMQSUBMIX", "AUDVQE",     "AUDULTRASOUND", "AUDFMQHDMI", "AUDWAKEUP",
};

}  // namespace

extern "C" {

// Sends a message that carries plain values only. The result is that of AudsTransferMsg, where
// callers take 0 as queued. The message id is cut to 16 bits.
uint32_t AudDbgSendMsg(uint32_t src, uint32_t dst, uint32_t msgId, int32_t p1, int32_t p2)
{
    AudSerMsg msg = {};
    msg.udwTaskID = src;
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    msg.sdwParam1 = p1;
    msg.sdwParam2 = p2;
    return AudsTransferMsg(src, dst, &msg, 0u);
}

// Sends a block of up to AUDS_DBG_DATA_AREA bytes by way of a zero-filled area of fixed size. A
// null block and one that is too long are both refused with AUD_MSG_ERR_NULL before anything is
// copied.
uint32_t AudDbgSendDataBlock(uint32_t src, uint32_t dst, uint32_t msgId, const void *block, uint32_t n)
{
    if (block == nullptr || n > AUDS_DBG_DATA_AREA) {
        return AUD_MSG_ERR_NULL;
    }
    uint8_t area[AUDS_DBG_DATA_AREA] = {};
    std::memcpy(area, block, n);
    AudSerMsg msg = {};
    msg.udwTaskID = src;
    msg.uwMsgID = static_cast<uint16_t>(msgId);
    // The receiver is told the whole area as length, so the unused tail goes into the upper byte
    // of the sub-message id. A block 20 bytes short of the area gives 20 << 8 = 0x1400, and a full
    // one gives 0.
    msg.uwSubMsgID = static_cast<uint16_t>((AUDS_DBG_DATA_AREA - n) << 8);
    // The address points into this function's stack frame and is valid only until it returns, so
    // the bytes have to be taken over during the transfer call. The last argument there is 1 for
    // such a block and 0 for plain values.
    msg.sdwParam1 = reinterpret_cast<intptr_t>(area);
    msg.sdwParam2 = static_cast<int32_t>(AUDS_DBG_DATA_AREA);
    return AudsTransferMsg(src, dst, &msg, 1u);
}

// Reports the enabled estimator channels one after another through a single buffer. If none is
// enabled, the command still returns 0 and sends no report.
int32_t AudsDbgGetMosInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    for (uint32_t site = 0; site < AUD_MOS_CHN_NUM; ++site) {
        if (AudMosIsChnEnabled(site) != 0u) {
            MosReport(site, rc1, rc2, b.get());
        }
    }
    return 0;
}

int32_t AudsDbgSetMosEnable(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t site = 0;
    uint32_t on = 0;
    // The count is tested first and the rest is skipped when it is wrong, so argv is never read
    // past its end. The other commands here rely on the same order.
    if (argc != 2u || !AudDbgIntArg(argv[0], 0, static_cast<int32_t>(kMosSites) - 1, &site) ||
        !AudDbgSwitchArg(argv[1], &on)) {
        return AudDbgInvalid(rc1, rc2);
    }
    // The clear runs under the estimator's own channel lock: the estimator task writes the record.
    if (static_cast<uint32_t>(site) < AUD_MOS_CHN_NUM) {
        AudMosClearChn(static_cast<uint32_t>(site), on);
    } else {
        g_mosSite4.store(static_cast<uint8_t>(on));
    }
    // Collected after the switch above, so it reflects the new state: the drive stays on while at
    // least one estimator channel is enabled, and goes off with the last one.
    uint32_t any = 0;
    for (uint32_t s = 0; s < AUD_MOS_CHN_NUM; ++s) {
        any |= MosSiteEnabled(s);
    }
    // The site's own switch has already been changed at this point. A failed send leaves that
    // change in place and only the drive message is missing.
    if (AudDbgSendMsg(TASKIDX_AUDCTRL, TASKIDX_AUDAO, AUD_MSG_SET_DRIVE_VQE, any != 0u ? 1 : 0, 0) != 0u) {
        AudDbgReply(rc1, rc2, "Send Set vqe enable Msg failed.\r\n");
        return -1;
    }
    char text[96];
    (void)std::snprintf(text, sizeof(text), "Send mos site [%d] enable [%d] successfully.\r\n", site,
                        static_cast<int>(on));
    AudDbgReply(rc1, rc2, text);
    return 0;
}

// Sends the task report in parts: a title, the base and task flags, the run counters, the
// affinities and an end line. The buffer is reset between the parts.
int32_t AudsDbgGetCtrlTaskInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuff *t = b.get();
    AudDbgReply(rc1, rc2, "\r\n********** Aud Ctrl Task Info*********: \r\n");
    const AudsCtrlTaskInfo *c = AudsGetCtrlTaskInfo();
    AudStrBuffAppend(t, "\r\n*******   Base Info  ******: \r\n");
    AudStrBuffAppend(t, "enTerminalID         :[%d] \r\n", static_cast<int>(c->terminalType));
    AudStrBuffAppend(t, "enSampleRate         :[%d] \r\n", static_cast<int>(c->sampleRate));
    AudStrBuffAppend(t, "enFrameLen           :[%d] \r\n", static_cast<int>(c->frameLen));
    AudStrBuffAppend(t, "ulSampleNum          :[%d] \r\n", static_cast<int>(c->sampleNum));
    AudStrBuffAppend(t, "isCodecCpu           :[%d] \r\n", static_cast<int>(c->isCodecCpu));
    AudStrBuffAppend(t, "is3ACpu              :[%d] \r\n", static_cast<int>(c->is3ACpu));
    AudStrBuffAppend(t, "AudSleepState        :[%d] \r\n", static_cast<int>(c->sleepState));
    AudStrBuffAppend(t, "bSREnable            :[%d] \r\n", static_cast<int>(c->srEnable));
    AudStrBuffAppend(t, "bTaskDriveMode       :[%s]\r\n",
                     AudsGetTaskDriveMode() == 0u ? "DISTRIBUTION_DRIVE" : "PACKAGE_DRIVE");
    AudStrBuffAppend(t, "\r\n*******   TASK Info  ******: \r\n");
    AudStrBuffAppend(t, "taskName   isInit  isLoop\r\n");
    AudsTaskInfo *ti = AudsGetTaskInfo();
    for (uint32_t i = 0; i < AUDS_TASK_NUM; ++i) {
        // Both flags are read once into locals, so the values tested are the values printed. Tasks
        // with neither flag set are left out.
        const uint32_t init = ti->isInit[i];
        const uint32_t loop = ti->isLoop[i];
        if (init != 0u || loop != 0u) {
            // The index goes straight into kTaskNames, so that table must keep the order of the
            // task indexes.
            AudStrBuffAppend(t, "%-8s: %-6d %-6d \r\n", kTaskNames[i], static_cast<int>(init), static_cast<int>(loop));
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    // Each task's own run counters: the input task's steps and their summed time (µs), the output
    // task's steps, the voice-processing task's frames and their time (µs), the voice library's
    // runs and its summed cost, the automixer's steps.
    const audai::AiTaskInfo &ai = audai::Task();
    // This state and the automixer context below may be null; their counters then print as 0. The
    // counters are read one by one while the tasks run, so a count and its time may be a step
    // apart.
    const AudApaInfo *apa = AudApaGetState();
    const AudAMTaskCtx *am = AudAMGetCtx();
    AudStrBuffReset(t);
    AudStrBuffAppend(t, "\r\n*******   Task Cnt  ******: \r\n");
    AudStrBuffAppend(t, "AI Task Cnt       :[%u %" PRIu64 "]\r\n", ai.ulAIProCnt.load(std::memory_order_relaxed),
                     ai.procTimeUs.load(std::memory_order_relaxed));
    AudStrBuffAppend(t, "AO Task Cnt       :[%u]\r\n", AudAoGetProcTimes());
    AudStrBuffAppend(t, "MAEC Task Cnt     :[%u %" PRIu64 "]\r\n", apa != nullptr ? AudApaCount32(&apa->frameCount) : 0u,
                     apa != nullptr ? AudApaCount64(&apa->frameCostUs) : static_cast<uint64_t>(0));
    AudStrBuffAppend(t, "APA Task Cnt      :[%u %" PRIu64 "]\r\n", apa != nullptr ? AudApaCount32(&apa->apaProcessCnt) : 0u,
                     apa != nullptr ? AudApaCount64(&apa->lastStat) : static_cast<uint64_t>(0));
    AudStrBuffAppend(t, "AM Task Cnt       :[%u]\r\n",
                     am != nullptr ? am->ulAMProCnt.load(std::memory_order_relaxed) : 0u);
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    AudStrBuffReset(t);
    AudStrBuffAppend(t, "\r\n*******   Task  Affinity Name  ******: \r\n");
    AudStrBuffAppend(t, "taskName   AffinityId\r\n");
    // Unlike the table of flags, this one lists each task, including those not started.
    for (uint32_t i = 0; i < AUDS_TASK_NUM; ++i) {
        AudStrBuffAppend(t, "%-10s:  0x%x\r\n", kTaskNames[i], static_cast<unsigned>(AudmGetTaskAffinityId(i)));
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    AudDbgReply(rc1, rc2, "\r\n********** Task Info Print End ******** \r\n");
    return 0;
}

// Shows one queue when exactly one argument is given and otherwise the whole list, for which id
// keeps its start value of -1.
int32_t AudsDbgGetQueInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t id = -1;
    if (argc == 1u && !AudDbgIntArg(argv[0], 0, static_cast<int32_t>(kQueNum) - 1, &id)) {
        return AudDbgInvalid(rc1, rc2);
    }
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    const uint32_t queNum = mgr != nullptr ? AcmQueGetQueNum(mgr) : 0u;
    AcmQueStatus s = {};
    // Adds the error to whatever the buffer holds and sends both. If queue 25 fails, the rows of 0
    // to 19 are already out and those of 20 to 24 go with the error.
    auto failed = [&](uint32_t rc) {
        AudStrBuffAppend(b.get(), "Get Status From ACM Que Failed! lRet[0x%x]\r\n", rc);
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        return -1;
    };
    if (id >= 0) {
        const uint32_t rc = AcmQueGetStatus(mgr, &s, static_cast<uint32_t>(id));
        if (rc != 0u) {
            return failed(rc);
        }
        AudStrBuffAppend(b.get(), "%s", kQueHeadOne);
        QueRow(b.get(), s);
    } else {
        AudStrBuffAppend(b.get(), "%s", kQueHeadAll);
        for (uint32_t q = 0; q < kQueNum; ++q) {
            const uint32_t rc = AcmQueGetStatus(mgr, &s, q);
            if (rc != 0u) {
                return failed(rc);
            }
            QueRow(b.get(), s);
            // Sends after queues 9, 19 and so on. The 407 queues make 40 full texts, and the last
            // seven rows, 400 to 406, go out with the footer.
            if ((q + 1u) % kRowsPerText == 0u) {
                AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
                AudStrBuffReset(b.get());
                AudStrBuffAppend(b.get(), "%s", kQueHeadAll);
            }
        }
    }
    // The number in the footer is the manager's own count, read before the rows, and not the
    // number of rows printed.
    AudStrBuffAppend(b.get(), "%s\r\n-----------QueNum<%u>-----------\r\n", Dashes(96).c_str(), queNum);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

// Lists the nodes of one pool with the places that last took and last returned each, followed by
// the pool's own status row. Only ids 397..406 are accepted.
int32_t AudsDbgGetEtyQueNodeInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    int32_t id = 0;
    if (argc != 1u || !AudDbgIntArg(argv[0], static_cast<int32_t>(kFirstPool), static_cast<int32_t>(kQueNum) - 1, &id)) {
        AudDbgReply(rc1, rc2, "Wrong QueID.\r\n");
        return -1;
    }
    AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
    if (!b) {
        return -1;
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    uint32_t count = 0;
    AcmQueNode *first = mgr != nullptr ? AcmQueGetNodeList(mgr, static_cast<uint32_t>(id), &count) : nullptr;
    if (first == nullptr) {
        AudDbgReply(rc1, rc2, "inner error.\r\n");
        return -1;
    }
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "NodeID  CurQueID PostTimes RetTimes GetTimes   LastestMalloc          Line     LastestFree  "
                        "          Line    NotReturn\r\n");
    // The nodes are walked as bytes, because the distance from one to the next is the stride
    // stored in each node and not the size of AcmQueNode.
    const uint8_t *at = reinterpret_cast<const uint8_t *>(first);
    for (uint32_t i = 0; i < count; ++i) {
        const AcmQueNode *n = reinterpret_cast<const AcmQueNode *>(at);
        // Each get should be matched by one post or one return. A node with 5 gets, 3 posts and 1
        // return is still held by someone and is marked with a star.
        const bool returned = n->getCount == n->postCount + n->returnCount;
        AudStrBuffAppend(t, "%-7u %-8u %-9u %-8u %-8u %-22s %-8u %-22s %-8u %-4s\r\n", n->index, n->currentQueue,
                         n->postCount, n->returnCount, n->getCount, n->getFile != nullptr ? n->getFile : "",
                         n->getLine, n->returnFile != nullptr ? n->returnFile : "", n->returnLine,
                         returned ? " " : "*");
        if ((i + 1u) % kRowsPerText == 0u) {
            AudDbgReply(rc1, rc2, AudStrBufStr(t));
            AudStrBuffReset(t);
            AudStrBuffAppend(t, "NodeID    PostTimes RetTimes GetTimes   LastestMalloc          Line     LastestFree    "
                                "        Line    NotReturn\r\n");
        }
        at += n->stride;
    }
    AudStrBuffAppend(t, "****************************OVER***********************\r\n");
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    AudStrBuffReset(t);
    AcmQueStatus s = {};
    // The status row is an extra: if the query fails it is left out and the command still
    // succeeds.
    if (AcmQueGetStatus(mgr, &s, static_cast<uint32_t>(id)) == 0u) {
        AudStrBuffAppend(t, "%s", kQueHeadPool);
        QueRow(t, s);
        AudDbgReply(rc1, rc2, AudStrBufStr(t));
    }
    return 0;
}

// Accepts ids 0..396 only, so the pools, which start at 397, cannot be cleared from here.
int32_t AudsDbgClearQue(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio ClearQue";
    int32_t id = 0;
    if (argc != 1u || !AudDbgIntArg(argv[0], 0, static_cast<int32_t>(kFirstPool) - 1, &id)) {
        AudDbgReply(rc1, rc2, "Wrong Comand.\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    AcmQueMgr *mgr = AudGetSysQueMgr();
    if (mgr == nullptr) {
        AudDbgReply(rc1, rc2, "pstAcmQueue is NULL\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    if (AcmQueClear(mgr, static_cast<uint32_t>(id), __FILE__, __LINE__) == 0u) {
        AudDbgReply(rc1, rc2, "Claer Queue successfully.");
    } else {
        AudDbgReply(rc1, rc2, "Claer Queue failed.\r\n");
    }
    // The result is 0 even if the clear failed; only the reply text tells the two cases apart.
    return AudDbgLogged(kLabel, argc, argv, 0);
}

int32_t AudsDbgResetMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio ResetMsgRec";
    int32_t cls = 0;
    uint32_t on = 0;
    if (argc != 2u || !AudDbgIntArg(argv[0], 0, 2, &cls) || !AudDbgSwitchArg(argv[1], &on)) {
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    // Classes 0, 1 and 2 are sent as 3, 4 and 5, the same shift AudsDbgTraceMsgRec uses to find a
    // task's ring.
    if (AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_RESET_MSG_REC, cls + 3,
                      static_cast<int32_t>(on)) == 0u) {
        AudDbgReply(rc1, rc2, "Send RESET_MSG_REC Msg successfully.\r\n");
    } else {
        AudDbgReply(rc1, rc2, "Send RESET_MSG_REC Msg failed.\r\n");
    }
    return AudDbgLogged(kLabel, argc, argv, 0);
}

// Prints up to the requested number of records from one task's ring, or as many as
// AUDS_MSG_RECORD_NUM when no count is given.
int32_t AudsDbgTraceMsgRec(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio TraceMsgRec";
    int32_t cls = 0;
    int32_t count = static_cast<int32_t>(AUDS_MSG_RECORD_NUM);
    if (argc < 1u || argc > 2u || !AudDbgIntArg(argv[0], 0, 2, &cls) ||
        (argc == 2u && !AudDbgIntArg(argv[1], 0, static_cast<int32_t>(AUDS_MSG_RECORD_NUM), &count))) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, "AudStrBuffCreate faile\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    const uint32_t task = static_cast<uint32_t>(cls) + 3u;
    const AudmMsgRecord *ring = nullptr;
    uint32_t ringLen = 0;
    // The ring pointer only shows whether the task has a ring. The rows are printed from a copy
    // taken further down, so the ring is not read while the text is built.
    AudsGetMsgRecord(task, &ring, &ringLen);
    if (ring == nullptr) {
        AudDbgReply(rc1, rc2, "inner error, AudsGetTaskMsgRec failed\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    std::vector<AudmMsgRecord> recs(static_cast<size_t>(count));
    // A count of 0 is allowed: nothing is copied, no table is sent and only the success text
    // follows.
    const uint32_t got = count > 0 ? AudsCopyMsgRecord(task, recs.data(), static_cast<uint32_t>(count)) : 0u;
    AudStrBuff *t = b.get();
    uint32_t rows = 0;
    for (uint32_t i = 0; i < got; ++i) {
        const AudmMsgRecord &r = recs[i];
        // The first unused record, or the first whose time cannot be formatted, ends the table;
        // records after it are not looked at.
        if (r.valid == 0u) {
            break;
        }
        char when[64];
        if (!AudDbgRecordTime(r.time, when, sizeof(when))) {
            break;
        }
        // The full text is sent when the next row arrives, not when the tenth is written, so the
        // final text never consists of a heading alone. 25 records go out as 10, 10 and 5. The
        // length test skips the empty buffer before the first row.
        if (rows % kRowsPerText == 0u) {
            if (AudStrBufLen(t) != 0u) {
                AudDbgReply(rc1, rc2, AudStrBufStr(t));
            }
            AudStrBuffReset(t);
            MsgRecHeader(t);
        }
        ++rows;
        AudStrBuffAppend(t, "%-6d %-10.8d %-10.8d [%-8.8d]%-30s 0x%-8.8x 0x%-8.8" PRIxPTR " 0x%-8.8x %s\r\n",
                         static_cast<int>(rows), static_cast<int>(r.rcvTaskId), static_cast<int>(r.msg.udwTaskID),
                         static_cast<int>(r.msg.uwMsgID), AudGetIAEMsgStr(r.msg.uwMsgID),
                         static_cast<unsigned>(r.msg.uwSubMsgID), static_cast<uintptr_t>(r.msg.sdwParam1),
                         static_cast<unsigned>(r.msg.sdwParam2), when);
    }
    if (rows != 0u) {
        AudDbgReply(rc1, rc2, AudStrBufStr(t));
    }
    AudDbgReply(rc1, rc2, "TraceMsgRec success\r\n");
    return AudDbgLogged(kLabel, argc, argv, 0);
}

// Without arguments it lists the ids that can be used; with a switch, an input id and an output id
// it asks the control task to connect or disconnect the two.
int32_t AudsDbgSetAudioMap(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetAudioMap";
    if (argc == 0u) {
        AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
        if (!b) {
            return -1;
        }
        AudStrBuffAppend(b.get(), ">> <AudioIn>-------------------------------------------\r\n");
        MapList(b.get(), true);
        AudStrBuffAppend(b.get(), ">> <Output>--------------------------------------------\r\n");
        MapList(b.get(), false);
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        return 0;
    }
    uint32_t connect = 0;
    int32_t in = 0;
    int32_t out = 0;
    uint32_t inPort = 0;
    uint32_t outPort = 0;
    // The number limits 108 and 66 are wider than the ids in use; MapPort makes the exact check
    // and refuses inputs 99..108 and outputs 57..66. Arguments 1 70 28 connect 0xAA000001 to
    // 0xBB000001.
    if (argc != 3u || !AudDbgSwitchArg(argv[0], &connect) || !AudDbgIntArg(argv[1], 0, 108, &in) ||
        !AudDbgIntArg(argv[2], 0, 66, &out) || !MapPort(static_cast<uint32_t>(in), true, &inPort) ||
        !MapPort(static_cast<uint32_t>(out), false, &outPort)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    const uint32_t rc = AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL,
                                      connect != 0u ? AUD_MSG_DEV_STREAM_CONNECT : AUD_MSG_DEV_STREAM_DISCONNECT,
                                      static_cast<int32_t>(inPort), static_cast<int32_t>(outPort));
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Set Compound Map Msg successfully.\r\n" : "Send Set Compound Map Msg failed.\r\n");
    // Here the send result itself is passed on, whereas the AIO map, trace and sleep commands pass
    // on 0 once the arguments are accepted.
    return AudDbgLogged(kLabel, argc, argv, static_cast<int32_t>(rc));
}

int32_t AudsDbgSetAioMap(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    // This command's log line carries the map command's label.
    static const char kLabel[] = "audio SetAudioMap";
    // Both lists are fetched before the arguments are looked at, because the listing prints them
    // and the mapping checks its ids against them.
    AudmSubDevList ins = {};
    AudmSubDevList outs = {};
    AudmListInSubDevs(&ins, false);
    AudmListOutSubDevs(&outs);
    if (argc == 0u) {
        AudDbgBuff b = AudDbgNewBuffer(AUD_DBG_BUF_LEN, rc1, rc2);
        if (!b) {
            return -1;
        }
        AudmPrintSubDevList(&ins, b.get(), "AudioInput");
        AudmPrintSubDevList(&outs, b.get(), "AudioOutput");
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        return 0;
    }
    AudsDbgAioMap map = {};
    if (argc == 1u) {
        // A single argument means reset, and only the text "1" is taken. The other fields of the
        // block stay zero.
        if (!AudioStrEquals(argv[0], "1")) {
            return AudDbgInvalid(rc1, rc2);
        }
        map.reset = 1u;
        const uint32_t rc = AudDbgSendDataBlock(TASKIDX_AUDCTRL, TASKIDX_AUDAO, AUD_MSG_AIO_MAP, &map, sizeof(map));
        AudDbgReply(rc1, rc2, rc == 0u ? " send resetMap Msg successfully.\n" : " send resetMap Msg failed.\n");
        return AudDbgLogged(kLabel, argc, argv, 0);
    }
    uint32_t enable = 0;
    int32_t in = 0;
    int32_t out = 0;
    // These ids are sub-device numbers and are sent as they are, without the translation MapPort
    // does. The ranges are a first filter; the lists below decide whether a number exists at
    // present.
    if (argc != 3u || !AudDbgSwitchArg(argv[0], &enable) || !AudDbgIntArg(argv[1], 0, 179, &in) ||
        !AudDbgIntArg(argv[2], 0, 89, &out)) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    if (!AudmSubDevListHas(&ins, static_cast<uint32_t>(in)) || !AudmSubDevListHas(&outs, static_cast<uint32_t>(out))) {
        AudDbgReply(rc1, rc2, "input or output invalid param\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    map.inPort = static_cast<uint32_t>(in);
    map.outPort = static_cast<uint32_t>(out);
    map.enable = static_cast<uint8_t>(enable);
    const uint32_t rc = AudDbgSendDataBlock(TASKIDX_AUDCTRL, TASKIDX_AUDAO, AUD_MSG_AIO_MAP, &map, sizeof(map));
    char text[64];
    (void)std::snprintf(text, sizeof(text), "Send Set Map Msg %s.\r\n", rc == 0u ? "successfully" : "failed");
    AudDbgReply(rc1, rc2, text);
    return AudDbgLogged(kLabel, argc, argv, 0);
}

int32_t AudsDbgSetTrace(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetTrace";
    int32_t module = 0;
    int32_t level = 0;
    // The third argument is read only if it is there. A wrong count and an unknown word both end
    // as -1, which the check below refuses.
    const int32_t on = argc == 3u ? AudDbgOnOff(argv[2]) : -1;
    if (argc != 3u || !AudDbgIntArg(argv[0], 0, 9, &module) || !AudDbgIntArg(argv[1], 0, 3, &level) || on < 0) {
        AudDbgReply(rc1, rc2, "Invalid Parameter\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    // Module 0 selects all eight targets and 1 to 8 a single one. Level 3 stands for levels 0, 1
    // and 2, so "0 3" makes 24 setter calls, while "4 3" calls TraceQue three times.
    for (uint32_t target = 1; target <= 8u; ++target) {
        if (module != 0 && static_cast<uint32_t>(module) != target) {
            continue;
        }
        for (uint32_t l = 0; l < 3u; ++l) {
            if (level == 3 || static_cast<uint32_t>(level) == l) {
                kTraceTargets[target - 1u](l, static_cast<uint32_t>(on));
            }
        }
    }
    AudDbgReply(rc1, rc2, "SetTrace succeed.\r\n");
    return AudDbgLogged(kLabel, argc, argv, 0);
}

// The number printed is the result of AudAMGetMixStatus.
int32_t AudsDbgGetMicArraySwitchInfo(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    char line[48];
    (void)std::snprintf(line, sizeof(line), "apa_switch_out_vol  :(%d)\r\n", static_cast<int>(AudAMGetMixStatus()));
    AudDbgReply(rc1, rc2, line);
    return 0;
}

int32_t AudsDbgVer(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    (void)argv;
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    // The text is built by the first caller, and others arriving meanwhile wait for it. A build
    // that returns without a buffer also uses up the once flag, so later calls give the failure
    // reply.
    std::call_once(g_verOnce, BuildVersion);
    if (!g_verOk) {
        AudDbgReply(rc1, rc2, "Init Audio Ver Info failed.");
        return -1;
    }
    AudDbgReply(rc1, rc2, g_verText.c_str());
    return 0;
}

// Tells how often BuildVersion was entered; it is 0 until the version command first runs.
uint32_t AudsDbgVerBuildCount(void)
{
    return g_verBuilds.load();
}

int32_t AudsDbgSetSleep(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    static const char kLabel[] = "audio SetSleep";
    uint32_t v = 0;
    if (argc != 1u || !AudDbgSwitchArg(argv[0], &v)) {
        AudDbgReply(rc1, rc2, "Invalid param.\r\n");
        return AudDbgLogged(kLabel, argc, argv, -1);
    }
    // The same task is named as sender and receiver, so the switch is carried out when that task
    // handles the message, not within this command. A failed send shows only in the reply text.
    const uint32_t rc =
        AudDbgSendMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, AUD_MSG_TERMINAL_SLEEP, static_cast<int32_t>(v), 0);
    AudDbgReply(rc1, rc2, rc == 0u ? "Send Msg successfully.\r\n" : "Send Msg failed.\r\n");
    return AudDbgLogged(kLabel, argc, argv, 0);
}

}  // extern "C"
