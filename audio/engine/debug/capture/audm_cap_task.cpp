// The capture task AUDCAP: capture runs and their files, the producer split, and the RTP copy.
// Run state belongs to the task's thread; the RTP sites and sockets are shared between the
// switch task (one copy per packet) and the debug commands, under one mutex, with an atomic
// "any site enabled" flag so that the path without copies takes no lock.
#include "aud_msg_ids.h"
#include "audm_cap_task.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "aud_cap_points.h"
#include "aud_dbg.h"
#include "aud_engine_msg.h"
#include "aud_ser_comm.h"
#include "audm_log.h"
#include "auds_ctrltask.h"
#include "vyra_os_thread.h"

namespace {

struct CapState {
    uint32_t enable, capType, dstPort, dstIp, dstCpuId;
    int32_t sendSocket;
    uint32_t pktChn, maecChnId, recordType, maxWriteFileTime;
    FILE *files[AUDM_CAP_FILE_NUM];
    char fileNames[AUDM_CAP_FILE_NUM][128];
    uint32_t fileCount;
    uint32_t fileCreate, lastSeq, rcvFirstPkt, lostPktCnt, rcvPktCnt;
    uint32_t snapshotDone;
};

struct RtpState {
    std::mutex mu;
    std::atomic<uint32_t> anyEnabled{0u};
    int32_t inSocket = -1;
    int32_t outSocket = -1;
    AudmCapRtpSite sites[AUDM_CAP_RTP_SITE_NUM] = {};
    uint8_t inPacket[AUDM_CAP_RTP_PKT_MAX] = {};
    uint8_t outPacket[AUDM_CAP_RTP_PKT_MAX] = {};
};

// The run state is written by the task; the state listing reads it under this lock.
std::mutex g_capMu;
CapState g_cap = {};
RtpState g_rtp;
std::atomic<uint32_t> g_producerSeq{0u};
std::atomic<uint32_t> g_ctrlCapSwitch{0u};

const char *TaskName()
{
    return AudSerGetTaskName(TASKIDX_AUDCAP);
}

void ResetRun(CapState *s)
{
    std::memset(s, 0, sizeof(*s));
    s->sendSocket = -1;
}

void CloseSocket(int32_t *fd)
{
    if (*fd >= 0) {
        (void)shutdown(*fd, SHUT_RDWR);
        (void)close(*fd);
        *fd = -1;
    }
}

int32_t UdpSocket()
{
    return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

std::string UpperStem(uint32_t capType)
{
    return AudioCapGetPointName(capType);
}

}  // namespace

// ---- The run ------------------------------------------------------------------------------------

namespace {

void SendCapSwitch(uint32_t cpu, uint32_t enable, uint32_t capType, uint32_t maecChnId)
{
    AudSerMsg m = {};
    m.uwMsgID = static_cast<uint16_t>(AUD_MSG_CAP_DATA_SET);
    m.uwSubMsgID = static_cast<uint16_t>(enable & 0xFFFFu);
    m.sdwParam1 = static_cast<intptr_t>(capType);
    m.sdwParam2 = static_cast<int32_t>(maecChnId);
    const uint32_t ret = AudmMscSendSimpleMsg(cpu, TASKIDX_AUDCTRL, &m);
    if (ret != 0u) {
        AUDM_LOGE("[%s]Broadcast Msc Msg Failed! lRet[0x%x]", TaskName(), ret);
    }
}

void ProCapSet(const AudSerMsg *msg)
{
    const auto *info = static_cast<const AudmCapCtrlInfo *>(AudSerMsgGetData(msg, sizeof(AudmCapCtrlInfo)));
    if (info == nullptr) {
        AUDM_CHECK_PTR_LOG("pstCapInfo");
        return;
    }
    AudmCapCtrlInfo rec;
    std::memcpy(&rec, info, sizeof(rec));
    std::unique_lock<std::mutex> lock(g_capMu);
    if (rec.enable != 0u && g_cap.enable != 0u) {
        AUDM_LOGE("[%s]Should Close Last Cap Status.", TaskName());
        return;
    }
    g_cap.dstPort = rec.dstPort;
    g_cap.dstIp = rec.dstIp;
    g_cap.capType = rec.capType;
    g_cap.enable = rec.enable;
    g_cap.maecChnId = rec.maecChnId;
    g_cap.recordType = rec.recordType;
    uint32_t cpu = 0;
    if (rec.enable != 0u) {
        AUDM_LOGI("[%s]Start Audio Cap...", TaskName());
        // Capture data may leave the machine: every start is in the error log with its destination.
        AUDM_LOGE("[%s]capture run on: type[%u] record[%u] destination %u.%u.%u.%u:%u", TaskName(), rec.capType,
                  rec.recordType, rec.dstIp >> 24, (rec.dstIp >> 16) & 0xFFu, (rec.dstIp >> 8) & 0xFFu,
                  rec.dstIp & 0xFFu, rec.dstPort);
        if (g_cap.sendSocket < 0) {
            g_cap.sendSocket = UdpSocket();
            if (g_cap.sendSocket < 0) {
                AUDM_LOGE("[%s]AudioTestTask: create socket failed.\r\n", TaskName());
            }
        }
        if (g_cap.snapshotDone == 0u && AudmCapMakeDir(AudioGetCapRootPath()) == 0) {
            g_cap.snapshotDone = 1u;
            (void)AudmCapWriteDemoConfig(AudioGetCapRootPath(), rec.capType);
        }
        g_cap.maxWriteFileTime = AUDM_CAP_WRITE_TIME;
        g_cap.dstCpuId = rec.dstCpuId;
        cpu = rec.dstCpuId;
    } else {
        if (g_cap.sendSocket >= 0) {
            CloseSocket(&g_cap.sendSocket);
            AUDM_LOGI("[%s]Clost Socket...", TaskName());
            g_cap.maxWriteFileTime = 0u;
        }
        g_cap.snapshotDone = 0u;
        AUDM_LOGI("[%s]End Audio Cap...Rcv[%d] Lost[%d]", TaskName(), static_cast<int>(g_cap.rcvPktCnt),
                  static_cast<int>(g_cap.lostPktCnt));
        for (uint32_t i = 0; i < AUDM_CAP_FILE_NUM; ++i) {
            if (g_cap.files[i] != nullptr) {
                (void)std::fclose(g_cap.files[i]);
                g_cap.files[i] = nullptr;
                AUDM_LOGI("[%s]CapFileName[%d]:%s", TaskName(), static_cast<int>(i + 1u), g_cap.fileNames[i]);
            }
            g_cap.fileNames[i][0] = '\0';
        }
        g_cap.fileCount = 0u;
        g_cap.pktChn = 0u;
        g_cap.fileCreate = 0u;
        g_cap.lastSeq = 0u;
        g_cap.rcvFirstPkt = 0u;
        g_cap.lostPktCnt = 0u;
        g_cap.rcvPktCnt = 0u;
        cpu = g_cap.dstCpuId;
        g_cap.dstCpuId = 0u;
    }
    const uint32_t capType = g_cap.capType;
    const uint32_t maec = g_cap.maecChnId;
    lock.unlock();
    SendCapSwitch(cpu, rec.enable, capType, maec);
}

bool PrepareFiles(CapState *s, uint32_t channels)
{
    if (s->recordType >= 2u) {
        return true;
    }
    if (s->fileCreate == 0u) {
        AUDM_LOGI("[%s]Create File First!!!", TaskName());
        std::memset(s->files, 0, sizeof(s->files));
        std::memset(s->fileNames, 0, sizeof(s->fileNames));
        s->fileCount = s->capType == AUD_CAP_DECODE_OUT_ALL ? 3u : channels;
        const std::string stem = UpperStem(s->capType);
        for (uint32_t i = 0; i < s->fileCount; ++i) {
            (void)std::snprintf(s->fileNames[i], sizeof(s->fileNames[i]), "%s%s_c%02u.pcm", AudioGetCapRootPath(),
                                stem.c_str(), i + 1u);
            AUDM_LOGI("[%s]%s", TaskName(), s->fileNames[i]);
            s->files[i] = AudCapOpenFile(s->fileNames[i]);
            if (s->files[i] == nullptr) {
                AUDM_LOGE("[%s]Crete File Failed! FileName[%s] errno[%d]", TaskName(), s->fileNames[i], errno);
                break;
            }
        }
        s->fileCreate = 1u;
    }
    for (uint32_t i = 0; i < s->fileCount; ++i) {
        if (s->files[i] == nullptr) {
            AUDM_LOGE("[%s]Invalid File Handle[%d] ChnNum[%d], Cap Failed.", TaskName(), static_cast<int>(i),
                      static_cast<int>(channels));
            return false;
        }
    }
    return true;
}

void WriteChannel(CapState *s, uint32_t file, const uint8_t *block, uint32_t bytes)
{
    if (file < s->fileCount && s->files[file] != nullptr) {
        (void)std::fwrite(block, 1u, bytes, s->files[file]);
    }
}

void ProCapData(const AudSerMsg *msg)
{
    std::lock_guard<std::mutex> lock(g_capMu);
    if (g_cap.enable == 0u) {
        return;
    }
    const int32_t length = msg->sdwParam2;
    const void *data = AudSerMsgBlock(msg, 0u);
    if (AudmCapCheckData(data, length) != 0u) {
        return;
    }
    AudmCapDataHeader head;
    std::memcpy(&head, data, sizeof(head));
    if (AudmCapMakeDir(AudioGetCapRootPath()) != 0) {
        AUDM_LOGE("[%s]Cap Data Create Dir ret: %d!!!", TaskName(), -1);
        return;
    }
    if (!PrepareFiles(&g_cap, head.channels)) {
        return;
    }
    ++g_cap.rcvPktCnt;
    if (g_cap.rcvFirstPkt == 0u) {
        g_cap.rcvFirstPkt = 1u;
        g_cap.pktChn = head.channels;
    } else if (g_cap.lastSeq + 1u != head.seq) {
        ++g_cap.lostPktCnt;
    }
    g_cap.lastSeq = head.seq;
    if (g_cap.fileCreate == 0u) {
        return;
    }
    const uint32_t size = head.bitsMode != 0u ? 4u : 2u;
    const uint32_t bytes = head.samples * size;
    const auto *blocks = static_cast<const uint8_t *>(data) + sizeof(AudmCapDataHeader);
    if (g_cap.capType == AUD_CAP_DECODE_OUT_ALL) {
        // The channel-count field names the file; only three exist.
        if (head.channels < 1u || head.channels > 3u) {
            AUDM_LOGE("[%s]Invalid Pkt Chn[%d].", TaskName(), static_cast<int>(head.channels));
            return;
        }
        WriteChannel(&g_cap, head.channels - 1u, blocks, bytes);
        return;
    }
    for (uint32_t i = 0; i < head.channels; ++i) {
        WriteChannel(&g_cap, i, blocks + static_cast<size_t>(i) * bytes, bytes);
    }
}

}  // namespace

extern "C" uint32_t AudmCapCheckData(const void *data, int32_t length)
{
    if (length <= 0) {
        AUDM_LOGE("[%s]Invalid Buf Len[%d].", TaskName(), static_cast<int>(length));
        return 1u;
    }
    if (data == nullptr || static_cast<uint32_t>(length) < sizeof(AudmCapDataHeader)) {
        AUDM_CHECK_PTR_LOG("pstCapHeader");
        return 1u;
    }
    AudmCapDataHeader head;
    std::memcpy(&head, data, sizeof(head));
    if (head.channels < 1u || head.channels > AUDM_CAP_MAX_CHANNELS) {
        AUDM_LOGE("[%s]Invalid Pkt Chn[%d].", TaskName(), static_cast<int>(head.channels));
        return 1u;
    }
    const uint64_t size = head.bitsMode != 0u ? 4u : 2u;
    const uint64_t need = sizeof(AudmCapDataHeader) + static_cast<uint64_t>(head.channels) * head.samples * size;
    if (need > static_cast<uint64_t>(length)) {
        AUDM_CHECK_PTR_LOG("pstCapHeader");
        return 1u;
    }
    return 0u;
}

extern "C" int AudCapMsgHandler(TagMsgBlock *osMsg)
{
    if (osMsg == nullptr) {
        AUDM_CHECK_PTR_LOG("osMsg");
        return 1;
    }
    AudSerMsg msg = {};
    const uint32_t check = AudDbgParseMsg(osMsg, &msg, __FUNCTION__);
    if (check != 0u) {
        return static_cast<int>(check);
    }
    if (msg.udwTaskID == TASKIDX_AUDMCTRL) {
        if (msg.uwMsgID == AUD_MSG_CAP_SET) {
            ProCapSet(&msg);
        } else {
            AUDM_LOGE("[%s]AudmCtrl Rcv invalid timer msg[%u]. ", TaskName(), static_cast<unsigned>(msg.uwMsgID));
        }
    } else if (msg.udwTaskID == TASKIDX_AUDCTRL || msg.udwTaskID == TASKIDX_MSC) {
        if (msg.uwMsgID == AUDS_MSG_CAPTURE_DATA) {
            ProCapData(&msg);
        } else {
            AUDM_LOGE("[%s]AudmCtrl Rcv invalid timer msg[=%u]. ", TaskName(), static_cast<unsigned>(msg.uwMsgID));
        }
    } else {
        AUDM_LOGE("[%s]Unsupport Msg. udwTaskID[%u] uwMsgID[%u].", TaskName(), msg.udwTaskID,
                  static_cast<unsigned>(msg.uwMsgID));
    }
    return 0;
}

extern "C" int AudCapTaskEntry(OsTaskInfo *self)
{
    (void)self;
    {
        std::lock_guard<std::mutex> lock(g_capMu);
        ResetRun(&g_cap);
    }
    const char *name = TaskName();
    (void)OsPthreadSetName(name);
    AUDM_LOGI("[%s]Enter Aud Cap Ok..........................", name);
    if (OsMsgTaskRoutineByName(name) != 0u) {
        AUDM_LOGE("[%s]OsMsgTaskRoutineByName Failed", name);
    }
    AUDM_LOGI("[%s]Exit Aud Cap Ok..........................", name);
    return 0;
}

extern "C" void AudmCapGetStatus(AudmCapStatus *out)
{
    if (out == nullptr) {
        return;
    }
    std::memset(out, 0, sizeof(*out));
    {
        std::lock_guard<std::mutex> lock(g_capMu);
        out->enable = g_cap.enable;
        out->capType = g_cap.capType;
        out->dstPort = g_cap.dstPort;
        out->dstIp = g_cap.dstIp;
        out->dstCpuId = g_cap.dstCpuId;
        out->sendSocket = g_cap.sendSocket;
        out->pktChn = g_cap.pktChn;
        out->maecChnId = g_cap.maecChnId;
        out->recordType = g_cap.recordType;
        out->maxWriteFileTime = g_cap.maxWriteFileTime;
        out->fileCreate = g_cap.fileCreate;
        out->lastSeq = g_cap.lastSeq;
        out->rcvFirstPkt = g_cap.rcvFirstPkt;
        out->lostPktCnt = g_cap.lostPktCnt;
        out->rcvPktCnt = g_cap.rcvPktCnt;
        for (FILE *f : g_cap.files) {
            out->openFiles += f != nullptr ? 1u : 0u;
        }
    }
    std::lock_guard<std::mutex> lock(g_rtp.mu);
    out->rtpInCapSocket = g_rtp.inSocket;
    out->rtpOutCapSocket = g_rtp.outSocket;
}

extern "C" void AudmCapGetRunFileName(uint32_t index, char *out, uint32_t size)
{
    std::lock_guard<std::mutex> lock(g_capMu);
    (void)std::snprintf(out, size, "%s", index < AUDM_CAP_FILE_NUM ? g_cap.fileNames[index] : "");
}

extern "C" int32_t AudmCapUdpSendPkt(const void *data, uint32_t length)
{
    std::lock_guard<std::mutex> lock(g_capMu);
    if (g_cap.sendSocket < 0 || data == nullptr) {
        return -1;
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(g_cap.dstIp);
    to.sin_port = htons(static_cast<uint16_t>(g_cap.dstPort));
    const ssize_t n = sendto(g_cap.sendSocket, data, length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
    if (n < 0) {
        AUDM_LOGE("[%s]UDP Send Failed. lRet[0x%x] DstIP[%08x] DstPort[%d]", TaskName(), static_cast<unsigned>(errno),
                  g_cap.dstIp, static_cast<int>(g_cap.dstPort));
        return -1;
    }
    return 0;
}

// ---- The producer ---------------------------------------------------------------------------------

extern "C" void AudsCapProCapSetMsg(uint32_t enable, uint32_t capType, uint32_t maecChnId)
{
    g_ctrlCapSwitch.store(enable, std::memory_order_relaxed);
    g_producerSeq.store(0u, std::memory_order_relaxed);
    AUDS_LOG(AUDM_LOG_LEVEL_INFO, "[%s]SetCapMsg: bSwitch[%d],  lType[%d]. ", __FUNCTION__, static_cast<int>(enable),
             static_cast<int>(capType));
    (void)maecChnId;
}

extern "C" uint32_t AudsCapSendDataMsgToCapTask(const void *data, int32_t length)
{
    if (data == nullptr) {
        AUDM_CHECK_PTR_LOG("pvMem");
        return AUD_MSG_ERR_NULL;
    }
    if (length <= 0) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Invalid Data Len[%d], Send Data Msg Failed!", __FUNCTION__,
                 static_cast<int>(length));
        return AUD_MSG_ERR_NULL;
    }
    AudSerMsg m = {};
    m.uwMsgID = static_cast<uint16_t>(AUDS_MSG_CAPTURE_DATA);
    m.sdwParam1 = reinterpret_cast<intptr_t>(data);
    m.sdwParam2 = length;
    const uint32_t ret = AudsTransferMsg2DstCpu(AudsGetAudmCpuId(), TASKIDX_AUDCTRL, TASKIDX_AUDCAP, &m, 1u);
    if (ret != 0u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send Data Msg To Audm Ctrl Failed! SrcTsk[0x%x] MsgID[0x%x] lRet[0x%x]",
                 __FUNCTION__, TASKIDX_AUDCTRL, AUDS_MSG_CAPTURE_DATA, ret);
        return AUD_MSG_ERR_SEND;
    }
    return 0u;
}

extern "C" uint32_t AudsCapSendData(uint32_t sampleRate, uint32_t bitsMode, uint32_t samples, uint32_t channels, ...)
{
    if (channels < 1u || channels > AUDM_CAP_MAX_CHANNELS) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Invalid Cap Chn Num[%d]", __FUNCTION__, static_cast<int>(channels));
        return 1u;
    }
    if (bitsMode > 2u) {
        AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Invalid Sample Bits Mode[%d]", __FUNCTION__, static_cast<int>(bitsMode));
        return 1u;
    }
    const uint8_t *bufs[AUDM_CAP_MAX_CHANNELS] = {};
    va_list args;
    va_start(args, channels);
    for (uint32_t i = 0; i < channels; ++i) {
        bufs[i] = static_cast<const uint8_t *>(va_arg(args, const void *));
    }
    va_end(args);
    const uint32_t size = bitsMode == 0u ? 2u : 4u;
    const uint32_t perMsg = AUDM_CAP_MSG_DATA_MAX / (channels * size);
    uint32_t done = 0;
    while (done < samples) {
        const uint32_t n = samples - done >= perMsg ? perMsg : samples - done;
        const uint32_t bytes = static_cast<uint32_t>(sizeof(AudmCapDataHeader)) + channels * n * size;
        auto *mem = static_cast<uint8_t *>(std::calloc(1u, bytes));
        if (mem == nullptr) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Malloc MSC Mem Failed.", __FUNCTION__);
            return 0u;
        }
        AudmCapDataHeader head = {};
        head.sampleRate = sampleRate;
        head.bitsMode = bitsMode;
        head.channels = channels;
        head.samples = n;
        head.seq = g_producerSeq.fetch_add(1u, std::memory_order_relaxed);
        std::memcpy(mem, &head, sizeof(head));
        for (uint32_t c = 0; c < channels; ++c) {
            uint8_t *dst = mem + sizeof(head) + static_cast<size_t>(c) * n * size;
            if (bufs[c] != nullptr) {
                std::memcpy(dst, bufs[c] + static_cast<size_t>(done) * size, static_cast<size_t>(n) * size);
            }
        }
        const uint32_t ret = AudsCapSendDataMsgToCapTask(mem, static_cast<int32_t>(bytes));
        if (ret != 0u) {
            AUDS_LOG(AUDM_LOG_LEVEL_ERR, "[%s]Send Msc Msg Failed, lRet[0x%x]", __FUNCTION__, ret);
        }
        std::free(mem);
        done += n;
    }
    return 0u;
}

// ---- The RTP copy ---------------------------------------------------------------------------------

extern "C" void AudmCapLogRtpPkt(uint32_t site, const void *packet, uint32_t length, uint32_t received)
{
    if (packet == nullptr) {
        AUDM_CHECK_PTR_LOG("pucRtpData");
        return;
    }
    if (g_rtp.anyEnabled.load(std::memory_order_acquire) == 0u) {
        return;
    }
    if (site >= AUDM_CAP_RTP_SITE_NUM) {
        AUDM_LOGE("[%s]Invalid Site Index, ulSiteIndex[%u]", __FUNCTION__, site);
        return;
    }
    if (length > AUDM_CAP_RTP_PKT_MAX || length < 12u) {
        AUDM_LOGE("[%s]Invalid Rtp Pkt, ulRtpLen[%u]", __FUNCTION__, length);
        return;
    }
    std::lock_guard<std::mutex> lock(g_rtp.mu);
    AudmCapRtpSite &s = g_rtp.sites[site];
    const bool in = received != 0u;
    const int32_t fd = in ? g_rtp.inSocket : g_rtp.outSocket;
    if (fd < 0 || (in ? s.inEnable : s.outEnable) == 0u) {
        return;
    }
    uint8_t *buf = in ? g_rtp.inPacket : g_rtp.outPacket;
    std::memcpy(buf, packet, length);
    buf[0] = static_cast<uint8_t>((buf[0] & 0x3Fu) | 0x80u);
    const uint32_t ssrc = htonl(in ? AUDM_CAP_RTP_IN_SSRC : AUDM_CAP_RTP_OUT_SSRC);
    std::memcpy(buf + 8, &ssrc, sizeof(ssrc));
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(s.dstIp);
    to.sin_port = htons(static_cast<uint16_t>(in ? s.inPort : s.outPort));
    if (sendto(fd, buf, length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) < 0) {
        if (in) {
            AUDM_LOGE("[%s]Send Cap Rtp In Failed! ulSiteIndex[%u]", __FUNCTION__, site);
            ++s.inFailed;
        } else {
            AUDM_LOGE("[%s]Send Cap Rtp Out Failed! ulSiteIndex[%u]", __FUNCTION__, site);
            ++s.outFailed;
        }
        return;
    }
    ++(in ? s.inSent : s.outSent);
}

extern "C" void AudmCapGetRtpSite(uint32_t site, AudmCapRtpSite *out)
{
    if (out == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_rtp.mu);
    *out = site < AUDM_CAP_RTP_SITE_NUM ? g_rtp.sites[site] : AudmCapRtpSite{};
}

// Clears every site and closes both sockets.
extern "C" void AudmCapRtpOff(void)
{
    std::lock_guard<std::mutex> lock(g_rtp.mu);
    g_rtp.anyEnabled.store(0u, std::memory_order_release);
    std::memset(g_rtp.sites, 0, sizeof(g_rtp.sites));
    CloseSocket(&g_rtp.inSocket);
    CloseSocket(&g_rtp.outSocket);
}

// Sets one site: 0, or -1 when a needed socket cannot be made (the site then stays cleared).
extern "C" int32_t AudmCapRtpOn(uint32_t site, uint32_t dstIp, uint32_t inEnable, uint32_t outEnable, uint32_t inPort,
                                uint32_t outPort)
{
    std::lock_guard<std::mutex> lock(g_rtp.mu);
    AudmCapRtpSite &s = g_rtp.sites[site];
    s = AudmCapRtpSite{};
    if ((inEnable != 0u && g_rtp.inSocket < 0 && (g_rtp.inSocket = UdpSocket()) < 0) ||
        (outEnable != 0u && g_rtp.outSocket < 0 && (g_rtp.outSocket = UdpSocket()) < 0)) {
        return -1;
    }
    s.inEnable = inEnable != 0u ? 1u : 0u;
    s.outEnable = outEnable != 0u ? 1u : 0u;
    s.dstIp = dstIp;
    s.inPort = inPort & 0xFFFFu;
    s.outPort = outPort & 0xFFFFu;
    uint32_t any = 0;
    for (const AudmCapRtpSite &x : g_rtp.sites) {
        any |= x.inEnable | x.outEnable;
    }
    g_rtp.anyEnabled.store(any, std::memory_order_release);
    return 0;
}
