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
#include "auds_ao_internal.h"
#include "auds_queue.h"

namespace audao {
namespace {

constexpr float kMuteDb = -200.0f;  // gives the Q13 gain 0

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
static_assert(sizeof(kInNames) / sizeof(kInNames[0]) == 100u, "named input ports 0..99");

const char *const kOutNames[] = {
    "MAINOUT_L", "MAINOUT_C",  "MAINOUT_R", "AUXOUT_L",   "AUXOUT_R",   "COMPOUND",  "LOCAL_AUXOUT_R",
    "RCA1_L",    "RCA1_R",     "RCA2_L",    "RCA2_R",     "TRS1_L",     "TRS1_R",    "TRS2_L",
    "TRS2_R",    "TRS3_L",     "TRS3_R",    "HDMI1_L",    "HDMI1_R",    "HDMI2_L",   "HDMI2_R",
    "HDMI3_L",   "HDMI3_R",    "HEADSET_L", "HEADSET_R",  "USB_SPK_L",  "USB_SPK_R", "SPK_L_LOW",
    "SPK_L_HIGH", "SPK_R_LOW", "SPK_R_HIGH", "UAC_L",     "UAC_R",      "OPS_L",     "OPS_R",
    "ANDROID_L", "ANDROID_R",  "ALL",       "BYOM_L",     "BYOM_R",     "SOFT_SPK_L", "SOFT_SPK_R",
    "UVAC_L",    "UVAC_R",     "SOFT_JBXA"};
static_assert(sizeof(kOutNames) / sizeof(kOutNames[0]) == 45u, "named output ports 0..44");
const char *const kOutTail[] = {"SUBMIX_L", "SUBMIX_R", "ANDROID_HDMI_L", "ANDROID_HDMI_R", "SCO_L"};

// The enumeration name of a port ("AUD_INPUT_E_..." / "AUD_OUTPUT_E_..."), empty when unnamed.
std::string InEnumName(uint32_t i)
{
    char b[40];
    if (i < 100u) {
        return kInNames[i] != nullptr ? std::string("AUD_INPUT_E_") + kInNames[i] : std::string();
    }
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
    if (j < 85u) {
        (void)snprintf(b, sizeof(b), "AUD_OUTPUT_E_STREAM%u", j - 44u);
        return b;
    }
    return std::string("AUD_OUTPUT_E_") + kOutTail[j - 85u];
}

// Names longer than 12 characters lose their first 12 behind the port-kind prefix.
void PortName(char (&dst)[ACM_MATRIX_NAME_LEN], const std::string &name, bool input, uint32_t index)
{
    if (name.size() > 12u) {
        (void)snprintf(dst, sizeof(dst), input ? "IN_%s" : "OUT%s", name.c_str() + 12);
    } else {
        (void)snprintf(dst, sizeof(dst), input ? "InPort %u" : "OutPort %u", index);
    }
}

int32_t GetOutPortBuf(uint32_t portId, int16_t **buffer, uint32_t frameLen)
{
    if (portId >= AUDAO_OUT_PORT_NUM || buffer == nullptr || frameLen > AUDAO_PORT_BUF_SAMPLES) {
        return static_cast<int32_t>(AUDAO_ERR_PARAM);
    }
    *buffer = Info().portBuf[portId];
    return 0;
}

int32_t PortSend(uint32_t, int16_t *, uint32_t)
{
    return 0;
}

uint32_t SetInGain(AcmMatrix *m, uint32_t port, int32_t gainQ13)
{
    AcmMatrixInPortStatus st = {};
    st.portId = port;
    st.gainLevel = gainQ13 <= 0 ? kMuteDb : static_cast<float>(20.0 * std::log10(gainQ13 / 8192.0));
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_IN_GAIN, &st);
}

// Reads the output port's row out of the matrix.
uint32_t ReadRow(AcmMatrix *m, uint32_t outPort, AcmMatrixOutPortMap *row)
{
    std::memset(row, 0, sizeof(*row));
    row->outPortId = outPort;
    AcmMatrixMapTable t = {1u, row};
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_GET_OUT_MAP, &t);
}

uint32_t WriteRow(AcmMatrix *m, AcmMatrixOutPortMap *row)
{
    AcmMatrixMapTable t = {1u, row};
    return AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &t);
}

}  // namespace

uint32_t InitSysMatrix()
{
    std::unique_ptr<AcmMatrixParam> p(new AcmMatrixParam());
    std::memset(p.get(), 0, sizeof(AcmMatrixParam));
    p->enSampleRate = AudAoGetSampleRate();
    p->ulFrameLen = AudAoGetFrameLen();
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
        return ret != ACM_MATRIX_OK ? ret : AUDAO_ERR_MATRIX;
    }
    // Every port configured and enabled; the map starts empty (every output silent).
    std::unique_ptr<AcmMatrixPortConfig[]> in(new AcmMatrixPortConfig[AUDAO_IN_PORT_NUM]);
    std::unique_ptr<AcmMatrixPortConfig[]> out(new AcmMatrixPortConfig[AUDAO_OUT_PORT_NUM]);
    for (uint32_t i = 0; i < AUDAO_IN_PORT_NUM; ++i) {
        in[i] = AcmMatrixPortConfig{0u, i, 1u, 0u, 0u, 0u};
    }
    for (uint32_t j = 0; j < AUDAO_OUT_PORT_NUM; ++j) {
        out[j] = AcmMatrixPortConfig{1u, j, 1u, 0u, 0u, 0u};
    }
    AcmMatrixPortConfigList list = {AUDAO_IN_PORT_NUM, AUDAO_OUT_PORT_NUM, in.get(), out.get()};
    ret = AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_PORT_CONFIG, &list);
    AcmMatrixMapTable empty = {0u, nullptr};
    if (ret == ACM_MATRIX_OK) {
        ret = AcmMatrix_Ctrl(m, ACM_MATRIX_CMD_SET_MAP, &empty);
    }
    // The far-end mix is silent until the terminal type arrives.
    for (uint32_t port = AUD_INPUT_E_RCV_L; ret == ACM_MATRIX_OK && port < AUD_INPUT_E_RCV_L + 3u; ++port) {
        ret = SetInGain(m, port, 0);
    }
    if (ret != ACM_MATRIX_OK) {
        AcmMatrix_Delete(m);
        return ret;
    }
    Info().matrix.store(m);
    return 0u;
}

void ApplyRcvGain(int32_t gain)
{
    AoInfo &t = Info();
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return;
    }
    for (uint32_t port = AUD_INPUT_E_RCV_L; port < AUD_INPUT_E_RCV_L + 3u; ++port) {
        (void)SetInGain(m, port, gain);
    }
}

// One period: the decode-site frames into their ports, then the mix. Nodes are copied into
// the matrix and go back to their pool at once.
uint32_t MatrixFillAndProcess()
{
    AoInfo &t = Info();
    AcmQueMgr *mgr = AudGetSysQueMgr();
    std::lock_guard<std::mutex> lock(t.matrixMu);
    AcmMatrix *m = t.matrix.load();
    if (m == nullptr) {
        return AUDAO_ERR_NO_MATRIX;
    }
    uint32_t ret = 0u;
    if (mgr != nullptr) {
        static AcmMatrixInData data;
        AcmQueNode *nodes[kSiteNum] = {};
        uint32_t held = 0u;
        data.entryNum = 0u;
        const uint32_t frame = t.frameLen.load();
        for (uint32_t s = 1; s <= kSiteNum; ++s) {
            uint32_t err = 0u;
            AcmQueNode *node = AcmQueGet(mgr, Q_DEC_OUT01_AO_MATRIX_F + s - 1u, &err, __FILE__, __LINE__);
            if (node == nullptr) {
                continue;
            }
            nodes[held++] = node;
            if (node->samples < frame || node->channels == 0u) {
                continue;
            }
            auto *pcm = static_cast<int16_t *>(AcmQueNodePayload(node));
            int16_t *right = node->channels >= 2u ? pcm + node->samples : pcm;
            const uint32_t base = AUD_INPUT_E_DEC01_L + 2u * (s - 1u);
            data.entries[data.entryNum++] = AcmMatrixInDataEntry{base, pcm, frame, 0u, nullptr, 0u};
            data.entries[data.entryNum++] = AcmMatrixInDataEntry{base + 1u, right, frame, 0u, nullptr, 0u};
        }
        if (data.entryNum != 0u) {
            ret = AcmMatrix_FillData(m, &data);
            if (ret != ACM_MATRIX_OK) {
                AO_LOGE("[%s]Ao Matrix Fill Data Failed! ret[0x%x]", "AudProAoData", ret);
            }
        }
        for (uint32_t k = 0; k < held; ++k) {
            (void)AcmQueReturn(mgr, nodes[k], __FILE__, __LINE__);
        }
    }
    const uint32_t proc = AcmMatrix_Process(m);
    return proc != ACM_MATRIX_OK ? proc : ret;
}

}  // namespace audao

using namespace audao;

extern "C" uint32_t AudAoSetDecOutMap(uint32_t outPort, const uint32_t *inPorts, uint32_t count, uint32_t sw)
{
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
        slot[k] = ACM_MATRIX_MAX_IN;
        for (uint32_t i = 0; i < row.pairNum; ++i) {
            if (row.pairs[i].inPortId == inPorts[k]) {
                slot[k] = i;
                break;
            }
        }
        if (inPorts[k] >= AUDAO_IN_PORT_NUM || slot[k] == ACM_MATRIX_MAX_IN) {
            AO_LOGE("[%s]InPort[%u] Not In OutPort[%u] Map", "AudAoSetDecOutMap", inPorts[k], outPort);
            return AUDAO_ERR_PARAM;
        }
    }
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
    out->count = row.pairNum;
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
    for (uint32_t e = 0; e < outNodeNum; ++e) {
        const AcmStMatrixOutportMap &src = outPortMaps[e];
        if (src.outPortIndex >= AUDAO_OUT_PORT_NUM || src.inPortNum > AUD_MATRIX_INPORT_PAIRS) {
            return static_cast<int32_t>(AUDAO_HAL_BAD_PARAM);
        }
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
