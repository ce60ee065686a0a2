// The microphone, speaker, UVC, RTP-channel and video-codec observers: what a plug-in raises on
// the observers of its kind, from a thread of its own, reaches the subscribers as media events.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "media_server_codec.h"
#include "media_server_observers.h"
#include "observer_env.h"
#include "rtp_notify.h"
#include "video_codec_notify.h"

using namespace server_test;

namespace {
// Media id whose low digits pick one device: the rows below raise for 0x10e0001, 0x10e0002 and
// 0x10e0003, and the events show them in decimal, so 0x10e0002 becomes 17694722.
constexpr uint32_t kMic = 0x10e0000;
constexpr uint32_t kSpeaker = 0x10f0000;

// The cast goes down through MediaNotify and is not checked at run time, so it is valid only on an
// observer that really is a MicNotify. The tests ensure this by raising with kind 2 whenever they
// call AsMic.
MicNotify &AsMic(Observer<IMedia> &o)
{
    return static_cast<MicNotify &>(static_cast<MediaNotify &>(o));
}
// Same unchecked cast for the speaker; it belongs with kind 1.
SpeakerNotify &AsSpeaker(Observer<IMedia> &o)
{
    return static_cast<SpeakerNotify &>(static_cast<MediaNotify &>(o));
}

using AudioObservers = ObserverServerTest;

// One row of the event table: media and kind choose the observers, call runs the operation on
// them, and event is the number under which the subscriber must receive the expected text.
struct JsonCase {
    const char *what;
    uint32_t media;
    uint32_t kind;
    std::function<void(Observer<IMedia> &)> call;
    int32_t event;
    // Compared character for character. JSON built by the server carries tabs, sorted member names
    // and a final newline, while a text handed in by the plug-in arrives as it was given.
    std::string expected;
};
} // namespace

// Runs each row on its own and checks one more event of the row's number, with the row's text as
// the newest. The rows share one fixture, so events pile up from row to row.
TEST_F(AudioObservers, EachOperationBecomesItsEventWithItsPayload)
{
    // Argument order and member order differ: OnDefaultDeviceChange(0, 0x10e0003) yields type 0
    // and deviceId 17694723. The mute rows differ from the others: the media id comes out as 4 or
    // 5, and the microphone turns state 7 into 1 while the speaker passes state 2 on unchanged.
    const std::vector<JsonCase> cases = {
        {"mic volumes", kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnInputVolume({10, 20}); }, 15,
         "{\n\t\"inputVol\" : \n\t[\n\t\t{\n\t\t\t\"volume\" : 10\n\t\t},\n\t\t{\n\t\t\t\"volume\" : 20\n\t\t}\n\t]\n}\n"},
        {"mic plug text", kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnAudioAbnormal(0, "{\"plug\":1}"); }, 10,
         "{\"plug\":1}"},
        {"mic availability", kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnControlStatus(0x10e0002, 1); }, 18,
         "{\n\t\"deviceId\" : 17694722,\n\t\"state\" : 1\n}\n"},
        {"mic mute, any non-zero is 1", kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnMuteStateChange(kMic, 7); },
         19, "{\n\t\"deviceId\" : 4,\n\t\"state\" : 1\n}\n"},
        {"mic business", kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnMicEvent("busy"); }, 26, "busy"},
        {"mic plug status", kMic, 2,
         [](Observer<IMedia> &o) { AsMic(o).OnPortStateChange(0x10e0001, 1, 0, "USB Mic"); }, 10,
         "{\n\t\"deviceId\" : 17694721,\n\t\"deviceName\" : \"USB Mic\",\n\t\"isUsed\" : 0,\n\t\"plugStatus\" : 1\n}\n"},
        {"mic default", kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnDefaultDeviceChange(0, 0x10e0003); }, 33,
         "{\n\t\"deviceId\" : 17694723,\n\t\"type\" : 0\n}\n"},
        {"speaker volumes", kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnOutputVolume({5}); }, 14,
         "{\n\t\"outputVol\" : \n\t[\n\t\t{\n\t\t\t\"volume\" : 5\n\t\t}\n\t]\n}\n"},
        {"speaker business", kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnSpeakerEvent("{\"event\":2}"); },
         26, "{\"event\":2}"},
        {"speaker mute", kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnMuteStateChange(kSpeaker, 2); }, 19,
         "{\n\t\"deviceId\" : 5,\n\t\"state\" : 2\n}\n"},
        {"speaker default", kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnDefaultDeviceChange(1, 0x10f0001); },
         33, "{\n\t\"deviceId\" : 17760257,\n\t\"type\" : 1\n}\n"},
        {"speaker data", kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnOutGainChange("gain 3"); }, 32,
         "gain 3"},
        {"speaker southern start", kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnAudioServerReady(); }, 13,
         "{\n\t\"module\" : 1,\n\t\"southernStart\" : 1\n}\n"},
    };
    for (const JsonCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Events 10, 19, 26 and 33 are each used by two rows, so the count is taken before raising
        // and compared as a difference.
        size_t before = Texts(c.event).size();
        EXPECT_EQ(Raise(c.media, c.kind, c.call), 1);
        Settle();
        std::vector<std::string> texts = Texts(c.event);
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), c.expected);
    }
}

// The observer is still reached, hence the 1 from Raise, but an empty list must not turn into an
// event with an empty array.
TEST_F(AudioObservers, EmptyVolumeListsSendNothing)
{
    EXPECT_EQ(Raise(kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnInputVolume({}); }), 1);
    EXPECT_EQ(Raise(kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnOutputVolume({}); }), 1);
    Settle();
    EXPECT_TRUE(Payloads(15).empty());
    EXPECT_TRUE(Payloads(14).empty());
}

TEST_F(AudioObservers, PluginsRaiseOnlyOnObserversOfTheirKind)
{
    // The speaker observer and the device observer listen to the microphone as well: the
    // microphone's operations reach only the observer of kind 2.
    const MediaObserverInfo::ObserverInfo info{false, 1, 0xFFFFFFFFu};
    // From here on three observers of different kinds listen to the same microphone, so the kind
    // given to Raise is what separates them.
    MediaSpeakerObserver().Listen(*IMedia::GetMedia(kMic), info);
    MediaDeviceObserver().Listen(*IMedia::GetMedia(kMic), info);
    EXPECT_EQ(Raise(kMic, 2, [](Observer<IMedia> &o) { AsMic(o).OnInputVolume({1}); }), 1);
    // Counts 1 only because the speaker observer was attached above. The operation is empty, as a
    // microphone call on this observer would go through a wrong cast.
    EXPECT_EQ(Raise(kMic, 1, [](Observer<IMedia> &) {}), 1);
    // No observer of kind 3 listens here, and the device observer of kind 0 does not stand in for
    // it.
    EXPECT_EQ(Raise(kMic, 3, [](Observer<IMedia> &) {}), 0);
    EXPECT_EQ(MediaMicObserver().kind, 2u);
    EXPECT_EQ(MediaSpeakerObserver().kind, 1u);
    EXPECT_EQ(MediaUvacObserver().kind, 3u);
    EXPECT_EQ(MediaRtpObserver().kind, 4u);
    EXPECT_EQ(MediaVideoCodecObserver().kind, 5u);
    EXPECT_EQ(MediaDeviceObserver().kind, 0u);
    // Takes back the two extra listenings, so that a later raise on the microphone with kind 1 or
    // 0 does not find them.
    MediaSpeakerObserver().Quit(*IMedia::GetMedia(kMic));
    MediaDeviceObserver().Quit(*IMedia::GetMedia(kMic));
}

// The record is two 32-bit words, the mapped kind and then the status, low byte first. Type 0 maps
// to 4 and type 1 to 1; type 2 has no mapping and leaves only a log line.
TEST_F(AudioObservers, DiagnoseStatusIsAnEightByteRecordOfTheMappedKind)
{
    EXPECT_EQ(Raise(kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnDiagnoseStatusChange(0, 1); }), 1);
    EXPECT_EQ(Raise(kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnDiagnoseStatusChange(1, 0); }), 1);
    EXPECT_EQ(Raise(kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnDiagnoseStatusChange(2, 1); }), 1);
    Settle();
    // Two records for three calls: (0, 1) gives 4 and 1, (1, 0) gives 1 and 0, and the call with
    // type 2 adds nothing although Raise counted its observer.
    const std::vector<std::vector<uint8_t>> expected = {{4, 0, 0, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}};
    EXPECT_EQ(Payloads(17), expected);
    EXPECT_TRUE(HasLine("OnDiagnoseStatusChange|notify type [4] diagnose status [1]"));
    EXPECT_TRUE(HasLine("OnDiagnoseStatusChange|diagnose type [2] is invalid"));
}

// Layout checked here: type at 0, portId at 4, active and the three flags at 8 to 11, the name at
// 12 in 512 bytes, then volume at 524, minGain at 528 and maxGain at 532, which makes 536.
TEST_F(AudioObservers, SpeakerModeIsA536ByteRecordAndAnOverlongNameIsDropped)
{
    SpeakerModeInfo mode;
    // Four different bytes, so the golden record also fixes the byte order: 4, 3, 2, 1.
    mode.type = 0x01020304;
    mode.portId = 7;
    mode.active = true;
    mode.modeFlag1 = 0xA1;
    mode.modeFlag2 = 0xA2;
    mode.modeFlag3 = 0xA3;
    mode.name = "HDMI";
    mode.volume = 60;
    // The bit pattern of -10 in 32 bits; it must arrive as F6 FF FF FF.
    mode.minGain = 0xFFFFFFF6;
    mode.maxGain = 12;
    EXPECT_EQ(Raise(kSpeaker, 1, [&](Observer<IMedia> &o) { AsSpeaker(o).OnSpeakerModeChange(mode); }), 1);
    SpeakerModeInfo longest = mode;
    longest.name.assign(511, 'n');
    EXPECT_EQ(Raise(kSpeaker, 1, [&](Observer<IMedia> &o) { AsSpeaker(o).OnSpeakerModeChange(longest); }), 1);
    SpeakerModeInfo overlong = mode;
    overlong.name.assign(600, 'x');
    EXPECT_EQ(Raise(kSpeaker, 1, [&](Observer<IMedia> &o) { AsSpeaker(o).OnSpeakerModeChange(overlong); }), 1);
    Settle();

    // Starting from zeros also demands that the rest of the name field behind "HDMI" is zero, with
    // no leftover bytes.
    std::vector<uint8_t> golden(536, 0);
    const uint8_t head[] = {4, 3, 2, 1, 7, 0, 0, 0, 1, 0xA1, 0xA2, 0xA3, 'H', 'D', 'M', 'I'};
    std::copy(std::begin(head), std::end(head), golden.begin());
    const uint8_t tail[] = {60, 0, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0};
    std::copy(std::begin(tail), std::end(tail), golden.begin() + 524);
    std::vector<std::vector<uint8_t>> records = Payloads(35);
    // The 600-character name does not fit the field, so its whole record is missing, not just the
    // name.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], golden);
    // A 511-character name still ends inside its 512-byte field.
    EXPECT_EQ(records[1][12 + 510], 'n');
    EXPECT_EQ(records[1][12 + 511], 0);
    EXPECT_TRUE(HasLine("OnSpeakerModeChange|strcpy out put name failed[-1]"));
}

// The arguments 0x1150001, 2 and 200 come out as deviceId 18153473, type 2 and data 200.
TEST_F(AudioObservers, ByomRequestOfTheUvcOutput)
{
    auto call = [](Observer<IMedia> &o) {
        static_cast<UvacManagerNotify &>(static_cast<MediaNotify &>(o)).UvacByomEventNotify(0x1150001, 2, 200);
    };
    EXPECT_EQ(Raise(0x1150000, 3, call), 1);
    Settle();
    const std::string expected = "{\n\t\"data\" : 200,\n\t\"deviceId\" : 18153473,\n\t\"type\" : 2\n}\n";
    EXPECT_EQ(Texts(25), std::vector<std::string>{expected});
    // The logged JSON keeps its own final newline, so the closing full stop stands on the next
    // line of the entry.
    EXPECT_TRUE(HasLine("UvacByomEventNotify|Notify REQUEST BYOM :" + expected + "."));
}

// Channel data is binary: zeros inside it survive and a length of 0 still sends an empty event,
// unlike an empty volume list. Codec texts are sent with their terminating zero, so the 9
// characters of the first one make 10 bytes.
TEST_F(AudioObservers, ChannelBytesKeepTheirLengthAndCodecTextsTheirTerminator)
{
    const uint8_t bytes[] = {0, 1, 2, 0, 0xFF};
    auto rtp = [&](const void *data, uint32_t length) {
        // Copies the pointer and the length, not the bytes, so the array behind data must outlive
        // the raise.
        return [=](Observer<IMedia> &o) {
            static_cast<RtpNotify &>(static_cast<MediaNotify &>(o)).OnChannelData(data, length);
        };
    };
    EXPECT_EQ(Raise(0x3000000, 4, rtp(bytes, sizeof(bytes))), 1);
    EXPECT_EQ(Raise(0x3000000, 4, rtp(bytes, 0)), 1);
    auto codec = [](Observer<IMedia> &o) {
        auto &c = static_cast<VideoCodecNotify &>(static_cast<MediaNotify &>(o));
        c.OnCodecResrcInsufficientNotify("{\"cap\":1}");
        c.OnEncoderStatusNotify("enc ok");
    };
    // Two operations run inside one raise, yet the result is 1: it counts observers, not events.
    EXPECT_EQ(Raise(0x2020000, 5, codec), 1);
    Settle();
    EXPECT_EQ(Payloads(31), (std::vector<std::vector<uint8_t>>{{0, 1, 2, 0, 0xFF}, {}}));
    EXPECT_EQ(Payloads(36), (std::vector<std::vector<uint8_t>>{{'{', '"', 'c', 'a', 'p', '"', ':', '1', '}', 0}}));
    EXPECT_EQ(Texts(37), std::vector<std::string>{"enc ok"});
    EXPECT_TRUE(HasLine("OnCodecResrcInsufficientNotify|Notify video capbility:{\"cap\":1}."));
    EXPECT_TRUE(HasLine("OnEncoderStatusNotify|Notify encoder status:enc ok."));
}

// Four threads raise on four different media, and each uses an event number of its own (15, 17,
// 27, 31), so a lost or doubled event shows up in exactly one count.
TEST_F(AudioObservers, PluginThreadsRaiseAtOnce)
{
    constexpr int kRounds = 50;
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            // The round number is the volume, which lets the end of the test check the order and
            // not only the count.
            Raise(kMic, 2, [i](Observer<IMedia> &o) { AsMic(o).OnInputVolume({static_cast<uint32_t>(i)}); });
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            Raise(kSpeaker, 1, [](Observer<IMedia> &o) { AsSpeaker(o).OnDiagnoseStatusChange(0, 1); });
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            Raise(0x1030000, 0, [](Observer<IMedia> &o) {
                static_cast<MediaDeviceNotify &>(static_cast<MediaNotify &>(o)).OnLayoutEvent(5, "{}");
            });
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
            const char data[] = "rtp";
            // The lambda refers to an array that lives for one round only, so the operation must
            // have taken its bytes before Raise returns. Length 3 leaves the terminator out.
            Raise(0x3000000, 4, [&](Observer<IMedia> &o) {
                static_cast<RtpNotify &>(static_cast<MediaNotify &>(o)).OnChannelData(data, 3);
            });
        }
    });
    // Joining comes before Settle, so the last raise has been made before the events are counted.
    for (std::thread &t : threads) {
        t.join();
    }
    Settle();
    EXPECT_EQ(Payloads(15).size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(Payloads(17).size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(Payloads(27).size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(Payloads(31).size(), static_cast<size_t>(kRounds));
    // The microphone's levels arrive in the order its thread raised them.
    std::vector<std::vector<uint8_t>> levels = Payloads(15);
    for (int i = 0; i < kRounds; ++i) {
        // Parse gets no length and relies on the zero that ends the payload.
        MediaJson json = Parse(reinterpret_cast<const char *>(levels[i].data()));
        EXPECT_EQ(json["inputVol"][0]["volume"].AsInt(), i);
    }
}
