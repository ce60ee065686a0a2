// Prompt tones: the stored tones, their play states and the mixing into the output frames.
// Everything runs on the playback task's thread.
#include "aud_msg_ids.h"
#include "auds_compound.h"
#include "auds_ao_proc.h"
#include "aud_ser_comm.h"
#include "auds_compound_src.h"

#include <cstring>

#include "aud_engine_msg.h"
#include "audm_log.h"
#include "audm_msg_record.h"
#include "audm_notify.h"


namespace {

#define LOGE(...) AUDS_LOG(AUDM_LOG_LEVEL_ERR, __VA_ARGS__)
#define LOGI(...) AUDS_LOG(AUDM_LOG_LEVEL_INFO, __VA_ARGS__)
#define CHECK_PTR_LOG(name) LOGE("[%s]Check pointer Failed ! %s is NULL ~!", __FUNCTION__, (name))

constexpr uint32_t kRate16k = 1u;
constexpr uint32_t kFlushSamples = 160u;

struct CompoundState {
    AudsFlashNode *nodes = nullptr;
    uint32_t nodeNum = 0;
    uint32_t usedNum = 0;
    AudsCompoundFlashState flash = {};
    AudsCompoundPlayState suspended = {0u, 3u};
    AudsCompoundMainTable table = {};
    uint32_t enabled = 0;
    AcmSrc *src16k = nullptr;
};
CompoundState g_cmp;

int16_t SatAdd(int16_t a, int16_t b)
{
    const int32_t s = static_cast<int32_t>(a) + b;
    return static_cast<int16_t>(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
}

void ResetVoices() { memset(&g_cmp.table, 0, sizeof(g_cmp.table)); }

void Rewind(AudsFlashNode &n)
{
    n.current = n.start;
    n.remainLen = n.totalLen;
}

void ReportEnd(uint32_t id)
{
    (void)AudsSlaveLog(1, __FILE__, __LINE__, "End PlayCompound compoundId[%d].", static_cast<int>(id));
    if (id >= AUDS_COMPOUND_REPORT_MIN_ID) {
        AudmNotifyClientEvent(AUDS_COMPOUND_END_EVENT, &id, sizeof(id));
    }
}

// A suspended looping tone starts again through AUDCTRL, as a play request would.
void ResumeSuspended()
{
    if (g_cmp.suspended.state != 1u) {
        return;
    }
    AudSerMsg msg;
    memset(&msg, 0, sizeof(msg));
    msg.uwMsgID = AUD_MSG_PLAY_COMPOUND;
    msg.sdwParam1 = static_cast<intptr_t>(g_cmp.suspended.id);
    msg.sdwParam2 = static_cast<int32_t>(AUDS_COMPOUND_PLAY_LOOP);
    const uint32_t ret = AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCTRL, &msg, 0u);
    if (ret != 0u) {
        LOGE("AudsTransferMsg fail, ret[%d] ulIndex[%u] enPlayType[%d].", static_cast<int>(ret), g_cmp.suspended.id,
             static_cast<int>(AUDS_COMPOUND_PLAY_LOOP));
        return;
    }
    g_cmp.suspended = {0u, 3u};
}

AudsFlashNode *FindUsed(uint32_t id)
{
    for (uint32_t i = 0; i < g_cmp.nodeNum; ++i) {
        if (g_cmp.nodes[i].used != 0u && g_cmp.nodes[i].id == id) {
            return &g_cmp.nodes[i];
        }
    }
    return nullptr;
}

bool GrowNodes()
{
    const uint32_t num = g_cmp.nodeNum + AUDS_COMPOUND_NODE_STEP;
    auto *nodes = static_cast<AudsFlashNode *>(AudmMallocEx(num * sizeof(AudsFlashNode), __FILE__, __LINE__));
    if (nodes == nullptr) {
        return false;
    }
    memset(nodes, 0, num * sizeof(AudsFlashNode));
    if (g_cmp.nodes != nullptr) {
        memcpy(nodes, g_cmp.nodes, g_cmp.nodeNum * sizeof(AudsFlashNode));
        AudmFreeEx(g_cmp.nodes, __FILE__, __LINE__);
    }
    g_cmp.nodes = nodes;
    g_cmp.nodeNum = num;
    return true;
}

uint32_t AudAddFlashNode(const uint8_t *frame, uint32_t frameLen)
{
    if (frame == nullptr) {
        CHECK_PTR_LOG("pstFlashData");
        return AUDS_COMPOUND_ERR_NULL;
    }
    AudFlashFrameHead head;
    memcpy(&head, frame, sizeof(head));
    if (head.type != g_cmp.flash.flashType) {
        LOGE("[%s]Invalid Flash Type, Add Node Failed! FlashInfoType=%d, AddType=%d", __FUNCTION__,
             static_cast<int>(g_cmp.flash.flashType), static_cast<int>(head.type));
        return AUDS_COMPOUND_ERR_NULL;
    }
    if (AudsFlashNode *dup = FindUsed(head.toneId)) {
        LOGE("[%s]Node[%d] has exist.", __FUNCTION__, static_cast<int>(dup - g_cmp.nodes));
        return AUDS_COMPOUND_ERR_NULL;
    }
    LOGI("[%s]ulIdex[%d] is not existed, the ID is valid.", __FUNCTION__, static_cast<int>(head.toneId));
    if (g_cmp.usedNum >= g_cmp.nodeNum && !GrowNodes()) {
        LOGE("[%s]Add Flash Node ,Malloc Failed !!!", __FUNCTION__);
    }
    AudsFlashNode *node = nullptr;
    for (uint32_t i = 0; i < g_cmp.nodeNum && node == nullptr; ++i) {
        if (g_cmp.nodes[i].used == 0u) {
            node = &g_cmp.nodes[i];
        }
    }
    if (node == nullptr) {
        LOGE("[%s]Can't Get Flash Node, Add Failed! bUse=%d;", __FUNCTION__, 1);
        return AUDS_COMPOUND_ERR_TYPE;
    }
    int16_t *pcm = nullptr;
    uint32_t bytes = 0;
    const uint32_t ret = AudParseFlashWav(frame, frameLen, &pcm, &bytes);
    if (ret != 0u) {
        return ret;
    }
    memset(node, 0, sizeof(*node));
    memcpy(node->name, head.name, sizeof(node->name));
    node->name[sizeof(node->name) - 1u] = '\0';
    node->sampleRate = AUDS_COMPOUND_SAMPLE_RATE_48K;
    node->start = pcm;
    node->current = pcm;
    node->totalLen = bytes;
    node->remainLen = bytes;
    node->playType = AUDS_COMPOUND_PLAY_IDLE;
    node->used = 1u;
    node->id = head.toneId;
    ++g_cmp.usedNum;
    LOGI("[%s]Add Flash Node Success! ID=%d, Len=%d , [NodeNum=%d, Used=%d type=%d].", __FUNCTION__,
         static_cast<int>(node->id), static_cast<int>(bytes), static_cast<int>(g_cmp.nodeNum),
         static_cast<int>(g_cmp.usedNum), static_cast<int>(head.type));
    return 0u;
}

uint32_t AudResetSRCPorc()
{
    int16_t zeros[kFlushSamples] = {};
    void *out = nullptr;
    uint32_t outLen = 0;
    const uint32_t ret = g_cmp.src16k != nullptr
                             ? AcmSrc_Process(g_cmp.src16k, zeros, kFlushSamples, 1u, kRate16k, &out, &outLen,
                                              AUDS_COMPOUND_SAMPLE_RATE_48K)
                             : AUDS_COMPOUND_ERR_SRC;
    if (ret != 0u) {
        LOGE("[%s]SRC process failed ,Ret = %#x !", __FUNCTION__, ret);
        return AUDS_COMPOUND_ERR_SRC;
    }
    return 0u;
}

// Once a tone played to its end: rewound; a once-tone goes idle, reports and resumes the loop.
void AtEnd(AudsFlashNode &n)
{
    Rewind(n);
    if (n.playType == AUDS_COMPOUND_PLAY_ONCE) {
        n.active = 0u;
        n.playType = AUDS_COMPOUND_PLAY_IDLE;
        ReportEnd(n.id);
        ResumeSuspended();
    }
}

uint32_t AudGetFlashData(AudsFlashNode *node, int16_t *frame, uint32_t n)
{
    if (node == nullptr || frame == nullptr) {
        CHECK_PTR_LOG(node == nullptr ? "pstFlashNode" : "psOutData");
        return AUDS_COMPOUND_ERR_NULL;
    }
    if (n == 0u) {
        LOGE("[%s]Error : ulOutDataLen == 0.", __FUNCTION__);
        return AUDS_COMPOUND_ERR_NULL;
    }
    if (node->playType > AUDS_COMPOUND_PLAY_STOP) {
        LOGE("[%s]Parameter enCompoundPlayType is invalid.", __FUNCTION__);
        return AUDS_COMPOUND_ERR_TYPE;
    }
    if (node->sampleRate != AUDS_COMPOUND_SAMPLE_RATE_48K) {
        LOGE("[%s]Parameter enCompoundSampleRate is invalid.", __FUNCTION__);
        return AUDS_COMPOUND_ERR_TYPE;
    }
    const uint32_t remain = node->remainLen / sizeof(int16_t);
    const uint32_t take = remain < n ? remain : n;
    for (uint32_t i = 0; i < take; ++i) {
        frame[i] = SatAdd(frame[i], node->current[i]);
    }
    node->current += take;
    node->remainLen -= take * static_cast<uint32_t>(sizeof(int16_t));
    if (take == remain) {
        AtEnd(*node);
    }
    return 0u;
}

}  // namespace

extern "C" uint32_t AudCompoundInit(void)
{
    g_cmp = CompoundState();
    g_cmp.src16k = AcmSrc_Create(1u, kRate16k, AUDS_COMPOUND_SAMPLE_RATE_48K, 10u, 2u);
    if (g_cmp.src16k == nullptr) {
        LOGE("[%s]Compound Create SRC Failed!", __FUNCTION__);
        return AUDS_COMPOUND_ERR_ADD;
    }
    if (!GrowNodes()) {
        LOGE("[%s]Malloc failed, Can't Init Flash Data Info", __FUNCTION__);
        AcmSrc_Delete(g_cmp.src16k);
        g_cmp.src16k = nullptr;
        return AUDS_COMPOUND_ERR_MALLOC;
    }
    LOGI("[%s]Init Flash Data Info Success!", __FUNCTION__);
    return 0u;
}

extern "C" void AudCompoundDeInit(void)
{
    for (uint32_t i = 0; i < g_cmp.nodeNum; ++i) {
        if (g_cmp.nodes[i].start != nullptr) {
            AudmFreeEx(g_cmp.nodes[i].start, __FILE__, __LINE__);
        }
    }
    if (g_cmp.nodes != nullptr) {
        AudmFreeEx(g_cmp.nodes, __FILE__, __LINE__);
    }
    if (g_cmp.src16k != nullptr) {
        AcmSrc_Delete(g_cmp.src16k);
    }
    g_cmp = CompoundState();
}

extern "C" uint32_t AudProFlashData(const AudSerMsg *msg)
{
    const auto *frame = static_cast<const uint8_t *>(AudSerMsgBlock(msg, 0u));
    if (frame == nullptr) {
        CHECK_PTR_LOG(msg == nullptr ? "pstMsg" : "pstFlashData");
        return AUDS_COMPOUND_ERR_NULL;
    }
    const uint32_t frameLen = msg->sdwParam2 > 0 ? static_cast<uint32_t>(msg->sdwParam2) : 0u;
    AudFlashFrameHead head;
    memset(&head, 0, sizeof(head));
    memcpy(&head, frame, frameLen < sizeof(head) ? frameLen : sizeof(head));
    LOGI("[%s]Audio Receive Flash Data Msg! SubMsg=%d Param1=0x%x Param2=%d Frame Data: type=%d ID=%d Len=%d",
         __FUNCTION__, static_cast<int>(msg->uwSubMsgID), static_cast<unsigned>(msg->sdwParam1 & 0xFFFFFFFF),
         static_cast<int>(msg->sdwParam2), static_cast<int>(head.type), static_cast<int>(head.toneId),
         static_cast<int>(head.fileSize));
    if (head.type != 0u) {
        LOGE("[%s]Invalid Flash Data Type, enFlashDataType=%d", __FUNCTION__, static_cast<int>(head.type));
        return AUDS_COMPOUND_ERR_TYPE;
    }
    // The frame is read only as far as the message's data goes.
    if (frameLen < sizeof(head)) {
        (void)AudsSlaveLog(3, __FILE__, __LINE__, "WAV file buffer size is not big enough for WAV file header.");
        LOGE("[%s]AudAddFlashNode ERROR.", __FUNCTION__);
        return AUDS_COMPOUND_ERR_ADD;
    }
    const uint32_t ret = AudAddFlashNode(frame, frameLen);
    if (ret != 0u) {
        LOGE("[%s]AudAddFlashNode ERROR.", __FUNCTION__);
        return AUDS_COMPOUND_ERR_ADD;
    }
    return 0u;
}

extern "C" int32_t AudSetCompound(uint32_t id, uint32_t playType)
{
    if (playType > AUDS_COMPOUND_PLAY_STOP) {
        LOGE("[%s]PARAM enPlayType is invalide.", __FUNCTION__);
        return static_cast<int32_t>(AUDS_COMPOUND_ERR_NULL);
    }
    g_cmp.enabled = 0u;
    bool found = false;
    for (uint32_t i = 0; i < g_cmp.nodeNum; ++i) {
        AudsFlashNode &n = g_cmp.nodes[i];
        if (n.used != 0u && n.id == id && id != 0u) {
            n.active = 1u;
            n.playType = playType;
            found = true;
        }
    }
    if (found) {
        g_cmp.enabled = 1u;
        LOGI("[%s]CompoundVoice[%d] is Enabled. m_bCompoundEnableFlag = %u .", __FUNCTION__, static_cast<int>(id),
             g_cmp.enabled);
        return AudResetSRCPorc() == 0u ? 0 : static_cast<int32_t>(AUDS_COMPOUND_ERR_SRC);
    }
    LOGI("[%s]PARAM ulCompoundIndex is invalide,can't find the node;i = %u.", __FUNCTION__, g_cmp.nodeNum);
    ResetVoices();
    for (uint32_t i = 0; i < g_cmp.nodeNum; ++i) {
        AudsFlashNode &n = g_cmp.nodes[i];
        Rewind(n);
        n.active = 0u;
        n.playType = AUDS_COMPOUND_PLAY_IDLE;
    }
    LOGI("[%s]All compound and flash voice is closed/init.", __FUNCTION__);
    return -1;
}

extern "C" void AudSuspendCurCompound(void)
{
    for (uint32_t i = 0; i < g_cmp.nodeNum; ++i) {
        AudsFlashNode &n = g_cmp.nodes[i];
        if (n.used == 0u || n.active == 0u) {
            continue;
        }
        if (n.playType == AUDS_COMPOUND_PLAY_ONCE) {
            ReportEnd(n.id);
        } else if (n.playType == AUDS_COMPOUND_PLAY_LOOP) {
            if (g_cmp.suspended.state == 1u) {
                ReportEnd(g_cmp.suspended.id);
            }
            g_cmp.suspended = {n.id, 1u};
            return;
        }
    }
}

extern "C" void AudStopCompound(uint32_t id)
{
    if (id == 0u) {
        return;
    }
    AudsFlashNode *n = FindUsed(id);
    if (n == nullptr) {
        return;
    }
    if (n->active != 0u) {
        (void)AudSetCompound(0u, AUDS_COMPOUND_PLAY_ONCE);
        ReportEnd(id);
        ResumeSuspended();
    } else if (g_cmp.suspended.state == 1u && g_cmp.suspended.id == id) {
        g_cmp.suspended = {0u, 2u};
        ReportEnd(id);
    }
}

extern "C" void AudStopAllCompound(void)
{
    ResetVoices();
    for (uint32_t i = 0; i < g_cmp.nodeNum; ++i) {
        AudsFlashNode &n = g_cmp.nodes[i];
        if (n.active != 0u) {
            ReportEnd(n.id);
        }
        Rewind(n);
        n.active = 0u;
        n.playType = AUDS_COMPOUND_PLAY_IDLE;
    }
    g_cmp.enabled = 0u;
    if (g_cmp.suspended.state == 1u) {
        ReportEnd(g_cmp.suspended.id);
    }
    g_cmp.suspended = {0u, 3u};
}

extern "C" uint32_t AudGetCompound(int16_t *frame, uint32_t n)
{
    if (frame == nullptr) {
        CHECK_PTR_LOG("psOutData");
        return AUDS_COMPOUND_ERR_NULL;
    }
    if (g_cmp.enabled == 0u) {
        return 0u;
    }
    if (n == 0u || n > AUDS_COMPOUND_MAX_FRAME) {
        LOGE("[%s]getDataLen[%u],is invalid!", __FUNCTION__, n);
        return AUDS_COMPOUND_ERR_NULL;
    }
    memset(frame, 0, n * sizeof(int16_t));
    bool mixed = false;
    for (uint32_t i = 0; i < g_cmp.nodeNum; ++i) {
        AudsFlashNode &node = g_cmp.nodes[i];
        if (node.used == 0u || node.active == 0u) {
            continue;
        }
        mixed = true;
        if (AudGetFlashData(&node, frame, n) != 0u) {
            LOGE("[%s]Get the flash data failed.flash Index = %u .", __FUNCTION__, i);
            return AUDS_COMPOUND_ERR_ADD;
        }
    }
    g_cmp.enabled = mixed ? 1u : 0u;
    AudAoSetCompoundPlayStatus(g_cmp.enabled);
    return 0u;
}

extern "C" uint32_t AudIsCompoundEnable(void) { return g_cmp.enabled; }

namespace {
int32_t CopyOut(void *buf, uint32_t size, const void *rec, uint32_t recSize)
{
    if (buf == nullptr || size < recSize) {
        return -1;
    }
    memcpy(buf, rec, recSize);
    return 0;
}
}  // namespace

extern "C" int32_t AudCopyCompoundMainTable(void *buf, uint32_t size)
{
    return CopyOut(buf, size, &g_cmp.table, sizeof(g_cmp.table));
}
extern "C" int32_t AudCopyCompoundFlashState(void *buf, uint32_t size)
{
    const AudsCompoundFlashList list = {g_cmp.flash.flashType, g_cmp.nodeNum, g_cmp.usedNum, g_cmp.nodes};
    return CopyOut(buf, size, &list, sizeof(list));
}
extern "C" int32_t AudCopyCompoundPlayState(void *buf, uint32_t size)
{
    return CopyOut(buf, size, &g_cmp.suspended, sizeof(g_cmp.suspended));
}
