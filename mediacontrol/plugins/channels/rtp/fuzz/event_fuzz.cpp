// Notification records of the media process as the channel media receives them from the
// client's task: each is handed to the server task (here: run in place), dispatched by its event
// id and parsed by the channel it names. Half the inputs are addressed to the configured
// channel's stream so that its handlers see the data; nothing may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec_peer.h"
#include "mediaprocess_peer.h"
#include "rtp_channel.h"
#include "rtp_channel_manager.h"
#include "vyra_os_msg.h"

namespace {

// An observer that reads everything it is told.
class Reader : public RtpChannelNotify {
public:
    void RecvIframeRequest(MediaControl &) override { ++sum; }
    void RecvFlowRequest(MediaControl &, std::vector<RtpFlowInfo> &flows) override { Read(flows); }
    void RecvFlowIndication(MediaControl &, std::vector<RtpFlowInfo> &flows) override { Read(flows); }
    void RecvRateAdjustRequest(MediaControl &, uint32_t rate) override { sum += rate; }
    void RecvPayloadChanged(MediaControl &, uint8_t pt) override { sum += pt; }
    void RecvAdjustFec(MediaControl &, const void *block) override
    {
        uint32_t words[2];
        std::memcpy(words, block, sizeof(words));
        sum += words[0] + words[1];
    }
    void RecvReduceSendBitRate(MediaControl &, uint32_t bitRate) override { sum += bitRate; }
    uint64_t sum = 0;

private:
    void Read(const std::vector<RtpFlowInfo> &flows)
    {
        for (const RtpFlowInfo &f : flows) {
            sum += f.ssrc + f.bitRate + f.name.size();
        }
    }
};

struct World {
    World()
    {
        (void)OsMsgInit("sysctrl");
        (void)rtp_test::MediaProcessPeer::Get();
        manager = new RtpChannelManager();
        Parameters params(std::string("FuzzQueueServer"));
        Media::RegisterMedia(*manager, params); // initialises the media process: the client task runs
        channel = static_cast<RtpChannel *>(manager->OpenControlById(0));
        std::vector<unsigned> queues = {0x9100};
        channel->ConnectQueue(queues, codec);
        std::unique_ptr<RtpParametersImpl> p = channel->CreateRtpParam();
        (void)p->FromString(R"({"userContextId": 1, "type": 1, "direction": 1})");
        (void)channel->UpdateParam(*p);
        reader.Listen(*channel);
    }
    rtp_test::CodecMedia codecMedia;
    rtp_test::CodecControl codec{codecMedia};
    RtpChannelManager *manager;
    RtpChannel *channel;
    Reader reader;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World *world = new World();
    // The peer keeps every request it receives for the tests to read: here nobody reads them.
    rtp_test::MediaProcessPeer::Get().Clear();
    std::vector<uint8_t> record(data, data + size);
    if (record.size() >= 8 && (record[0] & 0x80u) != 0) {
        const uint32_t strmNo = world->channel->StrmNo();
        record[0] &= 0x0Fu; // event ids 0 to 15
        std::memcpy(record.data() + 4, &strmNo, 4);
    }
    // The client hands on whole records only: the input fills one, the rest stays zero.
    MediaProcessNotifyMsg msg;
    std::memset(&msg, 0, sizeof(msg));
    if (!record.empty()) {
        std::memcpy(&msg, record.data(), record.size() < sizeof(msg) ? record.size() : sizeof(msg));
    }
    RtpMediaProcessCallback(msg.type, msg.strmNo, msg.data);
    return 0;
}
