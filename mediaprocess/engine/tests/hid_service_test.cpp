// The USB HID link in the real service: the service entry runs on a thread of the test with the
// real bus, timer manager, log client and the configuration service holding the key's ids, and
// the test drives it only through the real media-process client, with a simulated key in the
// HID layer's table. The open request opens the link (time message to the key), the key's
// messages reach the caller as notification 7, media written to kind-1 streams leaves as 2500
// and 2501 reports, the key's stream reaches the bound queue, and three read errors close the
// link with switch status 0 at the service.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frame/mp_frame.h"
#include "hid/usb_control.h"
#include "hid_key.h"
#include "mediapro_toolkit_internal.h"
#include "mediaprocess_server_pthread_internal.h"
#include "mp_config.h"
#include "rtp_pool.h"
#include "vyra_mediaprocess_client.h"
#include "vyra_mediaprocess_proc_server.h"
#include "vyra_mediaprocess_toolkit.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_om_log_client.h"
#include "vyra_om_log_config.h"
#include "vyra_om_log_server.h"
#include "vyra_os_msg.h"
#include "vyra_os_queue.h"
#include "vyra_os_timer.h"
#include "vyra_test_files.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_log_service.h"
#include "vyra_test_paths.h"
#include "vyra_test_shm.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"

namespace {

using hidtest::Bytes;

std::mutex g_lock;
// The services' threads outlive main(): a late log line or notice must find these standing.
std::vector<std::string> &g_log = *new std::vector<std::string>;
std::vector<Bytes> &g_notices = *new std::vector<Bytes>;

void Tap(uint16_t, const char *text)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_log.emplace_back(text);
}
bool Logged(const std::string &needle)
{
    std::lock_guard<std::mutex> hold(g_lock);
    for (const std::string &line : g_log) {
        if (line.find(needle) != std::string::npos) {
            return true;
        }
    }
    return false;
}
void Notice(uint32_t type, uint32_t, void *data)
{
    if (type != MEDIAPROCESS_NOTIFY_HID_DATA || data == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> hold(g_lock);
    const uint8_t *p = static_cast<const uint8_t *>(data);
    g_notices.emplace_back(p, p + MEDIAPROCESS_HID_DATA_LEN);
}
std::vector<Bytes> Notices()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_notices;
}
void NoWait() {}
int32_t MemOk()
{
    return 0;
}
uint32_t TimerRunning()
{
    return 0; // started with the configuration service below
}
uint32_t Detached(void *(*entry)(void *))
{
    std::thread(entry, nullptr).detach();
    return 0;
}

void WriteFile(const std::filesystem::path &path, const std::string &text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

std::string g_app;

// The log service and the configuration service of this process, the latter holding the key's
// ids, as the boot starts them.
void StartServices()
{
    const std::string root = vyra::test::MakeTempDir();
    g_app = vyra::test::PrepareLogService(root, SHIPPED_CONFIG_DIR);
    ASSERT_FALSE(g_app.empty());
    const std::string cfg = root + "/cfg";
    const std::string store = root + "/store";
    WriteFile(cfg + "/om/config_default.xml", "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v7\">\n"
                                              "<cfg name=\"MediaProcess.hid.vendorId\"><val>4817</val></cfg>\n"
                                              "<cfg name=\"MediaProcess.hid.productId\"><val>15168</val></cfg>\n"
                                              "</ConfigTable>\n");
    WriteFile(cfg + "/om/config_capability.xml", "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>");
    std::filesystem::create_directories(store);
    ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
    ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
    ASSERT_EQ(OsMsgInit("sysctrl"), 0u);
    std::thread([] { (void)VyraLogTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor(
        [] { return vyra::test::LogServiceRequest(PLOG_MSG_GET_VERSION, 2000) == 0; }, 30000));
    std::thread([] { (void)VyraConfigTaskMain(); }).detach();
    ASSERT_TRUE(vyra::test::WaitFor(
        [] {
            tagVyraOmConfigVal item;
            std::memset(&item, 0, sizeof(item));
            (void)VyraOmConfigcopyStr2Key(&item, HID_CONFIG_VENDOR_ID);
            return VyraOmConfigStringGet(&item) == 0;
        },
        30000));
    uint32_t ret = 1;
    std::thread([&ret] { ret = MediaProcessConfigInit(MP_CONFIG_MODULE); }).join();
    ASSERT_EQ(ret, 0u);
}

// Whether the service log "MediaProServer.log" came to hold the text.
bool ServiceLogHolds(const std::string &needle)
{
    return vyra::test::WaitFor(
        [&] {
            (void)SendLogCacheToServer();
            if (MediaProGetLogId() != 0) {
                (void)VyraOmLogSaveCreateLog(MediaProGetLogId());
            }
            (void)vyra::test::LogServiceRequest(PLOG_MSG_CACHE_TO_FILE, 2000);
            const std::string file = vyra::test::FindFile(g_app, "MediaProServer");
            return !file.empty() && vyra::test::ReadFile(file).find(needle) != std::string::npos;
        },
        30000);
}

bool KeyWrote(uint32_t msgId, size_t count)
{
    size_t n = 0;
    for (const Bytes &r : hidtest::Writes()) {
        n += hidtest::U16(r, 1) == msgId ? 1u : 0u;
    }
    return n >= count;
}

MediaProcessChannelParam KindOneParam(uint32_t port)
{
    MediaProcessChannelParam p{};
    p.payload = 96;
    p.sample = 90000;
    p.transportKind = 1;
    std::strcpy(p.local.rtpAddr, "127.0.0.1");
    std::strcpy(p.local.rtcpAddr, "127.0.0.1");
    p.local.rtpPort = port;
    p.local.rtcpPort = port + 1;
    p.local.portRangeMin = port;
    p.local.portRangeMax = port + 200;
    return p;
}

uint32_t ConsumerQueue()
{
    OsShmQueueDesc desc{};
    desc.sizeClass = 1;
    desc.count = 16;
    uint32_t id = 0;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1), 0);
    return id;
}

void ServiceAndClient()
{
    ASSERT_NO_FATAL_FAILURE(StartServices());
    hidtest::InstallKey();
    MediaProLogSetTapForTest(Tap);
    MediaProcessSetWaitForTest(NoWait);
    const MediaProcessEntrySteps steps = {MemOk, TimerRunning, Detached};
    MediaProcessEntrySetStepsForTest(&steps);
    std::thread entry([] { (void)VyraMediaProcessTaskMain(); });

    const std::string prefix = "hids" + std::to_string(getpid());
    const char *map = OsShmAdvancedQueueServerInit(prefix.c_str());
    ASSERT_NE(map, nullptr);
    ASSERT_TRUE(vyra::test::WaitFor([map] { return VyraMediaProcessInitialize(0, map, Notice) == 0u; }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("reg stream task:MediaProRtpTak succeed!"); }, 30000));
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("usb open failed not null 1 0"); }, 30000));

    // The caller's open request: the key is found with the configured ids and told the time.
    Bytes open(HID_REPORT_LEN, 0);
    open[0] = HID_MSG_OPEN;
    ASSERT_EQ(VyraMediaProcesssMsgDispatch(open.data(), HID_REPORT_LEN), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return KeyWrote(HID_MSG_TIME, 1); }, 30000));
    EXPECT_EQ(hidtest::TheKey().vendor, 0x12D1);
    EXPECT_EQ(hidtest::TheKey().product, 0x3B40);
    EXPECT_TRUE(Logged("USBcontrol state change: [NOT_OPEN] - > [OPENED]"));

    // A client message goes to the key; the key's messages come back as notification 7.
    Bytes signal(HID_REPORT_LEN, 0x33);
    signal[0] = 44;
    signal[1] = 0;
    ASSERT_EQ(VyraMediaProcesssMsgDispatch(signal.data(), HID_REPORT_LEN), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return KeyWrote(44, 1); }, 30000));
    hidtest::QueueReport(hidtest::KeyReport(2000, Bytes(1000, 0x77)), 1024);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Notices().size() == 1; }, 30000));
    const Bytes notice = Notices()[0];
    EXPECT_EQ(hidtest::U16(notice, 0), 2000u);
    EXPECT_EQ(notice[23], 0);
    EXPECT_EQ(notice[1023], 0x77);

    // Streams over the link: the screen user's video and aux send, its video receive.
    uint32_t pool = 0;
    ASSERT_EQ(VyraMediaProcessBuffCreateQueue(0, &pool, 300), 0u);
    uint32_t user = 0;
    ASSERT_EQ(VyraMediaProcessInitUser(3, &user), 0u);
    const uint32_t video = 0x10100;
    const uint32_t aux = 0x20100;
    const uint32_t videoRecv = 0x10200;
    const uint32_t consumer = ConsumerQueue();
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, video), 0u);
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, aux), 0u);
    ASSERT_EQ(VyraMediaProcessAddStrmToUser(user, videoRecv), 0u);
    ASSERT_EQ(VyraMediaProcessBindStrmToQueue(videoRecv, consumer, 1), 0u);
    MediaProcessChannelParam p = KindOneParam(32000);
    EXPECT_EQ(VyraMediaProcessConfigParameter(video, &p), 0u);
    p = KindOneParam(32400);
    EXPECT_EQ(VyraMediaProcessConfigParameter(aux, &p), 0u);
    p = KindOneParam(32800);
    EXPECT_EQ(VyraMediaProcessConfigParameter(videoRecv, &p), 0u);
    ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("start hid stream recv"); }, 30000));

    hidtest::ClearWrites();
    for (const auto &send : {std::pair<uint32_t, uint32_t>{video, 1500}, {aux, 812}}) {
        QueueBuffer *buf = VyraMediaProcessAllocateRtpBuffer();
        ASSERT_NE(buf, nullptr);
        buf->len = send.second;
        for (uint32_t i = 0; i < send.second; ++i) {
            buf->data[i] = static_cast<uint8_t>(i);
        }
        EXPECT_EQ(VyraMediaProcessWriteRtpBuffer(send.first, &buf, 1), 0u);
        EXPECT_EQ(VyraMediaProcessFreeRtpBuffer(buf), 0u);
    }
    const std::vector<Bytes> media = hidtest::Writes();
    ASSERT_EQ(media.size(), 3u);
    EXPECT_EQ(hidtest::U16(media[0], 1), HID_MSG_STREAM_RTP);
    EXPECT_EQ(hidtest::U16(media[0], 9), 500u);
    EXPECT_EQ(media[0][24], 0);
    EXPECT_EQ(hidtest::U16(media[1], 1), HID_MSG_STREAM_RTP);
    EXPECT_EQ(hidtest::U16(media[1], 7), 1u);
    EXPECT_EQ(hidtest::U16(media[1], 9), 1000u);
    EXPECT_EQ(media[1][24], static_cast<uint8_t>(500));
    EXPECT_EQ(hidtest::U16(media[2], 1), HID_MSG_STREAM_PAYLOAD);
    EXPECT_EQ(hidtest::U16(media[2], 9), 800u);
    EXPECT_EQ(media[2][24], 12); // the fixed header stays behind

    // The key's stream, in two chunks, reaches the queue the receive stream is bound to.
    hidtest::QueueReport(hidtest::KeyReport(HID_MSG_STREAM_RECV, Bytes(1000, 0x10), 0, 1000), 1024);
    hidtest::QueueReport(hidtest::KeyReport(HID_MSG_STREAM_RECV, Bytes(300, 0x20), 1, 300), 1024);
    QueueBuffer *got = nullptr;
    ASSERT_TRUE(vyra::test::WaitFor([&got, consumer] { return (got = RtpQueueReadOne(consumer, 0)) != nullptr; },
                                    30000));
    EXPECT_EQ(got->len, 1300u);
    EXPECT_EQ(got->data[999], 0x10);
    EXPECT_EQ(got->data[1000], 0x20);
    (void)OsShmAdvancedMemFreeBuffer(got);

    // Deleting the receive stream ends the delivery into its queue.
    EXPECT_EQ(VyraMediaProcessDelStrm(videoRecv), 0u);
    EXPECT_TRUE(Logged("stop hid stream recv"));

    // Three read errors in a row: the link closes and the service gets switch status 0.
    {
        const hidtest::HeldReads held;
        hidtest::QueueError();
        hidtest::QueueError();
        hidtest::QueueError();
        ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("USBcontrol state change: [OPENED] - > [END]"); }, 30000));
        ASSERT_TRUE(vyra::test::WaitFor([] { return Logged("Get status[0:0]"); }, 30000));
    }
    EXPECT_TRUE(Logged("hid recv persist failed, try to close hid device"));
    // The link's lines go to the service log through the real log client, and so do the
    // plug-event layer's, which are cached in the same batches.
    EXPECT_TRUE(ServiceLogHolds("usb open failed"));
    EXPECT_TRUE(ServiceLogHolds("Registered for USB device notification..."));

    EXPECT_EQ(VyraMediaProcessDelStrm(video), 0u);
    EXPECT_EQ(VyraMediaProcessDelStrm(aux), 0u);
    EXPECT_EQ(VyraMediaProcessDeInitStrmUser(user), 0u);
    (void)OsMsgUnregTask(nullptr, 0, MEDIAPROCESS_CLIENT_TASK_NAME);
    (void)OsShmAdvancedQueueDeinit(nullptr);
    vyratest::UnlinkShmWithPrefix(prefix);
    entry.detach();
}

TEST(HidService, TheRealServiceDrivenThroughTheRealClient)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ServiceAndClient();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
