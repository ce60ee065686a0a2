// A stream plug-in in the real media-control server: the server task on the real bus loads the
// plug-in, the real RTP channel plug-in and the control plug-in (standing in for the
// device and codec plug-ins) by name through the real module manager, the least media-process
// peer answers the channels on the same bus, and the tests drive streams through the real
// media-control client.
#ifndef STREAM_SERVER_H
#define STREAM_SERVER_H

#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "media_stream.h"
#include "mediaprocess_peer.h"
#include "strmtest_controls.h"
#include "vyra_test_temp_dir.h"

namespace strm_test {

using rtp_test::MediaProcessPeer;

// Notes what streams tell their observers, on whatever thread they tell it.
class StreamRecorder : public StreamNotify {
public:
    void OnRunStatus(IMediaStream &stream, IMediaStream::State state) override;
    void KeyFrameRequest(IMediaStream &stream) override;
    void FlowRequest(IMediaStream &stream, std::vector<StreamFlowInfo> flows) override;
    void FlowIndication(IMediaStream &stream, std::vector<StreamFlowInfo> flows) override;
    void FirRequest(IMediaStream &stream) override;
    void RateLimit(IMediaStream &stream, uint32_t bandwidth) override;
    void OnResolution(IMediaStream &stream, uint32_t updateType) override;
    void OnSourceUpdate(IMediaStream &stream, uint32_t sourceDevice, uint32_t targetDevice) override;
    void PreviewStatus(IMediaStream &stream, bool runStatus) override;
    void ApplicationNotify(IMediaStream &stream, const std::string &packageName, const std::string &className) override;
    void FrashFrameRequest(IMediaStream &stream) override;
    std::vector<std::string> Events();
    void Clear();

private:
    void Note(const std::string &text);
    std::mutex lock_;
    std::vector<std::string> events_;
};

class StreamServerTest : public ::testing::Test {
protected:
    // The plug-ins the server loads, in load order.
    virtual std::vector<std::string> Libraries() const
    {
        return {"libvyra_mediacontrol_channels_rtp", "strmtest_controls", "libvyra_mediacontrol_stream_video"};
    }
    void SetUp() override;
    void TearDown() override;

    static MediaProcessPeer &Peer() { return MediaProcessPeer::Get(); }
    static StrmTestScript &Script();
    // Runs work on the server task and waits for it.
    static void OnServer(const std::function<void()> &work);
    static MediaStream *Stream(uint32_t streamId) { return IMediaStream::QueryStreamById(streamId); }
    // Sets the stream's channel parameters through the client and waits until the media
    // process received the stream's configuration (count configurations in all).
    static void Configure(uint32_t streamId, const std::string &json, size_t configurations);
    // The stream number the channel gave its media-process stream (from its last binding).
    static uint32_t StrmNoOfLastBinding();
    // Starts the stream through the client (a posted request) and waits until the server task
    // handled it; the stream's start result.
    static int StartStream(uint32_t streamId);
    // The recorder attached to the stream on the server task.
    void Record(uint32_t streamId);
    // The script's events that begin with prefix, in order.
    static std::vector<std::string> EventsOf(const std::string &prefix);

    StreamRecorder recorder_;

private:
    vyra::test::TempDir dir_;
};

std::string Hex(uint32_t value);
// The names a shared library's dynamic symbol table defines (global and weak).
std::set<std::string> DefinedDynamicSymbols(const std::string &path);
// The defined dynamic symbols of the loaded library that holds the named function.
std::set<std::string> ExportsOfLoaded(const char *library, const char *function);

} // namespace strm_test

#endif
