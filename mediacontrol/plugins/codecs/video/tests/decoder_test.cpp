// The video decoder control and its manager against the stand-in video service: the engine
// records they send byte for byte, the parameter set kept per RTP payload type and the switch
// when the channel in front reports another payload, the virtual control, the loop, the
// re-creation request, the statistics and the real values, and the decoders' end when the
// manager is deregistered.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "codec_fixture.h"
#include "media_capability.h"
#include "media_config.h"
#include "media_module.h"
#include "media_sync_callback.h"
#include "mediaprocess_peer.h"
#include "vyra_om_config_client.h"
#include "vyra_om_config_server.h"
#include "vyra_om_cust_util.h"
#include "vyra_os_timer.h"
#include "vyra_test_fresh_process.h"
#include "vyra_test_temp_dir.h"
#include "vyra_test_wait.h"
#include "rtp_channel_config.h"
#include "rtp_channel_interface.h"
#include "rtp_channel_notify.h"
#include "video_codec_chr_statistics.h"
#include "video_codec_notify.h"
#include "video_decoder.h"
#include "video_decoder_manager.h"

namespace codec_test {
namespace {

// VideoDecoder::StreamTypeCode turns this stream type into 0, so a decoder made inside such a
// stream sends 0 as the seventh word of its record. A decoder opened straight from the manager has
// no stream and sends 3.
constexpr uint32_t kStreamVideoDec = 0x4020000;
// Several expected strings spell this number out, such as "param 200" and "decoderEngineNo 200",
// so a new value has to be carried into them too.
constexpr uint32_t kFirstDecoder = 200;

struct DecoderEngine {
    std::mutex lock;
    uint32_t nextDecoder = kFirstDecoder;
    Bytes status = Bytes(28, 0);
    Bytes statistics = Bytes(184, 0);
    Bytes capability = Bytes(508, 0);
};

// Created on first use and deliberately not deleted, so the state outlives the destructors of
// static objects and an answer handler can still reach it while the process ends.
DecoderEngine &Dec()
{
    static DecoderEngine *engine = new DecoderEngine;
    return *engine;
}

// Puts the numbering back to 200 and zeroes the records, which lets each test count on its first
// decoder being 200. ClearCalls does not call this, so decoders opened after it in the same test
// go on counting upwards.
void ResetDecoderEngine()
{
    std::lock_guard<std::mutex> guard(Dec().lock);
    Dec().nextDecoder = kFirstDecoder;
    Dec().status = Bytes(28, 0);
    Dec().statistics = Bytes(184, 0);
    Dec().capability = Bytes(508, 0);
}

// Installs an answer for the decoder requests. Where a reply carries data, the handler asks
// Refused first and falls back to Answer, which yields the refusal that the tests see as return
// value 7; the data is sent on success alone.
void ScriptDecoderEngine()
{
    Vctl::AnswerWith(VYRA_VIDEO_MSG_DEC_CREATE, [](const Request &) {
        if (Refused(VYRA_VIDEO_MSG_DEC_CREATE)) {
            return Answer(VYRA_VIDEO_MSG_DEC_CREATE);
        }
        std::lock_guard<std::mutex> guard(Dec().lock);
        // The post-increment hands out 200, then 201 and so on. A refused creation returns before
        // this line and uses up no number.
        return Reply(VYRA_VIDEO_MSG_DEC_CREATE, 0, Le().U32(Dec().nextDecoder++));
    });
    // These requests need no data in their reply, so one handler built on Answer serves them all,
    // refused or not.
    for (uint32_t id : {VYRA_VIDEO_MSG_DEC_DELETE, VYRA_VIDEO_MSG_SET_DEC_PARAM, VYRA_VIDEO_MSG_SET_DEC_PARAMEX,
                        VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE, VYRA_VIDEO_MSG_DEC_START, VYRA_VIDEO_MSG_DEC_STOP,
                        VYRA_VIDEO_MSG_SET_DEC_MOVE_STATE, VYRA_VIDEO_MSG_SET_LOOP_START}) {
        // The id is captured by value because the handler runs long after the loop variable is
        // gone.
        Vctl::AnswerWith(id, [id](const Request &) { return Answer(id); });
    }
    // On success the reply carries the loop handle 0x2a. The loop test meets it again as
    // LoopHandle() and, in decimal, as the 42 of the two loop-start requests.
    Vctl::AnswerWith(VYRA_VIDEO_MSG_SET_LOOP_MODE, [](const Request &) {
        return Refused(VYRA_VIDEO_MSG_SET_LOOP_MODE) ? Answer(VYRA_VIDEO_MSG_SET_LOOP_MODE)
                                                     : Reply(VYRA_VIDEO_MSG_SET_LOOP_MODE, 0, Le().U32(0x2a));
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_DECODER_GET_STATUS, [](const Request &) {
        if (Refused(VYRA_VIDEO_MSG_DECODER_GET_STATUS)) {
            return Answer(VYRA_VIDEO_MSG_DECODER_GET_STATUS);
        }
        std::lock_guard<std::mutex> guard(Dec().lock);
        return Reply(VYRA_VIDEO_MSG_DECODER_GET_STATUS, 0, Dec().status);
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS, [](const Request &) {
        if (Refused(VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS)) {
            return Answer(VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS);
        }
        std::lock_guard<std::mutex> guard(Dec().lock);
        return Reply(VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS, 0, Dec().statistics);
    });
    Vctl::AnswerWith(VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY, [](const Request &) {
        if (Refused(VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY)) {
            return Answer(VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY);
        }
        std::lock_guard<std::mutex> guard(Dec().lock);
        return Reply(VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY, 0, Dec().capability);
    });
    // Every entry's status: frame rate 29.97, bit rate = engine number, payload 96, profile 100.
    Vctl::AnswerWith(VYRA_VIDEO_MSG_DECODER_GET_ALL_STATUS, [](const Request &r) {
        // The first 16 bytes of the request are dropped and the rest is taken as a row of 32-byte
        // entries, each starting with the engine number that the decoder side wrote.
        Bytes body(r.data.begin() + 16, r.data.end());
        // Steps through whole entries, so a remainder shorter than 32 bytes is sent back as it
        // came and nothing is written past the end.
        for (size_t at = 0; at + 32 <= body.size(); at += 32) {
            uint32_t engine = U32At(body, at);
            float fps = 29.97f;
            uint32_t fpsBits = 0;
            // The frame rate travels as the bit pattern of a float, so it is copied bit by bit; a
            // numeric conversion would send 29 as an integer instead.
            std::memcpy(&fpsBits, &fps, 4);
            Bytes words = Le().U32(640).U32(360).U32(fpsBits).U32(engine).U32(29).U32(96).U32(100);
            // The seven words go in behind the engine number, which stays in place as the key of
            // the entry. With the engine number repeated as bit rate, the test with 33 streams can
            // tell whether each entry reached the set of its own stream.
            std::memcpy(&body[at + 4], words.data(), 28);
        }
        return Reply(VYRA_VIDEO_MSG_DECODER_GET_ALL_STATUS, 0, body);
    });
}

// Writes in the byte order of the host and checks no bounds: the four bytes from the offset on
// must lie inside the buffer.
void Put32At(Bytes &b, size_t at, uint32_t v)
{
    std::memcpy(&b[at], &v, 4);
}

// The short names under which DecoderCalls lists requests. A line is the name and a number, for
// example "param 200" for engine decoder 200 or "release 34" for queue 0x22. The statistics,
// capability and all-status requests have no name here; the tests look those up by id or check
// what comes back.
const std::map<uint32_t, std::string> &DecoderNames()
{
    static const std::map<uint32_t, std::string> names = {
        {VYRA_VIDEO_MSG_DEC_CREATE, "create"},       {VYRA_VIDEO_MSG_DEC_DELETE, "delete"},
        {VYRA_VIDEO_MSG_SET_DEC_PARAM, "param"},     {VYRA_VIDEO_MSG_SET_DEC_PARAMEX, "paramex"},
        {VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE, "queue"}, {VYRA_VIDEO_MSG_DEC_START, "start"},
        {VYRA_VIDEO_MSG_DEC_STOP, "stop"},           {VYRA_VIDEO_MSG_DESTROY_QUEUE, "release"},
        {VYRA_VIDEO_MSG_SET_DEC_MOVE_STATE, "antijitter"}, {VYRA_VIDEO_MSG_SET_LOOP_MODE, "loop"},
        {VYRA_VIDEO_MSG_SET_LOOP_START, "loop enable"},    {VYRA_VIDEO_MSG_GET_SNAPSHOT, "snapshot"},
        {VYRA_VIDEO_MSG_SET_ANNOTATION_STATUS, "annotation"}, {VYRA_VIDEO_MSG_DECODER_GET_STATUS, "status"},
    };
    return names;
}

// The list keeps the order in which the requests were made, and the tests compare it as a whole,
// so a surplus or a swapped request fails just as a missing one does.
std::vector<std::string> DecoderCalls()
{
    return Calls(DecoderNames());
}

// Forgets the recorded requests (and every refusal); the decoder state of the stand-in stays.
void ClearCalls()
{
    devices_test::Fence();
    // The same order as in SetUp: the shared codec script first, then the decoder's own answers on
    // top of it. ResetDecoderEngine is left out on purpose, so that open decoders keep their
    // numbers.
    ScriptCodecEngine();
    ScriptDecoderEngine();
}

// The 32-byte decoder record as the engine expects it.
Bytes DecRecord(uint32_t codec, uint32_t payload, uint32_t w, uint32_t h, uint32_t sec, uint32_t svc, uint32_t strm)
{
    // The order is engine codec type, payload, width, height, FEC, SVC flag, stream type code and
    // a closing zero word. A set with codec type 3, payload 96, FEC 2 and SVC outside a stream
    // thus reads 8, 96, 1920, 1080, 2, 1, 3, 0.
    return Le().U32(codec).U32(payload).U32(w).U32(h).U32(sec).U32(svc).U32(strm).U32(0);
}

// Returns the body of the newest request with this id, or an empty buffer if there was none.
// Comparing that with an expected record then fails as an ordinary expectation, where back() on an
// empty vector would be undefined.
Bytes DecLastBody(uint32_t id)
{
    devices_test::Fence();
    std::vector<Request> requests = Vctl::RequestsOf(id);
    return requests.empty() ? Bytes{} : Body(requests.back());
}

// Counts since the last ClearCalls. Comparing the count before and after a step shows that the
// step sent nothing, which the body of the last request alone could not show.
size_t DecCountOf(uint32_t id)
{
    devices_test::Fence();
    return Vctl::RequestsOf(id).size();
}

// The RTP channel in front of a decoder: it records the protocol updates it is asked for and
// tells its observers of payload changes as the channel does.
std::vector<uint8_t> g_protocolUpdates;

// Both the control in the stream and the RTP interface the decoder talks to. Most of the interface
// answers with neutral values; the working parts are UpdateVideoPro and RaisePayloadChanged.
class TestRtpControl : public MediaControl, public RtpInterface {
public:
    explicit TestRtpControl(IMedia &media) : MediaControl(media, 4) {}
    int OnStart(MediaStream *) override { return 0; }
    int OnStop(MediaStream *) override { return 0; }
    int OnCreate() override { return 0; }
    void OnDestroy() override {}
    void SetParam(Parameters &) override {}
    // The cast has to come before the conversion to void pointer. With two base classes the
    // RtpInterface part may lie at another address than the control, and a caller that casts the
    // void pointer back to RtpInterface would otherwise get a wrong one.
    void *Interfaces() override { return static_cast<RtpInterface *>(this); }

    void SetDirection(int) override {}
    void SetChannelType(int) override {}
    int RequestIframe() override { return 0; }
    int RequestFlowControl(uint32_t) override { return 0; }
    int UpdateParam(Parameters &) override { return 0; }
    int GetRtpParam(Parameters &) override { return 0; }
    int UpdateRealFromRtpChannel(RtpParametersImpl &) override { return 0; }
    std::unique_ptr<RtpParametersImpl> CreateRtpParam() override { return nullptr; }
    int UpdateCryptoInfoToRtpChannel(RtpParametersImpl &) override { return 0; }
    uint32_t GetBufferPoolQueue() override { return 0; }
    void SetUserParam(uint32_t, uint8_t, uint8_t, uint8_t) override {}
    // Notes the payload type and reports success. The re-creation test reads from the notes that
    // the decoder passed on its current payload, 96.
    int UpdateVideoPro(uint8_t payloadType) override
    {
        // The decoder asks under its media's lock: another thread cannot take it meanwhile.
        if (lockToCheck != nullptr) {
            bool taken = false;
            // The mutex is recursive, so a try_lock on the calling thread would succeed even
            // though that thread already holds it. A helper thread gives the true answer, and
            // joining it at once makes the read of the captured result well defined.
            std::thread([this, &taken] {
                taken = lockToCheck->try_lock();
                if (taken) {
                    // A mutex has to be released by the thread that took it, so this happens
                    // inside the helper; left locked, it would block the manager for good.
                    lockToCheck->unlock();
                }
            }).join();
            heldDuringUpdate = !taken;
        }
        g_protocolUpdates.push_back(payloadType);
        return 0;
    }
    int GetChrStatistics(RtpChrStatistics &) override { return 0; }
    uint8_t GetPayloadType() override { return 0; }

    void RaisePayloadChanged(uint8_t payload)
    {
        // The observers are copied under the subject's mutex and called after it is released, so a
        // callback may take locks of its own or change the list without disturbing this loop.
        std::vector<Observer<IMediaControl> *> observers;
        {
            std::lock_guard<std::recursive_mutex> guard(SubjectMutex());
            observers = GetObservers();
        }
        for (Observer<IMediaControl> *observer : observers) {
            // The subject keeps observers of different kinds in one list. The kind is the proof
            // that the static_cast below is valid; without the test another observer would be
            // called through the wrong class.
            if (observer->kind == RtpChannelNotify::kRtpChannelKind) {
                static_cast<RtpChannelNotify *>(observer)->RecvPayloadChanged(*this, payload);
            }
        }
    }
    // Null switches the check off. A test that sets it must clear it again before the lock it
    // points to goes away.
    std::recursive_mutex *lockToCheck = nullptr;
    // Starts as false, so an update that never arrives fails the expectation just like one made
    // without the lock.
    bool heldDuringUpdate = false;
};

// Registered under the type of the real RTP channel, so a stream that asks for a kChannelRtp
// control gets a TestRtpControl. The media creates its controls with new and deletes them in
// DestoryControl.
class TestRtpChannel : public Media {
public:
    TestRtpChannel() : Media(static_cast<int>(kChannelRtp), "TestRtpChannel") {}
    MediaControl *CreateControl(unsigned) override { return new TestRtpControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// A control of another media kind to wire a decoder to.
class PeerMedia : public Media {
public:
    // The type is what the decoder tells its peers apart by when queues are connected; the control
    // itself is the same for every kind.
    explicit PeerMedia(uint32_t type) : Media(static_cast<int>(type), "peer") {}
    MediaControl *CreateControl(unsigned) override { return new TestChannelControl(*this); }
    void DestoryControl(MediaControl &control) override { delete &control; }
};

// An observer of a decoder, as the video decode stream is.
class DecoderWatcher : public VideoDecoderNotify {
public:
    // Counts changes, not calls: a status repeated with changed as false leaves the counter alone.
    void RecvDecoderStatus(MediaControl &, bool changed) override { statuses += changed ? 1 : 0; }
    void RecvDecoderframeRequest(MediaControl &) override { ++keyFrames; }
    void RecvAuxAnnoCapReady() override { ++annotations; }
    int statuses = 0;
    int keyFrames = 0;
    int annotations = 0;
};

// Each test gets its own initialized media service with the decoder manager, an RTP channel and a
// stream group registered. Both medias and the group are held by raw pointer and are not deleted
// here; they end through Shutdown, or in one test through ForceRelease.
class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Capturing starts before anything else, because many tests look for messages of the
        // decoder in the captured log.
        media_test::CaptureLog();
        ScriptCodecEngine();
        ResetDecoderEngine();
        ScriptDecoderEngine();
        InitParameters init{"RedarOdeDivOra", "MCQ"};
        ASSERT_EQ(MediaStartInitializer(init), 0);
        // The medias can be registered only after the initializer has succeeded, and a stream can
        // create its controls only once the medias for them are there.
        manager_ = new VideoDecoderManager;
        Media::RegisterMedia(*manager_, Parameters());
        channel_ = new TestRtpChannel;
        Media::RegisterMedia(*channel_, Parameters());
        group_ = new media_test::TestGroup(static_cast<int>(kStreamVideoDec), 64);
        ASSERT_EQ(MediaStreamGroup::RegisterGroup(*group_), 0);
        g_protocolUpdates.clear();
        // Drops whatever the registration may have sent, so that a test's first DecoderCalls
        // starts from an empty list.
        ClearCalls();
    }
    void TearDown() override
    {
        // Streams hold controls of the channel and of the manager, so the group goes first and the
        // two medias that own the controls follow.
        group_->Shutdown();
        channel_->Shutdown();
        // The deregistration test has already ended the manager. The registry is therefore asked
        // first and the pointer merely compared, since it may no longer point to an object.
        if (IMedia::GetMedia(static_cast<int>(kMediaVideoDec)) == manager_) {
            manager_->Shutdown();
        }
        // Takes back refusals with which a test may have ended, so they do not reach into the next
        // one.
        for (uint32_t id : {VYRA_VIDEO_MSG_DEC_CREATE, VYRA_VIDEO_MSG_SET_DEC_PARAM, VYRA_VIDEO_MSG_SET_LOOP_MODE,
                            VYRA_VIDEO_MSG_SET_LOOP_START, VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS}) {
            Refuse(id, false);
        }
        EXPECT_EQ(MediaStartUnInitializer(), 0);
    }

    // Device id 0 gives a decoder with an engine behind it, kMediaVideoDec a virtual one. A gtest
    // ASSERT cannot stand here, as it needs a function returning void. The control belongs to the
    // manager and is ended with CloseSelf.
    VideoDecoder &OpenDecoder(unsigned deviceId = 0)
    {
        MediaControl *control = manager_->OpenControl(deviceId);
        EXPECT_NE(control, nullptr);
        return *static_cast<VideoDecoder *>(control);
    }
    // Settings take the way of the application: JSON into a parameter object made by the decoder,
    // then SetCodecParam. Just the members named in the JSON count as set, and that decides the
    // path: a payload addresses one set, a window handle alone the extended record, neither of
    // them all sets.
    static int Apply(VideoDecoder &decoder, const std::string &json)
    {
        std::unique_ptr<Parameters> params = decoder.CreateParam();
        EXPECT_EQ(params->FromString(json), 0) << json;
        return decoder.SetCodecParam(*params);
    }

    VideoDecoderManager *manager_ = nullptr;
    TestRtpChannel *channel_ = nullptr;
    media_test::TestGroup *group_ = nullptr;
};

TEST_F(DecoderTest, EngineDecoderTypesAndStreamTypeCodes)
{
    struct Case {
        int32_t codec, device, engine;
    };
    // Each row is codec type, device type and expected engine type. The codec type decides: 0
    // gives 9 with device 1 as well as with 2, the types 2 and 3 share 8, and 4 and 7 share 11. A
    // result of -1 marks a type for which the engine has no decoder.
    const Case types[] = {{0, 1, 9}, {0, 2, 9}, {1, 2, 7}, {3, 1, 8}, {2, 3, 8},  {4, 2, 11},
                          {7, 2, 11}, {5, 1, 12}, {8, 1, -1}, {9, 1, -1}, {-1, 1, -1}};
    for (const Case &c : types) {
        EXPECT_EQ(VideoDecoder::EngineCodecType(c.codec, c.device), c.engine) << c.codec << "/" << c.device;
    }
    // Two stream types map to 0, two to 1 and one to 2. The last two rows show the fallback: a
    // type outside the list, zero included, gives 3.
    const std::pair<uint32_t, uint32_t> streams[] = {{0x4020000, 0}, {0x41e0000, 0}, {0x4040000, 1}, {0x4060000, 1},
                                                    {0x4160000, 2}, {0x4010000, 3}, {0, 3}};
    for (const auto &s : streams) {
        EXPECT_EQ(VideoDecoder::StreamTypeCode(s.first), s.second) << std::hex << s.first;
    }

    // Each codec type reaches the engine as its record; MJPEG is refused without a request.
    VideoDecoder &decoder = OpenDecoder();
    EXPECT_EQ(decoder.GetEngineNo(), kFirstDecoder);
    // The last word of the expected record is 3 because this decoder was opened from the manager
    // and belongs to no stream.
    EXPECT_EQ(Apply(decoder, R"({"codecType": 3, "codecDeviceType": 1, "payload": 96, "fec": 2, "isSvc": true,
                                 "resolution": {"width": 1920, "height": 1080}})"),
              0);
    EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAM), DecRecord(8, 96, 1920, 1080, 2, 1, 3));
    // With neither payload nor window given, the new codec type is merged into the existing set.
    // Payload, size and SVC flag survive from the call before, while the FEC of 2 is sent as 0 for
    // this codec.
    EXPECT_EQ(Apply(decoder, R"({"codecType": 0})"), 0);
    EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAM), DecRecord(9, 96, 1920, 1080, 0, 1, 3)) << "H.263: no FEC";
    const size_t sent = DecCountOf(VYRA_VIDEO_MSG_SET_DEC_PARAM);
    EXPECT_EQ(Apply(decoder, R"({"codecType": 8})"), -1);
    EXPECT_TRUE(media_test::Log().Contains("Unkown codec type 8"));
    // The unchanged count proves that the type was turned down before a request was built, so the
    // engine keeps its last valid record.
    EXPECT_EQ(DecCountOf(VYRA_VIDEO_MSG_SET_DEC_PARAM), sent);
    // Here the codec type is a valid one and the engine itself says no, so the -1 comes from the
    // reply and the log carries its code 0x7.
    Refuse(VYRA_VIDEO_MSG_SET_DEC_PARAM);
    EXPECT_EQ(Apply(decoder, R"({"codecType": 1})"), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoDecoderSetParam error:ret[0x7], decoderEngineNo 200."));
    // Once the engine decoder is gone the control neither starts nor reports statistics.
    decoder.OnDestroy();
    EXPECT_EQ(decoder.GetEngineNo(), VideoDecoder::kNone);
    // The missing engine number is noticed before the stream is used, which is why a null stream
    // is enough here.
    EXPECT_EQ(decoder.OnStart(nullptr), -1);
    EXPECT_TRUE(media_test::Log().Contains("Not found decoder engineNo."));
    VideoDecoderChrStatistics none{};
    EXPECT_EQ(decoder.GetChrDecStatistics(none), -1);
    EXPECT_TRUE(media_test::Log().Contains("Decoder has not been open."));
    decoder.CloseSelf();
}

TEST_F(DecoderTest, OneSetPerPayloadAndTheChannelsPayloadChangeSwitchesIt)
{
    MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(kStreamVideoDec));
    ASSERT_NE(stream, nullptr);
    // The channel is created before the decoder so that it stands in front of it in the stream.
    // The decoder finds its channel as the previous control, and without that neither payload
    // changes nor re-creation requests would connect the two.
    auto *rtp = static_cast<TestRtpControl *>(stream->CreateControl(static_cast<int>(kChannelRtp), 0u));
    ASSERT_NE(rtp, nullptr);
    auto *decoder = static_cast<VideoDecoder *>(stream->CreateControl(static_cast<int>(kMediaVideoDec), 0u));
    ASSERT_NE(decoder, nullptr);
    ASSERT_EQ(stream->PrevControl(*decoder), rtp);

    EXPECT_EQ(decoder->OnStart(stream), -1) << "no set yet";
    EXPECT_TRUE(media_test::Log().Contains("Decoder param not set."));
    ClearCalls();

    // 96 becomes current and reaches the engine; 98 is only stored.
    EXPECT_EQ(Apply(*decoder, R"({"codecType": 1, "codecDeviceType": 2, "payload": 96, "fec": 1,
                                  "resolution": {"width": 1280, "height": 720}})"),
              0);
    EXPECT_EQ(Apply(*decoder, R"({"codecType": 4, "codecDeviceType": 2, "payload": 98, "fec": 2})"), 0);
    // Two sets were applied but one request was sent: the first set becomes current and goes out,
    // a set for another payload waits until a switch.
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"param 200"}));
    // Codec type 1 becomes engine type 7, and the stream type code is 0 because this decoder lives
    // in a decode stream.
    EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAM), DecRecord(7, 96, 1280, 720, 1, 0, 0));
    ASSERT_EQ(decoder->ParamSets().size(), 2u);
    EXPECT_EQ(decoder->Current()->payload, 96u);

    ASSERT_EQ(decoder->OnStart(stream), 0);
    EXPECT_EQ(decoder->ControlStatus(), IMediaControl::CONTROL_RUNNING);
    ClearCalls();

    // The channel reports 98: the stored set (which began as a copy of 96's) goes to the engine.
    rtp->RaisePayloadChanged(98);
    EXPECT_EQ(decoder->Current()->payload, 98u);
    // The 98 set named no resolution, yet 1280 by 720 arrives, taken over from the 96 set. Its own
    // codec type 4 shows as engine type 11 and its FEC as 2.
    EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAM), DecRecord(11, 98, 1280, 720, 2, 0, 0));
    // A payload without a set, the current one again, and a 32-bit value whose low byte is 96.
    rtp->RaisePayloadChanged(100);
    rtp->RaisePayloadChanged(98);
    // 96 + 256 is 352, whose low byte is 0x60, that is 96. Cut down to eight bits it would wrongly
    // match the stored set and switch back to it.
    decoder->SwitchPayload(96 + 256);
    EXPECT_EQ(decoder->Current()->payload, 98u);
    // Still the single request of the switch to 98: an unknown payload, a repeated one and one out
    // of range must not disturb a running decoder.
    EXPECT_EQ(DecCountOf(VYRA_VIDEO_MSG_SET_DEC_PARAM), 1u);
    decoder->SwitchPayload(96);
    EXPECT_EQ(decoder->Current()->payload, 96u);
    EXPECT_EQ(DecCountOf(VYRA_VIDEO_MSG_SET_DEC_PARAM), 2u);

    // A second set for the current payload replaces it at once and inherits its FEC.
    EXPECT_EQ(Apply(*decoder, R"({"payload": 96, "resolution": {"width": 640, "height": 360}})"), 0);
    // The count stays at two, since the old set for 96 is removed when the new one goes in.
    ASSERT_EQ(decoder->ParamSets().size(), 2u);
    EXPECT_EQ(decoder->ParamSets().back()->payload, 96u) << "the new set is appended";
    // Current has to move to the new object; the set it pointed to before has just been taken out
    // of the list.
    EXPECT_EQ(decoder->Current(), decoder->ParamSets().back().get());
    // The JSON names no codec and no FEC, so engine type 7 and FEC 1 come from the replaced set
    // while the size is the new one.
    EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAM), DecRecord(7, 96, 640, 360, 1, 0, 0));
    EXPECT_TRUE(decoder->Current()->IsSet(VideoCodecParameters::kFec));

    // A window handle alone: only the extended record, no stored set changes. A handle that is
    // no 32-bit window id is not taken.
    ClearCalls();
    // 4294967296 is 2 to the power of 32, one more than a 32-bit handle can hold. Cut down it
    // would become 0, so it is ignored and the call goes on as if no window had been named.
    EXPECT_EQ(Apply(*decoder, R"({"winHandle": 4294967296})"), 0);
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"param 200"})) << "merged as a set without a window";
    ClearCalls();
    EXPECT_EQ(Apply(*decoder, R"({"winHandle": 123456789, "isSupportWindowOutput": true})"), 0);
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"paramex 200"}));
    // The extended record has two words, the window handle and the flag for window output.
    EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAMEX), Bytes(Le().U32(123456789).U32(1)));
    // The handle goes straight to the engine; a later resend of the current set therefore does not
    // carry it.
    EXPECT_EQ(decoder->Current()->winHandle, 0u);
    Refuse(VYRA_VIDEO_MSG_SET_DEC_PARAMEX);
    EXPECT_EQ(Apply(*decoder, R"({"winHandle": 5})"), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoDecoderSetParamEx error:ret[0x7], decoderEngineNo 200."));
    Refuse(VYRA_VIDEO_MSG_SET_DEC_PARAMEX, false);

    // Neither payload nor window: merged into every set, the current one resent.
    ClearCalls();
    EXPECT_EQ(Apply(*decoder, R"({"resolution": {"width": 3840, "height": 2160}})"), 0);
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"param 200"}));
    EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAM), DecRecord(7, 96, 3840, 2160, 1, 0, 0));
    // The 98 set is checked as well: a merge that reached just the current set would bring back
    // the old size at the next switch.
    for (const auto &set : decoder->ParamSets()) {
        EXPECT_EQ(set->resolution.width, 3840u);
    }

    // The current set as a fresh set of its main members.
    VideoCodecParameters out;
    // The FEC mark comes along, whereas the device type was set on the decoder but is not handed
    // over. A reader of the copy has to go by IsSet and not assume that every member was filled.
    ASSERT_EQ(decoder->UpdateFromVideoCodec(out), 0);
    EXPECT_EQ(out.payload, 96u);
    EXPECT_EQ(out.resolution.width, 3840u);
    EXPECT_TRUE(out.IsSet(VideoCodecParameters::kFec));
    EXPECT_FALSE(out.IsSet(VideoCodecParameters::kCodecDeviceType));

    // The engine asks to re-create: the channel derives the protocol of the current payload.
    rtp->lockToCheck = &manager_->GetLock();
    manager_->RecvDecoderRecreateReq(kFirstDecoder);
    EXPECT_EQ(g_protocolUpdates, (std::vector<uint8_t>{96}));
    EXPECT_TRUE(rtp->heldDuringUpdate);
    rtp->lockToCheck = nullptr;
    EXPECT_TRUE(media_test::Log().Contains("recv dec 200 recreate success."));
    // No decoder has the number 999, so the request ends in the manager and the channel is not
    // asked a second time.
    manager_->RecvDecoderRecreateReq(999);
    EXPECT_EQ(g_protocolUpdates.size(), 1u);

    ClearCalls();
    EXPECT_EQ(decoder->OnStop(stream), 0);
    // A second stop is no error: it returns 0 with a log entry, and the list below shows that the
    // engine is asked to stop once.
    EXPECT_EQ(decoder->OnStop(stream), 0);
    EXPECT_TRUE(media_test::Log().Contains("Decoder has been stop."));
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"stop 200"}));
    EXPECT_EQ(decoder->ParamSets().size(), 2u) << "the sets stay";
    group_->DestoryStream(stream->StreamId());
}

TEST_F(DecoderTest, QueuesAreWiredByPeerKind)
{
    VideoDecoder &decoder = OpenDecoder();
    MediaControl *rtp = channel_->OpenControl(0);
    ASSERT_NE(rtp, nullptr);
    // The two peers differ just in their media type, and that type makes the decoder keep a queue
    // as whiteboard queue or as auxiliary channel queue.
    auto *whiteboard = new PeerMedia(0x1070000);
    Media::RegisterMedia(*whiteboard, Parameters());
    auto *aux = new PeerMedia(0x3010000);
    Media::RegisterMedia(*aux, Parameters());
    MediaControl *wb = whiteboard->OpenControl(0);
    MediaControl *auxControl = aux->OpenControl(0);
    ClearCalls();

    std::vector<unsigned> one{0x11};
    // An RTP channel has to hand over two queues. With one, nothing is stored and the input queue
    // stays at kNone.
    decoder.ConnectQueue(one, *rtp);
    EXPECT_TRUE(media_test::Log().Contains("queue num not correct! given:1, need:2"));
    EXPECT_EQ(decoder.InputQueueId(), VideoDecoder::kNone);
    Refuse(VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE);
    std::vector<unsigned> two{0x21, 0x22};
    // The input queue is stored before the engine is asked, the second one after it has agreed.
    // That is why a refusal leaves 0x21 in place but the second queue at kNone.
    decoder.ConnectQueue(two, *rtp);
    EXPECT_EQ(decoder.InputQueueId(), 0x21u) << "kept although refused";
    EXPECT_EQ(decoder.SecondQueueId(), VideoDecoder::kNone);
    EXPECT_TRUE(media_test::Log().Contains("Connect queueId 0x21 failed, decoderEngineNo 200, ret 0x7."));
    Refuse(VYRA_VIDEO_MSG_SET_DEC_QUE_HANDLE, false);
    decoder.ConnectQueue(two, *rtp);
    EXPECT_EQ(decoder.SecondQueueId(), 0x22u);
    // An empty list from any peer changes nothing.
    std::vector<unsigned> empty;
    // The RTP channel takes part too: after its two queues are connected, an empty list must
    // neither clear them nor raise a request.
    for (MediaControl *peer : {wb, auxControl, rtp}) {
        decoder.ConnectQueue(empty, *peer);
    }
    EXPECT_EQ(decoder.WbQueueId(), 0u);
    EXPECT_EQ(decoder.AuxChannelQueueId(), 0u);
    std::vector<unsigned> auxQueue{0x31};
    decoder.ConnectQueue(auxQueue, *auxControl);
    EXPECT_EQ(decoder.AuxChannelQueueId(), 0x31u);
    // The two requests are the refused and the repeated connection of the RTP queues. The
    // auxiliary queue is just remembered in the control and not reported to the engine.
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"queue 200", "queue 200"}));

    // Without a whiteboard queue the default snapshot has nowhere to go.
    EXPECT_EQ(decoder.Snapshot(0xFFFFFFFF, 1), -1);
    EXPECT_TRUE(media_test::Log().Contains("Not found  queueId"));
    EXPECT_EQ(decoder.Snapshot(0x51, 3), 0);
    // The queue of the last snapshot is remembered, because SetAnnotStatus gives it back when the
    // annotation is switched off.
    EXPECT_EQ(decoder.AnnotationQueueId(), 0x51u);
    const Bytes snap = DecLastBody(VYRA_VIDEO_MSG_GET_SNAPSHOT);
    ASSERT_EQ(snap.size(), 280u);
    EXPECT_EQ(U32At(snap, 0), kFirstDecoder);
    EXPECT_EQ(U32At(snap, 4), 2u);
    // Behind the two leading words the 280-byte request is zero throughout, so no uninitialized
    // memory goes to the engine.
    EXPECT_EQ(Bytes(snap.begin() + 8, snap.end()), Bytes(272, 0));
    (void)wb;

    // The end: the engine decoder deleted, then every queue given back.
    ClearCalls();
    decoder.CloseSelf();
    // Queues are listed in decimal: 34 is the second queue 0x22, 33 the input queue 0x21 and 49
    // the auxiliary queue 0x31. The engine decoder goes first, so it is gone before the queues it
    // reads from are released.
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"delete 200", "release 34", "release 33", "release 49"}));
    // Controls are closed before the media that created them is shut down, as it is the media that
    // deletes them.
    wb->CloseSelf();
    auxControl->CloseSelf();
    rtp->CloseSelf();
    whiteboard->Shutdown();
    aux->Shutdown();
}

TEST_F(DecoderTest, AVirtualDecoderAsksTheEngineForNothingButCreateAndDelete)
{
    // Passing the media type itself as device id is what makes the control virtual.
    VideoDecoder &decoder = OpenDecoder(kMediaVideoDec);
    EXPECT_TRUE(decoder.IsVirtual());
    MediaControl *rtp = channel_->OpenControl(0);
    ClearCalls();
    VideoCodecParameters out;
    std::vector<unsigned> two{1, 2};
    // The calls below report success without doing anything, so a caller can treat a virtual
    // decoder like a real one.
    EXPECT_EQ(Apply(decoder, R"({"codecType": 1, "payload": 96})"), 0);
    EXPECT_EQ(decoder.OnStart(nullptr), 0);
    EXPECT_EQ(decoder.OnStop(nullptr), 0);
    decoder.ConnectQueue(two, *rtp);
    EXPECT_EQ(decoder.UpdateRealFromVideoCodec(out), 0);
    EXPECT_EQ(decoder.SetMediaPictureMode(true), 0);
    EXPECT_EQ(decoder.SetVideoLoop(3, true), 0);
    EXPECT_EQ(decoder.Snapshot(0xFFFFFFFF, 0), 0);
    EXPECT_EQ(decoder.SetAnnotStatus(1, false), 0);
    EXPECT_EQ(DecoderCalls(), std::vector<std::string>{});
    // Even the parameter set is not stored, although Apply returned 0.
    EXPECT_TRUE(decoder.ParamSets().empty());
    EXPECT_FALSE(media_test::Log().Contains("Not found  queueId"));
    decoder.CloseSelf();
    // The engine decoder made when it was opened is deleted with it.
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"delete 200", "release 4294967295", "release 4294967295"}));
    rtp->CloseSelf();
}

TEST_F(DecoderTest, LoopPictureModeAndAnnotation)
{
    VideoDecoder &decoder = OpenDecoder();
    ClearCalls();
    // The first argument leads the request, followed by the engine number and a 1 for on. The
    // handle in the reply is then used to start the loop.
    EXPECT_EQ(decoder.SetVideoLoop(7, true), 0);
    EXPECT_TRUE(decoder.IsVideoLoop());
    EXPECT_EQ(decoder.LoopHandle(), 0x2au);
    const Bytes mode = DecLastBody(VYRA_VIDEO_MSG_SET_LOOP_MODE);
    EXPECT_EQ(Bytes(mode.begin(), mode.begin() + 12), Bytes(Le().U32(7).U32(kFirstDecoder).U32(1)));
    EXPECT_EQ(decoder.SetVideoLoop(7, false), 0);
    EXPECT_FALSE(decoder.IsVideoLoop());
    // Zero means no loop. The handle is cleared after it has served to switch the loop off, as the
    // second entry below shows.
    EXPECT_EQ(decoder.LoopHandle(), 0u);
    std::vector<std::string> enables;
    for (const Request &r : Vctl::RequestsOf(VYRA_VIDEO_MSG_SET_LOOP_START)) {
        enables.push_back(std::to_string(devices_test::Sub(r)) + " " + std::to_string(P1(r)));
    }
    // Sub-number and first parameter of each start request: handle 0x2a, which is 42, switched on
    // and then off again.
    EXPECT_EQ(enables, (std::vector<std::string>{"42 1", "42 0"}));
    Refuse(VYRA_VIDEO_MSG_SET_LOOP_MODE);
    // Without a handle there is nothing to start, so a refused mode request has to leave the loop
    // marked as off.
    EXPECT_EQ(decoder.SetVideoLoop(7, true), -1);
    EXPECT_FALSE(decoder.IsVideoLoop());
    EXPECT_TRUE(media_test::Log().Contains("set stream loop failed"));

    EXPECT_EQ(decoder.SetMediaPictureMode(true), 0);
    EXPECT_TRUE(media_test::Log().Contains("Set video decoder antiJitter success, decoderEngineNo 200."));
    Refuse(VYRA_VIDEO_MSG_SET_DEC_MOVE_STATE);
    EXPECT_EQ(decoder.SetMediaPictureMode(false), -1);
    EXPECT_TRUE(media_test::Log().Contains("Set video decoder antiJitter success error:ret[7], decoderEngineNo 200"));
    Refuse(VYRA_VIDEO_MSG_SET_DEC_MOVE_STATE, false);

    // Switching the annotation off gives back the snapshot queue of the last snapshot.
    ASSERT_EQ(decoder.Snapshot(0x66, 0), 0);
    ClearCalls();
    EXPECT_EQ(decoder.SetAnnotStatus(2, false), 0);
    // 102 is the snapshot queue 0x66. It is released before the engine is told about the
    // annotation, and the 2 is the first argument of the call.
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"release 102", "annotation 2"}));
    decoder.CloseSelf();
}

TEST_F(DecoderTest, StatusObserversAndRealValues)
{
    VideoDecoder &decoder = OpenDecoder();
    DecoderWatcher watcher;
    watcher.Listen(decoder);
    ASSERT_EQ(Apply(decoder, R"({"codecType": 3, "payload": 96})"), 0);
    manager_->RecvDecodeStatus(kFirstDecoder, VideoDecodeStatus{1280, 720, 0, 1}, 25);
    // Engine number 555 belongs to no decoder. The manager drops the notification, and the count
    // of 1 below proves that it did not reach this one.
    manager_->RecvDecodeStatus(555, VideoDecodeStatus{1, 1, 0, 1}, 1);
    manager_->RecvKeyFrameRequest(kFirstDecoder);
    manager_->RecvKeyFrameRequest(kFirstDecoder);
    decoder.RecvAuxAnnoCapReady();
    EXPECT_EQ(watcher.statuses, 1);
    EXPECT_EQ(watcher.keyFrames, 2);
    EXPECT_EQ(watcher.annotations, 1);
    // The decoder keeps its own count next to telling its observers, so it is right even when
    // nobody listens.
    EXPECT_EQ(decoder.KeyFrameRequestCount(), 2u);
    EXPECT_EQ(decoder.DecodedFrameRate(), 25u);
    VideoResolution size{};
    decoder.GetDecodeResolution(size);
    EXPECT_EQ(size.width, 1280u);

    // The resolution is the notification's, the frame rate the status's, truncated; H.264 by profile.
    struct Case {
        // The engine reports H.264 as one type, so the codec type is told from the profile: 66
        // gives 1, while 77 and 100 give 3.
        uint32_t profile;
        int32_t codec;
    };
    for (const Case c : {Case{66, 1}, Case{100, 3}, Case{77, 3}}) {
        float fps = 29.97f;
        uint32_t bits = 0;
        std::memcpy(&bits, &fps, 4);
        {
            std::lock_guard<std::mutex> guard(Dec().lock);
            // Width, height, frame rate as float bits, bit rate, one more number, payload and
            // profile. Size and payload differ on purpose from what the decoder knows, so the
            // expectations show which source each value comes from.
            Dec().status = Le().U32(1920).U32(1080).U32(bits).U32(4096).U32(29).U32(98).U32(c.profile);
        }
        VideoCodecParameters out;
        ASSERT_EQ(decoder.UpdateRealFromVideoCodec(out), 0);
        // 1280 was sent by the notification above; the status record says 1920 and is passed over
        // for the size.
        EXPECT_EQ(out.resolution.width, 1280u);
        // 29.97 becomes 29, cut off and not rounded up to 30.
        EXPECT_EQ(out.frameRate, 29u);
        EXPECT_EQ(out.bitRate, 4096u);
        // The payload is the one the engine reports, 98, not the 96 of the current set.
        EXPECT_EQ(out.payload, 98u);
        EXPECT_EQ(out.profile, c.profile);
        EXPECT_EQ(out.codecType, c.codec) << c.profile;
    }
    Refuse(VYRA_VIDEO_MSG_DECODER_GET_STATUS);
    VideoCodecParameters out;
    EXPECT_EQ(decoder.UpdateRealFromVideoCodec(out), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoDecoderGetstatus failed:0x7."));
    Refuse(VYRA_VIDEO_MSG_DECODER_GET_STATUS, false);
    // The watcher lives on the stack of this test, so it leaves the decoder's list before either
    // of them ends.
    watcher.Quit(decoder);
    decoder.CloseSelf();
}

// These three write 32, 16 and 64 bits in the host's byte order at a byte offset, without a bounds
// check. The offset has to leave room for the whole value.
void DecPut32(Bytes &b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void DecPut16(Bytes &b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void DecPut64(Bytes &b, size_t at, uint64_t v) { std::memcpy(&b[at], &v, 8); }

TEST_F(DecoderTest, StatisticsMapTheEngineRecordAndDividePerPeriod)
{
    VideoDecoder &decoder = OpenDecoder();
    ASSERT_EQ(Apply(decoder, R"({"codecType": 1, "payload": 96, "fec": 2})"), 0);
    Bytes s(184, 0);
    // The ten leading words get the value offset plus one: 1, 5, 9 up to 37. Since nearly every
    // field carries a number of its own, a field read from a wrong offset shows up in the
    // comparison.
    for (size_t at = 0; at < 40; at += 4) {
        DecPut32(s, at, static_cast<uint32_t>(at + 1));
    }
    DecPut64(s, 40, 3000);  // received frames
    DecPut64(s, 48, 6000);  // decoded frames
    DecPut64(s, 56, 77);
    DecPut64(s, 64, 78);
    DecPut64(s, 72, 79);
    DecPut32(s, 80, 80);
    DecPut64(s, 88, 88);
    DecPut64(s, 96, 96);
    DecPut64(s, 104, 104);
    DecPut64(s, 112, 112);
    DecPut64(s, 120, 120);
    DecPut16(s, 128, 0x1280);
    DecPut16(s, 130, 0x1300);
    DecPut32(s, 132, 132);
    DecPut32(s, 136, 136);
    DecPut32(s, 144, 144);
    DecPut32(s, 148, 148);
    // The three counters at 152, 160 and 168 are added up for decOverCountDuration: 300 + 300 +
    // 300 = 900, and 900 / 300 = 3. The value at 176 is a time and gives decOverTimeDuration, here
    // also 900 / 300 = 3.
    DecPut64(s, 152, 300);
    DecPut64(s, 160, 300);
    DecPut64(s, 168, 300);
    DecPut64(s, 176, 900);
    {
        std::lock_guard<std::mutex> guard(Dec().lock);
        Dec().statistics = s;
    }
    // No period configured: 300.
    VideoDecoderChrStatistics out{};
    ASSERT_EQ(decoder.GetChrDecStatistics(out), 0);
    // In order of the output structure, not of the engine record. 20 and 10 are the decoded and
    // received frames per second, 6000 / 300 and 3000 / 300, and the 2 behind them is the FEC of
    // the decoder's current set.
    const uint32_t words[16] = {1, 5, 0x1280, 21, 9, 13, 17, 25, 136, 29, 33, 20, 10, 2, 148, 144};
    EXPECT_EQ(std::memcmp(&out, words, sizeof words), 0);
    const uint64_t longs[19] = {3000, 6000, 77, 80, 78, 79, 0x1300, 132, 88, 96, 104, 112, 120,
                                300,  300,  300, 900, 3, 3};
    // The sixteen words take 64 bytes and the 64-bit values follow right behind. Comparing raw
    // memory fixes the layout itself, so a member added or moved in the structure breaks this
    // test.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t *>(&out) + 64, longs, sizeof longs), 0);

    // The second read divides what came since the first; a counter that went back wraps.
    DecPut64(s, 40, 3600);
    DecPut64(s, 48, 5700);
    DecPut64(s, 176, 1200);
    {
        std::lock_guard<std::mutex> guard(Dec().lock);
        Dec().statistics = s;
    }
    ASSERT_EQ(decoder.GetChrDecStatistics(out), 0);
    // 3600 - 3000 = 600 frames in 300 seconds give 2.
    EXPECT_EQ(out.recvFrameRateDuration, 2u);
    // 5700 - 6000 is negative and wraps in unsigned 64-bit arithmetic. The quotient is then cut to
    // 32 bits, and the test expects exactly this result, not zero.
    EXPECT_EQ(out.decFrameRateDuration, static_cast<uint32_t>((5700ull - 6000ull) / 300ull));
    EXPECT_EQ(out.decOverTimeDuration, 1u);
    // The three counters behind this value did not change since the first read, so the difference
    // is 0 although their sum is still 900.
    EXPECT_EQ(out.decOverCountDuration, 0u);
    EXPECT_TRUE(media_test::Log().Contains("m_rcvFrameCounts 3600, m_decFrameCounts 5700, m_decOverTime 1200, m_decOverCnt 900"));

    Refuse(VYRA_VIDEO_MSG_DECODER_GET_CHR_STATISTICS);
    EXPECT_EQ(decoder.GetChrDecStatistics(out), -1);
    EXPECT_TRUE(media_test::Log().Contains("VyraVideoDecoderGetChrStatistics fail ret 7[200]."));
    decoder.CloseSelf();
}

TEST_F(DecoderTest, RealValuesOfManyStreamsGoInRequestsOf32)
{
    std::map<uint32_t, VideoCodecParameters *> sets;
    std::vector<std::unique_ptr<VideoCodecParameters>> owned;
    std::vector<MediaStream *> streams;
    // 33 is one more than fits in a request, the smallest number that forces a second one.
    for (int i = 0; i < 33; ++i) {
        MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(kStreamVideoDec));
        ASSERT_NE(stream, nullptr);
        ASSERT_NE(stream->CreateControl(static_cast<int>(kMediaVideoDec), 0u), nullptr);
        streams.push_back(stream);
        // The vector owns the sets and has to outlive the call; the map, keyed by stream id, hands
        // the manager plain pointers to fill in.
        owned.push_back(std::make_unique<VideoCodecParameters>());
        sets[stream->StreamId()] = owned.back().get();
    }
    ClearCalls();
    manager_->UpdateVideoCodecRealInfo(sets);
    devices_test::Fence();
    std::vector<Request> requests = Vctl::RequestsOf(VYRA_VIDEO_MSG_DECODER_GET_ALL_STATUS);
    ASSERT_EQ(requests.size(), 2u);
    // A full request is 32 entries of 32 bytes, 1024 in all. The 33rd decoder goes into the second
    // request.
    EXPECT_EQ(Body(requests[0]).size(), 1024u);
    for (auto &entry : sets) {
        auto *decoder = static_cast<VideoDecoder *>(IMediaStream::QueryStreamById(entry.first)->GetController(
            static_cast<int>(kMediaVideoDec)));
        EXPECT_EQ(entry.second->bitRate, decoder->GetEngineNo());
        EXPECT_EQ(entry.second->frameRate, 29u);
        EXPECT_EQ(entry.second->payload, 96u);
    }
    std::map<uint32_t, VideoCodecParameters *> none;
    ClearCalls();
    // With no streams there must not be an empty request either.
    manager_->UpdateVideoCodecRealInfo(none);
    EXPECT_EQ(DecCountOf(VYRA_VIDEO_MSG_DECODER_GET_ALL_STATUS), 0u);
    for (MediaStream *stream : streams) {
        group_->DestoryStream(stream->StreamId());
    }
}

TEST_F(DecoderTest, WithVideoCallbacksNoQueueIsMadeAndQueueCallsDoNothing)
{
    // Without the capability the input queue is a real one; activating an unknown id is refused.
    {
        VideoDecoder &decoder = OpenDecoder();
        EXPECT_FALSE(decoder.SupportsVideoCallback());
        // With a real queue the call reaches the shared-memory queue library, which does not know
        // 0x7777 and fails with this message. Further down the same message has to stay away.
        decoder.ActivateQueue(0x7777, true);
        EXPECT_TRUE(media_test::Log().Contains("OsShmAdvancedActivateQueue failed, queueId 0x7777, isRun 1."));
        decoder.CloseSelf();
    }
    // The capability file is read once per process: the check runs in a fresh child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made in each process: the child runs this test again from its start (threadsafe style), so
    // a name made from the process id would name a folder the parent never made.
    const std::string cfg = vyra::test::MakeTempDir("viddec_caps");
    ASSERT_FALSE(cfg.empty());
    // The order inside matters: the capability file is written and the configuration path set
    // before MediaCapabilityInit reads it, and the decoder is opened after that, when the
    // capability is known.
    auto check = [this, &cfg] {
        std::filesystem::create_directories(cfg + "/mediacontrol/capability");
        std::ofstream(cfg + "/mediacontrol/capability/capability.xml")
            << "<caps><is_support_videocallback capability=\"1\"/></caps>";
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        MediaCapabilityInit(0);
        ASSERT_EQ(MediaGetCapability("is_support_videocallback"), 1);
        VideoDecoder &decoder = OpenDecoder();
        EXPECT_TRUE(decoder.SupportsVideoCallback());
        const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        unsigned queue = 0;
        // In callback mode no queue is created and the id is just a number made up from the clock
        // and the control id.
        ASSERT_EQ(decoder.CreateQueue(queue), 0);
        const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        // (milliseconds << 8) | the control id's low byte.
        EXPECT_EQ(queue & 0xFFu, decoder.GetControlId() & 0xFFu);
        // The clock's low 24 bits, read between the two readings around the call (modulo 2^24).
        const uint32_t sinceBefore = ((queue >> 8) - static_cast<uint32_t>(before)) & 0xFFFFFFu;
        // The subtraction is masked to 24 bits and therefore survives the clock's wrap, which
        // comes about every 4.7 hours. If the low bits were 0xFFFFFF before the call and 1 in the
        // id, the result is 2 and not a huge number.
        EXPECT_LE(sinceBefore, static_cast<uint32_t>(after - before));
        // The child runs the test from its start, so its log already holds the failure message of
        // the 0x7777 call. Without clearing, the check below would fail on that old entry.
        media_test::Log().Clear();
        decoder.ActivateQueue(queue, true);
        decoder.DestoryQueue(queue);
        EXPECT_FALSE(media_test::Log().Contains("OsShmAdvancedActivateQueue failed"));
        decoder.CloseSelf();
    };
    // EXPECT_EXIT wants the statement to end the process itself; falling out of the block counts
    // as a failure. That is why the end of the process follows directly after the check.
    EXPECT_EXIT(
        {
            check();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
    vyra::test::RemoveTree(cfg);
}

TEST_F(DecoderTest, TheDecodeCapabilityBecomesOneEntryPerTypeAndProfile)
{
    std::vector<VideoCodecCapability> out;
    uint32_t maxChannel = 0;
    // The record is still all zero, so no type is marked as supported; that counts as an error and
    // not as an empty success.
    EXPECT_EQ(manager_->GetCapabilty(out, maxChannel), -1) << "no type supported";
    EXPECT_TRUE(media_test::Log().Contains("info size is 0"));

    Bytes cap(508, 0);
    // The record opens with the number of channels, which comes back as maxChannel.
    Put32At(cap, 0, 6);
    // Type 7 (H.264, device bit 0) with profiles 0 and 2 and FEC 0 and 2; type 11 with profile
    // 3; type 9 with profile 0; type 2 with profile 5; type 12 supported without profiles.
    auto entry = [&cap](uint32_t type, std::vector<int> profiles, std::vector<int> fecs, uint32_t w, uint32_t h,
                        bool tile) {
        // Entries start behind the 4-byte count, 36 bytes each: type 7 lies at 4 + 7 * 36 = 256.
        // Within an entry, byte 0 says supported, 4 holds the blocks, 8 the width, 16 the height
        // and 25 the tile flag, while one byte per profile starts at 26 and one per FEC at 32.
        const size_t at = 4 + type * 36;
        cap[at] = 1;
        // Adding the type to the number makes it visible in the result which engine entry an
        // output entry came from.
        Put32At(cap, at + 4, 1000 + type);
        Put32At(cap, at + 8, w);
        Put32At(cap, at + 16, h);
        cap[at + 25] = tile ? 1 : 0;
        for (int p : profiles) {
            cap[at + 26 + p] = 1;
        }
        for (int f : fecs) {
            cap[at + 32 + f] = 1;
        }
    };
    entry(7, {0, 2}, {0, 2}, 1920, 1080, false);
    entry(11, {3}, {1}, 3840, 2160, true);
    entry(9, {0}, {}, 352, 288, false);
    entry(2, {5}, {}, 640, 480, false);
    entry(12, {}, {0}, 1, 1, false);
    {
        std::lock_guard<std::mutex> guard(Dec().lock);
        Dec().capability = cap;
    }
    ASSERT_EQ(manager_->GetCapabilty(out, maxChannel), 0);
    EXPECT_EQ(maxChannel, 6u);
    struct Want {
        int32_t codec;
        uint32_t blocks, w, h;
        std::set<int32_t> fecs;
        int32_t device;
        bool tile;
        uint32_t profile;
        uint64_t protocol;
        bool named;  // profile and protocol set
    };
    // The order is by engine type and then profile, not the order of the entry calls above: 2, 7
    // twice, 9, 11. Type 7 splits into codec 1 with profile 66 and codec 3 with profile 100. Type
    // 12 yields nothing, since it is supported but has no profile.
    const Want want[] = {
        {9, 1002, 640, 480, {}, 0, false, 0, 0, false},
        {1, 1007, 1920, 1080, {0, 2}, 2, false, 66, 1, true},
        {3, 1007, 1920, 1080, {0, 2}, 2, false, 100, 1, true},
        {0, 1009, 352, 288, {}, 2, false, 0, 0, false},
        {4, 1011, 3840, 2160, {1}, 2, true, 1, 2, true},
    };
    ASSERT_EQ(out.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].codecType, want[i].codec);
        EXPECT_EQ(out[i].blocksPs, want[i].blocks);
        EXPECT_EQ(out[i].resolution.width, want[i].w);
        EXPECT_EQ(out[i].resolution.height, want[i].h);
        EXPECT_EQ(out[i].fecs, want[i].fecs);
        EXPECT_EQ(out[i].codecDeviceType, want[i].device);
        EXPECT_EQ(out[i].isTile, want[i].tile);
        // Where the engine entry gives no name for a profile, the member is left unset, and its
        // value of 0 must not be read as a profile.
        EXPECT_EQ(out[i].IsSet(VideoCodecParameters::kProfile), want[i].named);
        EXPECT_EQ(out[i].profile, want[i].profile);
        EXPECT_EQ(out[i].protocol, want[i].protocol);
    }
    // Appended to, not cleared.
    ASSERT_EQ(manager_->GetCapabilty(out, maxChannel), 0);
    // Five entries from each of the two calls. A caller who wants a fresh list has to clear the
    // vector first.
    EXPECT_EQ(out.size(), 10u);
    Refuse(VYRA_VIDEO_MSG_GET_DECODE_CAPABILITY);
    EXPECT_EQ(manager_->GetCapabilty(out, maxChannel), -1);
    EXPECT_TRUE(media_test::Log().Contains("call VyraVideoGetDecodeCapability err[0x7]."));
}

TEST_F(DecoderTest, DeregistrationDeletesEveryOpenDecoder)
{
    VideoDecoder &first = OpenDecoder();
    VideoDecoder &second = OpenDecoder();
    EXPECT_EQ(manager_->DecoderCount(), 2u);
    ClearCalls();
    // Deregistered with its controls open: both decoders end, the engine decoders with them.
    Media::ForceRelease(static_cast<int>(kMediaVideoDec));
    // The registry no longer knows the manager, which is also how TearDown notices that it must
    // leave manager_ alone.
    EXPECT_EQ(IMedia::GetMedia(static_cast<int>(kMediaVideoDec)), nullptr);
    // 4294967295 is kNone. No queue was connected to either decoder, so each closes with two such
    // releases behind its own delete.
    const std::string none = "release 4294967295";
    EXPECT_EQ(DecoderCalls(), (std::vector<std::string>{"delete 200", none, none, "delete 201", none, none}));
    // The message would mean that a control was handed to DestoryControl a second time as null
    // while the open ones were being closed.
    EXPECT_FALSE(media_test::Log().Contains("DestoryControl: decoderControl is null."));
    (void)first;
    (void)second;
}

// The real RTP channel plug-in in front of a decoder: the media process reports another payload
// for the channel's stream, the channel tells its observers and the decoder switches sets; a
// re-creation asks the channel, which derives the protocol from the decoder's current set and
// reconfigures its stream. The plug-in starts its media-process client once per process, so
// the check runs in a fresh child.
TEST_F(DecoderTest, TheRealRtpChannelsPayloadChangeSwitchesTheDecodersSet)
{
    // The threadsafe style starts the child as a new process that runs this test from the top,
    // which gives it a plug-in that has not yet been started.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto check = [this] {
        using rtp_test::MediaProcessPeer;
        MediaProcessPeer &peer = MediaProcessPeer::Get();
        peer.Clear();
        // The plug-in's channel media takes the place of this fixture's stand-in.
        channel_->Shutdown();
        // Plug-ins are loaded through the module manager, itself found in the media registry by
        // its type.
        auto *modules = static_cast<ModuleManager *>(IMedia::GetMedia(kModuleManagerType));
        ASSERT_NE(modules, nullptr);
        ASSERT_EQ(modules->RegisterModule("libvyra_mediacontrol_channels_rtp.so"), 0);
        ASSERT_NE(IMedia::GetMedia(static_cast<int>(kChannelRtp)), nullptr);
        // The client subscribes from a thread of its own: probe until a notification arrives.
        int polls = 0;
        ASSERT_TRUE(vyra::test::WaitFor(
            [&] {
                // A notification sent before the client has subscribed is lost, so it is repeated
                // at every twentieth poll. The stream number 0xffffff00 is there to be recognized
                // in the log, not to reach a stream.
                if (polls++ % 20 == 0) {
                    peer.Notify(MEDIAPROCESS_NOTIFY_FAST_UPDATE, 0xFFFFFF00u, nullptr, 0);
                }
                return media_test::Log().Contains("strmNo = 0xffffff00, eventId:2.");
            },
            30000));

        MediaStream *stream = IMediaStream::CreateStream(static_cast<int>(kStreamVideoDec));
        ASSERT_NE(stream, nullptr);
        MediaControl *rtp = stream->CreateControl(static_cast<int>(kChannelRtp), 0u);
        ASSERT_NE(rtp, nullptr);
        auto *decoder = static_cast<VideoDecoder *>(stream->CreateControl(static_cast<int>(kMediaVideoDec), 0u));
        ASSERT_NE(decoder, nullptr);
        ASSERT_EQ(stream->PrevControl(*decoder), rtp);
        // A received video stream of user 0: a payload change does not reconfigure it.
        auto *channel = static_cast<RtpInterface *>(rtp->Interfaces());
        ASSERT_NE(channel, nullptr);
        // The channel needs a queue before it is configured; binding it is also the message from
        // which the stream number is read below.
        std::vector<unsigned> queues = {0x8100};
        rtp->ConnectQueue(queues, *decoder);
        ASSERT_EQ(ConfigureRtpChannel(*rtp, R"({"userContextId": 0, "type": 1, "direction": 2, "payload": 96})"), 0);
        ASSERT_TRUE(peer.WaitCount(MEDIAPROCESS_MSG_CONFIG_PARAM, 1));
        // The plug-in picks the stream number itself. It is taken from the first word of the bind
        // message, because the notifications have to carry it to reach this channel.
        const uint32_t strmNo = rtp_test::WordAt(peer.Last(MEDIAPROCESS_MSG_BIND_QUEUE), 0);
        ASSERT_NE(strmNo, 0u);

        ASSERT_EQ(Apply(*decoder, R"({"codecType": 1, "codecDeviceType": 2, "payload": 96, "fec": 1,
                                      "resolution": {"width": 1280, "height": 720}})"),
                  0);
        ASSERT_EQ(Apply(*decoder, R"({"codecType": 4, "codecDeviceType": 2, "payload": 98, "fec": 2})"), 0);
        ASSERT_EQ(decoder->OnStart(stream), 0);
        ClearCalls();

        // The notification carries the new payload type as a single byte.
        const uint8_t pt = 98;
        peer.Notify(MEDIAPROCESS_NOTIFY_PT_CHANGED, strmNo, &pt, 1);
        // Notifications are handled on a thread of the plug-in, so the test waits for the effect
        // at the engine instead of looking right away.
        ASSERT_TRUE(vyra::test::WaitFor([] { return DecCountOf(VYRA_VIDEO_MSG_SET_DEC_PARAM) >= 1; }, 30000));
        EXPECT_TRUE(media_test::Log().Contains("recv pt change from 96 into 98"));
        EXPECT_EQ(DecLastBody(VYRA_VIDEO_MSG_SET_DEC_PARAM), DecRecord(11, 98, 1280, 720, 2, 0, 0));
        EXPECT_EQ(decoder->Current()->payload, 98u);
        // The channel records the payload after it has told its observers.
        EXPECT_TRUE(vyra::test::WaitFor([&] { return channel->GetPayloadType() == 98u; }, 30000))
            << "the received payload is reported";
        EXPECT_EQ(peer.Count(MEDIAPROCESS_MSG_CONFIG_PARAM), 1u) << "user 0's video is not reconfigured";

        // A payload the decoder has no set for is reported by the channel, the set stays.
        const uint8_t unknown = 100;
        peer.Notify(MEDIAPROCESS_NOTIFY_PT_CHANGED, strmNo, &unknown, 1);
        // The text still says from 96: it names the configured payload, not the 98 reported last.
        // The message is also the sign that the notification was handled, without which the
        // unchanged set below would prove nothing.
        ASSERT_TRUE(vyra::test::WaitFor([] { return media_test::Log().Contains("recv pt change from 96 into 100"); },
                                        30000));
        EXPECT_TRUE(vyra::test::WaitFor([&] { return channel->GetPayloadType() == 100u; }, 30000));
        EXPECT_EQ(decoder->Current()->payload, 98u);
        EXPECT_EQ(DecCountOf(VYRA_VIDEO_MSG_SET_DEC_PARAM), 1u);

        // The engine asks to re-create: the channel takes the current payload and the protocol
        // of its set (H.265 family: 2) into its stream's configuration.
        manager_->RecvDecoderRecreateReq(kFirstDecoder);
        ASSERT_TRUE(peer.WaitCount(MEDIAPROCESS_MSG_CONFIG_PARAM, 2));
        const rtp_test::Bytes config = peer.Last(MEDIAPROCESS_MSG_CONFIG_PARAM);
        // The parameter structure begins behind a leading 4-byte word. The size is asserted first
        // because the reads below index into the buffer.
        ASSERT_GE(config.size(), 4 + sizeof(MediaProcessChannelParam));
        EXPECT_EQ(config[4], 98u);
        EXPECT_EQ(rtp_test::WordAt(config, 4 + offsetof(MediaProcessChannelParam, vidProt)), 2u);
        // The channel had last reported 100. The re-creation brings it back to 98, the payload of
        // the decoder's current set.
        EXPECT_EQ(channel->GetPayloadType(), 98u);
        EXPECT_TRUE(media_test::Log().Contains("recv dec 200 recreate success."));
    };
    EXPECT_EXIT(
        {
            check();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
}

// A collection period written through the real configuration service divides the per-period
// values; the configuration client connects once per process, so the check runs in a fresh
// child.
TEST_F(DecoderTest, TheConfiguredCollectPeriodDividesThePerPeriodValues)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string root = vyra::test::MakeTempDir("viddec_cfgsvc");  // each process its own
    ASSERT_FALSE(root.empty());
    auto check = [this, &root] {
        // Configuration files and the service's own storage lie in separate folders below one
        // root, so a single RemoveTree cleans up both.
        const std::string cfg = root + "/cfg";
        const std::string store = root + "/store";
        std::filesystem::create_directories(cfg + "/om");
        std::filesystem::create_directories(store);
        std::ofstream(cfg + "/om/config_default.xml")
            << "<?xml version=\"1.0\"?>\n<ConfigTable version=\"v1\">\n"
               "<cfg name=\"Nms.CHR.CHRCollectPeriod\"><val>0</val></cfg>\n</ConfigTable>\n";
        std::ofstream(cfg + "/om/config_capability.xml") << "<ConfigCapability><UseDB>true</UseDB></ConfigCapability>";
        // Both paths and the timer manager are in place before the service thread starts, since
        // that thread reads the default file and opens its storage from there.
        ASSERT_EQ(VyraOmCustUtilSetCfgPath(cfg.c_str(), static_cast<uint32_t>(cfg.size())), 0u);
        ASSERT_EQ(VyraOmCustUtilSetStoragePath(store.c_str(), static_cast<uint32_t>(store.size())), 0u);
        ASSERT_EQ(OsTmrManagerInit(0, 10000, 0), 0);
        // The service's task main runs on a thread of this child for the child's life.
        new std::thread([] { (void)VyraConfigTaskMain(); });
        // The service comes up on its own thread. A read of the key that succeeds is the sign that
        // it can answer, and just then is it worth connecting the client.
        ASSERT_TRUE(vyra::test::WaitFor(
            [] {
                tagVyraOmConfigVal item;
                std::memset(&item, 0, sizeof(item));
                std::strcpy(item.key, "Nms.CHR.CHRCollectPeriod");
                // The key length leaves out the closing zero.
                item.keyLen = static_cast<uint32_t>(std::strlen(item.key));
                return VyraOmConfigStringGet(&item) == 0;
            },
            20000));
        // Starts as a failure value. The join that follows the registration makes the result
        // visible here before it is checked.
        int init = -1;
        // The client registers its module from a thread of its own, as a module of the process.
        std::thread([&init] { init = MediaConfigInit(MEDIA_CTL_SRV_PROC_NAME, "Mediactrl", 300); }).join();
        ASSERT_EQ(init, 0);

        VideoDecoder &decoder = OpenDecoder();
        Bytes s(184, 0);
        DecPut64(s, 40, 3000); // received frames
        DecPut64(s, 48, 6000); // decoded frames
        DecPut64(s, 152, 600); // decodes over 200 ms
        DecPut64(s, 176, 900); // time over the bound in all
        // Captures the buffer by reference, so each call hands the engine the values as they are
        // at that moment, the changed counters of the second round included.
        auto engineHas = [&s] {
            std::lock_guard<std::mutex> guard(Dec().lock);
            Dec().statistics = s;
        };
        engineHas();
        // Stored as 0: the default period of 300.
        VideoDecoderChrStatistics out{};
        // A first read has nothing before it, so the full totals are divided: 3000, 6000, 900 and
        // 600 by 300 give 10, 20, 3 and 2. A stored 0 must not be used as divisor.
        ASSERT_EQ(decoder.GetChrDecStatistics(out), 0);
        EXPECT_EQ(out.recvFrameRateDuration, 10u);
        EXPECT_EQ(out.decFrameRateDuration, 20u);
        EXPECT_EQ(out.decOverTimeDuration, 3u);
        EXPECT_EQ(out.decOverCountDuration, 2u);

        // 60 seconds: what came since the last read, per second of the period.
        ASSERT_EQ(MediaConfigSetValue("Nms.CHR.CHRCollectPeriod", "60"), 0);
        // Reading the value back makes sure that the new period has arrived before the statistics
        // depend on it.
        ASSERT_EQ(MediaConfigGetIntValue("Nms.CHR.CHRCollectPeriod"), 60);
        DecPut64(s, 40, 3600);
        DecPut64(s, 48, 7200);
        DecPut64(s, 152, 720);
        DecPut64(s, 176, 1020);
        engineHas();
        // The differences are 600, 1200, 120 and 120, which divided by 60 give 10, 20, 2 and 2.
        // With the old period of 300 they would be 2, 4, 0 and 0, so the results show that the new
        // setting is used for the next read without reopening the decoder.
        ASSERT_EQ(decoder.GetChrDecStatistics(out), 0);
        EXPECT_EQ(out.recvFrameRateDuration, 10u);
        EXPECT_EQ(out.decFrameRateDuration, 20u);
        EXPECT_EQ(out.decOverTimeDuration, 2u);
        EXPECT_EQ(out.decOverCountDuration, 2u);
        decoder.CloseSelf();
    };
    EXPECT_EXIT(
        {
            check();
            vyra::test::EndFreshProcess();
        },
        ::testing::ExitedWithCode(0), "");
    vyra::test::RemoveTree(root);
}

} // namespace
} // namespace codec_test
