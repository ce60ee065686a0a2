// The capture points, the capture task AUDCAP on the real bus and the RTP copy to loopback
// receivers, all under one temporary configuration directory (the capture root is built once).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <json/json.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "aud_cap_points.h"
#include "aud_dbg.h"
#include "agc_api.h"
#include "apa_param_record.h"
#include "aud_engine_msg.h"
#include "aud_msg_ids.h"
#include "audio_swh.h"
#include "audm_cap_task.h"
#include "audm_ready.h"
#include "audm_xml_cfg.h"
#include "auds_apa.h"
#include "auds_ctrltask.h"
#include "auds_fence.h"
#include "audm_xml_apa.h"
#include "engine_bus.h"
#include "engine_log_capture.h"
#include "iae_api.h"
#include "vyra_test_temp_dir.h"

namespace audtest {
namespace {

vyra::test::ProgramTempDir *g_dir = nullptr;

class CaptureEnv : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_dir = new vyra::test::ProgramTempDir("capture_test");
        (void)AudmReadXml((g_dir->path() + "/").c_str()); // sets the configuration directory; no XML there
        ASSERT_EQ(std::string(AudioGetCapRootPath()), g_dir->path() + "/audpcm/");
    }
    void TearDown() override { delete g_dir; }
};
const ::testing::Environment *const g_captureEnv = ::testing::AddGlobalTestEnvironment(new CaptureEnv);

std::string Root()
{
    return AudioGetCapRootPath();
}

std::vector<uint8_t> Bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool Exists(const std::string &path)
{
    struct stat st = {};
    return lstat(path.c_str(), &st) == 0;
}

std::string Lower(std::string s)
{
    for (char &c : s) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// ---- Capture points -------------------------------------------------------------------------------

TEST(CapturePoints, NamesAndBytesOfEveryLayout)
{
    const char *fmtNames[] = {"16bit", "32bit", "float32"};
    const uint32_t sizes[] = {2, 4, 4};
    uint32_t point = 100;
    for (uint8_t multi : {1, 0}) {
        for (uint32_t fmt = 0; fmt < 3; ++fmt) {
            for (uint8_t inter : {1, 0}) {
                for (uint32_t ch : {1u, 3u}) {
                    SCOPED_TRACE(std::to_string(multi) + fmtNames[fmt] + std::to_string(inter) + std::to_string(ch));
                    const uint32_t n = 4, size = sizes[fmt];
                    // Channel c, sample j holds bytes (c * 16 + j) * size + b.
                    std::vector<std::vector<uint8_t>> planar(ch, std::vector<uint8_t>(n * size));
                    std::vector<uint8_t> woven(ch * n * size);
                    for (uint32_t c = 0; c < ch; ++c) {
                        for (uint32_t j = 0; j < n; ++j) {
                            for (uint32_t b = 0; b < size; ++b) {
                                const uint8_t v = static_cast<uint8_t>((c * 16 + j) * size + b);
                                planar[c][j * size + b] = v;
                                woven[(j * ch + c) * size + b] = v;
                            }
                        }
                    }
                    const bool passWoven = multi == 0 && inter == 1 && fmt != 2;
                    std::vector<const void *> bufs;
                    for (uint32_t c = 0; c < ch; ++c) {
                        bufs.push_back(passWoven && c == 0 ? woven.data() : planar[c].data());
                    }
                    AudioCapFrameDesc desc = {5, fmt, n, multi, inter};
                    AudioCapOpenTargetId(1, point);
                    AudioCapWriteFrames(point, &desc, ch, bufs.data());
                    AudioCapWriteFrames(point, &desc, ch, bufs.data());
                    AudioCapOpenTargetId(0, point);
                    AudioCapWriteFrames(point, &desc, ch, bufs.data()); // closes
                    const std::string stem = Root() + "/" + Lower(AudioCapGetPointName(point)) + "_" + fmtNames[fmt] +
                                             "_48k_";
                    if (multi != 0) {
                        for (uint32_t c = 0; c < ch; ++c) {
                            std::vector<uint8_t> want = planar[c];
                            want.insert(want.end(), planar[c].begin(), planar[c].end());
                            EXPECT_EQ(Bytes(stem + std::to_string(c) + ".pcm"), want) << c;
                        }
                    } else {
                        std::vector<uint8_t> want = woven;
                        want.insert(want.end(), woven.begin(), woven.end());
                        EXPECT_EQ(Bytes(stem + std::to_string(ch) + "c.pcm"), want);
                    }
                    ++point;
                }
            }
        }
    }
}

TEST(CapturePoints, LifeCycleOpensLazilyAndTruncatesOnTheNextRun)
{
    const uint32_t p = 53;
    const std::string path = Root() + "/cap_ao_out_16bit_48k_2c.pcm";
    int16_t a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    AudioCapFrameDesc desc = {5, 0, 4, 0, 0};
    AudioCapOpenTargetId(1, p);
    EXPECT_EQ(AudioCapIsOpen(p), 1u);
    EXPECT_FALSE(Exists(path)) << "switching on opens nothing";
    EXPECT_EQ(AudioCapWriteData(p, &desc, 2u, a, b), 0);
    ASSERT_NE(AudioCapGetPoint(p)->files[0], nullptr);
    (void)fflush(AudioCapGetPoint(p)->files[0]);
    EXPECT_EQ(Bytes(path).size(), 16u) << "the opening block is kept";
    EXPECT_EQ(AudioCapWriteData(p, &desc, 2u, a, b), 0);
    AudioCapCloseAll();
    EXPECT_EQ(AudioCapIsOpen(p), 0u);
    EXPECT_NE(AudioCapGetPoint(p)->files[0], nullptr) << "closed at the next write";
    EXPECT_EQ(AudioCapWriteData(p, &desc, 2u, a, b), 0);
    EXPECT_EQ(AudioCapGetPoint(p)->files[0], nullptr);
    EXPECT_EQ(Bytes(path).size(), 32u);
    AudioCapOpenTargetId(1, p);
    EXPECT_EQ(AudioCapWriteData(p, &desc, 2u, a, b), 0);
    AudioCapOpenTargetId(0, p);
    EXPECT_EQ(AudioCapWriteData(p, &desc, 2u, a, b), 0);
    EXPECT_EQ(Bytes(path).size(), 16u) << "a new run truncates";
    struct stat st = {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(Root().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(CapturePoints, LimitsWriteNothing)
{
    int16_t s[8] = {};
    EXPECT_EQ(AudioCapIsOpen(193), 0u);
    EXPECT_EQ(AudioCapGetPoint(193), nullptr);
    EXPECT_STREQ(AudioCapGetPointName(193), " ");
    EXPECT_STREQ(AudioCapGetPointName(41), "CAP_OUT_TYEPC");
    EXPECT_EQ(AudioCapWriteRcvData(193, 5, s, sizeof(s)), 193);
    EXPECT_EQ(AudioCapWriteRcvData(20, 5, nullptr, 4), 0);
    const uint32_t p = 60;
    AudioCapOpenTargetId(1, p);
    std::vector<const void *> bufs(25, s);
    AudioCapFrameDesc desc = {1, 0, 4, 1, 0};
    AudioCapWriteFrames(p, &desc, 25, bufs.data());
    bufs[1] = nullptr;
    AudioCapWriteFrames(p, &desc, 3, bufs.data());
    for (FILE *f : AudioCapGetPoint(p)->files) {
        EXPECT_EQ(f, nullptr);
    }
    AudioCapOpenTargetId(0, p);
    EXPECT_EQ(AudioSetCapFileName(p, "", "ab"), 0u);
    EXPECT_EQ(std::string(AudioCapGetPoint(p)->rootPath), Root());
    EXPECT_STREQ(AudioCapGetPoint(p)->fileName, "cap_ai_bf_out");
    EXPECT_EQ(AudioSetCapFileName(p, std::string(256, 'r').c_str(), "name"), 1u);
    EXPECT_EQ(AudioSetCapFileName(p, nullptr, std::string(256, 'n').c_str()), 1u);
    EXPECT_EQ(AudioSetCapFileName(193, nullptr, nullptr), 1u);
    EXPECT_STREQ(AudioCapGetPoint(p)->fileName, "cap_ai_bf_out");
}

TEST(CapturePoints, InterleaveBufferGrowsWithTheFrame)
{
    const uint32_t p = 61;
    std::vector<std::vector<int16_t>> ch(6, std::vector<int16_t>(960, 7));
    std::vector<const void *> bufs;
    for (auto &c : ch) {
        bufs.push_back(c.data());
    }
    AudioCapOpenTargetId(1, p);
    AudioCapFrameDesc small = {5, 0, 480, 0, 0};
    AudioCapWriteFrames(p, &small, 2, bufs.data());
    AudioCapFrameDesc big = {5, 0, 960, 0, 0};
    AudioCapWriteFrames(p, &big, 6, bufs.data());
    AudioCapOpenTargetId(0, p);
    AudioCapWriteFrames(p, &big, 6, bufs.data());
    EXPECT_EQ(Bytes(Root() + "/cap_ai_bf_16bit_48k_2c.pcm").size(), 2u * 480 * 2 + 6u * 960 * 2);
}

TEST(CapturePoints, TogglingWhileWritingKeepsWholeFrames)
{
    const uint32_t p = 62;
    const std::string path = Root() + "/cap_ai_bf_gain_16bit_16k_1c.pcm";
    std::atomic<bool> stop{false};
    std::thread toggler([&] {
        for (int i = 0; i < 10000; ++i) {
            AudioCapOpenTargetId(static_cast<uint8_t>(i & 1), p);
        }
        AudioCapOpenTargetId(0, p);
        stop.store(true);
    });
    uint8_t frame[320] = {};
    while (!stop.load()) {
        (void)AudioCapWriteRcvData(p, 1, frame, sizeof(frame));
    }
    toggler.join();
    (void)AudioCapWriteRcvData(p, 1, frame, sizeof(frame));
    EXPECT_EQ(AudioCapGetPoint(p)->files[0], nullptr);
    EXPECT_EQ(Bytes(path).size() % sizeof(frame), 0u);
}

TEST(CapturePoints, ASymlinkAtAFileNameIsNotFollowed)
{
    const uint32_t p = 63;
    vyra::test::TempDir other("capture_target");
    const std::string target = other / "target";
    { std::ofstream(target) << "keep"; }
    ASSERT_EQ(AudmCapMakeDir(Root().c_str()), 0);
    const std::string name = Root() + "/cap_ao_soft_out_16bit_8k_1c.pcm";
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
    uint8_t frame[16] = {1};
    AudioCapOpenTargetId(1, p);
    (void)AudioCapWriteRcvData(p, 0, frame, sizeof(frame));
    (void)AudioCapWriteRcvData(p, 0, frame, sizeof(frame));
    AudioCapOpenTargetId(0, p);
    (void)AudioCapWriteRcvData(p, 0, frame, sizeof(frame));
    EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(AudioCapGetPoint(p)->writeCount, 0u);
}

// ---- The capture task -----------------------------------------------------------------------------


class CaptureTask : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ctrl_.RegResult(), 0u);
        ctrl_.Start();
        ClearLog();
        ASSERT_EQ(OsMsgRegTask("AUDCAP", 1024, AudCapMsgHandler), 0u);
        task_ = std::thread([] { (void)AudCapTaskEntry(nullptr); });
    }
    void TearDown() override
    {
        Switch(0, 0, 0);
        (void)ctrl_.WaitCount(1);
        (void)OsMsgUnregTask(nullptr, 0, "AUDCAP");
        task_.join();
    }
    // MSG_CAP_SET from the engine manager; waits until the task answered the control task.
    void Switch(uint32_t enable, uint32_t capType, uint32_t recordType, uint32_t port = 5000)
    {
        AudmCapCtrlInfo info = {enable, 0x7F000001u, port, 0, 3, recordType, capType, 1};
        AudSerMsg m = {};
        m.uwMsgID = AUD_MSG_CAP_SET;
        m.sdwParam1 = reinterpret_cast<intptr_t>(&info);
        m.sdwParam2 = sizeof(info);
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDMCTRL, TASKIDX_AUDCAP, &m, 1u), 0u);
    }
    // MSG_CAPTURE_DATA from the control task of planar channel blocks of 16-bit samples.
    static void Data(uint32_t channels, uint32_t samples, uint32_t seq, int16_t base)
    {
        std::vector<uint8_t> body(32 + channels * samples * 2);
        AudmCapDataHeader h = {48000, 0, channels, samples, seq, {}};
        std::memcpy(body.data(), &h, sizeof(h));
        auto *s = reinterpret_cast<int16_t *>(body.data() + 32);
        for (uint32_t i = 0; i < channels * samples; ++i) {
            s[i] = static_cast<int16_t>(base + static_cast<int16_t>(i));
        }
        AudSerMsg m = {};
        m.uwMsgID = AUDS_MSG_CAPTURE_DATA;
        m.sdwParam1 = reinterpret_cast<intptr_t>(body.data());
        m.sdwParam2 = static_cast<int32_t>(body.size());
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCAP, &m, 1u), 0u);
    }
    // Waits until every message sent before was handled.
    static void Sync()
    {
        static int n = 0;
        ++n;
        AudSerMsg m = {};
        m.uwMsgID = static_cast<uint16_t>(30000 + n);
        ASSERT_EQ(AudsTransferMsg(TASKIDX_AUDCTRL, TASKIDX_AUDCAP, &m, 0u), 0u);
        ASSERT_TRUE(WaitLogHas("Audm", "invalid timer msg[=" + std::to_string(30000 + n) + "]"));
    }
    static AudmCapStatus Status()
    {
        AudmCapStatus s;
        AudmCapGetStatus(&s);
        return s;
    }
    RecordingTask ctrl_{"AUDCTRL", 256};
    std::thread task_;
};

TEST_F(CaptureTask, ARunWritesItsFilesAndCountsItsMessages)
{
    Switch(1, 47, 0);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    std::vector<Received> got = ctrl_.Take();
    EXPECT_EQ(got[0].msg.uwMsgID, AUD_MSG_CAP_DATA_SET);
    EXPECT_EQ(got[0].msg.uwSubMsgID & 0xFFu, 1u);
    EXPECT_EQ(got[0].msg.sdwParam1, 47);
    EXPECT_EQ(got[0].msg.sdwParam2, 3);
    EXPECT_TRUE(LogHas("Audm", "destination 127.0.0.1:5000"));
    Switch(1, 48, 0, 6000); // refused: the first run's destination stays
    Data(2, 4, 0, 100);
    Data(2, 4, 1, 200);
    Data(2, 4, 7, 300); // a gap of 5
    Sync();
    EXPECT_TRUE(LogHas("Audm", "Should Close Last Cap Status."));
    AudmCapStatus st = Status();
    EXPECT_EQ(st.dstPort, 5000u);
    EXPECT_EQ(st.capType, 47u);
    EXPECT_EQ(st.rcvPktCnt, 3u);
    EXPECT_EQ(st.lostPktCnt, 1u);
    EXPECT_EQ(st.lastSeq, 7u);
    EXPECT_EQ(st.pktChn, 2u);
    EXPECT_EQ(st.openFiles, 2u);
    EXPECT_GE(st.sendSocket, 0);
    // The snapshot beside the files.
    Json::Value doc;
    std::ifstream in(Root() + "democonfig.json");
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, nullptr));
    EXPECT_EQ(doc["FileDir"].asString(), "/data/audpcm/");
    EXPECT_TRUE(doc["Beam"]["enable"].isBool());
    EXPECT_TRUE(doc["Apa"]["enable"].asBool());
    EXPECT_FALSE(doc["Agc"]["enable"].asBool());
    Switch(0, 0, 0);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    got = ctrl_.Take();
    EXPECT_EQ(got[0].msg.uwSubMsgID & 0xFFu, 0u);
    st = Status();
    EXPECT_EQ(st.openFiles, 0u);
    EXPECT_EQ(st.rcvPktCnt, 0u);
    EXPECT_EQ(st.sendSocket, -1);
    for (uint32_t c = 0; c < 2; ++c) {
        std::vector<uint8_t> want;
        for (int16_t base : {100, 200, 300}) {
            for (uint32_t i = 0; i < 4; ++i) {
                const int16_t v = static_cast<int16_t>(base + static_cast<int16_t>(c * 4 + i));
                want.push_back(static_cast<uint8_t>(v & 0xFF));
                want.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            }
        }
        EXPECT_EQ(Bytes(Root() + "CAP_MAEC_ECHO_REF_c0" + std::to_string(c + 1) + ".pcm"), want) << c;
    }
}

TEST_F(CaptureTask, RecordTypeTwoCountsOnlyAndTheAllDecoderTypeSelectsItsFile)
{
    Switch(1, 75, 2);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    ctrl_.Take();
    Data(1, 4, 0, 1);
    Sync();
    EXPECT_EQ(Status().rcvPktCnt, 1u);
    EXPECT_EQ(Status().openFiles, 0u);
    EXPECT_FALSE(Exists(Root() + "CAP_DECODE_OUT_0_c01.pcm"));
    Switch(0, 0, 0);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    ctrl_.Take();
    Switch(1, 87, 0);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    ctrl_.Take();
    Data(2, 4, 0, 10); // channel count 2: block 0 to the second file
    Data(7, 4, 1, 50); // 7: dropped
    Sync();
    EXPECT_EQ(Status().openFiles, 3u);
    Switch(0, 0, 0);
    ASSERT_TRUE(ctrl_.WaitCount(1));
    ctrl_.Take();
    EXPECT_EQ(Bytes(Root() + "CAP_DECODE_OUT_ALL_c01.pcm").size(), 0u);
    EXPECT_EQ(Bytes(Root() + "CAP_DECODE_OUT_ALL_c02.pcm"), (std::vector<uint8_t>{10, 0, 11, 0, 12, 0, 13, 0}));
    EXPECT_EQ(Bytes(Root() + "CAP_DECODE_OUT_ALL_c03.pcm").size(), 0u);
}

TEST(CaptureData, HostileHeadersAreRefused)
{
    struct Row {
        uint32_t channels, samples, bits;
        int32_t length;
        uint32_t result;
    };
    const Row rows[] = {
        {2, 4, 0, 32 + 16, 0u}, {2, 4, 0, 32 + 15, 1u}, {24, 1, 1, 32 + 96, 0u}, {25, 1, 0, 1000, 1u},
        {0, 1, 0, 1000, 1u},    {1, 0x80000000u, 1, 1000, 1u}, {2, 4, 0, 0, 1u}, {2, 4, 0, 31, 1u},
    };
    for (const Row &r : rows) {
        std::vector<uint8_t> body(r.length > 32 ? static_cast<size_t>(r.length) : 32u);
        AudmCapDataHeader h = {0, r.bits, r.channels, r.samples, 0, {}};
        std::memcpy(body.data(), &h, sizeof(h));
        EXPECT_EQ(AudmCapCheckData(body.data(), r.length), r.result) << r.channels << " " << r.samples;
    }
}

TEST(CaptureProducer, SplitsIntoMessagesOfAtMost1024Bytes)
{
    RecordingTask cap("AUDCAP", 256);
    ASSERT_EQ(cap.RegResult(), 0u);
    cap.Start();
    struct Row {
        uint32_t channels, bits, samples;
        std::vector<uint32_t> pieces;
    };
    const Row rows[] = {{2, 0, 600, {256, 256, 88}}, {24, 1, 25, {10, 10, 5}}};
    for (const Row &r : rows) {
        std::vector<std::vector<uint8_t>> bufs(r.channels, std::vector<uint8_t>(r.samples * 4));
        for (uint32_t c = 0; c < r.channels; ++c) {
            for (size_t i = 0; i < bufs[c].size(); ++i) {
                bufs[c][i] = static_cast<uint8_t>(c * 7 + i);
            }
        }
        AudsCapProCapSetMsg(1, 47, 0);
        void *p[24];
        for (uint32_t c = 0; c < 24; ++c) {
            p[c] = bufs[c < r.channels ? c : 0].data();
        }
        ASSERT_EQ(AudsCapSendData(48000, r.bits, r.samples, r.channels, p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                                  p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18],
                                  p[19], p[20], p[21], p[22], p[23]),
                  0u);
        ASSERT_TRUE(cap.WaitCount(r.pieces.size()));
        std::vector<Received> got = cap.Take();
        ASSERT_EQ(got.size(), r.pieces.size());
        const uint32_t size = r.bits == 0 ? 2 : 4;
        uint32_t done = 0;
        for (size_t m = 0; m < got.size(); ++m) {
            EXPECT_EQ(got[m].msg.udwTaskID, static_cast<uint32_t>(TASKIDX_AUDCTRL));
            EXPECT_EQ(got[m].msg.uwMsgID, AUDS_MSG_CAPTURE_DATA);
            ASSERT_EQ(got[m].data.size(), 32u + r.channels * r.pieces[m] * size);
            AudmCapDataHeader h;
            std::memcpy(&h, got[m].data.data(), sizeof(h));
            EXPECT_EQ(h.samples, r.pieces[m]);
            EXPECT_EQ(h.seq, m);
            EXPECT_EQ(h.channels, r.channels);
            const uint8_t *last = got[m].data.data() + 32 + (r.channels - 1) * r.pieces[m] * size;
            EXPECT_EQ(std::memcmp(last, bufs[r.channels - 1].data() + done * size, r.pieces[m] * size), 0);
            done += r.pieces[m];
        }
    }
    int16_t s[4] = {};
    // The sequence goes on across calls until the control task resets it.
    ASSERT_EQ(AudsCapSendData(48000, 0, 4, 1, s), 0u);
    ASSERT_TRUE(cap.WaitCount(1));
    AudmCapDataHeader h;
    std::memcpy(&h, cap.Take()[0].data.data(), sizeof(h));
    EXPECT_EQ(h.seq, 3u);
    EXPECT_EQ(AudsCapSendData(48000, 0, 4, 25, s), 1u);
    EXPECT_EQ(AudsCapSendData(48000, 3, 4, 1, s), 1u);
    EXPECT_EQ(AudsCapSendData(48000, 0, 4, 0, s), 1u);
}

// ---- The RTP copy ------------------------------------------------------------------------------------

struct Receiver {
    int fd = -1;
    uint16_t port = 0;
    Receiver()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        (void)bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        (void)getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Receiver() { (void)close(fd); }
    // One datagram, or empty when none arrives within the wait.
    std::vector<uint8_t> Get(int waitMs = 10000)
    {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) {
            return {};
        }
        std::vector<uint8_t> buf(2048);
        const ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        buf.resize(n > 0 ? static_cast<size_t>(n) : 0u);
        return buf;
    }
};

int32_t Cmd(const char *name, std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    IAEDebugInfo info = {4u, 0u, name, static_cast<uint32_t>(argv.size()), argv.data(), nullptr,
                         [](const char *, uint32_t, void *) {}};
    return IAEDebug(&info);
}

std::vector<uint8_t> Packet(uint32_t length)
{
    std::vector<uint8_t> p(length);
    for (uint32_t i = 0; i < length; ++i) {
        p[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    p[0] = 0x3F; // version bits 0, the other bits set
    return p;
}

class RtpCopy : public ::testing::Test {
protected:
    void SetUp() override { AudmSetEngineReady(1u); }
    void TearDown() override
    {
        (void)Cmd("CapRtpPkt", {"off"});
        AudmSetEngineReady(0u);
    }
};

TEST_F(RtpCopy, CopiesAreMarkedAndOffClosesTheSockets)
{
    Receiver in, out;
    ASSERT_EQ(Cmd("CapRtpPkt", {"on", "127.0.0.1", "3", "1", "1", std::to_string(in.port), std::to_string(out.port)}),
              0);
    const std::vector<uint8_t> pkt = Packet(200);
    for (uint32_t received : {1u, 0u}) {
        AudmCapLogRtpPkt(3, pkt.data(), static_cast<uint32_t>(pkt.size()), received);
        std::vector<uint8_t> got = (received != 0u ? in : out).Get();
        ASSERT_EQ(got.size(), pkt.size());
        std::vector<uint8_t> want = pkt;
        want[0] = 0xBF;
        const uint8_t ssrc[2][4] = {{0x56, 0x78, 0, 0}, {0x12, 0x34, 0, 0}};
        std::memcpy(want.data() + 8, ssrc[received], 4);
        EXPECT_EQ(got, want) << received;
    }
    // Through the switch task's receive path.
    (void)AusSwhRecvDecoderPkt(3, pkt.data(), static_cast<uint32_t>(pkt.size()));
    EXPECT_EQ(in.Get().size(), pkt.size());
    AudmCapLogRtpPkt(40, pkt.data(), 100, 1);
    const std::vector<uint8_t> big = Packet(1537);
    AudmCapLogRtpPkt(3, big.data(), 1537, 1);
    AudmCapLogRtpPkt(4, pkt.data(), 100, 1); // a site not enabled
    AudmCapRtpSite site;
    AudmCapGetRtpSite(3, &site);
    EXPECT_EQ(site.inSent, 2u);
    EXPECT_EQ(site.outSent, 1u);
    EXPECT_TRUE(in.Get(100).empty());
    // Refused forms change nothing.
    EXPECT_EQ(Cmd("CapRtpPkt", {"on", "127.0.0.1", "40", "1", "1", "1", "2"}), -1);
    EXPECT_EQ(Cmd("CapRtpPkt", {"on", "300.0.0.1", "4", "1", "1", "1", "2"}), -1);
    EXPECT_EQ(Cmd("CapRtpPkt", {"on", "127.0.0.1", "4"}), -1);
    EXPECT_EQ(Cmd("CapRtpPkt", {}), -1);
    EXPECT_EQ(Cmd("CapRtpPkt", {"maybe"}), 1);
    AudmCapGetRtpSite(3, &site);
    EXPECT_EQ(site.inEnable, 1u);
    ASSERT_EQ(Cmd("CapRtpPkt", {"off"}), 0);
    AudmCapStatus st;
    AudmCapGetStatus(&st);
    EXPECT_EQ(st.rtpInCapSocket, -1);
    EXPECT_EQ(st.rtpOutCapSocket, -1);
    AudmCapLogRtpPkt(3, pkt.data(), 100, 1);
    EXPECT_TRUE(in.Get(100).empty());
}

TEST_F(RtpCopy, TogglingWhileCopyingSendsOnlyWholeCopies)
{
    Receiver in;
    std::atomic<bool> stop{false};
    std::thread copier([&] {
        const std::vector<uint8_t> pkt = Packet(300);
        while (!stop.load()) {
            AudmCapLogRtpPkt(5, pkt.data(), 300, 1);
        }
    });
    std::atomic<uint32_t> bad{0};
    std::atomic<uint32_t> got{0};
    std::thread reader([&] {
        for (;;) {
            std::vector<uint8_t> d = in.Get(200);
            if (d.empty()) {
                if (stop.load()) {
                    return;
                }
                continue;
            }
            ++got;
            if (d.size() != 300 || d[0] != 0xBF || d[8] != 0x12 || d[9] != 0x34) {
                ++bad;
            }
        }
    });
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(Cmd("CapRtpPkt", {"on", "127.0.0.1", "5", "1", "0", std::to_string(in.port), "0"}), 0);
        ASSERT_EQ(Cmd("CapRtpPkt", {"off"}), 0);
    }
    stop.store(true);
    copier.join();
    reader.join();
    EXPECT_EQ(bad.load(), 0u);
}

void *g_agc = nullptr;
uint32_t AgcOfTest(AgcStatus *status, uint32_t *channels)
{
    *channels = 2u;
    return g_agc != nullptr ? AgcControl(g_agc, AGC_CMD_GET_STATUS, status) : AGC_ERR_NULL;
}

Json::Value ReadDemoConfig()
{
    Json::Value doc;
    std::ifstream in(Root() + "democonfig.json");
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &doc, nullptr));
    return doc;
}

Json::Value Strings(std::vector<std::string> v)
{
    Json::Value a(Json::arrayValue);
    for (const std::string &s : v) {
        a.append(s);
    }
    return a;
}

TEST(DemoConfig, RecordsTheVoiceProcessingSettings)
{
    // The capture root is made by a run; this test writes the snapshot on its own.
    (void)mkdir(Root().c_str(), 0700);
    AudApaParamRecord &p = *AudApaGetParam();
    std::unique_ptr<AudApaParamRecord> saved(new AudApaParamRecord(p));
    p.echoChnNum = 2;
    p.refChnNum = 1;
    p.chnMute[0] = 0;
    p.chnMute[1] = 1;
    p.aecMode[0] = 1;
    p.aecMode[1] = 2;
    p.chnGain[0] = 1.5f;
    p.chnGain[1] = 0.5f;
    p.delayEstSwitch = 1;
    p.nsSwitch = 1;
    p.resSwitch = 0;
    p.aiResSwitch = 1;
    p.aiDenoise = 0;
    p.aiDereverb = 1;
    p.hpSwitch = 1;
    p.eqSwitch = 1;
    p.deEsserSwitch = 1;
    p.nlpSwitch = 1;
    p.cngSwitch = 1;
    p.aeqSwitch = 1;
    int32_t freqs[3] = {100, 1000, 8000};
    float gains[3] = {-3.0f, 0.0f, 2.5f};
    p.eqMap[0] = {0.25f, 3, freqs, gains};
    p.eqMap[1] = {0.0f, 0, nullptr, nullptr};
    AgcCreateParam cp = {};
    cp.frameLen = 480;
    cp.channels = 2;
    cp.rateIdx = AGC_RATE_48K;
    cp.memMode = AGC_MEM_SELF;
    uint32_t err = 0;
    g_agc = AgcCreate(&cp, &err);
    ASSERT_NE(g_agc, nullptr);
    AgcStatus st = {};
    ASSERT_EQ(AgcControl(g_agc, AGC_CMD_GET_STATUS, &st), AGC_OK);
    AudmCapSetAgcSource(AgcOfTest);

    ASSERT_EQ(AudmCapWriteDemoConfig(Root().c_str(), 0), 0u);
    Json::Value doc = ReadDemoConfig();
    const Json::Value &apa = doc["Apa"];
    EXPECT_EQ(apa["echoNum"].asUInt(), 2u);
    EXPECT_EQ(apa["refNum"].asUInt(), 1u);
    EXPECT_EQ(apa["echoFileName"], Strings({"cap_t115_c01", "cap_t115_c02"}));
    EXPECT_EQ(apa["refFileName"], Strings({"Ref_0"}));
    EXPECT_EQ(apa["outfile"], Strings({"apaOut1", "apaOut2"}));
    EXPECT_EQ(apa["disableInput"][1].asUInt(), 1u);
    EXPECT_EQ(apa["mode"][1].asInt(), 2);
    EXPECT_DOUBLE_EQ(apa["gain"][0].asDouble(), 1.5);
    for (const char *key : {"airesModefile", "aidnsModefile", "aidrbModefile", "aidrbModefileAlone"}) {
        EXPECT_TRUE(apa[key].isString()) << key;
    }
    EXPECT_EQ(apa["switchDrbRt60"].asInt(), 0);
    EXPECT_EQ(apa["aec"]["delaySwitch"].asUInt(), 1u);
    EXPECT_EQ(apa["aec"]["highDst"].size(), 2u);
    EXPECT_TRUE(apa["ans"]["enable"].asBool());
    EXPECT_FALSE(apa["res"]["enable"].asBool());
    EXPECT_TRUE(apa["res"].isMember("xy"));
    EXPECT_TRUE(apa["aires"]["enable"].asBool());
    EXPECT_FALSE(apa["aidns"]["enable"].asBool());
    EXPECT_TRUE(apa["aidrb"]["enable"].asBool());
    EXPECT_TRUE(apa["aidrb"].isMember("maskThreshold"));
    EXPECT_TRUE(apa["switch"].isMember("chanMode"));
    EXPECT_TRUE(apa["hp"]["enable"].asBool());
    EXPECT_TRUE(apa["nlp"]["enable"].asBool());
    EXPECT_TRUE(apa["nlp"]["addNoise"].asBool());
    const Json::Value &eq = apa["eq"];
    EXPECT_TRUE(eq["enable"].asBool());
    EXPECT_TRUE(eq["deEsserEnable"].asBool());
    ASSERT_EQ(eq["param"].size(), 2u);
    EXPECT_EQ(eq["param"][0]["size"].asInt(), 3);
    EXPECT_DOUBLE_EQ(eq["param"][0]["gain24k"].asDouble(), 0.25);
    EXPECT_EQ(eq["param"][0]["freqMap"][2].asInt(), 8000);
    EXPECT_DOUBLE_EQ(eq["param"][0]["gainMap"][2].asDouble(), 2.5);
    EXPECT_EQ(eq["param"][1]["size"].asInt(), 0);
    EXPECT_EQ(eq["param"][1]["freqMap"].size(), 0u);

    const Json::Value &agc = doc["Agc"];
    EXPECT_TRUE(agc["enable"].asBool());
    EXPECT_EQ(agc["agcInData"], Strings({"apaOut1", "apaOut2"}));
    EXPECT_EQ(agc["agcOutData"], Strings({"agcOut1", "agcOut2"}));
    EXPECT_EQ(agc["useDefault"].asInt(), 0);
    ASSERT_EQ(agc["effectiveLevel"].size(), 3u);
    EXPECT_EQ(agc["effectiveLevel"][0].asInt(), st.upperLevel);
    EXPECT_EQ(agc["effectiveLevel"][1].asInt(), st.lowerLevel);
    EXPECT_EQ(agc["effectiveLevel"][2].asInt(), st.middleLevel);
    EXPECT_EQ(agc["maxGain"].asUInt(), st.maxGainIdx);
    const Json::Value &aeq = doc["Aeq"];
    EXPECT_TRUE(aeq["enable"].asBool());
    EXPECT_EQ(aeq["aeqInData"], Strings({"agcOut1", "agcOut2"}));
    EXPECT_EQ(aeq["aeqOutData"], Strings({"aeqOut1", "aeqOut2"}));
    EXPECT_EQ(aeq["param"]["channelNum"].asUInt(), 2u);
    EXPECT_EQ(aeq["param"]["allocMode"].asInt(), 0);

    EXPECT_FALSE(apa["fence"]["enable"].asBool());
    // A circle fence switched on in a configuration that has one.
    AudmFenceCfg &fence = *AudmGetFenceCfg();
    const uint8_t circlePresent = fence.circle.present;
    fence.circle.present = 1;
    AudFenceSetTypeEnabled(1, 1);
    AudSerMsg m = {};
    m.sdwParam1 = 1;
    AudApaSetFenceType(&m);
    AudApaProSwitchFence(&m);
    ASSERT_EQ(AudFenceGetActiveType(), 1u);
    ASSERT_EQ(AudmCapWriteDemoConfig(Root().c_str(), 0), 0u);
    EXPECT_TRUE(ReadDemoConfig()["Apa"]["fence"]["enable"].asBool());
    m.sdwParam1 = 0;
    AudApaProSwitchFence(&m);
    AudFenceSetTypeEnabled(1, 0);
    fence.circle.present = circlePresent;

    // No AGC object and the equaliser off: both disabled forms, with nothing more.
    AgcDelete(g_agc);
    g_agc = nullptr;
    p.aeqSwitch = 0;
    ASSERT_EQ(AudmCapWriteDemoConfig(Root().c_str(), 0), 0u);
    doc = ReadDemoConfig();
    EXPECT_EQ(doc["Agc"].getMemberNames(), std::vector<std::string>{"enable"});
    EXPECT_FALSE(doc["Agc"]["enable"].asBool());
    EXPECT_EQ(doc["Aeq"].getMemberNames(), std::vector<std::string>{"enable"});
    AudmCapSetAgcSource(nullptr);
    p = *saved;
}

}  // namespace
}  // namespace audtest

namespace audtest {
namespace {

TEST(CapturePoints, EveryOpenFileClosesAfterTheChannelCountShrank)
{
    const uint32_t p = 64;
    int16_t s[4] = {1, 2, 3, 4};
    const void *bufs[3] = {s, s, s};
    AudioCapFrameDesc desc = {0, 0, 4, 1, 0};
    AudioCapOpenTargetId(1, p);
    AudioCapWriteFrames(p, &desc, 3, bufs);
    AudioCapWriteFrames(p, &desc, 1, bufs);
    AudioCapOpenTargetId(0, p);
    AudioCapWriteFrames(p, &desc, 1, bufs);
    for (FILE *f : AudioCapGetPoint(p)->files) {
        EXPECT_EQ(f, nullptr);
    }
}

}  // namespace
}  // namespace audtest

namespace audtest {
namespace {

std::vector<std::string> g_texts;
int32_t Listed(const char *name, std::vector<std::string> args)
{
    g_texts.clear();
    std::vector<char *> argv;
    for (std::string &a : args) {
        argv.push_back(&a[0]);
    }
    IAEDebugInfo info = {4u, 0u, name, static_cast<uint32_t>(argv.size()), argv.data(), nullptr,
                         [](const char *text, uint32_t, void *) { g_texts.emplace_back(text); }};
    return IAEDebug(&info);
}

TEST_F(RtpCopy, CapturePointCommandsListAndSwitch)
{
    ASSERT_EQ(Listed("capPcmData", {}), 0);
    ASSERT_EQ(g_texts.size(), 193u);
    EXPECT_EQ(g_texts[0], "   0 : CAP_INPORT_SOFT_MIC      \r\n");
    EXPECT_EQ(g_texts[1], "   1 : CAP_INPORT_ULTRA_MIC     ");
    ASSERT_EQ(Listed("capPcmData", {"1", "53", "x"}), 0);
    ASSERT_EQ(g_texts.size(), 1u);
    EXPECT_EQ(g_texts[0].rfind("cap pcm data, id:53, filePath:", 0), 0u) << g_texts[0];
    EXPECT_NE(g_texts[0].find("capEnable:1"), std::string::npos);
    EXPECT_EQ(AudioCapIsOpen(53), 1u);
    ASSERT_EQ(Listed("ShowState", {}), 0);
    ASSERT_EQ(g_texts.size(), 2u);
    EXPECT_EQ(g_texts[0].rfind("Enable: ", 0), 0u);
    EXPECT_NE(g_texts[0].find("RvcPktCnt: "), std::string::npos);
    EXPECT_NE(g_texts[1].find("cap pcm data, id:53"), std::string::npos);
    ASSERT_EQ(Listed("capPcmData", {"0"}), 0);
    EXPECT_EQ(g_texts, std::vector<std::string>{"close all cap"});
    EXPECT_EQ(AudioCapIsOpen(53), 0u);
}

}  // namespace
}  // namespace audtest
