/*
 * Brings the video service up once for the whole test program, acts as its client, and records
 * what comes out of it. Boot writes a configuration, starts the test tasks, puts its hooks into
 * the service's seam tables and only then starts the service thread. From then on the hooks and
 * callbacks, called by the service, fill records under one lock, and the tests read copies of
 * them. The barriers let a test wait until a task has caught up before it looks at those records
 * or at an inbox. The rest are helpers that cut up received bytes, make pictures and own a share
 * queue for the client.
 */
#include "client_road_support.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "jbxv_codec_ctrl.h"
#include "jbxv_codec_enc_records.h"
#include "main_ctrl_internal.h"
#include "master_test_support.h"
#include "service_program_support.h"
#include "osvideo_seam.h"
#include "timer_seam.h"
#include "video_codec_open_dynamic.h"
#include "video_service_internal.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_queue.h"
#include "vyra_test_paths.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "vyra_video_buffer.h"
#include "vyra_video_conf.h"
#include "vyra_video_device_info.h"
#include "vyra_video_interface.h"
#include "vyra_video_main_ctrl.h"
#include "vyra_video_service.h"
#include "vyra_video_timer.h"

namespace client_road {

using namespace video_master_road;

const TestTask kTestTasks[4] = {
    {TASKIDX_SWHV, "SWHV", Handler<TASKIDX_SWHV>},
    {TASKIDX_VSPC, "VSPC", Handler<TASKIDX_VSPC>},
    {TASKIDX_VSPS, "VSPS", Handler<TASKIDX_VSPS>},
    {TASKIDX_VIO, "VIO", Handler<TASKIDX_VIO>},
};

namespace {

std::unique_ptr<vyra::test::TempDir> g_root;
std::string g_plugin;
std::thread g_service;
bool g_booted = false;
std::vector<std::unique_ptr<vyra::test::BusTask>> g_tasks;

// Guards g_releases, g_sunk, g_decFeedback and g_notes; g_cond goes with it and is signalled for
// g_notes only. The two atomics below are read and changed without it.
std::mutex g_lock;
std::condition_variable g_cond;
std::map<const void *, int> g_releases;
std::vector<std::pair<uint32_t, uint32_t>> g_sunk;
std::vector<uint32_t> g_decFeedback;
std::vector<std::pair<uint32_t, Bytes>> g_notes;
std::atomic<uint32_t> g_encInfo{0u};
std::atomic<uint32_t> g_codecNow{10000000u};

// Counts by the frame's address, so a frame handed back twice shows as 2 and does not pass for a
// single release.
int ReleaseFrame(uint32_t, void *frame)
{
    std::lock_guard<std::mutex> g(g_lock);
    ++g_releases[frame];
    return 0;
}

int PictureSink(uint32_t, uint32_t, void *picture)
{
    const auto *img = static_cast<const tagOS_S_VIDEO_CODEC_IMG_INFO *>(picture);
    std::lock_guard<std::mutex> g(g_lock);
    g_sunk.emplace_back(img->width, img->height);
    return 0;
}

// The input/output logic's feedback, registered as VIO registers it at its start (it stays
// registered for the program): the encoder's chosen picture arrives here.
void VioFeedback(uintptr_t, uintptr_t, uint32_t msgId, void *)
{
    if (msgId == 700u) {
        ++g_encInfo;
    }
}

// The body is copied because WaitNotice reads it after this callback has returned. Null data or a
// zero length is recorded as an empty body, so the notice itself still counts.
int Notify(uint32_t id, void *data, uint32_t length)
{
    Bytes body;
    if (data != nullptr && length != 0u) {
        const auto *p = static_cast<const uint8_t *>(data);
        body.assign(p, p + length);
    }
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_notes.emplace_back(id, std::move(body));
    }
    g_cond.notify_all();
    return 0;
}

uint32_t CodecClock()
{
    return g_codecNow.load();
}

uint32_t ConfStarted(uint32_t)
{
    return 0u;
}

uint32_t ConfEnded()
{
    return 0u;
}

void QuickSleep(uint32_t) {}

void WriteConfig()
{
    using video_master_test::QueueItem;
    const std::string cfg = video_master_test::NewServiceConfig(
        g_root, SHIPPED_VIDEO_CONFIG_DIR, {"VCTL", "VCODEC", "VENCIMG", "VDECSTM"},
        QueueItem("QMSG", JBXV_BUFFER_QMSG, 256u, 2048u) + QueueItem("QSDE", JBXV_BUFFER_QSDE, 64u, 2048u) +
            QueueItem("QSEE", JBXV_BUFFER_QSEE, 64u, 2048u) + QueueItem("QIDE", JBXV_BUFFER_QIDE, 4u, 1536000u) +
            QueueItem("QIEE", JBXV_BUFFER_QIEE, 16u, 262144u) + QueueItem("QWEB", JBXV_BUFFER_QWEB, 2u, 345856u) +
            QueueItem("QIHEE", JBXV_BUFFER_QIHEE, 64u, 256u) + QueueItem("QMOUSES", JBXV_BUFFER_QMOUSES, 16u, 2048u));
    // The libavcodec test plug-in encodes for both H.264 slots and decodes for the software one.
    g_plugin = video_master_test::UseAvcodecTestPlugin(*g_root, cfg + "/" VYRA_VIDEO_CODEC_LIB_XML,
                                                       CODEC_TEST_PLUGIN_DIR, {1u, 2u}, {1u});
    ASSERT_NO_FATAL_FAILURE(video_master_test::UseConfigRoot(g_root->path()));
}

// The order matters: the hooks must be in the seam tables before the service thread starts, or the
// service could run for a time without them. g_booted is set last, so a failed ASSERT in this
// function leaves it false and SetUp stops the test.
void Boot()
{
    WriteConfig();
    ASSERT_NO_FATAL_FAILURE(StartServiceProgram(g_tasks, kTestTasks));
    (void)VideoServiceSeamSetSleep(QuickSleep);
    VideoConfSeamTable().confStart = ConfStarted;
    VideoConfSeamTable().confEnd = ConfEnded;
    vyra_timer::ManagerSetManualTickForTest(true);
    VideoOsVideoSeamTable().encReleaseBuffer = ReleaseFrame;
    VideoOsVideoSeamTable().decProcessBuffer = PictureSink;
    g_service = std::thread([] { (void)VyraVideoTaskMain(); });
    ASSERT_TRUE(vyra::test::WaitFor([] { return JBXV_GetVctlReadyFlag() == 1u; }, 60000));
    // VCODEC reports its plug-ins' capabilities to main control once they are loaded.
    ASSERT_TRUE(vyra::test::WaitFor([] { return JBXV_GetCodecTaskInitFlag() == 1u; }, 60000));
    VctlBarrier();
    (void)VideoServiceSeamSetSleep(nullptr);
    CodecBarrier(TASKIDX_VCODEC);
    CodecBarrier(TASKIDX_VENCIMG);
    CodecBarrier(TASKIDX_VDECSTM);
    // The plug-in stays mapped to the end of the program, the libraries it brought in with it.
    ASSERT_NE(dlopen(g_plugin.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    ASSERT_NE(PluginSymbol("VcavTestEncoded"), nullptr);
    ASSERT_EQ(JbxvEngineSetMsgCallbackByVio(VioFeedback), 0u);
    // The client initialises the service and registers its notification function.
    ASSERT_EQ(VyraVideoInit(), VYRA_VIDEO_OK);
    VyraVideoCallback cb{};
    cb.notifyFunc = Notify;
    ASSERT_EQ(VyraVideoSetCallback(cb), VYRA_VIDEO_OK);
    g_booted = true;
}

// Initialising this constant hands over the shutdown steps, so no test has to call them. The
// service is ended and waited for before g_tasks is cleared, as its tasks send to the test tasks,
// and messaging is taken down after both.
const bool g_ends = video_master_test::AtProgramEnd(g_booted, [] {
    (void)JBXV_CodecDeleteTimer();
    video_master_test::EndService(g_service);
    (void)vyra::test::WaitFor([] { return JbxvMcSeamTaskEnded() != 0u; }, 30000);
    // Port notifications no client was there to take wait for one; they go with the program.
    JbxvMcFlushResendList();
    video_master_test::StopCapture();
    g_tasks.clear();
    (void)OsMsgUninit();
    VideoOsVideoSeamTable().encReleaseBuffer = nullptr;
    VideoOsVideoSeamTable().decProcessBuffer = nullptr;
});

std::string ShmPrefix()
{
    return "cer" + std::to_string(getpid());
}

}  // namespace

void BootOnce()
{
    if (!g_booted) {
        Boot();
    }
}

bool Booted()
{
    return g_booted;
}

main_ctrl_test::NorthReply Request(uint32_t id, uint32_t p1, uint32_t p2, const void *body, uint32_t len)
{
    return main_ctrl_test::NorthRequestFrom(VYRA_VIDEO_PROC_NAME, id, p1, p2, body, len);
}

// Stream 0xFFFF is only a question to be answered: the result is not looked at, since the reply
// itself shows that VCTL has got as far as this request. A failed ASSERT here returns from this
// function alone, and the caller carries on.
void VctlBarrier()
{
    ASSERT_TRUE(Request(VYRA_VIDEO_MSG_GET_ENC_PARAM, 0xFFFFu).answered);
}

// g_plugin is filled in during boot, so this needs BootOnce first.
void *PluginSymbol(const char *name)
{
    return video_master_test::LoadedSymbol(g_plugin, name);
}

void InstallCodecClock()
{
    JbxvCodecSeamSetClock(CodecClock);
}

void RemoveCodecClock()
{
    JbxvCodecSeamSetClock(nullptr);
}

// The codec's time moves only here while the test clock is installed, and it runs on from one test
// to the next: from 10000000, a step of 1000 gives 10001000.
void AdvanceCodecClock(uint32_t ms)
{
    g_codecNow.fetch_add(ms);
}

int Releases(const void *picture)
{
    std::lock_guard<std::mutex> g(g_lock);
    const auto it = g_releases.find(picture);
    return it == g_releases.end() ? 0 : it->second;
}

std::vector<std::pair<uint32_t, uint32_t>> Sunk()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_sunk;
}

// A total since the program started, which ClearRecords leaves alone; take it before and after a
// step and compare the difference.
uint32_t EncInfoReports()
{
    return g_encInfo.load();
}

void DecFeedback(uintptr_t, uintptr_t, uint32_t msgId, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_decFeedback.push_back(msgId);
}

std::vector<uint32_t> DecFeedbackIds()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_decFeedback;
}

// A notice that came before the call is found too, as the list is searched before any waiting. The
// first match wins: with ids 5, 7, 7 and a wait for 7, the body is that of the second entry. The
// notice stays in the list, so a repeated call returns it again until ClearRecords. On a timeout
// the body is left untouched.
bool WaitNotice(uint32_t id, Bytes *body)
{
    std::unique_lock<std::mutex> g(g_lock);
    bool found = false;
    (void)g_cond.wait_for(g, std::chrono::seconds(30), [&] {
        for (const auto &n : g_notes) {
            if (n.first == id && !found) {
                *body = n.second;
                found = true;
            }
        }
        return found;
    });
    return found;
}

void ClearRecords()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_releases.clear();
    g_sunk.clear();
    g_decFeedback.clear();
    g_notes.clear();
}

std::vector<Got> OfId(uint32_t task, uint16_t id)
{
    std::vector<Got> out;
    for (const Got &g : InboxOf(task).Items()) {
        if (g.msg.usMsgID == id) {
            out.push_back(g);
        }
    }
    return out;
}

// Words are counted in fours from zero, in the machine's byte order. In a 24-byte record word 5 is
// bytes 20 to 23, while word 6 would need 28 bytes and gives 0, so check the size first where 0 is
// a meaningful value.
uint32_t WordAt(const Bytes &b, size_t word)
{
    uint32_t v = 0u;
    if ((word + 1u) * 4u <= b.size()) {
        std::memcpy(&v, b.data() + word * 4u, sizeof v);
    }
    return v;
}

// Splits an H.264 byte stream at its start codes and returns the units without them, so streams
// that differ only in three-byte or four-byte codes compare equal. For 00 00 00 01 67 00 00 01 68
// the starts are 0 and 5, the heads 4 and 8, and the units 67 and 68. Bytes before the first code
// are dropped, and input without a code gives an empty list.
std::vector<Bytes> Units(const Bytes &d)
{
    std::vector<size_t> starts;
    std::vector<size_t> heads;
    for (size_t i = 0; i + 3u <= d.size(); ++i) {
        if (d[i] == 0u && d[i + 1u] == 0u && d[i + 2u] == 1u) {
            // A zero just before the three-byte code is counted as part of the code; otherwise it
            // would end up as the last byte of the previous unit.
            starts.push_back(i > 0u && d[i - 1u] == 0u ? i - 1u : i);
            heads.push_back(i + 3u);
            i += 2u;
        }
    }
    std::vector<Bytes> out;
    for (size_t k = 0; k < heads.size(); ++k) {
        const size_t end = k + 1u < starts.size() ? starts[k + 1u] : d.size();
        out.emplace_back(d.begin() + static_cast<long>(heads[k]), d.begin() + static_cast<long>(end));
    }
    return out;
}

// A 4:2:0 picture, w * h luma bytes and half as many for chroma, so both sides should be even; 640
// by 360 takes 345600 bytes. The number n shifts the pattern, which makes successive pictures
// differ: at x 10, y 2, n 3 the luma is 10 + 6 + 21 = 37, wrapping at 256.
Bytes Picture(uint32_t w, uint32_t h, int n)
{
    Bytes p(w * h * 3u / 2u);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            p[y * w + x] = static_cast<uint8_t>(x + y * 3u + static_cast<uint32_t>(n) * 7u);
        }
    }
    for (uint32_t i = w * h; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(128u + static_cast<uint32_t>(n) + (i & 0x0Fu));
    }
    return p;
}

// Shared memory left under this prefix is removed first, so that the server starts afresh. The
// checks are EXPECT because the ASSERT macros return, which a constructor does not allow.
ShareQueue::ShareQueue()
{
    vyratest::UnlinkShmWithPrefix(ShmPrefix());
    up_ = OsShmAdvancedQueueServerInit(ShmPrefix().c_str()) != nullptr;
    EXPECT_TRUE(up_);
    OsShmQueueDesc desc{};
    desc.sizeClass = 1u;
    desc.count = 16u;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id_), 0);
    EXPECT_EQ(OsShmAdvancedInitQueue(id_, "engine"), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id_, 1), 0);
}

// The server is taken down only if it came up, and before its shared memory is unlinked.
ShareQueue::~ShareQueue()
{
    if (up_) {
        (void)OsShmAdvancedQueueDeinit(nullptr);
    }
    vyratest::UnlinkShmWithPrefix(ShmPrefix());
}

}  // namespace client_road
