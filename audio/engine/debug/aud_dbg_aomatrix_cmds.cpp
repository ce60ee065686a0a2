// The output side commands of the "Audio" debug module apart from its processing chain: the
// local speaker quiet switch, each output port's gain and switch, the silent reference node,
// the prompt tones' gain and playback, and the effect speaker type. The set commands only send
// their message; the output task applies it when it handles it.
#include <atomic>
#include <cstring>
#include <vector>

#include "acm_matrix.h"
#include "aud_msg_ids.h"
#include "auds_ao_proc.h"

#include "acm_queue.h"
#include "aud_dbg.h"
#include "aud_dbg_args.h"
#include "aud_dbg_reply_buf.h"
#include "aud_dbg_send.h"
#include "aud_engine_msg.h"
#include "audio_device.h"
#include "audm_log.h"
#include "auds_dbg_dec_site.h"
#include "auds_queue.h"
#include "vyra_audio_common.h"
#include "vyra_audio_msg.h"

namespace {

// What AudmOutEquipIdToPort is compared with to detect an equipment id that has no port. It lies
// just above 89, the highest id the commands accept.
constexpr uint32_t kNoOutputPort = 90u;
constexpr uint32_t kRefNodePool = Q_DATA_16K_E;
constexpr uint32_t kRefNodeQueue = Q_REF_DATA_3A_F;
// Upper limit of the zero fill. AudDbgAOPostRefNode uses the smaller of this and the node size the
// pool reports.
constexpr uint32_t kRefNodeBytes = 9216u;
constexpr char kAudsMallocFail[] = "AudsMalloc Mem Fail\r\n";

// Null means that the system queue manager is used. It is atomic because the setter and the
// command may run on different threads, and the manager it points to is not owned here.
std::atomic<AcmQueMgr *> g_refQueMgr{nullptr};


// The output ports for the no-argument forms: equipment id and name, four to a line.
void ListOutputPorts(AudStrBuff *b)
{
    AudmSubDevList list = {};
    AudmListOutSubDevs(&list);
    AudDbgListPorts(b, list);
}

// What differs between the gain and the switch command, so that both can share OutputPortCmd.
// isSwitch decides how the second argument is parsed and which value goes into the message; the
// texts are replied as they stand.
struct PortCmd {
    const char *label;
    uint16_t msgId;
    bool isSwitch;
    const char *sent, *failed, *mallocFail;
};

// With no arguments it lists the ports and sends no message. With two it checks them, sends
// equipment id and value, then replies and logs the outcome. The result of the send is also what
// the command returns, so a nonzero value means the message did not go out.
int32_t OutputPortCmd(const PortCmd &c, uint32_t argc, char **argv, void *rc1, void *rc2)
{
    // Created before the arguments are looked at, so a failed allocation ends the set form as
    // well, although only the listing writes into the buffer.
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, c.mallocFail);
        return -1;
    }
    if (argc == 0u) {
        ListOutputPorts(b.get());
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        return 0;
    }
    int32_t equip = 0, level = 0;
    uint32_t on = 0u;
    // The tests run from left to right: argv[1] is read only after the count and the pointer have
    // passed. A switch goes through the switch parser, a gain must be 0 to 15.
    const bool valueOk = argc == 2u && argv != nullptr &&
                         (c.isSwitch ? AudDbgSwitchArg(argv[1], &on) != 0 : AudDbgIntArg(argv[1], 0, 15, &level) != 0);
    // valueOk comes first because it also vouches for argv[0]. The range test then ensures that
    // equip is not negative before the cast to unsigned, and the last test refuses an id in range
    // that has no port.
    if (!valueOk || AudDbgIntArg(argv[0], 0, 89, &equip) == 0 ||
        AudmOutEquipIdToPort(static_cast<uint32_t>(equip)) == kNoOutputPort) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd(c.label, static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    // Only the variable filled by the chosen parser is used; the other still holds 0. For the gain
    // command, arguments 3 and 7 send equipment 3 with value 7.
    const int32_t value = c.isSwitch ? static_cast<int32_t>(on) : level;
    const uint32_t ret = AudDbgSendPlain(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, c.msgId, equip, value);
    AudDbgReply(rc1, rc2, ret == 0u ? c.sent : c.failed);
    AudmLogSshCmd(c.label, static_cast<int32_t>(argc), argv, static_cast<int32_t>(ret));
    return static_cast<int32_t>(ret);
}

}  // namespace

extern "C" {

// Makes AudDbgAOPostRefNode use the given manager. Passing null goes back to the system manager.
void AudDbgSetRefNodeQueMgrForTest(AcmQueMgr *mgr)
{
    g_refQueMgr.store(mgr);
}

int32_t AudDbgSetLocalSpkQuiet(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0u;
    // The count and pointer tests guard the read of argv[0], so they have to stay in front of the
    // parser.
    if (argc != 1u || argv == nullptr || AudDbgSwitchArg(argv[0], &on) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd("audio SetLocalSpkQuiet", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    const uint32_t ret =
        AudDbgSendPlain(TASKIDX_AUDMCTRL, TASKIDX_AUDMCTRL, AUD_MSG_LOCAL_SPK_QUIET, static_cast<int32_t>(on), 0);
    AudDbgReply(rc1, rc2, ret == 0u ? "Send Set Local Spk Quiet Msg successfully.\r\n"
                                    : "Send Set Local Spk Quiet Msg failed.\r\n");
    // Once the arguments are accepted the command logs and returns 0. A caller that needs the
    // outcome of the send finds it in the reply text.
    AudmLogSshCmd("audio SetLocalSpkQuiet", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudDbgSetOutputGain(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    // With isSwitch false the second argument is read as a level from 0 to 15.
    static const PortCmd c = {"audio SetOutputGain",
                              AUD_MSG_SET_OUTPUT_GAIN,
                              false,
                              "Send Set Output Gain Msg successfully.\r\n",
                              "Send Set Output Gain Msg failed.\r\n",
                              kAudsMallocFail};
    return OutputPortCmd(c, argc, argv, rc1, rc2);
}

int32_t AudDbgSetOutputSwitch(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    // With isSwitch true the second argument goes through the switch parser instead of the level
    // range.
    static const PortCmd c = {"audio SetOutputSwitch", AUD_MSG_OUTPUT_SWITCH, true,
                              "Send Set Output Switch Msg successfully.\r\n", "Send Set Output Switch Msg failed.\r\n",
                              AUD_DBG_MALLOC_FAILED};
    return OutputPortCmd(c, argc, argv, rc1, rc2);
}

// One zero-filled node from the 16 kHz pool to the voice-processing reference queue. The fill
// is bounded by the pool's own node size (the fixed 9216 bytes would run past a smaller node).
int32_t AudDbgAOPostRefNode(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    // Read once into a local, so that taking, posting and returning the node all use the same
    // manager even if the setter runs in between.
    AcmQueMgr *mgr = g_refQueMgr.load();
    if (mgr == nullptr) {
        mgr = AudGetSysQueMgr();
    }
    AcmQueStatus st = {};
    // The pool status is read before a node is taken: its node size limits the fill, and a failure
    // at this point leaves no node to give back. The caller gets -1 without a reply text.
    if (mgr == nullptr || AcmQueGetStatus(mgr, &st, kRefNodePool) != 0u) {
        return -1;
    }
    uint32_t err = 0u;
    // From here on the node is held by this function, and each path must either post it or return
    // it to the pool.
    AcmQueNode *node = AcmQueGet(mgr, kRefNodePool, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        return -1;
    }
    // The smaller of the two sizes: a node of 4096 bytes is cleared whole, and one of 16384 bytes
    // has its first 9216 bytes cleared.
    const uint32_t fill = st.nodeSize < kRefNodeBytes ? st.nodeSize : kRefNodeBytes;
    std::memset(AcmQueNodePayload(node), 0, fill);
    // A successful post hands the node to the queue, and it must not be touched afterwards. A
    // refused one is still held here, so it is returned; otherwise the pool would be short of one
    // node after each failure.
    if (AcmQuePost(mgr, node, kRefNodeQueue) != 0u) {
        (void)AcmQueReturn(mgr, node, __FILE__, __LINE__);
        return -1;
    }
    AudDbgReply(rc1, rc2, "post 2 node \r\n");
    return 0;
}

// The first argument is the mute switch and the second a gain from -12 to 12, both ends allowed.
// They travel in the message in the same order.
int32_t AudDbgSetCompoundGain(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t mute = 0u;
    int32_t gain = 0;
    if (argc != 2u || argv == nullptr || AudDbgSwitchArg(argv[0], &mute) == 0 ||
        AudDbgIntArg(argv[1], -12, 12, &gain) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd("audio SetCompoundGain", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    // The second task index is TASKIDX_AUDCTRL here and in the two commands that follow, while the
    // port and quiet commands pass TASKIDX_AUDMCTRL twice.
    const uint32_t ret =
        AudDbgSendPlain(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_COMPOUND_GAIN, static_cast<int32_t>(mute), gain);
    AudDbgReply(rc1, rc2, ret == 0u ? "Send COMPOUND GAIN Msg successfully.\r\n" : "Send COMPOUND GAIN Msg failed.\r\n");
    AudmLogSshCmd("audio SetCompoundGain", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudDbgPlayCompound(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    // Logged before the arguments are checked, so a refused call leaves this line too.
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]AudDbgPlayCompound start .............\n", "AudDbgPlayCompound");
    int32_t index = 0, type = 0;
    // The index may be 0 to 32767 and the type 0 to 2. Only these ranges are checked here, not
    // whether a tone with that index exists.
    if (argc != 2u || argv == nullptr || AudDbgIntArg(argv[0], 0, 32767, &index) == 0 ||
        AudDbgIntArg(argv[1], 0, 2, &type) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        AudmLogSshCmd("audio PlayCompound", static_cast<int32_t>(argc), argv, -1);
        return -1;
    }
    const uint32_t ret = AudDbgSendPlain(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_PLAY_COMPOUND, index, type);
    AudDbgReply(rc1, rc2, ret == 0u ? "Send Play Compound Msg successfully.\r\n" : "Send Play Compound Msg failed.\r\n");
    AudmLogSshCmd("audio PlayCompound", static_cast<int32_t>(argc), argv, 0);
    return 0;
}

int32_t AudDbgSetEffSpk(uint32_t argc, char **argv, void *rc1, void *rc2)
{
    uint32_t on = 0u;
    if (argc != 1u || argv == nullptr || AudDbgSwitchArg(argv[0], &on) == 0) {
        AudDbgReply(rc1, rc2, AUD_DBG_INVALID_PARAM);
        return -1;
    }
    // Created before the message is sent, so that a failed allocation ends the command with
    // nothing changed on the output side.
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, AUD_DBG_MALLOC_FAILED);
        return -1;
    }
    const uint32_t ret =
        AudDbgSendPlain(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, AUD_MSG_SET_EFF_SPK, static_cast<int32_t>(on), 0);
    AudStrBuffAppend(b.get(), "%s", ret == 0u ? "Send Set Effect Spk Msg successfully.\r\n"
                                              : "Send Set Effect Spk Msg failed.\r\n");
    // The confirmation follows the send's line whatever the send gave.
    AudStrBuffAppend(b.get(), "Set Effect Spk(%#x) Success!!!!", on);
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

}  // extern "C"

namespace {

constexpr char kNoMatrix[] = "Invalid AO Matrix Handle\r\n";

// Asks the matrix for the status of one in-port. The structure is both request and answer: portId
// selects the port, so it must be set after the clearing, which would wipe it. The other fields
// mean something only when this gives true, which is why callers test the result first.
bool InStatus(uint32_t id, AcmMatrixInPortStatus *st)
{
    std::memset(st, 0, sizeof(*st));
    st->portId = id;
    return AudAoMatrixCtrl(ACM_MATRIX_CMD_GET_IN_STATUS, st) == ACM_MATRIX_OK;
}

// Works as InStatus does, for an out-port.
bool OutStatus(uint32_t id, AcmMatrixOutPortStatus *st)
{
    std::memset(st, 0, sizeof(*st));
    st->portId = id;
    return AudAoMatrixCtrl(ACM_MATRIX_CMD_GET_OUT_STATUS, st) == ACM_MATRIX_OK;
}

// The configured out-ports, in index order.
std::vector<AcmMatrixOutPortStatus> ConfiguredOut()
{
    // The result is a snapshot, and a position in it is not a port id: with ports 0, 2 and 5
    // configured, entry 1 is port 2. Users must take the id from portId.
    std::vector<AcmMatrixOutPortStatus> v;
    for (uint32_t id = 0; id < ACM_MATRIX_MAX_OUT; ++id) {
        AcmMatrixOutPortStatus st;
        // st has no initial value of its own; OutStatus fills it, so it has to be the left
        // operand.
        if (OutStatus(id, &st) && st.configured == 1u) {
            v.push_back(st);
        }
    }
    return v;
}

// A matrix listing's reply buffer, or null once the refusal, the buffer failure or the missing
// matrix has been replied (the listing then gives -1).
AudDbgBuff MatrixListingBuffer(uint32_t argc, void *rc1, void *rc2)
{
    AudDbgBuff b = AudDbgNoArgsBuffer(argc, rc1, rc2);
    // b is tested first because the helper has already replied when it gives null, and a second
    // reply must not follow.
    if (b && AudAoHasMatrix() == 0u) {
        AudDbgReply(rc1, rc2, kNoMatrix);
        return nullptr;
    }
    return b;
}

// The fifteen widths here match the row format in AudDbgSendAOMatrixInPortInfo one for one. A
// change to a column has to be made in both places, or the values drift away from their headings.
void InColumns(AudStrBuff *b)
{
    AudStrBuffAppend(b, "%-2s %-15s %-6s %-6s %-4s %-7s %-11s %-11s %-12s %-8s %-8s %-7s %-11s %-5s %-9s\n", "ID",
                     "InPortName", "Config", "Enable", "Mute", "HoldMix", "DefGain(dB)", "UsrGain(dB)", "GainVal(Q13)",
                     "WritePos", "TotalLen", "InPutOk", "InPutFailed", "GetOk", "GetFailed");
}

}  // namespace

extern "C" {

// The configured in-ports, ten rows to a reply, each reply with the column line. The matrix
// keeps no hold-mix flag, default gain or total length per in-port: they print 0.
int32_t AudDbgSendAOMatrixInPortInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = MatrixListingBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    AudStrBuffAppend(b.get(), "**---------------------AO Matrix In Port Info----------------------------------------------**\r\n");
    InColumns(b.get());
    uint32_t rows = 0u;
    for (uint32_t id = 0; id < ACM_MATRIX_MAX_IN; ++id) {
        AcmMatrixInPortStatus st;
        // A port that cannot be read is skipped like one that is not configured. Since nothing
        // else gets past this line, the Config column below is a constant 1.
        if (!InStatus(id, &st) || st.configured != 1u) {
            continue;
        }
        AudStrBuffAppend(b.get(), "%-2u %-15s %-6u %-6u %-4u %-7u %-11d %-11.2f %-12d %-8u %-8u %-7u %-11u %-5u %-9u\r\n", id,
                         st.name, 1u, st.enable, st.mute, 0u, 0, static_cast<double>(st.gainLevel), st.gainValue,
                         st.writePos, 0u, st.fillsAccepted, st.fillsRejected, st.framesUsed, st.framesStarved);
        // Counts the row just written, so the send falls after the tenth. With 23 ports the
        // replies hold 10, 10 and 3 rows; with exactly 10, the last reply is the column line
        // alone.
        if (++rows % 10u == 0u) {
            AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
            AudStrBuffReset(b.get());
            InColumns(b.get());
        }
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

// The configured out-ports: the title alone, an empty text before the first row, then ten rows
// to a reply. The matrix keeps no default gain per out-port: it prints 0.
int32_t AudSendAoMatrixPortInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = MatrixListingBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    // Sent directly and not through the buffer, which is still empty when the first row is
    // reached; that is where the empty text comes from.
    AudDbgReply(rc1, rc2, "**---------------------AO Matrix Out Port Info----------------------------------------------**\n");
    uint32_t rows = 0u;
    for (const AcmMatrixOutPortStatus &st : ConfiguredOut()) {
        // Here the send comes before the row, unlike in the in-port listing. With 12 ports the
        // replies are the title, the empty text, rows 1 to 10, then rows 11 and 12 from the send
        // after the loop.
        if (rows % 10u == 0u) {
            AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
            AudStrBuffReset(b.get());
            AudStrBuffAppend(b.get(), "%-2s %-19s %-4s %-4s %-6s %-6s %-4s %-11s %-12s %-9s %-9s\n", "ID", "OutPortName", "Map",
                             "Used", "Config", "Enable", "Mute", "GainDB(Def|Usr)", "GainVal(Q13)", "vol(DBu|Dsp)",
                             "OutputCnt");
        }
        // Starts at zero, so the level column shows 0 if the call fills nothing in.
        AudAoLevelStats lv = {};
        AudAoGetLevelStats(st.portId, &lv);
        // The gain column is a pair: the constant 0 is the default half, and the user half is
        // rounded to a whole number, so -6.4 shows as -6.
        AudStrBuffAppend(b.get(), "%-2u %-20s %-4u %-4u %-6u %-6u %-4u %2d |%3.0f %13d %12d | %-6d %-9u\n", st.portId, st.name,
                         AudAoGetOutPortMap(st.portId), st.inUse, st.configured, st.enable, st.mute, 0,
                         static_cast<double>(st.gainLevel), st.gainValue, AudAoGetMainOutVolDbu(st.portId),
                         static_cast<int>(lv.current), st.framesSent);
        ++rows;
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    return 0;
}

// The routing map: the configured out-ports, then one reply per in-port in use with "X" where
// the map routes it to that out-port; a heading before the first and every tenth in-port.
int32_t AudDbgGetAOMatrixMapInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    AudDbgBuff b = MatrixListingBuffer(argc, rc1, rc2);
    if (!b) {
        return -1;
    }
    // Taken once and used for the names, the heading and the map request alike. This keeps the
    // columns in step through all replies, even if a port is configured or removed meanwhile.
    const std::vector<AcmMatrixOutPortStatus> outs = ConfiguredOut();
    AudStrBuffAppend(b.get(), "**---------------------AO Matrix MAP Info----------------------------**\r\n");
    for (size_t k = 0; k < outs.size(); ++k) {
        AudStrBuffAppend(b.get(), "[%-2d]:%-17s ", static_cast<int>(outs[k].portId), outs[k].name);
        // Breaks the line after the names at positions 3, 7, 11 and so on, giving four names to a
        // line.
        if (k % 4u == 3u) {
            AudStrBuffAppend(b.get(), "\r\n");
        }
    }
    AudStrBuffAppend(b.get(), "\r\n");
    AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
    // Runs parallel to outs: maps[k] belongs to outs[k], so the marks of a row come out in the
    // order of the heading. The elements start zeroed, with no pairs.
    std::vector<AcmMatrixOutPortMap> maps(outs.size());
    for (size_t k = 0; k < outs.size(); ++k) {
        maps[k].outPortId = outs[k].portId;
    }
    // The table holds a pointer into maps, so maps must not be resized until the control call is
    // done.
    AcmMatrixMapTable table = {static_cast<uint32_t>(maps.size()), maps.data()};
    // With no configured out-port there is nothing to ask for, and the in-ports are then listed
    // without marks. If the call fails, the listing ends after the names and still gives 0.
    if (!maps.empty() && AudAoMatrixCtrl(ACM_MATRIX_CMD_GET_OUT_MAP, &table) != ACM_MATRIX_OK) {
        return 0;
    }
    uint32_t used = 0u;
    for (uint32_t id = 0; id < ACM_MATRIX_MAX_IN; ++id) {
        AcmMatrixInPortStatus st;
        // This listing goes by inUse, where the in-port table goes by configured, so the two can
        // show different sets of ports.
        if (!InStatus(id, &st) || st.inUse != 1u) {
            continue;
        }
        // Each in-port is a reply of its own, so the text of the one before has to go first.
        AudStrBuffReset(b.get());
        // used counts the in-ports listed, not their ids: the heading goes in front of the first,
        // the eleventh and the twenty-first row.
        if (used % 10u == 0u) {
            AudStrBuffAppend(b.get(), " * output_equip_id:  ");
            for (const AcmMatrixOutPortStatus &o : outs) {
                AudStrBuffAppend(b.get(), "%-2d ", static_cast<int>(o.portId));
            }
            AudStrBuffAppend(b.get(), "\r\n");
        }
        AudStrBuffAppend(b.get(), "[%-2d]%-15s  ", static_cast<int>(id), st.name);
        for (const AcmMatrixOutPortMap &m : maps) {
            bool routed = false;
            // The second limit keeps the walk to ACM_MATRIX_MAX_IN pairs even if pairNum is
            // larger.
            for (uint32_t i = 0; i < m.pairNum && i < ACM_MATRIX_MAX_IN; ++i) {
                // A pair with value 0 does not count as a route. Once a match is found, routed
                // stays true for the rest of the pairs.
                routed = routed || (m.pairs[i].inPortId == id && m.pairs[i].value != 0);
            }
            // Both texts are three characters wide, like the two-digit ids with their blank in the
            // heading, so the marks stand under their port.
            AudStrBuffAppend(b.get(), "%s", routed ? "X  " : ".  ");
        }
        AudStrBuffAppend(b.get(), "\r\n");
        AudDbgReply(rc1, rc2, AudStrBufStr(b.get()));
        ++used;
    }
    return 0;
}

}  // extern "C"

// The output matrix's settings. Its name is the one the output task creates it with; the map
// table switch, the process count and the decoder sites' delays are not kept by this matrix and
// print 0.
extern "C" int32_t AudDbgGetAOMatrixInfo(uint32_t argc, char **, void *rc1, void *rc2)
{
    if (AudDbgNoArgs(argc, rc1, rc2) != 0) {
        return -1;
    }
    // Tested before the buffer is created, so without a matrix the reply names the matrix whatever
    // the state of memory.
    if (AudAoHasMatrix() == 0u) {
        AudDbgReply(rc1, rc2, kNoMatrix);
        return -1;
    }
    AudDbgBuff b(AudStrBuffCreate(AUD_DBG_BUF_LEN));
    if (!b) {
        AudDbgReply(rc1, rc2, kAudsMallocFail);
        return -1;
    }
    // The status of the format call is dropped; if it fills nothing in, a rate and frame length of
    // 0 are printed.
    uint32_t rate = 0u, frameLen = 0u;
    (void)AudAoGetMatrixFormat(&rate, &frameLen);
    uint32_t inNum = 0u, outNum = 0u;
    for (uint32_t id = 0; id < ACM_MATRIX_MAX_IN; ++id) {
        AcmMatrixInPortStatus st;
        // The conjunction is evaluated before the conditional, so each port adds 1 only if its
        // status was read and it is configured. A port that cannot be read adds 0.
        inNum += InStatus(id, &st) && st.configured == 1u ? 1u : 0u;
    }
    outNum = static_cast<uint32_t>(ConfiguredOut().size());
    AudStrBuff *t = b.get();
    AudStrBuffAppend(t, "************AO Matrix Info************\r\n");
    AudStrBuffAppend(t, "| %-20s : %s\r\n", "MatrixName", "AO_SYS_MATRIX");
    // The number in brackets is the raw value, while the index for the name is capped at 6: a rate
    // of 7 prints [7] with the name for 6.
    AudStrBuffAppend(t, "| %-20s : [%-7u] %s\r\n", "enProSampleRate", rate, AudsDbgSampleRateName(rate < 6u ? rate : 6u));
    AudStrBuffAppend(t, "| %-20s : %-7u\r\n", "ulFrameLen", frameLen);
    AudStrBuffAppend(t, "| %-20s : %-7u\r\n", "ulInPortNum", inNum);
    AudStrBuffAppend(t, "| %-20s : %-7u\r\n", "ulOutPortNum", outNum);
    AudStrBuffAppend(t, "| %-20s : %-7u\r\n", "bEnableMapTable", 0u);
    AudStrBuffAppend(t, "| %-20s : %-7u\r\n", "ulProcessTimes", 0u);
    // A fixed forty lines, sites 0 to 39, whatever the matrix holds.
    for (uint32_t s = 0; s < 40u; ++s) {
        AudStrBuffAppend(t, "dec site[%u] time[%u] delayCnt[%u]\r\n", s, 0u, 0u);
    }
    AudDbgReply(rc1, rc2, AudStrBufStr(t));
    return 0;
}
