// Transfer streams over a real queue map that the test creates as the service would, with the
// transfer information and the transfer device's description scripted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "media_client_internal.h"
#include "scripted_service.h"
#include "vyra_os_queue.h"

using namespace mcc_test;

namespace {

constexpr const char *kModule = "MediaCtlCliTask";
constexpr const char *kServer = "TestMediaServer";

uint32_t CreateQueue(uint32_t count)
{
    OsShmQueueDesc desc;
    std::memset(&desc, 0, sizeof(desc));
    std::strcpy(desc.name, "mcc");
    desc.sizeClass = 0u;
    desc.count = count;
    uint32_t id = 0u;
    EXPECT_EQ(OsShmAdvancedBuffCreateQueue(&desc, &id), 0);
    // The service's own registration keeps the queue alive whatever the client does.
    EXPECT_EQ(OsShmAdvancedInitQueue(id, kServer), 0);
    EXPECT_EQ(OsShmAdvancedActivateQueue(id, 1u), 0);
    return id;
}

bool Registered(uint32_t queueId)
{
    if (g_stQueueMap == nullptr) {
        return false;
    }
    const OsShmQueueSlot &slot = g_stQueueMap->slots[queueId & (OS_SHM_MAP_SLOTS - 1u)];
    return slot.queueId == queueId && osGetRefIndex(&slot, kModule) >= 0;
}

Bytes ParamReply(const std::string &json)
{
    return Le().U32(0u).U32(static_cast<uint32_t>(json.size() + 1u)).Text(json);
}

class Transfer : public ::testing::Test {
protected:
    void SetUp() override
    {
        Service::Reset();
        ClearLines();
        MediaCliTransferResetForTest();
        const char *name = OsShmAdvancedQueueServerInit(("mcc" + std::to_string(getpid())).c_str());
        ASSERT_NE(name, nullptr);
        mapName_ = name;
        queue_ = CreateQueue(8u);
        pool_ = CreateQueue(8u);
        Service::Answer(DEVICES_INFO, ParamReply("{\"typeName\":\"" + mapName_ + "\"}"));
        Service::Answer(STREAM_GET_PARAM, ParamReply("{\"queueId\":" + std::to_string(queue_) +
                                                     ",\"bufferPoolId\":" + std::to_string(pool_) + "}"));
        Service::Answer(FREE_STREAM, Word(0));
    }
    // A transfer stream as the service hands it out.
    uint32_t Create(uint32_t id)
    {
        Service::Answer(CREATE_STREAM, Le().U32(0u).U32(id));
        uint32_t out = 0u;
        EXPECT_EQ(VyraMediaCreateStream(VYRA_MEDIA_NETWORK_SEND, &out), 0);
        return out;
    }
    static int Op(uint32_t stream, uint32_t op, int32_t count, VyraMediaStreamBufferOpt &opt, uint32_t wait = 0u)
    {
        opt.op = op;
        opt.count = count;
        opt.wait = wait;
        return VyraMediaStreamTransfer(stream, 0u, &opt);
    }

    std::string mapName_;
    uint32_t queue_ = 0u;
    uint32_t pool_ = 0u;
};

TEST_F(Transfer, OneStreamsBufferCycle)
{
    uint32_t s = Create(0x4240001u);
    EXPECT_EQ(MediaCliTransferServerName(), mapName_);
    EXPECT_EQ(Service::RequestsOf(DEVICES_INFO)[0].body, Le().U32(0x1140000u).U32(256u).Get());
    EXPECT_TRUE(HasLine("init client succeed, server name"));
    VyraMediaStreamBufferOpt opt;
    std::memset(&opt, 0, sizeof(opt));
    ASSERT_EQ(Op(s, VYRA_MEDIA_TRANSFER_ALLOC, 0, opt), 0);
    // The highest free entry is taken, with the stream's queue and pool registered.
    MediaCliTransferSlot slot = MediaCliTransferEntry(15u);
    EXPECT_EQ(slot.streamId, s);
    EXPECT_EQ(slot.queueId, queue_);
    EXPECT_EQ(slot.bufferPoolId, pool_);
    EXPECT_EQ(MediaCliTransferEntry(14u).streamId, 0u);
    EXPECT_TRUE(Registered(queue_));
    EXPECT_TRUE(Registered(pool_));
    ASSERT_EQ(opt.count, 1);
    QueueBuffer *buf = opt.buffers[0];
    ASSERT_NE(buf, nullptr);
    EXPECT_EQ(Op(s, VYRA_MEDIA_TRANSFER_WRITE, 1, opt), 0);
    std::memset(&opt, 0, sizeof(opt));
    EXPECT_EQ(Op(s, VYRA_MEDIA_TRANSFER_READ, 0, opt), 0);
    ASSERT_EQ(opt.count, 1);
    EXPECT_EQ(opt.buffers[0], buf);
    EXPECT_EQ(Op(s, VYRA_MEDIA_TRANSFER_READ, 200, opt), 0);
    EXPECT_EQ(opt.count, 0);
    opt.buffers[0] = buf;
    EXPECT_EQ(Op(s, VYRA_MEDIA_TRANSFER_FREE, 0, opt), 0);
    EXPECT_EQ(Op(s, VYRA_MEDIA_TRANSFER_FREE, 1, opt), 0);
    // The transfer information was read once for the stream.
    EXPECT_EQ(Service::RequestsOf(STREAM_GET_PARAM).size(), 1u);
    EXPECT_EQ(Service::RequestsOf(STREAM_GET_PARAM)[0].body, Le().U32(s).U32(0x1140000u).U32(256u).Get());
    EXPECT_EQ(Op(s, 9u, 0, opt), -1);
    EXPECT_TRUE(HasLine("not support"));
    EXPECT_EQ(VyraMediaStreamTransfer(s, 0u, nullptr), -1);
    EXPECT_EQ(VyraMediaFreeStream(s), 0);
    EXPECT_EQ(MediaCliTransferEntry(15u).streamId, 0u);
    EXPECT_EQ(MediaCliTransferEntry(15u).bufferPoolId, 0u);
    EXPECT_FALSE(Registered(queue_));
    EXPECT_FALSE(Registered(pool_));
}

TEST_F(Transfer, SeventeenStreamsAndASharedPool)
{
    VyraMediaStreamBufferOpt opt;
    std::memset(&opt, 0, sizeof(opt));
    for (uint32_t i = 1; i <= 17u; ++i) {
        EXPECT_EQ(Op(i, VYRA_MEDIA_TRANSFER_READ, 1, opt), 0) << i;
    }
    for (uint32_t e = 0; e < 16u; ++e) {
        EXPECT_EQ(MediaCliTransferEntry(e).streamId, 16u - e) << "entries are taken from the top";
    }
    // The seventeenth works without an entry; freeing it leaves the table as it was.
    EXPECT_EQ(VyraMediaFreeStream(17u), 0);
    for (uint32_t e = 0; e < 16u; ++e) {
        EXPECT_EQ(MediaCliTransferEntry(e).streamId, 16u - e);
    }
    EXPECT_TRUE(Registered(pool_));
    for (uint32_t i = 1; i <= 15u; ++i) {
        EXPECT_EQ(VyraMediaFreeStream(i), 0);
        EXPECT_TRUE(Registered(pool_)) << "the pool stays while another stream uses it";
    }
    EXPECT_EQ(VyraMediaFreeStream(16u), 0);
    EXPECT_FALSE(Registered(pool_));
}

TEST_F(Transfer, AFailedWriteGivesTheBuffersBack)
{
    // A queue id that names no queue: the append fails.
    Service::Answer(STREAM_GET_PARAM, ParamReply("{\"queueId\":" + std::to_string(0x1FFu) + ",\"bufferPoolId\":0}"));
    VyraMediaStreamBufferOpt opt;
    std::memset(&opt, 0, sizeof(opt));
    for (int i = 0; i < 8; ++i) {
        opt.buffers[i] = OsShmAdvancedMemAllocBuffer(pool_, 0u);
        ASSERT_NE(opt.buffers[i], nullptr);
    }
    EXPECT_EQ(OsShmAdvancedMemAllocBuffer(pool_, 0u), nullptr) << "the pool is empty";
    EXPECT_EQ(Op(5u, VYRA_MEDIA_TRANSFER_WRITE, 8, opt), 0);
    EXPECT_TRUE(HasLine("OsShmAdvancedWriteBulkQueue error"));
    QueueBuffer *again[8];
    EXPECT_EQ(OsShmAdvancedMemAllocBulk(pool_, 0u, again, 8u), 8u) << "every buffer came back";
    EXPECT_EQ(OsShmAdvancedMemFreeBulk(again, 8u), 8u);
    EXPECT_EQ(Op(5u, VYRA_MEDIA_TRANSFER_WRITE, 129, opt), -1);
}

TEST_F(Transfer, MissingTransferInformation)
{
    Service::Answer(STREAM_GET_PARAM, ParamReply("{\"bufferPoolId\":3}"));
    VyraMediaStreamBufferOpt opt;
    std::memset(&opt, 0, sizeof(opt));
    EXPECT_EQ(Op(6u, VYRA_MEDIA_TRANSFER_ALLOC, 0, opt), -1);
    Service::Answer(STREAM_GET_PARAM, ParamReply("not json"));
    EXPECT_EQ(Op(6u, VYRA_MEDIA_TRANSFER_ALLOC, 0, opt), -1);
    EXPECT_TRUE(HasLine("parse json failed!"));
    EXPECT_TRUE(HasLine("QueryQueueIdByStreamId 0x6 failed"));
    EXPECT_EQ(MediaCliTransferEntry(15u).streamId, 0u);
}

// Runs last in this file: the change detaches this process from its queue map.
TEST_F(Transfer, ANewQueueMapResetsTheTable)
{
    uint32_t s = Create(0x4240002u);
    VyraMediaStreamBufferOpt opt;
    std::memset(&opt, 0, sizeof(opt));
    ASSERT_EQ(Op(s, VYRA_MEDIA_TRANSFER_READ, 1, opt), 0);
    ASSERT_EQ(MediaCliTransferEntry(15u).streamId, s);
    Service::Answer(DEVICES_INFO, ParamReply("{\"typeName\":\"mcc_no_such_map\"}"));
    (void)Create(0x4240003u);
    MediaCliTransferSlot slot = MediaCliTransferEntry(15u);
    EXPECT_EQ(slot.streamId, 0u);
    EXPECT_EQ(slot.queueId, 0u);
    EXPECT_EQ(slot.bufferPoolId, pool_) << "pool ids are kept";
    EXPECT_TRUE(HasLine("Reset streamId[0x4240002]"));
    EXPECT_TRUE(HasLine("init client error, server name mcc_no_such_map"));
    // The description failing leaves the attachment alone.
    Service::Answer(DEVICES_INFO, Le().U32(0u).U32(3u).Text("{}"));
    (void)Create(0x4240004u);
    EXPECT_TRUE(HasLine("get server name error"));
    MediaCliTransferResetForTest();
}

}  // namespace
