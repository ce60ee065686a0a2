// The server of the reaction, layout and platform tests: the stream plug-in and the reaction
// plug-in with its UVC output, layout engine, T.120 channel and RTP channel manager.
#ifndef REACTION_SERVER_H
#define REACTION_SERVER_H

#include <string>
#include <vector>

#include "media.h"
#include "srvtest_reactions.h"
#include "stream_server.h"

namespace server_test {

// Only the stream plug-in: no layout engine, UVC output or T.120 channel of the reactions.
class StreamsOnlyServerTest : public StreamServerTest {
protected:
    StreamsOnlyServerTest() { libraries_ = {"srvtest_streams"}; }
};

class ReactionServerTest : public StreamServerTest {
protected:
    ReactionServerTest() { libraries_ = {"srvtest_streams", "srvtest_reactions"}; }
    void SetUp() override
    {
        StreamServerTest::SetUp();
        Media *media = IMedia::GetMedia(static_cast<int>(kSrvTestReactionScriptType));
        ASSERT_NE(media, nullptr);
        reactions_ = static_cast<SrvTestReactionScript *>(media->Interfaces());
        reactions_->Reset();
    }
    SrvTestReactionScript *reactions_ = nullptr;
};

// The text with its terminator, as a request carries it.
inline std::vector<uint8_t> TextBytes(const std::string &text)
{
    return std::vector<uint8_t>(text.c_str(), text.c_str() + text.size() + 1);
}

} // namespace server_test

#endif
