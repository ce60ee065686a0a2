// The output task's routing matrix: the port vocabulary and the matrix parameters, the output
// port buffers, the per-period fill from the decode-site queues, and the map edits. One mutex
// per matrix is held by the period's fill and mix and by every edit, so a period mixes with one
// map state and an edit never sees a half-mixed frame.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "acm_queue.h"
#include "audm_ctrl.h"
#include "audio_device.h"
#include "auds_ao_internal.h"
#include "auds_aowm.h"
#include "auds_compound.h"
#include "auds_queue.h"

namespace audao {
namespace {

constexpr float kMuteDb = -200.0f;  // gives the Q13 gain 0

// The index is the input port number, so the order is fixed: RCA_L at 38, HDMI1_L at 50, RCV_L at
// 86, COMPOUND at 99. Port 49 has no name and holds a null pointer, which InEnumName turns into an
// empty string.
const char *const kInNames[] = {
    "MIC1",       "MIC2",       "MIC3",       "MIC4",       "MIC5",      "MIC6",      "MIC7",      "MIC8",
    "MIC9",       "MIC10",      "MIC11",      "MIC12",      "MIC13",     "MIC14",     "MIC15",     "MIC16",
    "MIC17",      "MIC18",      "MIC19",      "MIC20",      "MIC21",     "MIC22",     "MIC23",     "MIC24",
    "USB1",       "USB2",       "USB3",       "USB4",       "USB5",      "USB6",      "SOFT_MIC_1", "AUTO_MIC",
    "TRS1_L",     "TRS1_R",     "TRS2_L",     "TRS2_R",     "TRS3_L",    "TRS3_R",    "RCA_L",     "RCA_R",
    "MICARR1_1",  "MICARR1_2",  "MICARR1_3",  "MICARR2_1",  "MICARR2_2", "MICARR2_3", "MICARR3_1", "MICARR3_2",
    "MICARR3_3",  nullptr,      "HDMI1_L",    "HDMI1_R",    "HDMI2_L",   "HDMI2_R",   "HDMI3_L",   "HDMI3_R",
    "HDMI4_L",    "HDMI4_R",    "ANDROID_L",  "ANDROID_R",  "CAST_L",    "CAST_R",    "SCO_L",     "UAC_L",
    "UAC_R",      "TYPEC_L",    "TYPEC_R",    "TYPEC2_L",   "TYPEC2_R",  "TYPEC3_L",  "TYPEC3_R",  "OPS_L",
    "OPS_R",      "SOFT_L",     "SOFT_R",     "SHARE_L",    "SHARE_R",   "BYOM_L",    "BYOM_R",    "ULTRA_MIC",
    "ASR",        "AUX",        "WA_L",       "WA_R",       "WA2_L",     "WA2_R",     "RCV_L",     "RCV_C",
    "RCV_R",      "LOOP_L",     "LOOP_C",     "LOOP_R",     "LOCALIN_L", "LOCALIN_C", "LOCALIN_R", "MIN_LTN",
    "MOUT_LTN",   "TTS",        "PCM",        "COMPOUND"};
// Catches a name added or lost, which would shift every later port. It cannot catch two names that
// were swapped.
static_assert(sizeof(kInNames) / sizeof(kInNames[0]) == 100u, "named input ports 0..99");

// Indexed by output port number, 0 to 44. Ports 45 to 84 get numbered stream names and the ones
// from 85 on use kOutTail.
const char *const kOutNames[] = {
    "MAINOUT_L", "MAINOUT_C",  "MAINOUT_R", "AUXOUT_L",   "AUXOUT_R",   "COMPOUND",  "LOCAL_AUXOUT_R",
    "RCA1_L",    "RCA1_R",     "RCA2_L",    "RCA2_R",     "TRS1_L",     "TRS1_R",    "TRS2_L",
    "TRS2_R",    "TRS3_L",     "TRS3_R",    "HDMI1_L",    "HDMI1_R",    "HDMI2_L",   "HDMI2_R",
    "HDMI3_L",   "HDMI3_R",    "HEADSET_L", "HEADSET_R",  "USB_SPK_L",  "USB_SPK_R", "SPK_L_LOW",
    "SPK_L_HIGH", "SPK_R_LOW", "SPK_R_HIGH", "UAC_L",     "UAC_R",      "OPS_L",     "OPS_R",
    "ANDROID_L", "ANDROID_R",  "ALL",       "BYOM_L",     "BYOM_R",     "SOFT_SPK_L", "SOFT_SPK_R",
    "UVAC_L",    "UVAC_R",     "SOFT_JBXA"};
static_assert(sizeof(kOutNames) / sizeof(kOutNames[0]) == 45u, "named output ports 0..44");
// Read with index j - 85 and no further check, so these five names serve ports 85 to 89 and the
// table must grow along with AUDAO_OUT_PORT_NUM.
const char *const kOutTail[] = {"SUBMIX_L", "SUBMIX_R", "ANDROID_HDMI_L", "ANDROID_HDMI_R", "SCO_L"};

// The enumeration name of a port ("AUD_INPUT_E_..." / "AUD_OUTPUT_E_..."), empty when unnamed.
std::string InEnumName(uint32_t i)
{
    char b[40];
    if (i < 100u) {
        return kInNames[i] != nullptr ? std::string("AUD_INPUT_E_") + kInNames[i] : std::string();
    }
    // Ports from 100 on come in pairs, one pair per decode site, with the even port as L. Port 103
    // gives (103 - 100) / 2 + 1 = 2 and is odd, so it becomes DEC02_R.
    const uint32_t s = (i - 100u) / 2u + 1u;
    (void)snprintf(b, sizeof(b), "AUD_INPUT_E_DEC%02u_%s", s, (i % 2u) == 0u ? "L" : "R");
    return b;
}

std::string OutEnumName(uint32_t j)
{
    char b[40];
    if (j < 45u) {
        return std::string("AUD_OUTPUT_E_") + kOutNames[j];
    }
    // Port 45 becomes STREAM1 and port 84 becomes STREAM40.
    if (j < 85u) {
        (void)snprintf(b, sizeof(b), "AUD_OUTPUT_E_STREAM%u", j - 44u);
        return b;
    }
    return std::string("AUD_OUTPUT_E_") + kOutTail[j - 85u];
}

// Names longer than 12 characters lose their first 12 behind the port-kind prefix.
void PortName(char (&dst)[ACM_MATRIX_NAME_LEN], const std::string &name, bool input, uint32_t index)
{
    // The input prefix has 12 characters, so MIC1 becomes IN_MIC1. The output prefix has 13, so
    // its last underscore survives and \"OUT%s\" gives OUT_MAINOUT_L. An empty name, such as that
    // of port 49, falls through to the numbered form, InPort 49.
    if (name.size() > 12u) {
        (void)snprintf(dst, sizeof(dst), input ? "IN_%s" : "OUT%s", name.c_str() + 12);
    } else {
        (void)snprintf(dst, sizeof(dst), input ? "InPort %u" : "OutPort %u", index);
    }
}

// The matrix calls this to learn where to put an output port's mixed frame. The buffer belongs to
// AoInfo and is one per port; a frame longer than the buffer is refused rather than cut.
int32_t GetOutPortBuf(uint32_t portId, int16_t **buffer, uint32_t frameLen)
{
    if (portId >= AUDAO_OUT_PORT_NUM || buffer == nullptr || frameLen > AUDAO_PORT_BUF_SAMPLES) {
        return static_cast<int32_t>(AUDAO_ERR_PARAM);
    }
    *buffer = Info().portBuf[portId];
    return 0;
}

// Reports success without moving data, so the mixed samples stay in the buffer that GetOutPortBuf
// handed out.
int32_t PortSend(uint32_t, int16_t *, uint32_t)
{
    return 0;
}

// The ports the receive gain applies to: the received mix, the loop and the decode sites.
bool TakesRcvGain(uint32_t port)
{
    // The first range relies on the received and loop ports lying next to each other, 86 to 91 in
    // the name table, with the local input just after them. The local input must stay outside,
    // because it is the echo reference and takes no gain.
    return (port >= AUD_INPUT_E_RCV_L && port < AUD_INPUT_E_LOCALIN_L) ||
           (port >= AUD_INPUT_E_DEC01_L && port < AUDAO_IN_PORT_NUM);
}

uint32_t SetInGain(AcmMatrix *m, uint32_t port, int32_t gainQ13)
{
    AcmMatrixInPortStatus st = {};
    st.portId = port;
    // Q13 means 8192 is unity: 8192 gives 0 dB and 4096 gives about -6 dB. Zero and negative gains
    // are caught first, because their logarithm is not a finite number.
    st.gainLevel = gainQ13 <= 0 ? kMuteDb : static_cast<float>(20.0 * std::log10(gainQ13 / 8192.0));
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_IN_GAIN, &st);
}

// Reads the output port's row out of the matrix.
uint32_t ReadRow(AcmMatrix *m, uint32_t outPort, AcmMatrixOutPortMap *row)
{
    // Callers reuse static rows, so pairs left from an earlier port are wiped before the matrix
    // fills the row.
    std::memset(row, 0, sizeof(*row));
    row->outPortId = outPort;
    AcmMatrixMapTable t = {1u, row};
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_GET_OUT_MAP, &t);
}

// Replaces the port's row in one command. The row should come from ReadRow or be built completely,
// with the matrix lock held from the read to this call.
uint32_t WriteRow(AcmMatrix *m, AcmMatrixOutPortMap *row)
{
    AcmMatrixMapTable t = {1u, row};
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &t);
}

}  // namespace

// Builds the matrix in a fixed order: create, configure ports, set an empty map, mute the
// gain-controlled inputs, publish the pointer. Each step runs only if the one before succeeded.
uint32_t InitSysMatrix()
{
    // The parameter block holds a record for every port, so it is allocated on the heap and freed
    // on return.
    std::unique_ptr<AcmMatrixParam> p(new AcmMatrixParam());
    std::memset(p.get(), 0, sizeof(AcmMatrixParam));
    p->enSampleRate = AudAoGetSampleRate();
    p->ulFrameLen = AudAoGetFrameLen();
    // Runs over all table entries, not just the ports in use. Entries past AUDAO_IN_PORT_NUM get a
    // plain numbered name, and inputNum below tells the matrix how many count.
    for (uint32_t i = 0; i < AUDAO_IN_PORT_ENTRIES; ++i) {
        AcmMatrixPortCfg &c = p->inputs[i];
        c.portId = i;
        c.portType = 0u;
        c.enable = 1u;
        PortName(c.name, i < AUDAO_IN_PORT_NUM ? InEnumName(i) : std::string(), true, i);
    }
    p->inputNum = AUDAO_IN_PORT_NUM;
    for (uint32_t j = 0; j < AUDAO_OUT_PORT_NUM; ++j) {
        AcmMatrixPortCfg &c = p->outputs[j];
        c.portId = j;
        c.portType = 1u;
        c.enable = 1u;
        c.pfnPortGetOutPortBuf = GetOutPortBuf;
        c.pfnPortSendData = PortSend;
        PortName(c.name, OutEnumName(j), false, j);
    }
    p->outputNum = AUDAO_OUT_PORT_NUM;
    (void)snprintf(p->name, sizeof(p->name), "%s", "AO_SYS_MATRIX");
    AcmMatrix *m = nullptr;
    uint32_t ret = AcmMatrix_Create(&m, p.get());
    if (ret != ACM_MATRIX_OK || m == nullptr) {
        // A success code with a null handle still has to reach the caller as an error, so it is
        // replaced by AUDAO_ERR_MATRIX.
        return ret != ACM_MATRIX_OK ? ret : AUDAO_ERR_MATRIX;
    }
    // Every port configured and enabled; the map starts empty (every output silent).
    std::unique_ptr<AcmMatrixPortConfig[]> in(new AcmMatrixPortConfig[AUDAO_IN_PORT_NUM]);
    std::unique_ptr<AcmMatrixPortConfig[]> out(new AcmMatrixPortConfig[AUDAO_OUT_PORT_NUM]);
    for (uint32_t i = 0; i < AUDAO_IN_PORT_NUM; ++i) {
        // The first value matches the portType given at creation, 0 for inputs here and 1 for
        // outputs below; the second is the port number.
        in[i] = AcmMatrixPortConfig{0u, i, 1u, 0u, 0u, 0u};
    }
    for (uint32_t j = 0; j < AUDAO_OUT_PORT_NUM; ++j) {
        out[j] = AcmMatrixPortConfig{1u, j, 1u, 0u, 0u, 0u};
    }
    AcmMatrixPortConfigList list = {AUDAO_IN_PORT_NUM, AUDAO_OUT_PORT_NUM, in.get(), out.get()};
    ret = AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_PORT_CONFIG, &list);
    // Zero rows with a null pointer is how the empty map is expressed.
    AcmMatrixMapTable empty = {0u, nullptr};
    if (ret == ACM_MATRIX_OK) {
        ret = AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &empty);
    }
    // Received, loop and decode-site audio are silent until the terminal type arrives.
    for (uint32_t port = 0; ret == ACM_MATRIX_OK && port < AUDAO_IN_PORT_NUM; ++port) {
        if (TakesRcvGain(port)) {
            // A gain of 0 becomes kMuteDb in SetInGain. ApplyRcvGain later sets the real value on
            // the same ports.
            ret = SetInGain(m, port, 0);
        }
    }
    // A failure at any step deletes the half-configured matrix. Nothing was published yet, so no
    // other thread can hold the pointer.
    if (ret != ACM_MATRIX_OK) {
        AcmMatrix_Delete(m);
        return ret;
    }
    // Stored last, so whoever loads the pointer sees either null or a fully configured, muted
    // matrix.
    Info().matrix.store(m);
    return 0u;
}

// All ports change under one lock, so no period mixes some sources at the old gain and others at
// the new one. Without a matrix the call does nothing, and the gain is not remembered here.
void ApplyRcvGain(int32_t gain)
{
    AoInfo &t = Info();
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return;
    }
    for (uint32_t port = 0; port < AUDAO_IN_PORT_NUM; ++port) {
        if (TakesRcvGain(port)) {
            (void)SetInGain(m, port, gain);
        }
    }
}

// ---- The per-period fill ---------------------------------------------------------------------
namespace {

// Entries that lend a node's planes to the matrix carry release flag 1 or 2; the one entry with
// flag 2 gives the node back when the matrix is done with it. Flag 0 entries are copied at once
// and their node goes back after the fill. Nodes lent this period are also listed here, so a
// node whose port never released it (a port the map does not use) still goes back after the mix.

constexpr uint32_t kFlagCopy = 0u, kFlagShare = 1u, kFlagOwner = 2u;
constexpr uint32_t kQueueMax = 406u;
// Stands for \"no port\". TrebleFill skips any port number from here up, and mono rows carry it as
// their right port, which is never read.
constexpr uint32_t kNoPort = 180u;

// kind 1 sends the queue through MonoFill, which uses only left; the table's other value, 2, goes
// through StereoFill with both ports.
struct AiRow {
    uint32_t left, right, queue, kind;
};

// The input task's ports: mono rows feed their L port, stereo rows both.
const AiRow *AiRows(uint32_t *count)
{
    // The table is built on the first call and reused. The additions below come to exactly 55
    // rows: 24 + 6 + 9 mono, RCA, 4 HDMI and 11 more. A new source needs the array size and the
    // returned count changed together. The plain made flag relies on callers holding the matrix
    // lock.
    static AiRow rows[55];
    static bool made = false;
    if (!made) {
        uint32_t r = 0;
        for (uint32_t i = 0; i < 24u; ++i) {
            rows[r++] = {i, kNoPort, Q_MIC01_AO_MATRIX_F + i, 1u};
        }
        for (uint32_t i = 0; i < 6u; ++i) {
            rows[r++] = {24u + i, kNoPort, Q_USB1_AO_MATRIX_F + i, 1u};
        }
        for (uint32_t i = 0; i < 9u; ++i) {
            rows[r++] = {40u + i, kNoPort, Q_MA1_1_AO_MATRIX_F + i, 1u};
        }
        rows[r++] = {38u, 39u, Q_RCA_AO_MATRIX_F, 2u};
        for (uint32_t i = 0; i < 4u; ++i) {
            // Four consecutive queues map onto consecutive port pairs: i = 2 gives ports 54 and
            // 55, HDMI3_L and HDMI3_R in the name table.
            rows[r++] = {50u + 2u * i, 51u + 2u * i, Q_HDMI1_AO_MATRIX_F + i, 2u};
        }
        rows[r++] = {32u, 33u, Q_TRS_AO_MATRIX_F, 2u};
        rows[r++] = {58u, 59u, Q_ANDROID_1_AO_MATRIX_F, 2u};
        rows[r++] = {63u, 64u, Q_UAC_AO_MATRIX_F, 2u};
        rows[r++] = {73u, 74u, Q_SOFT_AO_MATRIX_F, 2u};
        rows[r++] = {71u, 72u, Q_OPS_AO_MATRIX_F, 2u};
        rows[r++] = {60u, 61u, Q_CAST_AO_MATRIX_F, 2u};
        rows[r++] = {65u, 66u, Q_TYPEC_AO_MATRIX_F, 2u};
        rows[r++] = {67u, 68u, Q_TYPEC2_AO_MATRIX_F, 2u};
        rows[r++] = {69u, 70u, Q_TYPEC3_AO_MATRIX_F, 2u};
        rows[r++] = {75u, 76u, Q_ESHARE_AO_MATRIX_F, 2u};
        rows[r++] = {62u, kNoPort, Q_SCO_AO_MATRIX_F, 1u};
        made = true;
    }
    *count = 55u;
    return rows;
}

// State of one period, reused by the next. Each node taken and accepted goes on exactly one list,
// copied or lent, and that list decides when it returns to the queue manager. A rejected node goes
// back at once and is on neither.
struct Fill {
    AcmQueMgr *mgr = nullptr;
    uint32_t frame = 0u;
    AcmMatrixInData *data = nullptr;
    AcmQueNode *copied[ACM_MATRIX_MAX_IN] = {};  // returned after the fill
    uint32_t copiedNum = 0u;
    AcmQueNode *lent[ACM_MATRIX_MAX_IN] = {};    // returned by their flag-2 release, or after the mix
    uint32_t lentNum = 0u;
    bool fold = false;  // the dual-mono fold, decided once a period
};

// The matrix's release callback receives only a node, so it finds the lists through this pointer.
// It is null between periods, when GiveBack does nothing.
Fill *g_fill = nullptr;  // the period's fill, under the matrix mutex

int16_t *Silence()
{
    // Shared by every source that needs an empty centre, so nothing may write to it. The matrix
    // reads a full frame from it, so the period's frame length must not exceed
    // ACM_MATRIX_FRAME_LEN.
    static int16_t zeros[ACM_MATRIX_FRAME_LEN] = {};
    return zeros;
}

bool Add(Fill &f, uint32_t port, int16_t *pcm, uint32_t flag, AcmQueNode *node);

void GiveBack(AcmQueNode *node)
{
    Fill *f = g_fill;
    if (f == nullptr || node == nullptr) {
        return;
    }
    // Being on the list is the proof that a node is still out. One that was already returned is
    // not found, so a second release has no effect.
    for (uint32_t i = 0; i < f->lentNum; ++i) {
        if (f->lent[i] == node) {
            // The last entry fills the gap, since order does not matter: returning A from {A, B,
            // C} leaves {C, B}. The node leaves the list before it goes back, so it cannot be
            // returned twice.
            f->lent[i] = f->lent[--f->lentNum];
            (void)AcmQueReturn(f->mgr, node, __FILE__, __LINE__);
            return;
        }
    }
}

void NodeRelease(uint32_t, uint32_t dataMode, void *, uint32_t, uintptr_t arg)
{
    // A node can have several entries sharing its planes, but only the flag 2 entry carries the
    // node in arg. Acting on the others would return it more than once.
    if (dataMode == kFlagOwner) {
        GiveBack(reinterpret_cast<AcmQueNode *>(arg));
    }
}

bool Add(Fill &f, uint32_t port, int16_t *pcm, uint32_t flag, AcmQueNode *node)
{
    // A refused entry leaves the node where it is: on its list, to be returned later. That is why
    // the callers can ignore the result.
    if (port >= AUDAO_IN_PORT_NUM || f.data->entryNum >= ACM_MATRIX_MAX_IN) {
        return false;
    }
    // Copied entries need no callback, because their node is returned from the copied list. Shared
    // entries have the callback but an argument of 0.
    f.data->entries[f.data->entryNum++] = AcmMatrixInDataEntry{
        port, pcm, f.frame, flag, flag == kFlagCopy ? nullptr : NodeRelease,
        flag == kFlagOwner ? reinterpret_cast<uintptr_t>(node) : 0u};
    return true;
}

// A null result is taken by the fill functions as \"no audio this period\" and not as an error;
// the queue's error code is dropped.
AcmQueNode *Take(Fill &f, uint32_t queue)
{
    uint32_t err = 0u;
    return AcmQueGet(f.mgr, queue, &err, __FILE__, __LINE__);
}

int16_t *Plane(AcmQueNode *node, uint32_t c)
{
    // Channels are stored one after another, not interleaved, and the stride is the node's own
    // length. With 480 samples per channel, plane 2 starts 960 samples in.
    return static_cast<int16_t *>(AcmQueNodePayload(node)) + static_cast<size_t>(c) * node->samples;
}

bool ShortNode(const Fill &f, AcmQueNode *node)
{
    // Each entry promises the matrix a full frame, so a shorter node would be read past its data.
    // A longer node is accepted, and just its first frame of samples is used.
    return node->samples < f.frame;
}

void Lend(Fill &f, AcmQueNode *node)
{
    // Called before the entries are added, so the node is tracked even if Add refuses it.
    f.lent[f.lentNum++] = node;
}

void Copied(Fill &f, AcmQueNode *node)
{
    // These nodes must outlive AcmMatrix_FillData, which reads their planes, and are returned
    // right after it, before the mix.
    f.copied[f.copiedNum++] = node;
}

// A mono node into one port, lent with flag 2.
uint32_t MonoFill(Fill &f, uint32_t queue, uint32_t port)
{
    if (queue > kQueueMax) {
        AO_LOGE("[%s]Bad Que ID, Pro In Port Mono Data Failed! srcQueID[0x%x]", "AudAoProInPortMonoData", queue);
        return AUDAO_ERR_PARAM;
    }
    AcmQueNode *node = Take(f, queue);
    if (node == nullptr) {
        return 0u;
    }
    // A node of the wrong shape is handed back here, because it is on neither list and nothing
    // else would return it.
    if (node->channels != 1u || ShortNode(f, node)) {
        AO_LOGE("[%s]Invalid Node Data, Need Mono Data! srcQueID[0x%x] ChnNum[0x%x]", "AudAoProInPortMonoData", queue,
                node->channels);
        (void)AcmQueReturn(f.mgr, node, __FILE__, __LINE__);
        return AUDAO_ERR_PARAM;
    }
    Lend(f, node);
    (void)Add(f, port, Plane(node, 0u), kFlagOwner, node);
    return 0u;
}

// The dual-mono fold: both channels at about -6 dB, summed with saturation, on both.
void FoldStereo(int16_t *l, int16_t *r, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) {
        // 4105 / 8192 is about 0.501. For l = 1000 and r = 3000 the halves are 501 and 1503, so
        // both sides get 2004. Two samples of 32767 give 16419 each, 32838 in total, which the
        // next line clips to 32767.
        int32_t v = ((static_cast<int32_t>(l[i]) * 4105) >> 13) + ((static_cast<int32_t>(r[i]) * 4105) >> 13);
        v = v > 32767 ? 32767 : (v < -32768 ? -32768 : v);
        l[i] = static_cast<int16_t>(v);
        r[i] = static_cast<int16_t>(v);
    }
}

// A stereo node into its L and R ports: L flag 2, R flag 1.
uint32_t StereoFill(Fill &f, uint32_t queue, uint32_t left, uint32_t right)
{
    if (queue > kQueueMax) {
        AO_LOGE("[%s]Bad Que ID, Pro In Port Stereo Data Failed! enSrcQueID[0x%x]", "AudAoProInPortStereoData", queue);
        return AUDAO_ERR_PARAM;
    }
    AcmQueNode *node = Take(f, queue);
    if (node == nullptr) {
        return 0u;
    }
    if (node->channels != 2u || ShortNode(f, node)) {
        AO_LOGE("[%s]Invalid Node Data, Need Stereo Data! enSrcQueID[0x%x] ChnNum[0x%x]", "AudAoProInPortStereoData",
                queue, node->channels);
        (void)AcmQueReturn(f.mgr, node, __FILE__, __LINE__);
        return AUDAO_ERR_PARAM;
    }
    // The fold rewrites the node's own planes, so it has to come before they are lent to the
    // matrix.
    if (f.fold) {
        FoldStereo(Plane(node, 0u), Plane(node, 1u), f.frame);
    }
    // One list entry covers both ports. The left entry owns the node and its release returns both
    // planes, so the right one must stay at the share flag.
    Lend(f, node);
    (void)Add(f, left, Plane(node, 0u), kFlagOwner, node);
    (void)Add(f, right, Plane(node, 1u), kFlagShare, node);
    return 0u;
}

// The L, C, R planes of a node of 1, 2 or 3 channels (2: the silence as C).
bool Layout(AcmQueNode *node, int16_t *out[3])
{
    // A mono node yields the same plane three times, so its sound reaches every port given. Any
    // channel count outside 1 to 3 is refused and the caller returns the node.
    switch (node->channels) {
    case 1u: out[0] = out[1] = out[2] = Plane(node, 0u); return true;
    case 2u: out[0] = Plane(node, 0u); out[1] = Silence(); out[2] = Plane(node, 1u); return true;
    case 3u: out[0] = Plane(node, 0u); out[1] = Plane(node, 1u); out[2] = Plane(node, 2u); return true;
    default: return false;
    }
}

// Received, loop and decode-site audio: copied (flag 0) into L, C, R; the receive gain is the
// ports' own gain. A port of 180 (no centre) gets no entry.
uint32_t TrebleFill(Fill &f, uint32_t queue, uint32_t l, uint32_t c, uint32_t r)
{
    if (queue > kQueueMax) {
        AO_LOGE("[%s]Bad Que ID, Pro In Port Treble Data Failed! enSrcQueID[0x%x]", "AudAoProTrebleData", queue);
        return AUDAO_ERR_PARAM;
    }
    AcmQueNode *node = Take(f, queue);
    if (node == nullptr) {
        return 0u;
    }
    int16_t *planes[3] = {};
    if (ShortNode(f, node) || !Layout(node, planes)) {
        AO_LOGE("[%s]Invalid Chn Num, Pro Treble Data Failed! ChnNum[%d]", "AudAoProTrebleData",
                static_cast<int>(node->channels));
        (void)AcmQueReturn(f.mgr, node, __FILE__, __LINE__);
        return AUDAO_ERR_PARAM;
    }
    // Only a stereo node is folded, using planes 0 and 2. Plane 1 is then the shared silence,
    // which must not be written.
    if (node->channels == 2u && f.fold) {
        FoldStereo(planes[0], planes[2], f.frame);
    }
    Copied(f, node);
    const uint32_t ports[3] = {l, c, r};
    // A decode site passes 180 as c, so a mono node feeds both its ports, a stereo node feeds left
    // and right, and the middle plane of a three-channel node is not played.
    for (uint32_t k = 0; k < 3u; ++k) {
        if (ports[k] < kNoPort) {
            (void)Add(f, ports[k], planes[k], kFlagCopy, node);
        }
    }
    return 0u;
}

// The local input as the echo path's reference: no gain, no fold; L flag 2, C and R flag 1.
uint32_t RefTrebleFill(Fill &f, uint32_t queue, uint32_t l)
{
    AcmQueNode *node = Take(f, queue);
    if (node == nullptr) {
        return 0u;
    }
    int16_t *planes[3] = {};
    if (ShortNode(f, node) || !Layout(node, planes)) {
        AO_LOGE("[%s]Invalid Chn Num, Pro Treble Data Failed! ChnNum[%d]", "AudAoProRefTrebleData",
                static_cast<int>(node->channels));
        (void)AcmQueReturn(f.mgr, node, __FILE__, __LINE__);
        return AUDAO_ERR_PARAM;
    }
    // Up to three entries point into this node, or at the shared silence for a stereo node's
    // centre, but it is listed once and owned by the left entry alone.
    Lend(f, node);
    (void)Add(f, l, planes[0], kFlagOwner, node);
    (void)Add(f, l + 1u, planes[1], kFlagShare, node);
    (void)Add(f, l + 2u, planes[2], kFlagShare, node);
    return 0u;
}

// The prompt tones: a pool node written by the tone mixer, lent with flag 2.
uint32_t CompoundFill(Fill &f)
{
    // Tested before taking a node, so the pool is left untouched while no tones are enabled.
    if (AudIsCompoundEnable() == 0u) {
        return 0u;
    }
    uint32_t err = 0u;
    AcmQueNode *node = AcmQueGet(f.mgr, Q_RAW_DATA_8MS_E, &err, __FILE__, __LINE__);
    if (node == nullptr) {
        AO_LOGE("[%s]Get Que Node From RAW_DATA_8MS_E Failed! queErr[0x%x]", "AudAoProCompoundData", err);
        return AUDAO_ERR_NO_MATRIX;
    }
    // The node comes from a pool and not from a producer, so its shape is set here to match the
    // one frame of mono tone about to be written. Its payload must have room for that frame.
    node->channels = 1u;
    node->samples = f.frame;
    (void)AudGetCompound(Plane(node, 0u), f.frame);
    Lend(f, node);
    (void)Add(f, AUD_INPUT_E_COMPOUND, Plane(node, 0u), kFlagOwner, node);
    return 0u;
}

// Only counts the queue and takes nothing from it, so the hold-back tests can run every period.
uint32_t Queued(const Fill &f, uint32_t queue)
{
    uint32_t err = 0u;
    return AcmQueGetNodeNum(f.mgr, queue, &err);
}

// With the decoder's adaptive jitter buffer on, the received mix waits until the video sync
// delay's frames have gathered; from then on one node a period keeps that backlog.
bool RcvHeldBack(const Fill &f)
{
    const CtrlState &c = Info().ctrl;
    // With delayNodeNum at 5, four queued frames hold the mix back and five let one be taken. If
    // one arrives each period, the count is back at 5 next time. If the queue runs low, the wait
    // begins again. A delay of 0 never holds back.
    return c.bAjbEnable != 0u && Queued(f, Q_LOCAL_OUT_F) < c.delayNodeNum;
}

// A decode site with a delay waits until that many frames are queued.
bool SiteHeldBack(const Fill &f, uint32_t index)
{
    // index counts from 0, so site 1 uses slot 0 and the first decode queue.
    const CtrlState::SiteDelay &d = Info().ctrl.siteDelay[index];
    return d.enabled != 0u && Queued(f, Q_DEC_OUT01_AO_MATRIX_F + index) < d.delayNodeNum;
}

void FillAll(Fill &f)
{
    // Read once here, so all stereo sources of the period are folded or none are, even if the
    // control state changes while the queues are being drained.
    f.fold = AudAoIsMixData() != 0u;
    uint32_t ret = 0u;
    if (!RcvHeldBack(f)) {
        ret = TrebleFill(f, Q_LOCAL_OUT_F, AUD_INPUT_E_RCV_L, AUD_INPUT_E_RCV_L + 1u, AUD_INPUT_E_RCV_L + 2u);
    }
    if (ret != 0u) {
        AO_LOGE("[%s]AO Matrix Pro RCV Data Failed! lRet[0x%x]", "AudAoMatrixFillData", ret);
    }
    (void)TrebleFill(f, Q_LOOP_AO_MATRIX_F, AUD_INPUT_E_LOOP_L, AUD_INPUT_E_LOOP_L + 1u, AUD_INPUT_E_LOOP_L + 2u);
    (void)RefTrebleFill(f, Q_LOCALIN_TO_AO_MATRIX_F, AUD_INPUT_E_LOCALIN_L);
    (void)CompoundFill(f);
    (void)MonoFill(f, Q_AO_OUT_TTS_F, AUD_INPUT_E_TTS);
    (void)MonoFill(f, Q_MIN_LTEN_AO_MATRIX_F, AUD_INPUT_E_MIN_LTN);
    (void)MonoFill(f, Q_MOUT_LTEN_AO_MATRIX_F, AUD_INPUT_E_MOUT_LTN);
    uint32_t rows = 0u;
    const AiRow *table = AiRows(&rows);
    // A row that fails or has no node does not stop the others; each fill function logs its own
    // bad nodes.
    for (uint32_t i = 0; i < rows; ++i) {
        const AiRow &row = table[i];
        (void)(row.kind == 1u ? MonoFill(f, row.queue, row.left) : StereoFill(f, row.queue, row.left, row.right));
    }
    for (uint32_t s = 1; s <= kSiteNum; ++s) {
        // Site 3 gets base = AUD_INPUT_E_DEC01_L + 4, with its left channel there and its right
        // channel one above.
        const uint32_t base = AUD_INPUT_E_DEC01_L + 2u * (s - 1u);
        if (SiteHeldBack(f, s - 1u)) {
            // A waiting site keeps its frames queued and is silent this period, while the
            // following sites still play.
            continue;
        }
        ret = TrebleFill(f, Q_DEC_OUT01_AO_MATRIX_F + s - 1u, base, kNoPort, base + 1u);
        if (ret != 0u) {
            AO_LOGE("[%s]fill inports[L: %u, C: %u, R: %u] data from que[%u] failed, ret[0x%x]", "AudAoMatrixFillData",
                    base, kNoPort, base + 1u, Q_DEC_OUT01_AO_MATRIX_F + s - 1u, ret);
            break;
        }
    }
}

}  // namespace

// The mono work mode folds stereo sources to dual mono while a recording, an encoding, the
// watermark or the plug-in PC / USB-audio output takes the output's pair.
extern "C" uint32_t AudAoIsMixData(void)
{
    const AoInfo &t = Info();
    // A work mode other than 0 rules out the fold, whatever the other conditions say.
    if (t.enAOWorkMode.load(std::memory_order_relaxed) != 0u) {
        return 0u;
    }
    const CtrlState &c = t.ctrl;
    constexpr uint32_t kOutDevOps = 4u, kPortOpsUac = 21u, kPortUac = 16u;
    // Three separate ways to count as in use: the switched-on output together with a running
    // USB-audio stream, the first port being plugged, or the second port being plugged, which
    // counts by itself only while uacStateReceived is 0.
    const bool opsPath = (c.outSwitchByType[kOutDevOps] != 0u && c.uacOutStreamState != 0u) ||
                         AudIsOutPortPlugged(kPortOpsUac) != 0u ||
                         (AudIsOutPortPlugged(kPortUac) != 0u && c.uacStateReceived == 0u);
    return (c.AndroidRecordstatus != 0u || c.isEncoding != 0u || AudAoWaterMarkIsEnabled() != 0u || opsPath) ? 1u
                                                                                                            : 0u;
}

// One period: every playback source into its ports, then the mix.
uint32_t MatrixFillAndProcess()
{
    AoInfo &t = Info();
    AcmQueMgr *mgr = AudGetSysQueMgr();
    // Held from the first queue read to the last returned node. It protects the map as well as
    // g_fill and the static data below.
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    uint32_t ret = 0u;
    // Static because of their size. Resetting the counters is enough to start a new period, since
    // entries past them are not read.
    static AcmMatrixInData data;
    static Fill fill;
    if (mgr != nullptr) {
        fill.mgr = mgr;
        fill.frame = t.frameLen.load();
        fill.data = &data;
        fill.copiedNum = 0u;
        fill.lentNum = 0u;
        data.entryNum = 0u;
        // Set before the fill, because the matrix can call NodeRelease from AcmMatrix_FillData
        // onwards.
        g_fill = &fill;
        FillAll(fill);
        if (data.entryNum != 0u) {
            ret = AcmMatrix_FillData(m, &data);
            if (ret != ACM_MATRIX_OK) {
                AO_LOGE("[%s]Ao Matrix Fill Data Failed! ret[0x%x]", "AudProAoData", ret);
            }
        }
        // Runs whether or not the fill succeeded, because the nodes were taken from their queues
        // in either case.
        for (uint32_t k = 0; k < fill.copiedNum; ++k) {
            (void)AcmQueReturn(mgr, fill.copied[k], __FILE__, __LINE__);
        }
    }
    // The mix runs even with no new audio, after a failed fill or without a queue manager, so the
    // outputs are processed every period.
    const uint32_t proc = AcmMatrix_Process(m);
    if (mgr != nullptr) {
        // Returns lent nodes the matrix did not release, and only after the mix, which may still
        // read their planes. GiveBack removes the node from the list each time, so the loop ends;
        // it needs g_fill, which is cleared afterwards.
        while (fill.lentNum != 0u) {
            AcmQueNode *node = fill.lent[fill.lentNum - 1u];
            GiveBack(node);
        }
        g_fill = nullptr;
    }
    // An error from the mix takes precedence; a fill error shows only when the mix itself
    // succeeded.
    return proc != ACM_MATRIX_OK ? proc : ret;
}

}  // namespace audao

using namespace audao;

extern "C" uint32_t AudAoSetDecOutMap(uint32_t outPort, const uint32_t *inPorts, uint32_t count, uint32_t sw)
{
    // The upper limit on count also protects slot, which has one element per input port.
    if (outPort >= AUDAO_OUT_PORT_NUM || inPorts == nullptr || count == 0u || count > AUDAO_IN_PORT_NUM) {
        return AUDAO_ERR_PARAM;
    }
    AoInfo &t = Info();
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    static AcmMatrixOutPortMap row;
    if (ReadRow(m, outPort, &row) != ACM_MATRIX_OK) {
        return AUDAO_ERR_MATRIX;
    }
    // Every listed input must be in the row before anything changes.
    uint32_t slot[AUDAO_IN_PORT_NUM];
    for (uint32_t k = 0; k < count; ++k) {
        // ACM_MATRIX_MAX_IN is not a valid slot index, so it marks \"not found\" until the search
        // replaces it.
        slot[k] = ACM_MATRIX_MAX_IN;
        for (uint32_t i = 0; i < row.pairNum; ++i) {
            if (row.pairs[i].inPortId == inPorts[k]) {
                slot[k] = i;
                break;
            }
        }
        // The range test also refuses a number that is no real input port even if some slot in the
        // row holds it. Nothing has been changed by then, so the old map stays complete.
        if (inPorts[k] >= AUDAO_IN_PORT_NUM || slot[k] == ACM_MATRIX_MAX_IN) {
            AO_LOGE("[%s]InPort[%u] Not In OutPort[%u] Map", "AudAoSetDecOutMap", inPorts[k], outPort);
            return AUDAO_ERR_PARAM;
        }
    }
    // Slots were all found in the first pass, so this one cannot fail. A port listed twice just
    // has its value written twice.
    for (uint32_t k = 0; k < count; ++k) {
        row.pairs[slot[k]].value = sw != 0u ? 1 : 0;
    }
    return WriteRow(m, &row) == ACM_MATRIX_OK ? 0u : AUDAO_ERR_MATRIX;
}

extern "C" uint32_t AudAoGetMapRow(uint32_t outPort, AudAoMapRow *out)
{
    if (outPort >= AUDAO_OUT_PORT_NUM || out == nullptr) {
        return AUDAO_ERR_PARAM;
    }
    AoInfo &t = Info();
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    static AcmMatrixOutPortMap row;
    if (ReadRow(m, outPort, &row) != ACM_MATRIX_OK) {
        return AUDAO_ERR_MATRIX;
    }
    out->outPort = outPort;
    // The count includes free slots. A row of 3 pairs whose second is free reports 3, with inPort
    // -1 and value 0 in the middle.
    out->count = row.pairNum;
    // Every entry of the caller's record is written, so nothing from an earlier call remains past
    // the row's end.
    for (uint32_t i = 0; i < AUDAO_IN_PORT_ENTRIES; ++i) {
        const bool used = i < row.pairNum && row.pairs[i].inPortId != ACM_MATRIX_FREE_PORT;
        out->pairs[i].inPort = used ? static_cast<int32_t>(row.pairs[i].inPortId) : -1;
        out->pairs[i].value = used ? row.pairs[i].value : 0;
    }
    return 0u;
}

extern "C" int32_t AudSetMatrixMap(uint32_t inNodeNum, uint32_t outNodeNum, AcmStMatrixCfgNode *inNodes,
                                   AcmStMatrixCfgNode *outNodes, AcmStMatrixOutportMap *outPortMaps)
{
    AO_LOGI("[%s]in nodes[%u] out nodes[%u]", "AudSetMatrixMap", inNodeNum, outNodeNum);
    // Both node lists are only checked for presence; the map is built from outPortMaps alone.
    if ((outNodeNum != 0u && outPortMaps == nullptr) || outNodeNum > AUDAO_OUT_PORT_NUM ||
        inNodeNum > AUDAO_IN_PORT_ENTRIES ||
        (inNodeNum != 0u && inNodes == nullptr) || (outNodeNum != 0u && outNodes == nullptr)) {
        return static_cast<int32_t>(AUDAO_HAL_NULL);
    }
    AoInfo &t = Info();
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return static_cast<int32_t>(AUDAO_HAL_PORT_CFG);
    }
    static AcmMatrixOutPortMap row;
    // Rows are checked and written one at a time, so when a bad row ends the call, the rows before
    // it are already in effect.
    for (uint32_t e = 0; e < outNodeNum; ++e) {
        const AcmStMatrixOutportMap &src = outPortMaps[e];
        if (src.outPortIndex >= AUDAO_OUT_PORT_NUM || src.inPortNum > AUD_MATRIX_INPORT_PAIRS) {
            return static_cast<int32_t>(AUDAO_HAL_BAD_PARAM);
        }
        // Unlike the edits above, this replaces the row and does not read it first: inputs the
        // caller leaves out are gone from that output.
        std::memset(&row, 0, sizeof(row));
        row.outPortId = src.outPortIndex;
        row.pairNum = src.inPortNum;
        for (uint32_t p = 0; p < src.inPortNum; ++p) {
            row.pairs[p].inPortId = src.inPort[p].inPortIndex;
            row.pairs[p].value = src.inPort[p].enable != 0u ? 1 : 0;
        }
        if (WriteRow(m, &row) != ACM_MATRIX_OK) {
            return static_cast<int32_t>(AUDAO_HAL_PORT_CFG);
        }
    }
    return static_cast<int32_t>(AUDAO_HAL_OK);
}

extern "C" uint32_t AudAoMatrixCtrl(uint32_t cmd, void *record)
{
    audao::AoInfo &t = audao::Info();
    // Hands the command straight to the matrix under the same lock as the period, so it must not
    // be called by code that already holds matrixMu.
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    return m != nullptr ? AcmMatrix_Ctrl(m, cmd, record) : ACM_MATRIX_ERR_NULL;
}

extern "C" uint32_t AudAoHasMatrix(void)
{
    // Reads the atomic pointer without the lock, so it is a snapshot; functions that use the
    // matrix check the pointer again for themselves.
    return audao::Info().matrix.load() != nullptr ? 1u : 0u;
}

// The line inputs onto the main outputs: the library edits the main outputs' rows (two or three
// of them, in the order L, C, R) for the line-in mode and they are written back, under the
// matrix's lock so that no period mixes with half of the edit.
extern "C" uint32_t AudAoReConfigMainOut(void)
{
    AoInfo &t = Info();
    // Both pointers are copied once, so the ones tested for null are the ones called later.
    const AoInfo::CmdFn cmd = t.cmdControlFunc.load();
    const AoInfo::LineInFn edit = t.setLineInToMainOutFunc.load();
    if (cmd == nullptr || edit == nullptr) {
        return AUDAO_ERR_PARAM;
    }
    // Starts at 0, so a command that leaves the number untouched is refused by the range check
    // below.
    uint32_t num = 0u;
    (void)cmd(6u, &num);
    if (num != 2u && num != 3u) {
        AO_LOGE("[%s]maxOutPutNum error %u ", "AudAoReConfigMainOut", num);
        return AUDAO_ERR_FAIL;
    }
    // Both lists keep left before right, since the library tells the outputs apart by their
    // position. With two outputs the centre row is neither read nor written.
    const uint32_t two[2] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_R};
    const uint32_t three[3] = {AUD_OUTPUT_E_MAINOUT_L, AUD_OUTPUT_E_MAINOUT_C, AUD_OUTPUT_E_MAINOUT_R};
    const uint32_t *ports = num == 3u ? three : two;
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    static AcmMatrixOutPortMap rows[3];
    static AcmStMatrixOutportMap maps[3];
    for (uint32_t k = 0; k < num; ++k) {
        if (ReadRow(m, ports[k], &rows[k]) != ACM_MATRIX_OK) {
            return AUDAO_ERR_MATRIX;
        }
        std::memset(&maps[k], 0, sizeof(maps[k]));
        maps[k].outPortIndex = ports[k];
        maps[k].inPortNum = rows[k].pairNum;
        // Fills the whole fixed-size list. Slots past the row's pairs are marked free and off, so
        // the library sees no leftovers from an earlier call.
        for (uint32_t i = 0; i < AUD_MATRIX_INPORT_PAIRS; ++i) {
            const bool used = i < rows[k].pairNum && i < ACM_MATRIX_MAX_IN;
            maps[k].inPort[i].inPortIndex = used ? rows[k].pairs[i].inPortId : ACM_MATRIX_FREE_PORT;
            maps[k].inPort[i].enable = used && rows[k].pairs[i].value != 0 ? 1u : 0u;
        }
    }
    const AoLineInMatrixInfo info = {num, maps};
    // Runs with the matrix lock held, so the library function must not call back into anything
    // here that takes it. It works on the maps copy, and the matrix sees nothing until the rows
    // are written.
    edit(&info, num, t.ctrl.lineInToMainOut);
    for (uint32_t k = 0; k < num; ++k) {
        for (uint32_t i = 0; i < rows[k].pairNum && i < ACM_MATRIX_MAX_IN; ++i) {
            AcmMatrixMapPair &p = rows[k].pairs[i];
            // Only a change between on and off is taken over. A pair with value 2 that is still
            // enabled keeps its 2, and port numbers altered in the copy are ignored.
            if ((p.value != 0) != (maps[k].inPort[i].enable != 0u)) {
                p.value = maps[k].inPort[i].enable != 0u ? 1 : 0;
            }
        }
        if (WriteRow(m, &rows[k]) != ACM_MATRIX_OK) {
            return AUDAO_ERR_MATRIX;
        }
    }
    return 0u;
}
