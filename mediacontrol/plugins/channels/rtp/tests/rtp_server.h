// The RTP channel in the real media-control server: the server task on the real bus loads the
// plug-in and the peer plug-in through the real module manager from their library files, the
// least media-process peer answers on the same bus, and the tests drive streams through the
// real media-control client.
#ifndef RTP_SERVER_H
#define RTP_SERVER_H

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "media_control.h"
#include "mediaprocess_peer.h"
#include "rtp_channel_interface.h"
#include "rtptest_peers.h"
#include "vyra_test_temp_dir.h"

namespace rtp_test {

class RtpServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static MediaProcessPeer &Peer() { return MediaProcessPeer::Get(); }
    static RtpTestScript &Script();
    // A new stream of the peer plug-in (codec and channel chained) made through the client.
    static uint32_t NewStream();
    static MediaControl *Channel(uint32_t streamId);
    static RtpInterface *Rtp(uint32_t streamId);
    // Runs work on the server task and waits for it.
    static void OnServer(const std::function<void()> &work);
    // Sets the stream's channel parameters through the client and waits until the media
    // process received the stream's configuration (count configurations in all).
    static void Configure(uint32_t streamId, const std::string &json, size_t configurations);
    // The stream number the channel gave its media-process stream (from its last binding).
    static uint32_t StrmNoOfLastBinding();

    // Capabilities set for this test (restored afterwards).
    std::vector<std::pair<std::string, int>> capabilities_;

private:
    vyra::test::TempDir dir_;
};

} // namespace rtp_test

#endif
