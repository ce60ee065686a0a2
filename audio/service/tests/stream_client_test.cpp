// The landed audio client library against the real control task, once along the stream road:
// the queue map's name, channels, a queue id, a codec, a parameter query, a queue of the
// service's own, activation, the stop's answer, a refused destroy and the channel's deletion.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "stream_support.h"
#include "vyra_audio_api.h"
#include "vyra_test_paths.h"

namespace audsvc {
namespace {

// Looks up one entry point of the opened library. Callers pass decltype of the address of the
// header's declaration as Fn, so each call is checked against that signature. A missing name gives
// null, which the test rules out for all the pointers at once before the first call.
template <typename Fn>
Fn Sym(void *h, const char *name)
{
    return reinterpret_cast<Fn>(dlsym(h, name));
}

TEST(StreamClient, TheClientLibraryAgainstTheService)
{
    ReleaseStreams();
    const ScriptedEngineScript ok = ReadyScript();
    Engine().set(&ok);
    Engine().streamReset(0);
    AudioCtrlRecorderCreate();
    vyra::test::BusTask ctrl("AUDIOCTRL", 256, AudioCtrlMsgHandler);
    ASSERT_EQ(ctrl.RegResult(), OS_MSG_OK);
    ClientMap map;
    ASSERT_TRUE(map.ok());
    // RTLD_NOW resolves the library's function references here, so an unresolved one fails at this
    // line with dlerror's text and not in the middle of a later call.
    void *api = dlopen(vyra_test_path(AUDIO_API), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(api, nullptr) << dlerror();
    auto setServer = Sym<decltype(&VyraAudioSetServerName)>(api, "VyraAudioSetServerName");
    auto createSend = Sym<decltype(&VyraAudioCreateSendChannel)>(api, "VyraAudioCreateSendChannel");
    auto createRcv = Sym<decltype(&VyraAudioCreateRcvChannel)>(api, "VyraAudioCreateRcvChannel");
    auto setEncQue = Sym<decltype(&VyraAudioSetEncRtpPacktBufId)>(api, "VyraAudioSetEncRtpPacktBufId");
    auto setRcvCodec = Sym<decltype(&VyraAudioSetRcvCodec)>(api, "VyraAudioSetRcvCodec");
    auto decParam = Sym<decltype(&VyraAudioGetDecParamInfo)>(api, "VyraAudioGetDecParamInfo");
    auto createQue = Sym<decltype(&VyraAudioCreateDecRtpPacktBuf)>(api, "VyraAudioCreateDecRtpPacktBuf");
    auto activate = Sym<decltype(&VyraAudioActivateRtpPacktBuf)>(api, "VyraAudioActivateRtpPacktBuf");
    auto stopSend = Sym<decltype(&VyraAudioStopSendStream)>(api, "VyraAudioStopSendStream");
    auto destroyQue = Sym<decltype(&VyraAudioDestroyRtpPacktBuf)>(api, "VyraAudioDestroyRtpPacktBuf");
    auto delSend = Sym<decltype(&VyraAudioDelSendChannel)>(api, "VyraAudioDelSendChannel");
    ASSERT_TRUE(setServer && createSend && createRcv && setEncQue && setRcvCodec && decParam && createQue &&
                activate && stopSend && destroyQue && delSend);

    ASSERT_EQ(setServer(map.name().c_str()), 0u);
    // The setter's 0 does not show that the service has attached the map, so the test polls before
    // it asks for anything that needs queues.
    ASSERT_TRUE(vyra::test::WaitFor([] { return AudOsStreamServiceIsInited() != 0u; }));
    uint32_t out = 0, in = 0;
    ASSERT_EQ(createSend(&out), 0u);
    ASSERT_EQ(createRcv(&in), 0u);
    EXPECT_EQ(out, 0xBB000001u);
    EXPECT_EQ(in, 0xAA000001u);
    const uint32_t q = map.Queue();
    EXPECT_EQ(setEncQue(out, 0, q), 0u);
    // The service runs in this process, so the test can look up its record (second argument 1 for
    // send, 0 for receive) and check the effect behind a reply.
    AudioStreamTask *tout = AudioGetStreamTask(0, 1, out);
    EXPECT_TRUE(AudioCheckStreamTaskWithQue(tout, q));
    VyraAudioCodecParam p;
    memset(&p, 0, sizeof(p));
    p.codec = 2;
    p.sample = 16000;
    p.chnl = 1;
    p.rate = 64000;
    p.headType = 2;
    ASSERT_EQ(setRcvCodec(in, &p), 0u);
    AudioStreamTask *tin = AudioGetStreamTask(0, 0, in);
    // The codec reaches the record on the control task's thread; iaeAttr is read only once the
    // head type shows that it has arrived.
    ASSERT_TRUE(vyra::test::WaitFor([tin] { return AudGetHeadType(tin) == 2u; }));
    EXPECT_EQ(tin->iaeAttr.protocol, 4u);
    // The engine's report of the receive channel: the slice from byte 12, its protocol the one the
    // client asked for (the engine runs the substitute).
    uint8_t report[AUD_DEC_REPORT_LEN];
    // Each byte holds its own index, so a slice taken from the wrong offset shows up: info[4] has
    // to be report[16], which is 16.
    for (uint32_t i = 0; i < sizeof(report); ++i) {
        report[i] = static_cast<uint8_t>(i);
    }
    memcpy(report + 4, &in, 4);
    AudioSaveDecReport(1, report, sizeof(report));
    uint8_t info[VYRA_AUDIO_DEC_PARAM_INFO_LEN];
    ASSERT_EQ(decParam(in, info), 0u);
    uint32_t protocol = 0;
    memcpy(&protocol, info, 4);
    // The client asked for codec 2 and the record runs protocol 4; the answer has to name 2, in
    // place of report bytes 12 to 15.
    EXPECT_EQ(protocol, 2u);
    EXPECT_EQ(memcmp(info + 4, report + 16, sizeof(info) - 4), 0);
    uint32_t own = 0;
    ASSERT_EQ(createQue(&own), 0u);
    EXPECT_NE(own, 0u);
    EXPECT_EQ(activate(out, 0, q, 0), 0u);
    EXPECT_EQ(tout->activated.load(), 0u);
    EXPECT_EQ(activate(out, 0, 0x4321, 1), 1u);
    EXPECT_EQ(stopSend(out), 0u);
    EXPECT_EQ(destroyQue(0), AUD_STREAM_QUE_DEFAULT);
    EXPECT_EQ(destroyQue(own), 0u);
    EXPECT_EQ(delSend(out), 0u);
    // The record is still read after the deletion: it stays in place, and its used flag falling to
    // 0 marks the release.
    ASSERT_TRUE(vyra::test::WaitFor([tout] { return tout->used.load() == 0u; }));
    ReleaseStreams();
    AudioCtrlRecorderDestroy();
}

}  // namespace
}  // namespace audsvc
