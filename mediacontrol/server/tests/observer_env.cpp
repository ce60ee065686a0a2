/*
 * Starts a server on a configuration written to a temporary directory, attaches the device
 * observers to the media of a test plug-in, and collects the events that come out. SetUp has to
 * succeed first, because it fills the script and subscriber pointers the other methods use. A test
 * raises a callback through the script, settles, and then reads the payloads or texts held by the
 * subscriber.
 */
#include "observer_env.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "media.h"
#include "media_module.h"
#include "media_server_internal.h"
#include "media_server_observers.h"
#include "vyra_om_cust_util.h"
#include "vyra_test_wait.h"

namespace server_test {
namespace {
// An event id no sender uses: when it has arrived, every earlier publication has.
constexpr VyraMediaEvent kSentinel = VYRA_MEDIA_EVT_UNUSED_42;
} // namespace

void ObserverServerTest::SetUp()
{
    const std::string cfg = dir_.path() + "/cfg";
    std::filesystem::create_directories(cfg + "/mediacontrol/library");
    std::ofstream(cfg + "/mediacontrol/library/library.xml") << "<r><lib>srvtest_observers</lib></r>";
    ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
    // Initialisation comes after the library list is written and the path is set, since the script
    // media fetched next comes from the listed plug-in.
    ASSERT_EQ(MediaInitialize("./"), 0);
    Media *media = IMedia::GetMedia(static_cast<int>(kSrvTestObserverScriptType));
    ASSERT_NE(media, nullptr);
    script_ = static_cast<SrvTestObserverScript *>(media->Interfaces());
    {
        std::lock_guard<std::mutex> guard(script_->lock);
        script_->plugText.clear();
        script_->resolutionText.clear();
        script_->mainSource = nullptr;
        script_->imageType = 9;
    }
    const MediaObserverInfo::ObserverInfo info{false, 1, 0xFFFFFFFFu};
    MediaMicObserver().Listen(*IMedia::GetMedia(0x10e0000), info);
    MediaSpeakerObserver().Listen(*IMedia::GetMedia(0x10f0000), info);
    MediaUvacObserver().Listen(*IMedia::GetMedia(0x1150000), info);
    for (int type : {0x1010000, 0x1030000, 0x1060000, 0x1180000}) {
        MediaDeviceObserver().Listen(*IMedia::GetMedia(type), info);
    }
    subscriber_ = new EventSubscriber();
    // Clearing last keeps the log lines of the start-up out of what a test inspects.
    ClearLines();
}

void ObserverServerTest::TearDown()
{
    delete subscriber_;
    subscriber_ = nullptr;
    UninitializeOnServerTask();
}

int ObserverServerTest::Raise(uint32_t type, uint32_t kind, const std::function<void(Observer<IMedia> &)> &call)
{
    std::thread::id thread;
    int called = script_->raise(type, kind, call, &thread);
    // The script reports which thread made the calls; it must differ from the test's own.
    EXPECT_NE(thread, std::this_thread::get_id());
    return called;
}

void ObserverServerTest::Settle()
{
    // Counting beforehand makes repeated use work: with two sentinels already received, the wait
    // ends at the third.
    size_t before = subscriber_->Texts(kSentinel).size();
    MediaSrvNotifySubscriber(kSentinel, "x", 2);
    ASSERT_TRUE(vyra::test::WaitFor([&] { return subscriber_->Texts(kSentinel).size() > before; }));
}

std::vector<std::vector<uint8_t>> ObserverServerTest::Payloads(int32_t event) const
{
    std::vector<std::vector<uint8_t>> out;
    for (const std::vector<uint8_t> &record : subscriber_->Events()) {
        int32_t id = 0;
        uint32_t len = 0;
        std::memcpy(&id, record.data(), 4);
        std::memcpy(&len, record.data() + 4, 4);
        if (id == event) {
            // The stored length decides where the payload ends, starting behind the eight bytes of
            // id and length.
            out.emplace_back(record.begin() + 8, record.begin() + 8 + len);
        }
    }
    return out;
}

MediaJson ObserverServerTest::Parse(const std::string &text)
{
    MediaJson json;
    EXPECT_EQ(GetJsonValue(text, json), 0) << text;
    return json;
}

} // namespace server_test
