/*
 * Lets tests drive NetATE instances with a clock they move themselves and codec records kept in
 * arrays by channel. The packet builders derive every byte from their arguments and the random
 * loss plans are seeded, so a run can be repeated. A relayed datagram crosses real loopback
 * sockets: into the relay, past the loss plan, on to the receiver and back to the caller within
 * one call. Clock and codec records are unlocked globals that outlive a test, while the log has a
 * mutex.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "netate_test_util.h"

namespace netate_test {

uint32_t g_now = 100000;
JBX_NETATE_CODEC_INFO g_codec[8];
int g_setCount[8];
int g_failGet = 0;

uint32_t Clock() { return g_now; }
void RecordLine(int32_t level, const char *text);

int32_t GetCodec(int32_t channel, JBX_NETATE_CODEC_INFO *info)
{
    if (g_failGet != 0 || channel < 0 || channel >= 8 || info == nullptr) {
        return 1;
    }
    *info = g_codec[channel];
    return 0;
}

int32_t SetCodec(int32_t channel, const JBX_NETATE_CODEC_INFO *info)
{
    if (channel < 0 || channel >= 8 || info == nullptr) {
        return 1;
    }
    g_codec[channel] = *info;
    g_setCount[channel] += 1;
    return 0;
}

void SetOpus(int channel, int32_t rate, int32_t bitRate, int32_t packetSamples)
{
    JBX_NETATE_CODEC_INFO &c = g_codec[channel];
    c = JBX_NETATE_CODEC_INFO{};
    std::snprintf(c.cCodecName, sizeof c.cCodecName, "opus");
    c.iPayloadType = 111;
    c.iSampleFreq = rate;
    c.iChannel = 1;
    c.iBitRate = bitRate;
    c.iPacketSize = packetSamples;
    g_setCount[channel] = 0;
}

// Returns null if init fails. The instance is given the block inside Memory as its working memory,
// so the caller must keep the returned object for as long as it uses inst.
std::unique_ptr<Memory> MakeInstance(Side side, int channel, uint8_t fec3)
{
    auto m = std::make_unique<Memory>();
    JBX_NETATE_INIT init{};
    init.iChannel = channel;
    init.iLogLevel = 4;
    init.pfPrint = RecordLine;
    init.pfGetCodec = GetCodec;
    init.pfSetCodec = SetCodec;
    init.pfGetTime = Clock;
    init.pMem = m->block.data();
    init.ucFec3Flag = fec3;
    int32_t rc = side == Side::Send ? JBX_NetATE_Send_Init(&m->inst, &init)
                 : side == Side::Recv ? JBX_NetATE_Recv_Init(&m->inst, &init)
                                      : JBX_NetATE_Init(&m->inst, &init);
    if (rc != 0) {
        return nullptr;
    }
    return m;
}

JBX_NETATE_PARAMS Params(int32_t autoEnable, int32_t init, int32_t min, int32_t max, int32_t maxPs, int32_t minPs,
                         int32_t red)
{
    return JBX_NETATE_PARAMS{autoEnable, init, min, max, maxPs, minPs, red, 10, 950, 50};
}

// Payload bytes are fill + seq + i modulo 256, so neighbouring packets differ and a copied block
// can be traced to its source. With fill 0xA5, packet 9 starts with 0xAE and packet 10 with 0xAF.
std::vector<uint8_t> Rtp(uint16_t seq, uint32_t ts, uint32_t ssrc, uint8_t pt, size_t payloadLen, uint8_t fill)
{
    std::vector<uint8_t> p(12 + payloadLen, fill);
    p[0] = 0x80;
    p[1] = pt & 0x7F;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(ts >> (24 - 8 * i));
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    for (size_t i = 0; i < payloadLen; ++i) {
        p[12 + i] = static_cast<uint8_t>(fill + seq + i);
    }
    return p;
}

LossPlan DropSet(std::vector<uint32_t> indices)
{
    return [indices](uint32_t i) { return std::find(indices.begin(), indices.end(), i) != indices.end(); };
}

// Draws once per call and ignores the index, so the result depends on the number of calls. The
// generator is shared because std::function copies its target; separate copies would each replay
// the same sequence.
LossPlan Bernoulli(uint32_t seed, double p)
{
    auto rng = std::make_shared<std::mt19937>(seed);
    return [rng, p](uint32_t) { return std::uniform_real_distribution<double>(0.0, 1.0)(*rng) < p; };
}

LossPlan GilbertElliott(uint32_t seed, double pGoodToBad, double pBadToGood)
{
    auto rng = std::make_shared<std::mt19937>(seed);
    auto bad = std::make_shared<bool>(false);
    // The state moves first and is then returned, so the packet that enters the bad state is
    // itself dropped. Bursts average 1 / pBadToGood packets, for example 4 at 0.25.
    return [rng, bad, pGoodToBad, pBadToGood](uint32_t) {
        double u = std::uniform_real_distribution<double>(0.0, 1.0)(*rng);
        *bad = *bad ? !(u < pBadToGood) : (u < pGoodToBad);
        return *bad;
    };
}

namespace {

// Binding with port 0 lets the kernel choose a free port, which getsockname then reads back, so
// relays that exist at once do not collide.
int BoundSocket(uint16_t *port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &l);
    *port = ntohs(a.sin_port);
    int big = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    return fd;
}

void SendTo(int fd, uint16_t port, const uint8_t *data, size_t len)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    sendto(fd, data, len, 0, reinterpret_cast<sockaddr *>(&a), sizeof a);
}

} // namespace

Relay::Relay()
{
    uint16_t sendPort = 0;
    send_ = BoundSocket(&sendPort);
    relay_ = BoundSocket(&relayPort_);
    recv_ = BoundSocket(&recvPort_);
}

Relay::~Relay()
{
    close(send_);
    close(relay_);
    close(recv_);
}

std::vector<uint8_t> Relay::ReadFrom(int fd)
{
    // A datagram sent on loopback is queued before sendto returns; the wait is only a bound
    // for a broken socket, never a pace.
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) {
        return {};
    }
    std::vector<uint8_t> buf(8192);
    ssize_t n = recv(fd, buf.data(), buf.size(), 0);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
}

std::vector<std::vector<uint8_t>> Relay::Pass(const uint8_t *data, size_t len)
{
    SendTo(send_, relayPort_, data, len);
    std::vector<uint8_t> got = ReadFrom(relay_);
    uint32_t idx = index_++;
    std::vector<std::vector<uint8_t>> out;
    // Calling an empty std::function throws, so an unset plan is tested first and drops nothing. A
    // set plan is asked exactly once per datagram, which the random plans depend on.
    bool drop = plan_ && plan_(idx);
    int forwarded = 0;
    if (!drop) {
        // A drop wins over a reorder. With index 3 to be reordered, its pass returns nothing and
        // the next returns 4, then 3. If 4 is dropped, 3 stays held until a later packet is
        // forwarded.
        if (std::find(reorder_.begin(), reorder_.end(), idx) != reorder_.end()) {
            held_ = got;
        } else {
            SendTo(relay_, recvPort_, got.data(), got.size());
            ++forwarded;
            if (!held_.empty()) {
                SendTo(relay_, recvPort_, held_.data(), held_.size());
                held_.clear();
                ++forwarded;
            }
        }
    }
    // Reads exactly as many datagrams as were forwarded; one read more would wait out the poll
    // timeout.
    for (int i = 0; i < forwarded; ++i) {
        out.push_back(ReadFrom(recv_));
    }
    return out;
}

void WritePcap(const std::string &path, const std::vector<std::vector<uint8_t>> &packets, uint16_t port)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return;
    }
    // Written in host byte order, which pcap readers detect from the magic number. On a
    // little-endian machine the second word lays down major version 2, then minor version 4. The
    // final 1 means Ethernet frames.
    const uint32_t gh[6] = {0xa1b2c3d4u, 0x00040002u, 0, 0, 65535, 1};
    std::fwrite(gh, 1, 24, f);
    uint32_t sec = 1;
    for (const auto &p : packets) {
        std::vector<uint8_t> frame(14 + 20 + 8 + p.size(), 0);
        frame[12] = 0x08;
        uint8_t *ip = frame.data() + 14;
        ip[0] = 0x45;
        uint16_t tot = static_cast<uint16_t>(20 + 8 + p.size());
        ip[2] = static_cast<uint8_t>(tot >> 8);
        ip[3] = static_cast<uint8_t>(tot);
        ip[8] = 64;
        ip[9] = 17;
        ip[12] = 127, ip[15] = 1, ip[16] = 127, ip[19] = 1;
        // The checksum field must still be zero while summing. For a 20-byte packet the sum is
        // 0x18343, folded to 0x8344 and inverted to 0x7CBB.
        uint32_t sum = 0;
        for (int i = 0; i < 20; i += 2) {
            sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
        }
        while (sum >> 16) {
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        ip[10] = static_cast<uint8_t>(~sum >> 8);
        ip[11] = static_cast<uint8_t>(~sum);
        uint8_t *udp = ip + 20;
        udp[0] = static_cast<uint8_t>(port >> 8), udp[1] = static_cast<uint8_t>(port);
        udp[2] = static_cast<uint8_t>(port >> 8), udp[3] = static_cast<uint8_t>(port);
        uint16_t ul = static_cast<uint16_t>(8 + p.size());
        udp[4] = static_cast<uint8_t>(ul >> 8), udp[5] = static_cast<uint8_t>(ul);
        std::memcpy(udp + 8, p.data(), p.size());
        const uint32_t rh[4] = {sec++, 0, static_cast<uint32_t>(frame.size()), static_cast<uint32_t>(frame.size())};
        std::fwrite(rh, 1, 16, f);
        std::fwrite(frame.data(), 1, frame.size(), f);
    }
    std::fclose(f);
}

// The length field counts 32-bit words minus one: two data words make 20 bytes, so 4, or 5 with
// lengthAdjust 1. It is big-endian, unlike the data words.
std::vector<uint8_t> App(uint8_t subtype, uint8_t pt, char name, std::vector<uint32_t> words, int lengthAdjust)
{
    std::vector<uint8_t> p(12 + 4 * words.size());
    p[0] = static_cast<uint8_t>(0x80 | subtype);
    p[1] = pt;
    uint16_t l = static_cast<uint16_t>(p.size() / 4 - 1 + lengthAdjust);
    p[2] = static_cast<uint8_t>(l >> 8);
    p[3] = static_cast<uint8_t>(l);
    p[8] = static_cast<uint8_t>(name);
    for (size_t i = 0; i < words.size(); ++i) {
        for (int b = 0; b < 4; ++b) {
            p[12 + 4 * i + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        }
    }
    return p;
}

uint32_t Trailer(uint16_t endSn) { return (2u << 30) | (20u << 22) | (uint32_t(endSn) << 6); }

// A share of zero or less leaves only the trailer word. A positive share must stay below 1 << 14
// to keep clear of the flag above it.
std::vector<uint8_t> LossApp(uint8_t version, uint16_t endSn, int32_t share)
{
    std::vector<uint32_t> w;
    if (share > 0) {
        w.push_back((1u << 14) | static_cast<uint32_t>(share));
    }
    w.push_back(Trailer(endSn));
    return App(version, 204, 'S', w);
}

namespace {
std::mutex g_logMutex;
std::vector<std::string> g_log;
} // namespace

void RecordLine(int32_t, const char *text)
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    // Lines beyond the cap are discarded until TakeLog empties the list.
    if (g_log.size() < 100000) {
        g_log.emplace_back(text);
    }
}

std::vector<std::string> TakeLog()
{
    std::lock_guard<std::mutex> lock(g_logMutex);
    std::vector<std::string> out;
    out.swap(g_log);
    return out;
}

} // namespace netate_test
