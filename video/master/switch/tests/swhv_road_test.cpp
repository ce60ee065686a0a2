// Both packet roads of the video service on the real tasks: the stream tasks VSPC, VSPS and VSPR,
// the stream tasks VLCM and VRMS and the switch SWHV with SWHV_TIMER booted in the program from a
// start list, test tasks in the places of main control, the codec task and the decoder stream
// task. Encoded frames of libx264/libx265 go to VSPS as the codec task sends them, through VLCM and
// the switch into the share queue of the stream's remote channel; a second process playing the
// engine reads them there, loses the packets of a drop list and writes the rest into the share
// queue of a receive channel; the switch's 10 ms poll hands them to VRMS, VRMS to VSPR, whose FEC
// decoder and frame assembly give whole frames to the decoder stream task, each with the frame
// sequence its packets carried in bytes 8..11 (a lost picture end restored by the FEC decoder
// too). The timer is ticked by hand.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "conf_send_path.h"
#include "jbxv_stmproc_internal.h"
#include "master_test_support.h"
#include "service_program_support.h"
#include "pcap_writer.h"
#include "rfc3984_test_support.h"
#include "road_support.h"
#include "stmproc_records.h"
#include "swhv_internal.h"
#include "swhv_share_queue.h"
#include "task_inbox.h"
#include "timer_seam.h"
#include "video_service_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_queue.h"
#include "vyra_os_sysctrl.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_command.h"
#include "vyra_test_paths.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_enc_frame.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_stmproc.h"
#include "vyra_video_switch.h"
#include "vyra_video_timer.h"

namespace swhv_road_test {
namespace {

using namespace video_master_road;
using swhv_share_queue::Drain;
using swhv_share_queue::FreeInPool;
using swhv_share_queue::MakeQueue;
using swhv_share_queue::Route;
using video_master_test::Lines;
using vyra::test::OutputLines;

constexpr int kFrames = 30;
constexpr uint32_t kEncNo = 0u;      // encoder port 0: local stream 96
constexpr uint32_t kLocalStm = 96u;
constexpr uint32_t kRemoteStm = 5u;  // the receive stream
constexpr uint32_t kDecPort = 4u;    // decoder 4 of VSPR
constexpr uint32_t kRmIdx = 5u;

const TestTask kTestTasks[] = {
    {TASKIDX_VCTL, "VCTL", Handler<TASKIDX_VCTL>},       {TASKIDX_VCODEC, "VCODEC", Handler<TASKIDX_VCODEC>},
    {TASKIDX_VDECSTM, "VDECSTM", Handler<TASKIDX_VDECSTM>}, {TASKIDX_VMOUSE, "VMOUSE", Handler<TASKIDX_VMOUSE>},
    {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
};

std::unique_ptr<vyra::test::TempDir> g_root;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;

void WriteConfig()
{
    g_root = std::make_unique<vyra::test::TempDir>();
    const std::string cfg = video_master_test::WriteServiceConfig(
        g_root->path(), SHIPPED_VIDEO_CONFIG_DIR, {"VSPC", "VSPS", "VSPR", "VLCM", "VRMS", "SWHV", "SWHV_TIMER"});
    using video_master_test::QueueItem;
    video_master_test::WriteMemoryQueues(cfg, QueueItem("QMSG", JBXV_BUFFER_QMSG, 64u, 2048u) +
                                              QueueItem("QSDE", JBXV_BUFFER_QSDE, 512u, 2048u) +
                                              QueueItem("QSEE", JBXV_BUFFER_QSEE, 1024u, 2048u) +
                                              QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 1048576u) +
                                              QueueItem("QIDE", JBXV_BUFFER_QIDE, 16u, 1536000u) +
                                              QueueItem("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u));
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

void Boot()
{
    WriteConfig();
    ASSERT_NO_FATAL_FAILURE(StartServiceProgram(g_tasks, kTestTasks));
    // Main control holds a conference: VLCM's rings keep what the switch has no buffer for yet.
    StartUpInConf();
    vyra_timer::ManagerSetManualTickForTest(true);
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    ASSERT_TRUE(WaitForMessage(TASKIDX_VCTL, VIDEO_ALL_TASK_READY_MSG));
    EndQuickStart();
    VlcmBarrier();
    VrmsBarrier();
    VspcBarrier();
    VsprBarrier();
    SwhvBarrier();
    g_booted = true;
}

const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    DeleteRoadTimers();
    video_master_test::EndService(g_service);
    video_master_test::AwaitSwitchTaskExit();
    video_master_test::StopCapture();
    g_tasks.clear();
    (void)OsMsgUninit();
    JbxvStmProcFreeMsgRecord();
});

std::string ShmPrefix()
{
    return "swr" + std::to_string(getpid());
}

void AddRoute(const SWHV_ADD_ROUTER &r, uint16_t stream)
{
    SendFromMainCtrl(TASKIDX_SWHV, SWITCH_MSG_ADD_VIDEO_CHAN, stream, &r, sizeof r);
}

Bytes ReadFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string MakeSource(const std::string &dir, bool h265)
{
    const std::string out = dir + (h265 ? "/src.h265" : "/src.h264");
    const std::string codec = h265 ? "-c:v libx265 -x265-params log-level=error:bframes=0 -f hevc "
                                   : "-c:v libx264 -bf 0 -preset ultrafast -f h264 ";
    (void)OutputLines("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=640x360:rate=30 -frames:v " +
                      std::to_string(kFrames) + " -g 30 " + codec + out + " 2>&1");
    return out;
}

std::vector<std::string> FrameMd5(const std::string &file, bool h265)
{
    std::vector<std::string> out;
    for (const std::string &l : OutputLines(std::string("ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f ") +
                                            (h265 ? "hevc" : "h264") + " -i " + file + " -f framemd5 - 2>/dev/null")) {
        if (!l.empty() && l[0] != '#') {
            out.push_back(l.substr(l.rfind(',') + 1u));
        }
    }
    return out;
}

bool IsVcl(const Bytes &nal, bool h265)
{
    const uint32_t t = rfc3984_test::NalType(nal, h265);
    return h265 ? t < 32u : (t >= 1u && t <= 5u);
}

// The frame records the codec task gives VSPS: one per picture with the units in front of it,
// the parameter-set lengths filled.
std::vector<Bytes> FrameRecords(const std::vector<Bytes> &nals, bool h265)
{
    std::vector<Bytes> out;
    std::vector<const Bytes *> pending;
    uint32_t frame = 0u;
    for (const Bytes &n : nals) {
        pending.push_back(&n);
        if (!IsVcl(n, h265)) {
            continue;
        }
        VyraVideoEncFrameHead h{};
        h.encNo = kEncNo;
        h.timeStamp = frame * 3000u;
        h.frameSeq = 1000u + frame;
        Bytes data;
        bool prefix = true;
        for (const Bytes *u : pending) {
            const uint32_t t = rfc3984_test::NalType(*u, h265);
            uint32_t *slot = nullptr;
            if (prefix && h265 && t == 32u && h.spsLen == 0u && h.ppsLen == 0u) {
                slot = &h.vpsLen;
            } else if (prefix && t == (h265 ? 33u : 7u) && h.ppsLen == 0u) {
                slot = &h.spsLen;
            } else if (prefix && t == (h265 ? 34u : 8u)) {
                slot = &h.ppsLen;
            } else {
                prefix = false;
            }
            if (slot != nullptr) {
                *slot = static_cast<uint32_t>(u->size() + 4u);
            }
            data.insert(data.end(), {0, 0, 0, 1});
            data.insert(data.end(), u->begin(), u->end());
        }
        h.payloadLen = static_cast<uint32_t>(data.size());
        Bytes rec(sizeof h);
        std::memcpy(rec.data(), &h, sizeof h);
        rec.insert(rec.end(), data.begin(), data.end());
        out.push_back(std::move(rec));
        pending.clear();
        frame += 1u;
    }
    return out;
}

// Where the payload of an RTP packet starts (behind CSRCs and the header extension), or 0.
size_t PayloadAt(const uint8_t *p, size_t len)
{
    if (len < 12u) {
        return 0u;
    }
    size_t at = 12u + 4u * (p[0] & 0x0Fu);
    if ((p[0] & 0x10u) != 0u) {
        if (len < at + 4u) {
            return 0u;
        }
        at += 4u + 4u * ((static_cast<size_t>(p[at + 2u]) << 8) | p[at + 3u]);
    }
    return at < len ? at : 0u;
}

// A fragment from the middle of a NAL unit: a data packet of the stream, never a check packet.
bool MiddleFragment(const uint8_t *p, size_t len, bool h265)
{
    const size_t at = PayloadAt(p, len);
    if (at == 0u) {
        return false;
    }
    if (h265) {
        return len > at + 2u && ((p[at] >> 1) & 0x3Fu) == 49u && (p[at + 2u] & 0xC0u) == 0u;
    }
    return len > at + 1u && (p[at] & 0x1Fu) == 28u && (p[at + 1u] & 0xC0u) == 0u;
}

// The last fragment of a picture (the marker on an FU's end): a data packet, never a check packet.
bool FrameEnd(const uint8_t *p, size_t len, bool h265)
{
    const size_t at = PayloadAt(p, len);
    if (at == 0u || (p[1] & 0x80u) == 0u) {
        return false;
    }
    if (h265) {
        return len > at + 2u && ((p[at] >> 1) & 0x3Fu) == 49u && (p[at + 2u] & 0xC0u) == 0x40u;
    }
    return len > at + 1u && (p[at] & 0x1Fu) == 28u && (p[at + 1u] & 0xC0u) == 0x40u;
}

// What the engine has done, in memory it shares with the test: packets read from the send
// queue and written into the receive queue.
struct EngineCounts {
    std::atomic<uint32_t> read;
    std::atomic<uint32_t> written;
};

// The engine: reads what the switch wrote into the send queue, records it in a file (length,
// packet), leaves out the middle fragments whose ordinals are in the drop list and writes the rest
// into the receive queue, until the parent closes the pipe and the send queue is empty.
void EngineLoop(uint32_t sendQ, uint32_t recvQ, int stopFd, const std::string &record, bool h265,
                const std::vector<uint32_t> &dropMiddles, const std::vector<uint32_t> &dropEnds, EngineCounts *counts)
{
    FILE *f = std::fopen(record.c_str(), "wb");
    if (f == nullptr) {
        _exit(2);
    }
    uint32_t middles = 0u;
    uint32_t ends = 0u;
    bool stop = false;
    for (;;) {
        QueueBuffer *bufs[16];
        const uint32_t n = OsShmAdvancedReadBulkQueue(sendQ, 0u, bufs, 16);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t len = bufs[i]->len;
            const uint8_t *data = bufs[i]->data;
            if (std::fwrite(&len, sizeof len, 1u, f) != 1u || std::fwrite(data, 1u, len, f) != len ||
                std::fflush(f) != 0) {
                _exit(3);
            }
            bool drop = false;
            if (MiddleFragment(data, len, h265)) {
                for (uint32_t d : dropMiddles) {
                    drop = drop || d == middles;
                }
                middles += 1u;
            } else if (FrameEnd(data, len, h265)) {
                for (uint32_t d : dropEnds) {
                    drop = drop || d == ends;
                }
                ends += 1u;
            }
            if (!drop) {
                QueueBuffer *out = nullptr;
                while ((out = OsShmAdvancedMemAllocBuffer(recvQ, 0u)) == nullptr) {
                    // The switch's poll frees the receive queue's buffers.
                    (void)poll(nullptr, 0, 1);
                }
                if (out->size < len) {
                    _exit(4);
                }
                std::memcpy(out->data, data, len);
                out->len = len;
                if (OsShmAdvancedWriteBulkQueue(recvQ, &out, 1u) != 0) {
                    _exit(5);
                }
                counts->written.fetch_add(1u);
            }
            (void)OsShmAdvancedMemFreeBuffer(bufs[i]);
            counts->read.fetch_add(1u);
        }
        if (n == 0u) {
            if (stop) {
                break;
            }
            pollfd p{stopFd, POLLIN, 0};
            if (poll(&p, 1, 1) > 0) {
                stop = true;  // once more: what came before the stop
            }
        }
    }
    std::fclose(f);
    _exit(0);
}

std::vector<Bytes> ReadRecord(const std::string &file)
{
    const Bytes d = ReadFile(file);
    std::vector<Bytes> out;
    for (size_t at = 0; at + 4u <= d.size();) {
        uint32_t len = 0;
        std::memcpy(&len, d.data() + at, sizeof len);
        if (at + 4u + len > d.size()) {
            break;
        }
        out.emplace_back(d.begin() + static_cast<long>(at + 4u), d.begin() + static_cast<long>(at + 4u + len));
        at += 4u + len;
    }
    return out;
}

// One 10 ms of the hand-ticked timer, then everything it started has been handled by the switch
// (its poll), VRMS and VSPR.
void Pump()
{
    // Only the barriers' lines are waited for here: the capture starts afresh each time.
    Lines().Clear();
    const uint32_t ticks = 10u / vyra_timer::ManagerPeriodMsForTest();
    for (uint32_t i = 0; i < (ticks == 0u ? 1u : ticks); ++i) {
        vyra_timer::ManagerTickOnce();
    }
    VlcmBarrier();
    SwhvBarrier();
    VrmsBarrier();
    VsprBarrier();
}

struct RoadCase {
    const char *name;
    bool h265;
    uint32_t secCap;   // 0 none, 1 TND, 2 STND, 3 RS, 5 SEC6
    uint32_t profile;  // of the encoder (the RS tables by profile)
    std::vector<uint32_t> dropMiddles;
    bool repairable;   // every loss within what the scheme restores
    std::vector<uint32_t> dropEnds = {};  // ordinals of a picture's last fragments lost as well
};

class SwhvRoadTest : public ::testing::TestWithParam<RoadCase> {
protected:
    static void SetUpTestSuite()
    {
        if (!g_booted) {
            Boot();
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(g_booted);
        if (!vyra::test::HaveCommand("ffmpeg") || !vyra::test::HaveCommand("tshark")) {
            GTEST_SKIP() << "ffmpeg or tshark missing (scripts/deps.txt)";
        }
        video_master_test::CaptureLines();
        JbxvStmResetTransTables();
        JbxvInitCounters();
        for (const TestTask &t : kTestTasks) {
            InboxOf(t.idx).Clear();
        }
        pools_.Take();
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
        ASSERT_NE(OsShmAdvancedQueueServerInit(ShmPrefix().c_str()), nullptr);
        shmUp_ = true;
    }
    void TearDown() override
    {
        if (!shmUp_) {
            return;
        }
        Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_DEL_ALL_VIDEO, 0u, 0u, 0u);
        SwhvBarrier();
        VspcBarrier();
        VsprBarrier();
        VlcmBarrier();
        VrmsBarrier();
        for (uint32_t ch = 0; ch < SWHV_CHAN_NUM; ++ch) {
            EXPECT_EQ(SWHV_GetSwhvChanInfoByChanNo(ch)->stmNO, 0xFFFFFFFFu) << ch;
        }
        EXPECT_EQ(FreeInPool(SwhGetSwhToVidBufPoolHandle()), SWHV_SWH_TO_VID_BUF_NUM);
        EXPECT_EQ(FreeInPool(SwhGetVidToSwhBufPoolHandle()), SWHV_VID_TO_SWH_BUF_NUM);
        // The test tasks have given back what they were sent.
        for (const TestTask &t : kTestTasks) {
            TestTaskBarrier(t.idx);
        }
        pools_.ExpectSame();
        (void)OsShmAdvancedQueueDeinit(nullptr);
        vyratest::UnlinkShmWithPrefix(ShmPrefix());
    }
    PoolCounts pools_;
    bool shmUp_ = false;
};

// tshark's reading of a capture of the packets: per packet "sequence ssrc marker" as RTP of the
// payload type, every one of them dissected.
std::vector<std::string> TsharkRtp(const std::string &pcap)
{
    return OutputLines("timeout 120 tshark -n -r " + pcap +
                       " -d udp.port==5004,rtp -Y rtp -T fields -e rtp.seq -e rtp.ssrc -e rtp.p_type 2>/dev/null");
}

TEST_P(SwhvRoadTest, FramesThroughBothRoadsDecodeToTheSource)
{
    const RoadCase &k = GetParam();
    vyra::test::TempDir dir("swhvroad");
    const std::string src = MakeSource(dir.path(), k.h265);
    const std::vector<Bytes> records = FrameRecords(rfc3984_test::SplitAnnexB(ReadFile(src)), k.h265);
    ASSERT_EQ(records.size(), static_cast<size_t>(kFrames));
    const uint32_t proto = k.h265 ? STMPROC_PROTO_H265 : STMPROC_PROTO_H264;

    // The routes of main control: encoder stream 96 local and remote send with the switch
    // between them, receive stream 5 from its queue; VLCM and VRMS pointed at them.
    const uint32_t sendQ = MakeQueue(256u);
    const uint32_t recvQ = MakeQueue(256u);
    const uint8_t swProto = k.h265 ? 3u : 2u;
    AddRoute(Route(0u, 255u, kLocalStm, 1u, 0u, swProto), kLocalStm);
    AddRoute(Route(1u, 255u, kLocalStm, 1u, sendQ, swProto), kLocalStm);
    Send(TASKIDX_VCTL, TASKIDX_SWHV, SWITCH_MSG_VIDEO_SWITCH, 0u,
         static_cast<uintptr_t>(kLocalStm | (0u << 8) | (kLocalStm << 24)), 1u);
    AddRoute(Route(1u, kRemoteStm, 255u, 0u, recvQ, swProto), kRemoteStm);
    SwhvBarrier();
    ASSERT_EQ(JbxvSendLcStm(kEncNo, kLocalStm, kLocalStm), 0u);
    JBXV_Dec_Initial(kDecPort);
    JbxvDecPortInfo *port = JBXV_Dec_GetPortInfoPtr(kDecPort);
    ASSERT_NE(port, nullptr);
    port->pstDecCpuIdArr.cpuId[0] = JBXV_GetLocalCpuId();
    port->pstDecCpuIdArr.actualIndex = 1u;
    ASSERT_EQ(JbxvSendRmStm(kRmIdx, kRemoteStm, kDecPort), 0u);

    // The encoder channel (its FEC opened by a loss report) and the decoder channel as main
    // control creates them; frames end on the marker (stream type 2).
    StmProcEncConfig enc{};
    enc.udwEncNo = kEncNo;
    enc.udwEncProto = proto;
    enc.udwViFramRate = 30u;
    enc.udwEncFrmRate = 30u;
    enc.udwEncBitRate = 2000000u;
    enc.udwIFrameInterval = 2000u;
    enc.udwMaxSliceSize = 1200u;
    enc.udwRTPPacketMode = k.h265 ? JBXV_RFC_MODE_H265_FU : JBXV_RFC_MODE_FUA_SINGLE;
    enc.stEncCap.udwH264EncPT = 96u;
    enc.stEncCap.udwH264EncProfile = k.profile;
    enc.udwSecCap = k.secCap;
    enc.udwSecEnable = k.secCap != 0u ? 1u : 0u;
    SendRecord(MSG_APP_STMPROC_M3_CREATE_ENC, enc);
    if (k.secCap != 0u) {
        StmProcEncParam loss{};
        loss.udwEncNo = kEncNo;
        loss.udwLostRate = 1000u;
        SendRecord(MSG_APP_STMPROC_REMOTE_LOST_RATE, loss);
    }
    std::vector<uint32_t> dec(JBXV_STMPROC_DEC_CFG_WORDS, 0u);
    dec[kDecCfgDecNo] = kDecPort;
    dec[kDecCfgProto] = proto;
    dec[kDecCfgSecCap] = k.secCap;
    dec[kDecCfgSecEnable] = k.secCap != 0u ? 1u : 0u;
    dec[2] = 2u;   // stream type
    dec[41] = 2u;  // output mode
    SendFromMainCtrl(TASKIDX_VSPC, MSG_APP_STMPROC_M3_CREATE_DEC, 0u, dec.data(), dec.size() * 4u);
    VspcBarrier();
    StmProcSendChn *sc = JBXVStmProcGetOneSendChnMgnt(kEncNo);
    ASSERT_NE(sc, nullptr);
    if (k.secCap != 0u) {
        ASSERT_EQ(sc->SecCtrlEncMng.SecOpenFlag, 1u);
    }
    StmProcRecvChn *rc = JBXVStmProcGetOneRecvChnMgnt(kDecPort);
    ASSERT_NE(rc, nullptr);

    const std::string record = dir.path() + "/engine.rec";
    void *shared = mmap(nullptr, sizeof(EngineCounts), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto *counts = new (shared) EngineCounts{};
    int stopPipe[2];
    ASSERT_EQ(pipe(stopPipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(stopPipe[1]);
        EngineLoop(sendQ, recvQ, stopPipe[0], record, k.h265, k.dropMiddles, k.dropEnds, counts);
    }
    close(stopPipe[0]);

    const SWHV_CHAN_INFO_S *recvChan = SWHV_GetSwhvChanInfoByChanNo(SWHV_GetRemChanNoByStreamNo(kRemoteStm));
    ASSERT_NE(recvChan, nullptr);
    // The road is quiet when VLCM gave the switch all it took, the engine read all the switch
    // wrote, and the switch's poll took all the engine wrote; VRMS and VSPR have then handled
    // everything after the pump's barriers.
    auto quiet = [&] {
        const JbxvLcTransInfo *lc = JbxvLcTrans(kEncNo);
        const uint32_t sent = lc->sendCnt;
        return lc->rcvCnt == sent && counts->read.load() == sent &&
               SwhvLoad(recvChan->stStat.udwPacketsPolled) == counts->written.load();
    };
    for (size_t f = 0; f < records.size(); ++f) {
        void *b = TakeBuffer(JBXV_BUFFER_QIEE, records[f]);
        ASSERT_NE(b, nullptr) << f;
        Send(TASKIDX_VCODEC, TASKIDX_VSPS, 0x6020u, 0u, reinterpret_cast<uintptr_t>(b),
             static_cast<uint32_t>(records[f].size()), JBXV_BUFFER_QIEE);
        VspsVlcmBarrier();
        Pump();
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                if (quiet()) {
                    return true;
                }
                Pump();
                return false;
            },
            30000))
            << "frame " << f << ": VLCM took " << JbxvLcTrans(kEncNo)->rcvCnt << " gave " << JbxvLcTrans(kEncNo)->sendCnt
            << ", the engine read " << counts->read.load() << " wrote " << counts->written.load()
            << ", the switch polled " << SwhvLoad(recvChan->stStat.udwPacketsPolled) << ", ring "
            << JbxvCommAdpSeamRingCount(kLocalStm) << "\n" << [] {
                   std::string all;
                   for (const std::string &l : Lines().Lines()) {
                       all += l + "\n";
                   }
                   return all;
               }();
    }
    close(stopPipe[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    Pump();
    munmap(shared, sizeof(EngineCounts));

    const uint32_t discards = rc->udwDiscardNum;
    const uint32_t lost = rc->stRunInfo.udwChnLostPktNum;
    const uint32_t lcSent = JbxvLcTrans(kEncNo)->sendCnt;
    // The channels go (a FEC decoder gives back what it still holds) before anything is judged.
    StmProcEncParam del{};
    del.udwEncNo = kEncNo;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_ENC, del);
    StmProcDecParam ddel{};
    ddel.udwDecNo = kDecPort;
    SendRecord(MSG_APP_STMPROC_M3_DELETE_DEC, ddel);
    VspcBarrier();
    VspsVlcmBarrier();
    Pump();
    (void)JbxvStopSendLcStm(kEncNo);
    (void)JbxvStopSendRmStm(kRmIdx);

    const std::vector<Got> got = InboxOf(TASKIDX_VDECSTM).Items();
    if (!k.repairable) {
        // Losses the scheme cannot restore: counted at the entry, and VSPR's I-frame request
        // reaches main control with the decoder number.
        EXPECT_GT(lost, 0u);
        bool asked = false;
        for (const Got &g : InboxOf(TASKIDX_VCTL).Items()) {
            asked = asked || (g.msg.usMsgID == STMPROC_VID_SUB_DEC_REQ_IFRAME && g.msg.ulParam1 == kDecPort);
        }
        EXPECT_TRUE(asked);
    } else {
        // The frames: numbered from 1, their data behind the 40-byte header, together the source. A
        // group FEC decoder keeps the packets of the last group (its checks never come): the frames
        // before it are all there.
        ASSERT_LE(got.size(), records.size());
        ASSERT_GE(got.size() + (k.secCap != 0u ? 2u : 0u), records.size());
        Bytes stream;
        uint32_t frameNo = 0;
        for (const Got &g : got) {
            ASSERT_EQ(g.msg.usMsgID, 0x601Du);
            ASSERT_EQ(g.msg.ulSenderTaskIndex, static_cast<uint32_t>(TASKIDX_VSPR));
            ASSERT_GT(g.data.size(), 40u);
            uint32_t no = 0;
            std::memcpy(&no, g.data.data() + 20, sizeof no);
            EXPECT_EQ(no, ++frameNo);
            uint32_t decNo = 0;
            std::memcpy(&decNo, g.data.data(), sizeof decNo);
            EXPECT_EQ(decNo, kDecPort);
            // The frame sequence its packets carried in bytes 8..11, restored ones too.
            uint32_t seq = 0;
            std::memcpy(&seq, g.data.data() + 36, sizeof seq);
            EXPECT_EQ(seq, 1000u + frameNo - 1u) << "frame " << frameNo;
            stream.insert(stream.end(), g.data.begin() + 40, g.data.end());
        }
        const std::string out = dir.path() + (k.h265 ? "/frames.h265" : "/frames.h264");
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char *>(stream.data()),
                                                   static_cast<std::streamsize>(stream.size()));
        std::vector<std::string> want = FrameMd5(src, k.h265);
        ASSERT_EQ(want.size(), static_cast<size_t>(kFrames));
        want.resize(got.size());
        EXPECT_EQ(FrameMd5(out, k.h265), want);
        EXPECT_EQ(discards, 0u);
        if (k.dropMiddles.empty() && k.dropEnds.empty()) {
            EXPECT_EQ(lost, 0u);
        }
    }

    // What the engine read: the packer's packets without their trailer, the frame sequence in
    // bytes 8..11, as many as VLCM gave the switch; with a constant SSRC every one is RTP to
    // tshark, numbered without a gap.
    const std::vector<Bytes> wire = ReadRecord(record);
    EXPECT_EQ(wire.size(), lcSent);
    ASSERT_FALSE(wire.empty());
    uint32_t lastFrame = 0u;
    mptest::PcapWriter pcap(mptest::PcapWriter::kRawIp);
    for (const Bytes &p : wire) {
        ASSERT_GE(p.size(), 13u);
        ASSERT_LE(p.size(), 2032u);
        uint32_t word = 0;
        std::memcpy(&word, p.data() + 8, sizeof word);
        if (k.secCap == 0u) {
            EXPECT_GE(word, lastFrame);
            EXPECT_LT(word, 1000u + kFrames);
            EXPECT_GE(word, 1000u);
            lastFrame = word;
        }
        Bytes c = p;
        const uint32_t ssrc = htonl(0x0C0A1111u);
        std::memcpy(c.data() + 8, &ssrc, sizeof ssrc);
        pcap.Add(5004, c.data(), c.size());
    }
    const std::string pcapFile = dir.path() + "/wire.pcap";
    ASSERT_TRUE(pcap.Write(pcapFile));
    const std::vector<std::string> rtp = TsharkRtp(pcapFile);
    ASSERT_EQ(rtp.size(), wire.size());
    for (size_t i = 0; i < rtp.size(); ++i) {
        const uint16_t seq = static_cast<uint16_t>((wire[i][2] << 8) | wire[i][3]);
        EXPECT_EQ(rtp[i], std::to_string(seq) + "\t0x0c0a1111\t" + std::to_string(wire[i][1] & 0x7Fu)) << i;
    }

    // Every buffer of the stream's allotment is back in its empty queue; the switch's poll left
    // nothing in the receive queue.
    const SWHV_V2S_DATA_CHAN_S *data = SWHV_GetV2SDataChanInfoByChanNO(0);
    ASSERT_NE(data, nullptr);
    const auto *ring = reinterpret_cast<const BiDirQueue *>(data->stEmptyQueInfo.QueHandle);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(ring->count), ring->capacity);
    // (A FEC encoder's last checks leave at its deletion, after the engine stopped reading.)
    (void)Drain(sendQ);
    EXPECT_EQ(Drain(recvQ), 0u);

}

const RoadCase kCases[] = {
    {"h264", false, 0u, 100u, {}, true},
    {"h265", true, 0u, 0u, {}, true},
    {"h264_tnd_one_lost", false, 1u, 66u, {20u}, true},
    {"h264_stnd_one_lost", false, 2u, 66u, {20u}, true},
    {"h264_rs_one_lost", false, 3u, 66u, {20u}, true},
    {"h265_rs_one_lost", true, 3u, 0u, {20u}, true},
    {"h264_sec6_one_lost", false, 5u, 100u, {20u}, true},
    {"h265_sec6_one_lost", true, 5u, 0u, {20u}, true},
    // A picture's last fragment lost, in a group whose checks follow the next picture's packets.
    {"h264_rs_frame_end_lost", false, 3u, 66u, {}, true, {3u}},
    {"h265_rs_frame_end_lost", true, 3u, 0u, {}, true, {3u}},
    {"h264_sec6_frame_end_lost", false, 5u, 100u, {}, true, {3u}},
    // Sixteen fragments in a row of the first picture: beyond the group's checks.
    {"h264_rs_burst_lost", false, 3u, 66u, {6u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u},
     false},
    {"h264_plain_one_lost", false, 0u, 100u, {20u}, false},
};
INSTANTIATE_TEST_SUITE_P(Road, SwhvRoadTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

}  // namespace
}  // namespace swhv_road_test
