// The video encoder control against the stand-in video service: the engine records it sends
// byte for byte, which request a parameter set leads to, the connection to a capture input,
// and the engine encoder's life from create to the one delete.
#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "codec_fixture.h"
#include "media_absent_interfaces.h"
#include "screen_in_interface.h"
#include "video_codec_chr_statistics.h"
#include "virtual_image_interface.h"
#include "vyra_os_queue.h"

namespace codec_test {
namespace {

using EncoderTest = CodecTest;

// The fence comes first so that requests still on their way are in the list before it is read.
// With no request of that id the result is empty, which compares unequal to an expected record
// instead of calling back() on an empty vector.
Bytes LastBody(uint32_t id)
{
    devices_test::Fence();
    std::vector<Request> requests = Vctl::RequestsOf(id);
    return requests.empty() ? Bytes{} : Body(requests.back());
}

// The 72-byte record as the engine expects it.
Bytes EncRecord(uint32_t codec, uint32_t payload, uint32_t w, uint32_t h, uint32_t fr, uint32_t br, uint32_t sec,
                uint32_t strm, const Bytes &protocol, uint64_t dtFmtCap = 0)
{
    // Ten words fill bytes 0 to 39: codec at 0, payload at 4, width at 8, height at 12, frame rate
    // at 16, bit rate at 20, sec at 24 and strm at 32, with zeros at 28 and 36.
    Bytes b = Le().U32(codec).U32(payload).U32(w).U32(h).U32(fr).U32(br).U32(sec).U32(0).U32(strm).U32(0);
    Bytes proto = protocol;
    // The protocol area is always 16 bytes (40 to 55). A shorter list is padded with zeros, so the
    // 8 bytes of the H.263 case gain 8 more and the tail still starts at 56.
    proto.resize(16, 0);
    b.insert(b.end(), proto.begin(), proto.end());
    // The 64-bit dtFmtCap travels as a presence word, a zero, then the low and the high half.
    // 0x200000001 gives 1, 0, 1, 2; zero gives four zero words.
    Bytes tail = Le().U32(dtFmtCap != 0 ? 1 : 0).U32(0).U32(static_cast<uint32_t>(dtFmtCap)).U32(
        static_cast<uint32_t>(dtFmtCap >> 32));
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST_F(EncoderTest, CodecTypesBecomeTheEngineRecordByteForByte)
{
    // deviceType goes in through the JSON only and is not a field of the record; what shows of it
    // is the engineCodec expected beside it.
    struct Case {
        int codecType;
        int deviceType;
        uint32_t engineCodec;
        Bytes protocol;
        uint32_t secType;
    };
    // In these rows device type 2 goes with engine codecs 0 and 4, types 1 and 3 with the others.
    // Codec types 4 and 6 both become engine codec 5 and differ only in the second protocol word,
    // 1 against 3. H.263 expects sec 0 although the JSON asks for fec 2.
    const Case cases[] = {
        {0, 1, 2, Le().U32(1).U32(3), 0},            // H.263: multi-GOB byte, auxiliary format
        {1, 1, 1, Le().U32(1).U32(66).U32(0).U32(1), 2},
        {2, 2, 0, Le().U32(1).U32(77).U32(0).U32(1), 2},
        {3, 1, 1, Le().U32(1).U32(100).U32(0).U32(1), 2},
        {4, 1, 5, Le().U32(1).U32(1).U32(0).U32(1), 2},
        {5, 2, 4, Le().U32(1).U32(2).U32(0).U32(1), 2},
        {6, 3, 5, Le().U32(1).U32(3).U32(0).U32(1), 2},
        {8, 1, 6, Le().U32(1), 2},                   // MJPEG: the quality switch
    };
    // One encoder serves all rows and its parameters merge from set to set, so each row's JSON
    // gives the full list of members and nothing depends on the row before.
    VideoEncoder &encoder = OpenEncoder();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codecType);
        // dtFmtCap 8589934593 is 0x200000001, chosen above 32 bits with different halves, so a
        // truncated or swapped value would show in the record's last two words.
        const std::string json = "{\"codecType\": " + std::to_string(c.codecType) +
                                 ", \"codecDeviceType\": " + std::to_string(c.deviceType) +
                                 ", \"payload\": 106, \"resolution\": {\"width\": 1920, \"height\": 1080},"
                                 " \"frameRate\": 30, \"bitRate\": 4000, \"fec\": 2, \"packetMode\": 1,"
                                 " \"sliceMode\": 2, \"auxFmt\": 3, \"compQuality\": 80, \"dtFmtCap\": 8589934593}";
        EXPECT_EQ(Apply(encoder, json), 0);
        // A control in no stream sends stream type 3.
        EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_ENC_PARAM),
                  EncRecord(c.engineCodec, 106, 1920, 1080, 30, 4000, c.secType, 3, c.protocol, 0x200000001ull));
    }
    // Codecs the encoder cannot map are refused; the merged members stay.
    const size_t sent = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_PARAM).size();
    // 7 is the gap in the table above and 9 lies past its end. The set is merged before the codec
    // is mapped, which is why Apply returns -1 while Params() already holds bit rate 900 and the
    // refused codec type.
    for (int codec : {7, 9}) {
        EXPECT_EQ(Apply(encoder, "{\"codecType\": " + std::to_string(codec) + ", \"bitRate\": 900}"), -1);
        EXPECT_TRUE(media_test::Log().Contains("Unkown codec type " + std::to_string(codec)));
        EXPECT_EQ(encoder.Params().bitRate, 900u);
        EXPECT_EQ(encoder.Params().codecType, codec);
    }
    EXPECT_TRUE(media_test::Log().Contains("UpdateParam failed."));
    // Without this fence a request sent by mistake could arrive after the count below and go
    // unnoticed.
    devices_test::Fence();
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_PARAM).size(), sent);
    Close(encoder);
}

// The document's "fec" is the record's FEC scheme (0 SEC2, 1 SEC3, 2 SEC6, 3 none): the share's 0
// reaches the video service as SEC2; a value outside 0..3 leaves the scheme as it was.
TEST_F(EncoderTest, TheFecMemberIsTheRecordsScheme)
{
    VideoEncoder &encoder = OpenEncoder();
    // Reads the word at offset 24, the seventh of the record, hence the check for at least 28
    // bytes. A missing or short body yields 0xFFFFFFFF, which no row expects.
    auto sentScheme = [] {
        const Bytes b = LastBody(VYRA_VIDEO_MSG_SET_ENC_PARAM);
        uint32_t v = 0xFFFFFFFFu;
        if (b.size() >= 28u) {
            std::memcpy(&v, b.data() + 24, sizeof v);
        }
        return v;
    };
    // The rows build on each other and their order matters: 3 is set first, then 4 and -1 must
    // leave it at 3, and 1 and 2 show that the scheme can still change. Each row also lowers the
    // bit rate, a change that makes the encoder send a new record.
    const struct {
        const char *json;
        uint32_t scheme;
    } rows[] = {
        {R"({"codecType": 1, "payload": 96, "resolution": {"width": 1920, "height": 1080}, "frameRate": 30,
             "bitRate": 8192, "fec": 0})",
         0u},
        {R"({"bitRate": 8000, "fec": 3})", 3u},
        {R"({"bitRate": 7000, "fec": 4})", 3u},
        {R"({"bitRate": 6000, "fec": -1})", 3u},
        {R"({"bitRate": 5000, "fec": 1})", 1u},
        {R"({"bitRate": 4000, "fec": 2})", 2u},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.json);
        // A failed Apply has to end the test here, because sentScheme would otherwise read the
        // record of an earlier row.
        ASSERT_EQ(Apply(encoder, r.json), 0);
        EXPECT_EQ(sentScheme(), r.scheme);
    }
    Close(encoder);
}

TEST_F(EncoderTest, AParameterSetLeadsToTheOneRequestItsMembersAskFor)
{
    VideoEncoder &encoder = OpenEncoder();
    // No payload and no packet mode are given, so the records that follow carry 0 for both.
    ASSERT_EQ(Apply(encoder, R"({"codecType": 1, "resolution": {"width": 1280, "height": 720}, "frameRate": 25,
                                 "bitRate": 3000, "fec": 1})"),
              0);
    // A reduced bit rate alone resends the whole record from the merged state.
    ASSERT_EQ(Apply(encoder, R"({"bitRate": 1500})"), 0);
    // Only the bit rate differs from the first set: size, frame rate, scheme 1 and the 66 in the
    // protocol words come from the merged state, not from the last JSON.
    EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_ENC_PARAM),
              EncRecord(1, 0, 1280, 720, 25, 1500, 1, 3, Le().U32(0).U32(66).U32(0).U32(0)));

    // The maximum frame rate goes alone, its result unchanged; the bit rate is merged only.
    devices_test::Fence();
    // Reset empties the list of requests, so the calls checked below are those of this step alone;
    // the scripted engine is then set up again before the encoder sends anything.
    Vctl::Reset();
    ScriptCodecEngine();
    Refuse(VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE);
    // The 7 is the refused engine call's own result, handed through as it is, whereas a refused
    // connect or statistics request in the later tests comes back as -1.
    EXPECT_EQ(Apply(encoder, R"({"maxFrameRate": 15, "bitRate": 800})"), 7);
    EXPECT_EQ(encoder.Params().bitRate, 800u);
    // A single call, although the set also held a bit rate: 800 waits in the merged state and no
    // full record goes out.
    EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{"framerate 96"}));
    EXPECT_EQ(P1(Vctl::RequestsOf(VYRA_VIDEO_MSG_ENC_MODIFY_FRAME_RATE).back()), 15u);

    // The extended settings go alone, with the scale mode translated.
    struct Ex {
        const char *json;
        int result;
        uint32_t engineScale;
    };
    // Scale modes 0, 1, 2, 3 become 0, 2, 1, 5 for the engine. Only the first row gives the other
    // members; later rows expect the same 2000, 1 and 2 because those come from the merged state,
    // so the first row has to stay first.
    const Ex extended[] = {
        {R"({"lineBdw": 2000, "flowCtrlMode": 1, "rcMode": 2, "skipFrame": 5, "auxDelay": 1, "scaleMode": 0})", 0, 0},
        {R"({"scaleMode": 1})", 0, 2},
        {R"({"scaleMode": 2})", 0, 1},
        {R"({"scaleMode": 3})", -1, 5},  // the client refuses scale mode 5
    };
    for (const Ex &e : extended) {
        SCOPED_TRACE(e.json);
        devices_test::Fence();
        Vctl::Reset();
        ScriptCodecEngine();
        EXPECT_EQ(Apply(encoder, e.json), e.result);
        if (e.result == 0) {
            EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{"paramex 96"}));
            // Six words: line bandwidth, flow control mode, rate control mode, one word with two
            // 16-bit ones, the translated scale mode and a zero. The 5 given for skipFrame appears
            // nowhere as a 5.
            EXPECT_EQ(LastBody(VYRA_VIDEO_MSG_SET_ENC_PARAM_EX),
                      Bytes(Le().U32(2000).U32(1).U32(2).U32(0x00010001).U32(e.engineScale).U32(0)));
        } else {
            // The refusal happens on the client side, before anything is sent, so the engine sees
            // no call at all.
            EXPECT_EQ(EncoderCalls(), std::vector<std::string>{});
            EXPECT_TRUE(media_test::Log().Contains("VyraVideoEncoderSetParamEx error, encStmNo 96"));
        }
    }
    Close(encoder);
}

TEST_F(EncoderTest, ConnectAndReconnectFollowOneStateMachine)
{
    // The capture number is the first figure in "connect 0 96" and the encoder number the second.
    // The two encoders must be opened in this order to get 96 and 97.
    MediaControl &capture0 = OpenCapture(0);
    MediaControl &capture1 = OpenCapture(1);
    VideoEncoder &first = OpenEncoder();   // engine encoder 96
    VideoEncoder &second = OpenEncoder();  // engine encoder 97
    enum Op { kConnect, kReconnect };
    struct Step {
        VideoEncoder *encoder;
        Op op;
        MediaControl *source;
        bool refuseConnect;
        int result;
        std::vector<std::string> calls;
        bool connected;
        bool restartPending;
    };
    // State carries over from row to row, so rows cannot be moved or dropped alone. For the first
    // encoder: a refused connect sets restartPending, the retry sends connect and start and clears
    // it, and from then on a different input is a "modify" without a new start.
    // ReconnectVideoCodec on an encoder that is neither connected nor pending returns 0 and sends
    // nothing.
    const Step steps[] = {
        // A failed connect leaves a restart pending; the next success restarts the encoder.
        {&first, kConnect, &capture0, true, -1, {"connect 0 96"}, false, true},
        {&first, kConnect, &capture0, false, 0, {"connect 0 96", "start 96"}, true, false},
        // The same input with nothing pending changes nothing.
        {&first, kConnect, &capture0, false, 0, {}, true, false},
        {&first, kReconnect, &capture0, false, 0, {}, true, false},
        // A connected encoder moves.
        {&first, kConnect, &capture1, false, 0, {"modify 1 96"}, true, false},
        {&first, kReconnect, &capture0, false, 0, {"modify 0 96"}, true, false},
        // Nothing connected that could move.
        {&second, kReconnect, &capture1, false, 0, {}, false, false},
        {&second, kConnect, &capture1, true, -1, {"connect 1 97"}, false, true},
        // A pending restart makes the reconnect a connect.
        {&second, kReconnect, &capture1, false, 0, {"connect 1 97", "start 97"}, true, false},
    };
    int index = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE(index++);
        devices_test::Fence();
        Vctl::Reset();
        ScriptCodecEngine();
        // The flag is passed in every step, so a refusal set by one step is lifted again by the
        // next.
        Refuse(VYRA_VIDEO_MSG_SET_VI_CONNECT, step.refuseConnect);
        int result = step.op == kConnect ? step.encoder->ConnectCodec(*step.source)
                                         : step.encoder->ReconnectVideoCodec(*step.source);
        EXPECT_EQ(result, step.result);
        EXPECT_EQ(EncoderCalls(), step.calls);
        EXPECT_EQ(step.encoder->IsConnected(), step.connected);
        EXPECT_EQ(step.encoder->NeedsRestart(), step.restartPending);
    }
    // The last move of the first encoder was "modify 0 96"; the later steps belong to the second
    // encoder and must not have changed it.
    EXPECT_EQ(first.InputNo(), 0u);
    Close(first);
    Close(second);
    Close(capture0);
    Close(capture1);
}

// Controls of the source kinds the encoder unwraps: each holds the control behind it.
class TestControl : public MediaControl {
public:
    using MediaControl::MediaControl;
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
    // A borrowed pointer: the test sets it for each case and closes the inner control itself, and
    // this class never frees it.
    MediaControl *inner = nullptr;
};

class ImageControl : public TestControl, public IVirtualImage {
public:
    using TestControl::TestControl;
    uint32_t GetSourceDeviceId() override { return 0; }
    void SetSourceDeviceId(uint32_t) override {}
    int32_t GetImageType() override { return 0; }
    int SetVirtualImage(const VirtualImageRequest &) override { return 0; }
    MediaControl *GetSource() override { return inner; }
    // The result is a void pointer, so the cast to the interface has to come first. With two base
    // classes the IVirtualImage part lies at a different address than the control, and a plain
    // "this" would be read back as the wrong object.
    void *Interfaces() override { return static_cast<IVirtualImage *>(this); }
};

class VideoSourceControl : public TestControl, public VideoSourceControlInterface {
public:
    using TestControl::TestControl;
    int SetCaptureResolution(uint32_t, uint32_t) override { return 0; }
    // Returns null while inner is unset, which is the case the look-up must answer with -1.
    MediaControl *GetCurrentSourceControl() override { return inner; }
    // As in ImageControl, the pointer has to be adjusted to the interface before its type is lost.
    void *Interfaces() override { return static_cast<VideoSourceControlInterface *>(this); }
};

template <typename C> class WrapperMedia : public Media {
public:
    explicit WrapperMedia(uint32_t type) : Media(static_cast<int>(type), "wrapper") {}
    // The index is ignored: each call makes a new control on the heap, and DestoryControl below
    // deletes it again.
    MediaControl *CreateControl(unsigned) override { return new C(*this, 2); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

TEST_F(EncoderTest, TheCaptureInputIsFoundBehindEverySourceKind)
{
    MediaControl &capture2 = OpenCapture(2);
    // The screen medium is taken from the registry, while the two wrapper media are made and
    // registered by this test.
    Media *screenIn = IMedia::GetMedia(static_cast<int>(kDeviceScreenIn));
    ASSERT_NE(screenIn, nullptr);
    MediaControl *screenSource = screenIn->OpenControl(0);  // the default screen 0
    ASSERT_NE(screenSource, nullptr);

    auto *images = new WrapperMedia<ImageControl>(kDeviceVirtualIn);
    Media::RegisterMedia(*images, Parameters());
    // The downcast is valid because this medium's CreateControl makes nothing but ImageControl;
    // the same holds for the video source below.
    auto *image = static_cast<ImageControl *>(images->OpenControl(0));
    auto *videoSources = new WrapperMedia<VideoSourceControl>(0x10b0000);
    Media::RegisterMedia(*videoSources, Parameters());
    auto *videoSource = static_cast<VideoSourceControl *>(videoSources->OpenControl(0));
    ASSERT_NE(image, nullptr);
    ASSERT_NE(videoSource, nullptr);
    MediaControl *channel = channel_->OpenControl(0);
    ASSERT_NE(channel, nullptr);

    struct Case {
        const char *name;
        MediaControl *source;
        MediaControl *inner;  // what the wrapper holds
        int64_t id;
        const char *log;
    };
    // An id of -1 means no capture was found. "Video source over a screen source" takes two steps,
    // from the wrapper to the screen source and from there to screen 0. The channel is of a media
    // type that has no capture behind it, so its number and name are logged.
    const Case cases[] = {
        {"capture", &capture2, nullptr, 2, nullptr},
        {"screen source", screenSource, nullptr, 0, nullptr},
        {"image without source", image, nullptr, -1, "get image source error"},
        {"image", image, &capture2, 2, nullptr},
        {"video source without source", videoSource, nullptr, -1, "get video source error"},
        {"video source over a screen source", videoSource, screenSource, 0, nullptr},
        {"channel", channel, nullptr, -1, "Invalid MediaType: 50331648. MediaName: TestRtpChannel"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both wrappers are set in every round, so an inner control from one case does not leak
        // into the next. The last case is the channel, which leaves both empty, and the failing
        // ConnectCodec after the loop relies on that.
        image->inner = c.source == image ? c.inner : nullptr;
        videoSource->inner = c.source == videoSource ? c.inner : nullptr;
        EXPECT_EQ(VideoEncoder::GetCaptureId(*c.source), c.id);
        if (c.log != nullptr) {
            EXPECT_TRUE(media_test::Log().Contains(c.log));
        }
    }
    // A failed look-up touches no engine object.
    VideoEncoder &encoder = OpenEncoder();
    devices_test::Fence();
    Vctl::Reset();
    ScriptCodecEngine();
    // The image has no source at this point, so the look-up fails with -1 before any connect
    // request could be sent.
    EXPECT_EQ(encoder.ConnectCodec(*image), -1);
    EXPECT_EQ(EncoderCalls(), std::vector<std::string>{});
    Close(encoder);
    Close(*channel);
    // Controls are closed before the medium that made them is shut down.
    images->CloseControl(*image);
    videoSources->CloseControl(*videoSource);
    images->Shutdown();
    videoSources->Shutdown();
    screenIn->CloseControl(*screenSource);
    Close(capture2);
}

TEST_F(EncoderTest, TheEngineEncoderLivesFromCreateToOneDelete)
{
    MediaControl *channel = channel_->OpenControl(0);
    ASSERT_NE(channel, nullptr);
    {
        // Stop before create, then a double start.
        VideoEncoder stray(*manager_);
        (void)stray.OnStop(nullptr);
        // This encoder was built directly and never opened, so it has no engine encoder to stop;
        // OnStop only logs. The block ends its life before the release calls are checked.
        EXPECT_TRUE(media_test::Log().Contains("Video encoder has not been open."));
        EXPECT_EQ(stray.GetChrEncStatistics(*std::make_unique<VideoEncoderChrStatistics>()), -1);
    }
    // The destructor gives both queue ids back, also the unset ones.
    EXPECT_EQ(Calls({{VYRA_VIDEO_MSG_DESTROY_QUEUE, "release"}}),
              (std::vector<std::string>{"release 4294967295", "release 4294967295"}));

    VideoEncoder &encoder = OpenEncoder();
    MediaControl &capture = OpenCapture(1);
    // ConnectQueue needs exactly two ids. A list of one is logged and dropped, and it leaves no
    // "queue" call in the list checked at the end.
    std::vector<unsigned> one = {0x51};
    encoder.ConnectQueue(one, *channel);
    EXPECT_TRUE(media_test::Log().Contains("queue num not correct! given:1, need:2"));
    std::vector<unsigned> two = {0x51, 0x52};
    encoder.ConnectQueue(two, *channel);
    // Both ids are kept, but only the first, 0x51, is given to the engine encoder: it is the 81 in
    // "queue 96 81".
    EXPECT_EQ(encoder.GetQueue(), (std::vector<unsigned>{0x51, 0x52}));
    ASSERT_EQ(encoder.ConnectCodec(capture), 0);
    // The second Start returns 0 as well and only logs; the call list further down holds a single
    // "start 96".
    EXPECT_EQ(encoder.Start(), 0);
    EXPECT_EQ(encoder.Start(), 0);
    EXPECT_TRUE(media_test::Log().Contains("Video encoder has been started."));
    // Stopping the encoder stops the capture's engine input too.
    (void)encoder.Stop();
    (void)encoder.Stop();
    EXPECT_TRUE(media_test::Log().Contains("Video encoder has been stop."));
    // A suspend deletes the engine encoder; the close that follows deletes nothing more.
    encoder.Suspend();
    // Close has to follow Suspend here to show that the encoder remembers the deletion: "delete
    // 96" is expected once.
    Close(encoder);
    // The full order matters: the queue is attached before the connect, and the encoder stops
    // before its capture input does. Two Stop calls give one "stop 96", while "disconnect 1 96" is
    // expected twice before the delete.
    EXPECT_EQ(EncoderCalls(),
              (std::vector<std::string>{"create 0", "vi open 1", "queue 96 81", "connect 1 96", "start 96", "stop 96",
                                        "vi stop 1", "disconnect 1 96", "disconnect 1 96", "delete 96"}));
    EXPECT_EQ(Calls({{VYRA_VIDEO_MSG_DESTROY_QUEUE, "release"}}).back(), "release 81");
    Close(capture);
    Close(*channel);
}

TEST_F(EncoderTest, EngineValuesReadBackIntoParameterSets)
{
    VideoEncoder &encoder = OpenEncoder();
    // originBitRate has no place in the engine record. It is set here so that the read-back can
    // show it comes from the encoder's own parameters.
    ASSERT_EQ(Apply(encoder, R"({"codecType": 1, "originBitRate": 5000})"), 0);
    struct Case {
        uint32_t engineCodec;
        int32_t profile;
        int32_t codecType;
    };
    // For engine codecs 0 and 1 the profile picks the type: 66, 77, 100 give 1, 2, 3. For 4 and 5
    // the profiles 1, 2, 3 give 4, 5, 6. Engine codec 2 gives 0, and the other pairs here give 9.
    // The mapping is not a full inverse: codec type 8 is sent as engine codec 6, yet 6 reads back
    // as 9.
    const Case cases[] = {
        {0, 66, 1}, {1, 77, 2}, {1, 100, 3}, {0, 101, 9}, {1, 88, 9}, {4, 1, 4}, {5, 2, 5},
        {4, 3, 6},  {5, 4, 9},  {4, 0, 9},   {2, 0, 0},   {6, 0, 9}, {3, 66, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.engineCodec) + "/" + std::to_string(c.profile));
        {
            // The block limits the lock to the write, so it is free again before the encoder asks
            // the engine.
            std::lock_guard<std::mutex> guard(Engine().lock);
            Engine().encParam = EncRecord(c.engineCodec, 106, 640, 360, 15, 700, 1, 0,
                                          Le().U32(0).U32(static_cast<uint32_t>(c.profile)), 0x300000004ull);
        }
        VideoCodecParameters out;
        // A value and its mark are planted in a member the engine record lacks; both must be gone
        // afterwards, which shows that the set is replaced, not merged.
        out.lineBdw = 9;
        out.Set(VideoCodecParameters::kLineBdw);
        ASSERT_EQ(encoder.UpdateFromVideoCodec(out), 0);
        EXPECT_EQ(out.codecType, c.codecType);
        EXPECT_EQ(out.resolution.width, 640u);
        EXPECT_EQ(out.payload, 106u);
        EXPECT_EQ(out.fec, 1);
        EXPECT_EQ(out.dtFmtCap, 0x300000004ull);
        EXPECT_EQ(out.originBitRate, 5000u);
        // The whole set is replaced.
        EXPECT_FALSE(out.IsSet(VideoCodecParameters::kLineBdw));
        EXPECT_EQ(out.lineBdw, 0u);
    }
    {
        std::lock_guard<std::mutex> guard(Engine().lock);
        // Seven words, of which the fourth is the frame rate and the last three are bit rate,
        // protocol and profile.
        Engine().status = Le().U32(0).U32(1280).U32(720).U32(25).U32(1800).U32(2).U32(3);
    }
    VideoCodecParameters real;
    ASSERT_EQ(encoder.UpdateRealFromVideoCodec(real), 0);
    std::vector<int> bits;
    // Walks through bits 0 to 34, so the comparison also proves that no member beyond the five
    // expected ones is marked as set.
    for (int bit = 0; bit < 35; ++bit) {
        if (real.IsSet(bit)) {
            bits.push_back(bit);
        }
    }
    EXPECT_EQ(bits, (std::vector<int>{1, 4, 5, 15, 17}));
    EXPECT_EQ(real.bitRate, 1800u);
    EXPECT_EQ(real.protocol, 2u);
    EXPECT_EQ(real.profile, 3u);

    // Key frames and the remote loss.
    devices_test::Fence();
    Vctl::Reset();
    ScriptCodecEngine();
    encoder.FocreKeyFrame();
    const float lossRate = 2.5f;
    uint32_t fecInfo[2] = {0, 7};
    // The first word carries the bits of a float, so they are copied; an assignment would convert
    // 2.5 to the integer 2.
    std::memcpy(&fecInfo[0], &lossRate, 4);
    encoder.SetRemotePktLost(fecInfo);
    devices_test::Fence();
    std::vector<Request> fec = Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_ENC_FEC_PARAM);
    ASSERT_EQ(fec.size(), 1u);
    // The size is checked before the memcpy, which would otherwise read past the end of a short
    // body.
    ASSERT_EQ(Body(fec[0]).size(), 8u);
    VyraVideoFecParam sent{};
    std::memcpy(&sent, Body(fec[0]).data(), sizeof sent);
    EXPECT_EQ(sent.lossRate, 2.5f);
    EXPECT_EQ(sent.constLostNum, 7u); // the longest run of losses goes with the rate
    EXPECT_EQ(Vctl::RequestsOf(VYRA_VIDEO_MSG_ENC_FORCE_KEYFRAME).size(), 1u);
    EXPECT_NE(encoder.Print().find("ForceIframeCnt: 1"), std::string::npos) << encoder.Print();
    Close(encoder);
}

TEST_F(EncoderTest, EngineStatisticsFillTheCallersRecord)
{
    VideoEncoder &encoder = OpenEncoder();
    {
        std::lock_guard<std::mutex> guard(Engine().lock);
        // Each word gets its own value, so a field read from the wrong place shows up: word 0 is
        // 100, word 7 is 107 and word 17 is 117.
        Le words;
        for (uint32_t w = 0; w < 18; ++w) {
            words.U32(100 + w);
        }
        // Both halves of each 64-bit counter differ from counter to counter: the first is
        // 0x100000000 and the fourth 0x400000003. A cut to 32 bits or a shift by one counter would
        // be seen.
        for (uint64_t q = 0; q < 5; ++q) {
            words.U64(0x100000000ull * (q + 1) + q);
        }
        // The 0xFFFF beside 0x4321 catches a mean delay read as 32 bits instead of 16.
        words.U16(0x4321).U16(0xFFFF).U32(29).U32(30).U32(0);
        Engine().statistics = words;
        Engine().encParam = EncRecord(1, 0, 1280, 720, 25, 0, 2, 0, {});
        Engine().status = Le().U32(0).U32(0).U32(0).U32(24).U32(0).U32(0).U32(0);
    }
    VideoEncoderChrStatistics out{};
    ASSERT_EQ(encoder.GetChrEncStatistics(out), 0);
    EXPECT_EQ(out.imageWidth, 100u);
    EXPECT_EQ(out.imageHeight, 101u);
    // The target size and rate come from the parameter record, not from the statistics, so one
    // call to GetChrEncStatistics combines several engine answers.
    EXPECT_EQ(out.targetWidth, 1280u);
    EXPECT_EQ(out.targetHeight, 720u);
    EXPECT_EQ(out.targetFramerate, 25u);
    // 24 is the rate in the status record; the configured 25 must not be used here.
    EXPECT_EQ(out.encFramerate, 24u);
    EXPECT_EQ(out.keyRedundanceRate, 102u);
    EXPECT_EQ(out.encCurrentBitRateSet, 107u);
    EXPECT_EQ(out.sndFirFrameCount, 111u);
    EXPECT_EQ(out.currentChannelEncodeDelay, 115u);
    EXPECT_EQ(out.beforePreProcessFrmCnt, 116u);
    EXPECT_EQ(out.afterPreProcessFrmCnt, 117u);
    EXPECT_EQ(out.encFrameCounts, 0x100000000ull);
    EXPECT_EQ(out.redBytesOut, 0x400000003ull);
    EXPECT_EQ(out.channelEncodeOverTimeCnt, 0x500000004ull);
    EXPECT_EQ(out.meanEncodeDelay, 0x4321u);
    EXPECT_EQ(out.encOverTimeCnt, 29u);
    EXPECT_EQ(out.encDelayOverTimeCnt, 30u);
    // Taken from the sec word of the parameter record.
    EXPECT_EQ(out.secType, 2u);
    // The refusal's own result, 7, appears only in the log; the caller gets -1.
    Refuse(VYRA_VIDEO_MSG_ENCODER_GET_CHR_STATISTICS);
    EXPECT_EQ(encoder.GetChrEncStatistics(out), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoEncoderGetChrStatistics fail ret 7[96]."));
    Close(encoder);
}

TEST_F(EncoderTest, TheLoopToAPeerDecoderIsSwitchedOnAndOffThroughItsHandle)
{
    VideoEncoder &encoder = OpenEncoder();
    // The engine hands out loop handle 0x2a for the pair.
    Vctl::AnswerWith(VYRA_VIDEO_MSG_SET_LOOP_MODE, [](const Request &) {
        // A refused request gets the plain answer without a handle. Otherwise the reply body is
        // the one word 0x2a, which is the 42 in the expected "enable" calls.
        return Refused(VYRA_VIDEO_MSG_SET_LOOP_MODE) ? Answer(VYRA_VIDEO_MSG_SET_LOOP_MODE)
                                                     : Reply(VYRA_VIDEO_MSG_SET_LOOP_MODE, 0, Le().U32(0x2a));
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_SET_LOOP_START, [](const Request &) { return Answer(VYRA_VIDEO_MSG_SET_LOOP_START); });
    struct Step {
        const char *what;
        bool enable;
        uint32_t refused;  // 0: none
        int result;
        bool looping;
        std::vector<std::string> calls;  // "mode <enc> <dec> <mode>" and "enable <handle> <on>"
        const char *log;
    };
    // The steps share one encoder. Switching on sends the pairing and then enables handle 42;
    // switching off sends only the enable with 0 and forgets the handle, so the next switch-off
    // names 65535. A refused pairing stops before the enable, and a refused start leaves the
    // encoder not looping.
    const Step steps[] = {
        {"on", true, 0, 0, true, {"mode 96 7 0", "enable 42 1"}, "Set video loop enable = 1"},
        {"off", false, 0, 0, false, {"enable 42 0"}, "Set video loop enable = 0"},
        // After the switch-off the handle is gone: a refused switch-off names no loop.
        {"off refused", false, VYRA_VIDEO_MSG_SET_LOOP_START, -1, false, {"enable 65535 0"},
         "set stream loop enable failed"},
        {"pairing refused", true, VYRA_VIDEO_MSG_SET_LOOP_MODE, -1, false, {"mode 96 7 0"}, "set stream loop failed"},
        {"start refused", true, VYRA_VIDEO_MSG_SET_LOOP_START, -1, false, {"mode 96 7 0", "enable 42 1"},
         "set stream loop enable failed"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        devices_test::Fence();
        // Marks where this step's requests begin, so they can be picked out of the growing list
        // without a reset.
        const size_t before = Vctl::Requests().size();
        // Two steps expect the same message, "set stream loop enable failed"; with an old log the
        // last one would pass on the earlier step's line.
        media_test::Log().Clear();
        Refuse(VYRA_VIDEO_MSG_SET_LOOP_MODE, step.refused == VYRA_VIDEO_MSG_SET_LOOP_MODE);
        Refuse(VYRA_VIDEO_MSG_SET_LOOP_START, step.refused == VYRA_VIDEO_MSG_SET_LOOP_START);
        EXPECT_EQ(encoder.SetVideoLoop(7, step.enable), step.result);
        EXPECT_EQ(encoder.IsVideoLoop(), step.looping);
        devices_test::Fence();
        std::vector<std::string> calls;
        const std::vector<Request> requests = Vctl::Requests();
        for (size_t i = before; i < requests.size(); ++i) {
            const Request &r = requests[i];
            if (r.msgId == VYRA_VIDEO_MSG_SET_LOOP_MODE) {
                Bytes body = Body(r);
                calls.push_back("mode " + std::to_string(U32At(body, 0)) + " " + std::to_string(U32At(body, 4)) + " " +
                                std::to_string(U32At(body, 8)));
            } else if (r.msgId == VYRA_VIDEO_MSG_SET_LOOP_START) {
                // The loop handle travels in the request's sub field and the on/off flag in its
                // first parameter, unlike the pairing, which has its three words in the body.
                calls.push_back("enable " + std::to_string(devices_test::Sub(r)) + " " + std::to_string(P1(r)));
            }
        }
        EXPECT_EQ(calls, step.calls);
        EXPECT_TRUE(media_test::Log().Contains(step.log)) << step.log;
    }
    // The last step left this request refused; it is lifted before the encoder closes.
    Refuse(VYRA_VIDEO_MSG_SET_LOOP_START, false);
    Close(encoder);
}

TEST_F(EncoderTest, TheSnapshotQueueIsMadeOnceAndKeptUntilTheEncoderCloses)
{
    // The service's queue server, as its start makes it.
    ASSERT_NE(OsShmAdvancedQueueServerInit(("vencsnap" + std::to_string(getpid())).c_str()), nullptr);
    // The queue server has to be running before Snapshot can make a queue. Its name holds the
    // process id, so test processes running side by side do not share one.
    VideoEncoder &encoder = OpenEncoder();
    const uint32_t queue = encoder.Snapshot(0, 0);
    ASSERT_NE(queue, 0u);
    // The arguments differ from the first call on purpose: once the queue exists they do not lead
    // to a new one.
    EXPECT_EQ(encoder.Snapshot(5, 9), queue) << "asked again, the same queue";
    // One picture buffer of the largest class, ready to be written.
    QueueBuffer *picture = OsShmAdvancedMemAllocBuffer(queue, 0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(static_cast<int32_t>(picture->size), OsShmAdvancedBytes(14));
    // The first buffer is still held at this point, so a queue with room for one has nothing left
    // and returns null.
    EXPECT_EQ(OsShmAdvancedMemAllocBuffer(queue, 0), nullptr) << "the queue holds one picture";
    // The picture is given back before the encoder closes, because the queue it belongs to goes
    // away with the encoder.
    EXPECT_EQ(OsShmAdvancedMemFreeBuffer(picture), 0);
    Close(encoder);
    // The id no longer resolves after Close, so the queue belongs to the encoder and its users
    // must not keep the id longer.
    EXPECT_EQ(OsShmAdvancedGetQueByID(queue), nullptr);
    (void)OsShmAdvancedQueueDeinit(nullptr);
}

} // namespace
} // namespace codec_test
