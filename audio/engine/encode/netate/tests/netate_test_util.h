// Shared pieces of the NetATE tests: a virtual millisecond clock, codec callbacks over one record
// per channel, RTP packet building, instance memory, and a loopback UDP relay that drops and
// reorders packets by a seeded plan.
#ifndef NETATE_TEST_UTIL_H
#define NETATE_TEST_UTIL_H

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jbx_netate.h"

namespace netate_test {

// Virtual time: the instances read this clock, the tests move it.
extern uint32_t g_now;
uint32_t Clock();

// Codec records the callbacks read and write, by channel (0..7).
extern JBX_NETATE_CODEC_INFO g_codec[8];
extern int g_setCount[8];
extern int g_failGet;
int32_t GetCodec(int32_t channel, JBX_NETATE_CODEC_INFO *info);
int32_t SetCodec(int32_t channel, const JBX_NETATE_CODEC_INFO *info);
void SetOpus(int channel, int32_t rate, int32_t bitRate, int32_t packetSamples);

struct Memory {
    std::vector<uint8_t> block = std::vector<uint8_t>(JBX_NETATE_MEM_SIZE);
    void *inst = nullptr;
};

enum class Side { Send, Recv, Both };
std::unique_ptr<Memory> MakeInstance(Side side, int channel = 0, uint8_t fec3 = 0);
JBX_NETATE_PARAMS Params(int32_t autoEnable, int32_t init, int32_t min, int32_t max, int32_t maxPs, int32_t minPs,
                         int32_t red = 0);

std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, uint32_t ssrc, uint8_t pt, size_t payloadLen,
                         uint8_t fill = 0xA5);

// A loss plan: true = drop the packet with this index.
using LossPlan = std::function<bool(uint32_t index)>;
LossPlan DropSet(std::vector<uint32_t> indices);
LossPlan Bernoulli(uint32_t seed, double p);
LossPlan GilbertElliott(uint32_t seed, double pGoodToBad, double pBadToGood);

// Three loopback UDP sockets: the sender writes to the relay, the relay forwards what the plan
// keeps to the receiver (holding one packet back when asked to reorder it).
class Relay {
public:
    Relay();
    ~Relay();
    Relay(const Relay &) = delete;
    Relay &operator=(const Relay &) = delete;
    void SetPlan(LossPlan plan) { plan_ = std::move(plan); }
    void SetReorder(std::vector<uint32_t> indices) { reorder_ = std::move(indices); }
    // Sends one datagram through the relay; returns what reached the receiver in this step
    // (zero, one or two datagrams), read back from the receiving socket.
    std::vector<std::vector<uint8_t>> Pass(const uint8_t *data, size_t len);
    uint32_t Count() const { return index_; }
    uint16_t ReceiverPort() const { return recvPort_; }

private:
    std::vector<uint8_t> ReadFrom(int fd);
    int send_ = -1;
    int relay_ = -1;
    int recv_ = -1;
    uint16_t relayPort_ = 0;
    uint16_t recvPort_ = 0;
    LossPlan plan_;
    std::vector<uint32_t> reorder_;
    std::vector<uint8_t> held_;
    uint32_t index_ = 0;
};

// Writes RTCP packets into a pcap file as UDP datagrams on loopback.
void WritePcap(const std::string &path, const std::vector<std::vector<uint8_t>> &packets, uint16_t port);

// An RTCP APP feedback packet: subtype, packet type, name letter and little-endian data words;
// lengthAdjust makes the length field lie.
std::vector<uint8_t> App(uint8_t subtype, uint8_t pt, char name, std::vector<uint32_t> words, int lengthAdjust = 0);
uint32_t Trailer(uint16_t endSn);
// A feedback "S" packet whose only entry is Bad[0] with the given share.
std::vector<uint8_t> LossApp(uint8_t version, uint16_t endSn, int32_t share);

// Log lines the instances printed (the first init of the process installs the printer).
std::vector<std::string> TakeLog();

} // namespace netate_test

#endif
