// Audio FEC: the packet store as a table, the library's create checks and memory sizes, the
// parity packets each make mode emits (their XOR computed here), encoder -> a loss relay of our
// own over UDP on loopback -> decoder with the recoverable set computed here, rebuilt packets
// byte for byte, a parity packet that waits for its group, malformed packets, and the glue.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "acm_fec.h"
#include "aud_fec.h"
#include "fec_pkt_store.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kMediaPT = 96;
constexpr uint8_t kFecPT = 120;
// Leaves room for the longest media packet here, 181 bytes, and for its parity packet, which is 12
// bytes longer. The encoder tests also rely on it for the first length that is refused.
constexpr uint16_t kMax = 400;

// A media packet of the stream: its payload length and header bits vary with its number.
Bytes Media(uint16_t seq, uint32_t ssrc = 0x11223344u)
{
    // Gives 20 to 169 bytes: number 0 has 20, number 1 has 57. Neighbours differ in length, so
    // each parity packet has to deal with a shorter and a longer member.
    const uint32_t payload = 20u + (seq * 37u) % 150u;
    Bytes p(12 + payload);
    // RTP version 2 with padding, extension and CSRC count set by the number: 6 gives 0xB2. The
    // bits are only a pattern to be rebuilt, as no extension or padding follows them.
    p[0] = static_cast<uint8_t>(0x80u | ((seq % 3u) == 0u ? 0x20u : 0u) | ((seq % 5u) == 1u ? 0x10u : 0u) | (seq % 4u));
    // The marker bit is set on multiples of 7, so that some groups hold one marked packet and one
    // unmarked.
    p[1] = static_cast<uint8_t>(((seq % 7u) == 0u ? 0x80u : 0u) | kMediaPT);
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    const uint32_t ts = 1000u + seq * 160u;
    // Both words go out in network byte order, as the RTP header carries them.
    const uint32_t tsN = htonl(ts), ssN = htonl(ssrc);
    std::memcpy(&p[4], &tsN, 4);
    std::memcpy(&p[8], &ssN, 4);
    for (uint32_t i = 0; i < payload; ++i) {
        // Bytes depend on number and position, so a payload rebuilt from the wrong packet or at
        // the wrong offset does not match.
        p[12 + i] = static_cast<uint8_t>(seq * 13u + i * 7u);
    }
    return p;
}

// Reads the big-endian RTP sequence number; the packet must hold at least four bytes. It serves
// media and parity packets alike, though each kind counts on its own.
uint16_t SeqOf(const Bytes &p)
{
    return static_cast<uint16_t>((p[2] << 8) | p[3]);
}

// ---- The store -----------------------------------------------------------------------------

struct Store {
    // The vectors are sized before the body runs, so the store gets their final addresses. It
    // keeps pointing into them, which is why they must not be resized and a Store must not be
    // copied.
    explicit Store(uint16_t capacity, uint16_t window = 100, uint16_t slotSize = 64)
        : slots(capacity), pool(static_cast<size_t>(capacity) * slotSize), size(slotSize)
    {
        FecPktStoreInit(&s, capacity, window, slots.data(), pool.data(), slotSize);
    }
    // Fills the packet with the low byte of its number and then writes the number at bytes 2 and
    // 3. Byte 0 keeps the fill, and Seqs uses it to tell whether a slot still holds its own
    // packet.
    int32_t Add(uint16_t seq, int32_t *err, uint16_t len = 20)
    {
        Bytes p(len, static_cast<uint8_t>(seq));
        if (len >= 4) {
            p[2] = static_cast<uint8_t>(seq >> 8);
            p[3] = static_cast<uint8_t>(seq);
        }
        return FecEncAddPacket(&s, p.data(), len, size, err);
    }
    // Lists the held numbers in slot order, newest first, and on the way checks that the data
    // moved together with the slots when an insertion shifted them.
    std::vector<uint16_t> Seqs() const
    {
        std::vector<uint16_t> out;
        for (uint16_t i = 0; i < s.count; ++i) {
            out.push_back(s.slots[i].seq);
            // Slot k keeps its place in the pool and its own packet.
            EXPECT_EQ(s.slots[i].data, pool.data() + static_cast<size_t>(i) * size);
            EXPECT_EQ(s.slots[i].data[0], static_cast<uint8_t>(s.slots[i].seq));
        }
        return out;
    }
    FecPktStore s;
    std::vector<FecPktSlot> slots;
    Bytes pool;
    uint16_t size;
};

TEST(FecStore, OrderWrapDuplicatesAndFullness)
{
    // One insertion: the number, the expected return and the whole list afterwards, newest first.
    struct Step {
        uint16_t seq;
        int32_t result;
        std::vector<uint16_t> after;
    };
    struct Case {
        const char *name;
        uint16_t capacity;
        std::vector<Step> steps;
    };
    // The window of 100 decides what counts as older. 450 is 50 below 500 and goes behind it; 300
    // is 200 below and is taken as newer, so it goes in front. Distances wrap at 16 bits: 65530 is
    // 18 behind 12. A number already held returns 0 and changes nothing.
    const Case cases[] = {
        {"the wrap example", 4,
         {{10, 0, {10}}, {12, 0, {12, 10}}, {11, 0, {12, 11, 10}}, {65530, 0, {12, 11, 10, 65530}},
          {11, 0, {12, 11, 10, 65530}}}},
        {"full: older refused, newer drops the oldest", 3,
         {{100, 0, {100}}, {101, 0, {101, 100}}, {102, 0, {102, 101, 100}}, {99, -1, {102, 101, 100}},
          {103, 0, {103, 102, 101}}, {101, 0, {103, 102, 101}}}},
        {"far below the window is newer", 3, {{500, 0, {500}}, {300, 0, {300, 500}}}},
        {"within the window below is older", 3, {{500, 0, {500}}, {450, 0, {500, 450}}}},
        {"across the wrap", 4,
         {{65534, 0, {65534}}, {65535, 0, {65535, 65534}}, {0, 0, {0, 65535, 65534}}, {1, 0, {1, 0, 65535, 65534}},
          {2, 0, {2, 1, 0, 65535}}, {65535, 0, {2, 1, 0, 65535}}}},
        {"a late one inside the wrapped span", 4,
         {{65533, 0, {65533}}, {1, 0, {1, 65533}}, {65535, 0, {1, 65535, 65533}}, {0, 0, {1, 0, 65535, 65533}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Store st(c.capacity);
        for (const Step &step : c.steps) {
            SCOPED_TRACE(step.seq);
            // A value no error code is expected to have, so that any write to it shows.
            int32_t err = 12345;
            EXPECT_EQ(st.Add(step.seq, &err), step.result);
            EXPECT_EQ(err, 12345); // no error code on either outcome
            EXPECT_EQ(st.Seqs(), step.after);
            // firstSeq follows the newest entry and lastSeq the oldest.
            EXPECT_EQ(st.s.firstSeq, step.after.front());
            EXPECT_EQ(st.s.lastSeq, step.after.back());
        }
    }
}

TEST(FecStore, RefusalsLookupsAndTheSixteenBitArguments)
{
    Store st(4);
    int32_t err = 0;
    // Sixteen bytes are too few; seventeen are accepted further down. The upper limit here is the
    // slot size of 64.
    EXPECT_EQ(st.Add(5, &err, 16), -1);
    EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_LENGTH);
    err = 0;
    EXPECT_EQ(st.Add(5, &err, 65), -1); // above the slot size
    EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_LENGTH);
    // A missing error pointer is itself a refusal, and the number is not stored.
    EXPECT_EQ(st.Add(5, nullptr), -1);
    Bytes p(20, 0);
    err = 0;
    EXPECT_EQ(FecEncAddPacket(nullptr, p.data(), 20, 64, &err), -1);
    EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_NULL);
    EXPECT_EQ(FecEncAddPacket(&st.s, nullptr, 20, 64, &err), -1);
    EXPECT_EQ(FecPktListHasSeq(&st.s, 5), 0); // empty
    // 65530 comes before 7 across the wrap, so 7 takes slot 0 and moves 65530 to slot 1, together
    // with its length of 17.
    ASSERT_EQ(st.Add(65530, &err, 17), 0);
    ASSERT_EQ(st.Add(7, &err), 0);
    EXPECT_EQ(st.s.slots[1].len, 17u);
    // Signed arguments name the stored numbers by their low 16 bits.
    EXPECT_EQ(FecPktListHasSeq(&st.s, static_cast<int16_t>(-6)), 1);
    EXPECT_EQ(FecPktListHasSeq(&st.s, 7), 1);
    EXPECT_EQ(FecPktListHasSeq(&st.s, 8), 0);
    FecPktListSetInfo(&st.s, static_cast<int16_t>(-6), 77);
    // Nine is not held, so this must change no slot; the two checks below look at both.
    FecPktListSetInfo(&st.s, 9, 55);
    EXPECT_EQ(st.s.slots[1].info, 77);
    EXPECT_EQ(st.s.slots[0].info, 0);
    // Values whose low 16 bits are all ones become 0 and the others pass unchanged. It is no
    // 16-bit mask, as 0x10000 stays 0x10000.
    const struct {
        int32_t in, out;
    } norm[] = {{0xFFFF, 0}, {-1, 0}, {0x1FFFF, 0}, {5, 5}, {0xFFFE, 0xFFFE}, {0x10000, 0x10000}};
    for (const auto &n : norm) {
        EXPECT_EQ(FecSeqNormalize(n.in), n.out) << n.in;
    }
}

// ---- The library ---------------------------------------------------------------------------

struct Capture {
    // Packets in the order the callback delivered them; recovered has the flag for the same index.
    std::vector<Bytes> packets;
    std::vector<uint32_t> recovered;
    // What Collect returns to the library.
    int32_t result = 0;
};

// Callback for encoder and decoder alike. The context is the address of a Capture, which must
// therefore stay in place as long as the handle lives. The bytes are copied out, so the checks do
// not depend on the library's buffer after the call.
int32_t Collect(const uint8_t *packet, uint32_t length, uintptr_t context, uint32_t recovered)
{
    auto *c = reinterpret_cast<Capture *>(context);
    c->packets.emplace_back(packet, packet + length);
    c->recovered.push_back(recovered);
    return c->result;
}

// Caller-owned memory for a handle. It must outlive the handle, so the tests declare it first or
// keep it as a fixture member.
struct alignas(8) Mem {
    explicit Mem(uint32_t n) : bytes(n + 16) {}
    // Rounds the start up to a multiple of 8 and then adds the offset: an address ending in 5
    // moves up by 3. This uses at most 7 of the 16 spare bytes, so the offset of 4 that makes a
    // misaligned pointer still fits.
    void *At(uint32_t offset = 0) { return reinterpret_cast<void *>((reinterpret_cast<uintptr_t>(bytes.data()) + 7u) / 8u * 8u + offset); }
    Bytes bytes;
};

// A record that the create call accepts as it stands. Tests change one field at a time, so a
// refusal can be traced to that field.
FecDecParams DecParams(Mem &m, Capture *cap, uint16_t max = kMax)
{
    FecDecParams p = {};
    p.recordSize = sizeof(FecDecParams);
    p.maxPktSize = max;
    p.fecPT = kFecPT;
    p.mediaPT = kMediaPT;
    p.mediaKept = 4;
    p.fecKept = 3;
    p.callback = Collect;
    p.context = reinterpret_cast<uintptr_t>(cap);
    p.memMode = 1;
    p.mem = m.At();
    // The size has to match the maximum packet size exactly; a test that changes the one has to
    // recompute the other.
    p.memSize = FECDEC_GetMemSize(max);
    return p;
}

// The encoder's counterpart, with FEC switched on by modeWord and makeMode choosing after which
// packets parity is sent.
FecEncParams EncParams(Mem &m, Capture *cap, uint16_t makeMode, uint16_t max = kMax)
{
    FecEncParams p = {};
    p.recordSize = sizeof(FecEncParams);
    p.maxPktSize = max;
    p.fecPT = kFecPT;
    p.mediaPT = kMediaPT;
    p.kept = 4;
    p.modeWord = 1;
    p.makeMode = makeMode;
    p.callback = Collect;
    p.context = reinterpret_cast<uintptr_t>(cap);
    p.memMode = 1;
    p.mem = m.At();
    p.memSize = FECENC_GetMemSize(max);
    return p;
}

TEST(FecLibrary, MemorySizesAndCreateChecks)
{
    // For 200 bytes the decoder needs seven slot records and nine packet buffers (1800 bytes), the
    // encoder four records and five buffers (1000 bytes).
    EXPECT_EQ(FECDEC_GetMemSize(200), (4u + 3u) * sizeof(FecPktSlot) + 200u * (4u + 3u + 2u));
    EXPECT_EQ(FECENC_GetMemSize(200), (4u + 1u) * 200u + 4u * sizeof(FecPktSlot));
    Mem m(FECDEC_GetMemSize(kMax) + FECENC_GetMemSize(kMax));
    Capture cap;
    using DecEdit = void (*)(FecDecParams &, Mem &);
    // Each row spoils one field of a valid record and names the code expected for it. The last row
    // is the smallest accepted maximum, 28, with the memory size recomputed to match.
    const struct {
        const char *name;
        DecEdit edit;
        uint32_t code;
    } dec[] = {
        {"record size", [](FecDecParams &p, Mem &) { p.recordSize = 40; }, FEC_ERR_NULL},
        {"max 27", [](FecDecParams &p, Mem &) { p.maxPktSize = 27; }, FEC_ERR_MAX_SIZE},
        {"memory null", [](FecDecParams &p, Mem &) { p.mem = nullptr; }, FEC_ERR_MEM_NULL},
        {"same types", [](FecDecParams &p, Mem &) { p.fecPT = kMediaPT; }, FEC_ERR_PT},
        {"three media kept", [](FecDecParams &p, Mem &) { p.mediaKept = 3; }, FEC_ERR_KEPT},
        {"two fec kept", [](FecDecParams &p, Mem &) { p.fecKept = 2; }, FEC_ERR_KEPT},
        {"size one short", [](FecDecParams &p, Mem &) { p.memSize -= 1; }, FEC_ERR_MEM_SIZE},
        {"unaligned", [](FecDecParams &p, Mem &mm) { p.mem = mm.At(4); }, FEC_ERR_ALIGN},
        {"no callback", [](FecDecParams &p, Mem &) { p.callback = nullptr; }, FEC_ERR_CALLBACK},
        {"memory mode 2", [](FecDecParams &p, Mem &) { p.memMode = 2; }, FEC_ERR_MEM_MODE},
        {"max 28", [](FecDecParams &p, Mem &) { p.maxPktSize = 28; p.memSize = FECDEC_GetMemSize(28); }, 0},
    };
    for (const auto &c : dec) {
        SCOPED_TRACE(c.name);
        FecDecParams p = DecParams(m, &cap);
        c.edit(p, m);
        // Starts at a value that is neither success nor an error code, so the check also proves
        // that a successful create writes 0.
        int32_t err = -7;
        void *h = FECDEC_Create(&p, &err);
        EXPECT_EQ(static_cast<uint32_t>(err), c.code);
        EXPECT_EQ(h != nullptr, c.code == 0u);
        if (h != nullptr) {
            EXPECT_EQ(FECDEC_Delete(h), 0);
        }
    }
    int32_t err = 0;
    // With no record at all the error still comes back through the second argument.
    EXPECT_EQ(FECDEC_Create(nullptr, &err), nullptr);
    EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_NULL);
    using EncEdit = void (*)(FecEncParams &);
    const struct {
        const char *name;
        EncEdit edit;
        uint32_t code;
    } enc[] = {
        {"record size", [](FecEncParams &p) { p.recordSize = 44; }, FEC_ERR_NULL},
        {"max 27", [](FecEncParams &p) { p.maxPktSize = 27; }, FEC_ERR_MAX_SIZE},
        {"same types", [](FecEncParams &p) { p.mediaPT = kFecPT; }, FEC_ERR_PT},
        {"size one more", [](FecEncParams &p) { p.memSize += 1; }, FEC_ERR_MEM_SIZE},
        {"make mode 4", [](FecEncParams &p) { p.makeMode = 4; }, FEC_ERR_MAKE_MODE},
        {"mode word 2", [](FecEncParams &p) { p.modeWord = 2; }, FEC_ERR_MODE},
        {"fine", [](FecEncParams &) {}, 0},
    };
    for (const auto &c : enc) {
        SCOPED_TRACE(c.name);
        FecEncParams p = EncParams(m, &cap, 0);
        c.edit(p);
        err = -7;
        void *h = FECENC_Create(&p, &err);
        EXPECT_EQ(static_cast<uint32_t>(err), c.code);
        if (h != nullptr) {
            EXPECT_EQ(FECENC_Delete(h), 0);
        }
    }
    // A handle that is no FEC object.
    uint64_t junk[16] = {};
    // The zeroed block has no valid mark at its start, so both calls must stop there. The packet
    // is a temporary that lives until the end of the statement.
    EXPECT_EQ(FEC_Decode(junk, Media(1).data(), 40, &err), -1);
    EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_MAGIC);
    EXPECT_EQ(FEC_Encode(junk, Media(1).data(), 40, &err), -1);
    EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_MAGIC);
    EXPECT_NE(std::string(FEC_GetVersion()).find("iVoxel"), std::string::npos);
}

// The parity packet of (older, cur) as the wire carries it, computed here from the packets.
Bytes Parity(const Bytes &older, const Bytes &cur, uint16_t fecSeq)
{
    // Payload lengths without the 12-byte RTP header; the parity payload takes the longer of the
    // two.
    const size_t lo = older.size() - 12, lc = cur.size() - 12;
    const size_t n = std::max(lo, lc);
    // 12 bytes of RTP header, 12 of FEC header, then the combined payload.
    Bytes f(24 + n, 0);
    std::memcpy(f.data(), cur.data(), 12);
    // Only the low six bits are combined, so the version bits stay those of the current packet.
    f[0] = static_cast<uint8_t>(f[0] ^ (older[0] & 0x3F));
    // The marker bits are combined, while the payload type is replaced by the parity type so that
    // a receiver can tell the packet apart.
    f[1] = static_cast<uint8_t>(((cur[1] ^ older[1]) & 0x80) | kFecPT);
    f[2] = static_cast<uint8_t>(fecSeq >> 8);
    f[3] = static_cast<uint8_t>(fecSeq);
    // The base number is the older member's; the mask then counts from it.
    f[12] = older[2];
    f[13] = older[3];
    // Combining the lengths lets a receiver work out the missing one: for payloads of 20 and 57
    // bytes the field holds 45, and 45 ^ 20 gives 57 again.
    const uint16_t len = static_cast<uint16_t>(lo ^ lc);
    f[14] = static_cast<uint8_t>(len >> 8);
    f[15] = static_cast<uint8_t>(len);
    // The older member's payload type is stored plainly, not combined with the other's.
    f[16] = older[1] & 0x7F;
    // Two low mask bits name the base packet and the one after it.
    f[19] = 3;
    for (int i = 0; i < 4; ++i) {
        f[20 + i] = static_cast<uint8_t>(older[4 + i] ^ cur[4 + i]);
    }
    for (size_t i = 0; i < n; ++i) {
        // The shorter payload counts as zeros past its end, so the tail of the longer one goes
        // through unchanged.
        const uint8_t a = i < lo ? older[12 + i] : 0;
        const uint8_t b = i < lc ? cur[12 + i] : 0;
        f[24 + i] = static_cast<uint8_t>(a ^ b);
    }
    return f;
}

TEST(FecLibrary, EachMakeModeEmitsItsParityPackets)
{
    // The modes differ only in when parity follows; each parity packet covers the packet just sent
    // and the one before. Number 0 therefore never triggers one.
    const struct {
        uint16_t mode;
        std::vector<uint16_t> at; // media numbers after which a parity packet comes
    } rows[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {1, {1, 2, 4, 5, 7, 8, 10, 11}},
        {2, {2, 4, 6, 8, 10}},
        {3, {2, 5, 8, 11}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.mode);
        Mem m(FECENC_GetMemSize(kMax));
        Capture cap;
        FecEncParams p = EncParams(m, &cap, r.mode);
        int32_t err = 0;
        void *enc = FECENC_Create(&p, &err);
        ASSERT_NE(enc, nullptr);
        std::vector<uint16_t> at;
        for (uint16_t s = 0; s < 12; ++s) {
            const size_t before = cap.packets.size();
            ASSERT_EQ(FEC_Encode(enc, Media(s).data(), static_cast<uint32_t>(Media(s).size()), &err), 0);
            if (cap.packets.size() > before) {
                ASSERT_EQ(cap.packets.size(), before + 1);
                at.push_back(s);
                // Parity packets have their own counter from 0, which does not follow the media
                // numbers. In mode 3 the packet after media 5 is parity 1.
                EXPECT_EQ(cap.packets.back(), Parity(Media(s - 1), Media(s), static_cast<uint16_t>(at.size() - 1)));
            }
        }
        EXPECT_EQ(at, r.at);
        // FEC off: nothing kept, nothing sent, result 2; on again it needs a packet before.
        FecEncMode off = {0, r.mode};
        ASSERT_EQ(FECENC_Control(enc, FEC_CTRL_SET, &off, &err), 0);
        const size_t n = cap.packets.size();
        EXPECT_EQ(FEC_Encode(enc, Media(12).data(), static_cast<uint32_t>(Media(12).size()), &err), FEC_ENC_OFF);
        // This also sets make mode 0, so the second packet from here on must bring parity whatever
        // mode the row began with.
        FecEncMode on = {1, 0};
        ASSERT_EQ(FECENC_Control(enc, FEC_CTRL_SET, &on, &err), 0);
        // Packet 13 brings no parity because 12 was not kept while FEC was off. Packet 14 then
        // pairs with 13.
        EXPECT_EQ(FEC_Encode(enc, Media(13).data(), static_cast<uint32_t>(Media(13).size()), &err), 0);
        EXPECT_EQ(cap.packets.size(), n);
        EXPECT_EQ(FEC_Encode(enc, Media(14).data(), static_cast<uint32_t>(Media(14).size()), &err), 0);
        EXPECT_EQ(cap.packets.size(), n + 1);
        FecEncMode got = {};
        ASSERT_EQ(FECENC_Control(enc, FEC_CTRL_GET, &got, &err), 0);
        EXPECT_EQ(got.modeWord, 1u);
        EXPECT_EQ(got.makeMode, 0u);
        // Refusals: the media type, the lengths.
        Bytes wrong = Media(15);
        wrong[1] = kFecPT;
        EXPECT_EQ(FEC_Encode(enc, wrong.data(), static_cast<uint32_t>(wrong.size()), &err), -1);
        EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_MEDIA_PT);
        EXPECT_EQ(FEC_Encode(enc, Media(15).data(), 16, &err), -1);
        EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_LENGTH);
        // 389 bytes is the first length refused: its parity packet would take 401, one above the
        // maximum of 400.
        Bytes big(kMax - 11, 0);
        big[0] = 0x80;
        big[1] = kMediaPT;
        EXPECT_EQ(FEC_Encode(enc, big.data(), static_cast<uint32_t>(big.size()), &err), -1);
        EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_LENGTH);
        EXPECT_EQ(FECENC_Delete(enc), 0);
    }
}

// ---- Encoder -> loss relay over UDP -> decoder ------------------------------------------------

class Socket {
public:
    // Binds to port 0 on loopback, so the system picks a free port and parallel runs do not
    // collide. getsockname then reads the port back for SendTo to use.
    Socket()
    {
        fd_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
        socklen_t n = sizeof(addr_);
        EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr *>(&addr_), &n), 0);
        // A lost datagram ends in a failed check after ten seconds and does not hang the test.
        timeval tv = {10, 0};
        (void)setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    }
    ~Socket() { close(fd_); }
    void SendTo(const Socket &to, const Bytes &b) const
    {
        ASSERT_EQ(sendto(fd_, b.data(), b.size(), 0, reinterpret_cast<const sockaddr *>(&to.addr_), sizeof(to.addr_)),
                  static_cast<ssize_t>(b.size()));
    }
    // Returns an empty packet on timeout or error, which callers notice by the size. The buffer is
    // far larger than any packet sent here.
    Bytes Recv() const
    {
        Bytes b(2048);
        const ssize_t n = recv(fd_, b.data(), b.size(), 0);
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return b;
    }

private:
    int fd_ = -1;
    sockaddr_in addr_ = {};
};

// Drops what its rule names, forwards the rest: media by sequence number, parity packets by
// their own number; a seed picks random media losses at a rate instead.
struct LossRule {
    // Media numbers to drop. The set is ignored when rate is above 0.
    std::set<uint16_t> media;
    // Parity numbers to drop, applied with or without a rate. It is a separate set because both
    // kinds count from 0 and their numbers overlap.
    std::set<uint16_t> fec;
    uint32_t seed = 0;
    double rate = 0;
};

struct Relay {
    // The sockets are held by reference and must outlive the relay. The generator is seeded from
    // the member and not from the argument, which has been moved from by then; this needs rule_ to
    // be declared before rng_.
    Relay(const Socket &in, const Socket &out, const Socket &dst, LossRule rule)
        : in_(in), out_(out), dst_(dst), rule_(std::move(rule)), rng_(rule_.seed)
    {
    }
    // Takes one packet off the wire; true when it was passed on.
    bool Pass()
    {
        // Blocks for one packet, so every call needs exactly one send before it.
        Bytes b = in_.Recv();
        if (b.size() < 4) {
            ADD_FAILURE() << "relay got nothing";
            return false;
        }
        const uint16_t seq = SeqOf(b);
        const bool fec = (b[1] & 0x7F) == kFecPT;
        bool drop = fec ? rule_.fec.count(seq) != 0 : rule_.media.count(seq) != 0;
        if (!fec && rule_.rate > 0) {
            // One draw for each media packet and none for parity, so the loss pattern depends on
            // the seed and the media order alone.
            drop = std::uniform_real_distribution<double>(0, 1)(rng_) < rule_.rate;
            if (drop) {
                droppedMedia.insert(seq);
            }
        } else if (drop && !fec) {
            droppedMedia.insert(seq);
        }
        if (drop) {
            return false;
        }
        out_.SendTo(dst_, b);
        return true;
    }
    // What was really lost, also under a random rule. The expected set is computed from this.
    std::set<uint16_t> droppedMedia;

private:
    const Socket &in_, &out_, &dst_;
    LossRule rule_;
    std::mt19937 rng_;
};

// What a receiver holding every packet of its 4 newest can rebuild: the groups (s-1, s) of the
// parity packets that arrived, closed under rebuilding; a group only counts while its older
// member is among the four media packets before the parity packet's arrival point.
std::set<uint16_t> Recoverable(uint16_t mode, uint16_t n, const std::set<uint16_t> &lostMedia,
                               const std::set<uint16_t> &lostFec)
{
    // Indexed by make mode: parity follows packet s when s modulo the period is one of the
    // offsets. Mode 1, with period 3 and offsets 1 and 2, gives 1, 2, 4, 5, 7 and so on.
    const struct {
        uint16_t period;
        std::vector<uint16_t> offsets;
    } rows[] = {{1, {0}}, {3, {1, 2}}, {2, {0}}, {3, {2}}};
    std::vector<std::pair<uint16_t, uint16_t>> groups;
    uint16_t fecSeq = 0;
    for (uint16_t s = 1; s < n; ++s) {
        for (uint16_t off : rows[mode].offsets) {
            if (s % rows[mode].period == off) {
                if (lostFec.count(fecSeq) == 0) {
                    groups.emplace_back(static_cast<uint16_t>(s - 1), s);
                }
                // Counts lost parity packets too, so that the number stays the one the encoder
                // gave out.
                ++fecSeq;
            }
        }
    }
    std::set<uint16_t> have;
    for (uint16_t s = 0; s < n; ++s) {
        if (lostMedia.count(s) == 0) {
            have.insert(s);
        }
    }
    std::set<uint16_t> rebuilt;
    // Repeats until nothing changes, because one rebuilt packet can complete the next group. In
    // mode 0 with 5 and 6 lost, group (4, 5) gives 5 and group (5, 6) then gives 6. It ends
    // because each further pass needs a newly added packet.
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto &g : groups) {
            const bool a = have.count(g.first) != 0, b = have.count(g.second) != 0;
            // A group helps only when exactly one member is missing; with both gone the parity
            // holds just their combination.
            if (a != b) {
                const uint16_t x = a ? g.second : g.first;
                have.insert(x);
                rebuilt.insert(x);
                changed = true;
            }
        }
    }
    return rebuilt;
}

TEST(FecEndToEnd, EncoderLossRelayDecoderOverUdp)
{
    struct Case {
        const char *name;
        uint16_t mode;
        LossRule rule;
    };
    const uint16_t n = 40;
    // Each rule lists media losses, parity losses, seed and rate. In mode 0 parity k covers media
    // k and k + 1, so dropping parity 2 and 3 leaves lost packet 3 beyond repair.
    std::vector<Case> cases = {
        {"mode 0, isolated losses", 0, {{3, 9, 17, 25, 33}, {}, 0, 0}},
        {"mode 0, first packet and last", 0, {{0, 39}, {}, 0, 0}},
        {"mode 0, isolated losses with their parity lost", 0, {{3, 9}, {2, 3, 8, 9}, 0, 0}},
        {"mode 1, pairs", 1, {{4, 5, 10, 11, 21}, {}, 0, 0}},
        {"mode 2, isolated", 2, {{1, 6, 13, 20}, {}, 0, 0}},
        {"mode 2, a pair", 2, {{5, 6}, {}, 0, 0}},
        {"mode 3, a pair of one group", 3, {{4, 5}, {}, 0, 0}},
        {"mode 3, unprotected and protected", 3, {{3, 7, 11}, {}, 0, 0}},
        {"mode 0, every parity lost", 0, {{5, 6}, {}, 0, 0}},
    };
    for (uint16_t f = 0; f < n; ++f) {
        // Fills in the last case's parity losses. It has to run before the seeded cases are
        // appended, as it relies on that case being at the back.
        cases.back().rule.fec.insert(f);
    }
    for (uint16_t mode = 0; mode < 4; ++mode) {
        cases.push_back({"seeded 15 %", mode, {{}, {}, 1234u + mode, 0.15}});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        Socket sender, relayIn, relayOut, receiver;
        Relay relay(relayIn, relayOut, receiver, c.rule);
        // Declared per case and ahead of the handles, so the memory is still there when they are
        // deleted at the end of the loop.
        Mem em(FECENC_GetMemSize(kMax)), dm(FECDEC_GetMemSize(kMax));
        Capture parity, out;
        FecEncParams ep = EncParams(em, &parity, c.mode);
        FecDecParams dp = DecParams(dm, &out);
        int32_t err = 0;
        void *enc = FECENC_Create(&ep, &err);
        void *dec = FECDEC_Create(&dp, &err);
        ASSERT_NE(enc, nullptr);
        ASSERT_NE(dec, nullptr);
        // Carries one packet at a time through relay and receiver, so order on the wire is order
        // of sending and no receive waits for a dropped packet. The decoder is given the bytes
        // that arrived, not the ones that were sent.
        auto Carry = [&](const Bytes &pkt) {
            sender.SendTo(relayIn, pkt);
            if (relay.Pass()) {
                const Bytes got = receiver.Recv();
                ASSERT_EQ(got, pkt);
                ASSERT_EQ(FEC_Decode(dec, got.data(), static_cast<uint32_t>(got.size()), &err), 0) << err;
            }
        };
        for (uint16_t s = 0; s < n; ++s) {
            const Bytes m = Media(s);
            // Marks how many parity packets existed before this call; whatever was added is sent
            // right after its media packet.
            const size_t before = parity.packets.size();
            ASSERT_EQ(FEC_Encode(enc, m.data(), static_cast<uint32_t>(m.size()), &err), 0);
            Carry(m);
            for (size_t i = before; i < parity.packets.size(); ++i) {
                Carry(parity.packets[i]);
            }
        }
        const std::set<uint16_t> expect = Recoverable(c.mode, n, relay.droppedMedia, c.rule.fec);
        std::set<uint16_t> rebuilt;
        std::set<uint16_t> seen;
        for (size_t i = 0; i < out.packets.size(); ++i) {
            const uint16_t s = SeqOf(out.packets[i]);
            EXPECT_TRUE(seen.insert(s).second) << "twice: " << s;
            // Byte for byte the packet that was sent: payload, type, timestamp, marker, P/X/CC.
            EXPECT_EQ(out.packets[i], Media(s)) << s;
            // The flag must be set exactly for packets the relay dropped, so one that arrived is
            // never reported as rebuilt.
            EXPECT_EQ(out.recovered[i], relay.droppedMedia.count(s)) << s;
            if (out.recovered[i] != 0u) {
                rebuilt.insert(s);
            }
        }
        EXPECT_EQ(rebuilt, expect);
        // Everything sent, less the losses, plus what came back. In mode 3 with 3, 7 and 11 lost,
        // groups (7, 8) and (10, 11) bring back two and nothing covers 3: 40 - 3 + 2 = 39.
        EXPECT_EQ(seen.size(), n - relay.droppedMedia.size() + expect.size());
        printf("%-48s mode %u: lost %zu, rebuilt %zu\n", c.name, c.mode, relay.droppedMedia.size(), rebuilt.size());
        EXPECT_EQ(FECENC_Delete(enc), 0);
        EXPECT_EQ(FECDEC_Delete(dec), 0);
    }
}

// Gives each test a fresh decoder in the fixture's own memory. The decoder holds the address of
// out_, so a test may assign to out_ but the object itself stays where it is.
class FecDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        FecDecParams p = DecParams(mem_, &out_);
        int32_t err = 0;
        dec_ = FECDEC_Create(&p, &err);
        ASSERT_NE(dec_, nullptr);
    }
    void TearDown() override { EXPECT_EQ(FECDEC_Delete(dec_), 0); }
    int32_t Feed(const Bytes &b, int32_t *err) { return FEC_Decode(dec_, b.data(), static_cast<uint32_t>(b.size()), err); }
    Mem mem_{FECDEC_GetMemSize(kMax)};
    Capture out_;
    void *dec_ = nullptr;
};

TEST_F(FecDecoder, AParityPacketWaitsForItsGroup)
{
    // Media 1 is lost and parity (1, 2) overtakes media 2: two missing when it arrives.
    int32_t err = 0;
    ASSERT_EQ(Feed(Media(0), &err), 0);
    ASSERT_EQ(Feed(Parity(Media(1), Media(2), 0), &err), 0);
    // Only media 0 has come out: the parity packet is kept without an error and without output.
    ASSERT_EQ(out_.packets.size(), 1u);
    ASSERT_EQ(Feed(Media(2), &err), 0);
    // Media 2 leaves one gap in the group, so this single call delivers the packet itself and then
    // the rebuilt one.
    ASSERT_EQ(out_.packets.size(), 3u);
    EXPECT_EQ(out_.packets[1], Media(2));
    EXPECT_EQ(out_.recovered[1], 0u);
    EXPECT_EQ(out_.packets[2], Media(1));
    EXPECT_EQ(out_.recovered[2], 1u);
    // Used once: the media packet that arrives late after all is held already.
    ASSERT_EQ(Feed(Media(1), &err), 0);
    // With both members held, the repeated parity packet has nothing to rebuild and the late media
    // packet is not delivered twice.
    ASSERT_EQ(Feed(Parity(Media(1), Media(2), 0), &err), 0);
    EXPECT_EQ(out_.packets.size(), 3u);
}

TEST_F(FecDecoder, AMediaPacketOlderThanTheStoreStillPasses)
{
    int32_t err = 0;
    for (uint16_t s : {10, 11, 12, 13}) {
        ASSERT_EQ(Feed(Media(s), &err), 0);
    }
    // Older than the four held: it protects nothing any more, yet it is media all the same.
    ASSERT_EQ(Feed(Media(5), &err), 0);
    ASSERT_EQ(out_.packets.size(), 5u);
    EXPECT_EQ(out_.packets[4], Media(5));
    EXPECT_EQ(out_.recovered[4], 0u);
}

TEST_F(FecDecoder, FecOffPassesMediaAndIgnoresParity)
{
    // Starts at a value that is neither on nor off, so the read is seen to write the flag.
    uint32_t flag = 7;
    int32_t err = 0;
    ASSERT_EQ(FECDEC_Control(dec_, FEC_CTRL_GET, &flag, &err), 0);
    EXPECT_EQ(flag, 1u);
    flag = 0;
    ASSERT_EQ(FECDEC_Control(dec_, FEC_CTRL_SET, &flag, &err), 0);
    ASSERT_EQ(Feed(Media(0), &err), 0);
    // With FEC on this would rebuild media 1, since media 0 has just been fed; with it off the
    // packet is accepted and nothing comes out.
    ASSERT_EQ(Feed(Parity(Media(0), Media(1), 0), &err), 0);
    ASSERT_EQ(Feed(Media(0), &err), 0); // no store: passed on again
    EXPECT_EQ(out_.packets.size(), 2u);
    EXPECT_EQ(out_.recovered, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(FECDEC_Control(dec_, 2, &flag, &err), -1);
    EXPECT_EQ(static_cast<uint32_t>(err), FEC_ERR_CMD);
}

TEST_F(FecDecoder, MalformedPacketsNeverRebuild)
{
    using Edit = void (*)(Bytes &);
    // The edits fall into two kinds: a parity packet whose content cannot be used is dropped
    // quietly with result 0, while a bad overall length or an unknown payload type is an error
    // with a code. In the last row the length field 4 combined with 90 asks for 94 bytes where
    // only 6 are left.
    const struct {
        const char *name;
        Edit edit;
        int32_t result;
        uint32_t code;
    } cases[] = {
        {"length recovery above the maximum", [](Bytes &f) { f[14] = 0xFF; f[15] = 0xFF; }, 0, 0},
        {"length recovery one beyond the parity payload",
         [](Bytes &f) {
             // Recovered length = this ^ the held member's payload length: one more than the parity payload.
             const uint16_t v = static_cast<uint16_t>((Media(10).size() - 12) ^ (f.size() - 24 + 1));
             f[14] = static_cast<uint8_t>(v >> 8);
             f[15] = static_cast<uint8_t>(v);
         },
         0, 0},
        {"mask 0", [](Bytes &f) { f[17] = f[18] = f[19] = 0; }, 0, 0},
        {"truncated FEC header", [](Bytes &f) { f.resize(20); }, 0, 0},
        {"header only", [](Bytes &f) { f.resize(16); }, -1, FEC_ERR_LENGTH},
        {"above the maximum", [](Bytes &f) { f.resize(kMax + 1); }, -1, FEC_ERR_LENGTH},
        {"another payload type", [](Bytes &f) { f[1] = 0x80 | 33; }, -1, FEC_ERR_PT},
        {"payload shorter than the member", [](Bytes &f) { f.resize(30); f[14] = 0; f[15] = 4; }, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Renews the decoder for each row, so nothing stored by one case reaches the next. The
        // calls stay paired: this first ends the framework's own SetUp, and its TearDown ends the
        // last one made here.
        TearDown();
        out_ = Capture();
        SetUp();
        int32_t err = 0;
        ASSERT_EQ(Feed(Media(10), &err), 0);
        // Left unedited, this packet would rebuild media 11 from the held media 10, so an empty
        // result is due to the edit.
        Bytes f = Parity(Media(10), Media(11), 4);
        c.edit(f);
        err = 0;
        EXPECT_EQ(Feed(f, &err), c.result);
        EXPECT_EQ(static_cast<uint32_t>(err), c.code);
        ASSERT_EQ(out_.packets.size(), 1u); // nothing was made up
    }
}

// ---- The glue ------------------------------------------------------------------------------

std::mutex g_linesMu;
// Lines collected by Print, which the glue calls as its print function; the tests look for their
// messages here.
std::vector<std::string> g_lines;
void Print(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    // Formatted outside the lock; text beyond 2047 characters is cut off.
    char text[2048];
    (void)vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    std::lock_guard<std::mutex> lock(g_linesMu);
    g_lines.emplace_back(text);
}
// True when any line collected since the last clear contains the text, so an old line can satisfy
// a later check unless the list is cleared first.
bool Logged(const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_linesMu);
    for (const std::string &l : g_lines) {
        if (l.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}
// Blocks handed out and not yet returned, which shows whether a failed create or a delete leaves
// memory behind.
std::atomic<int> g_allocs{0};
void *CountedMalloc(uint32_t n)
{
    ++g_allocs;
    return std::malloc(n);
}
void CountedFree(void *p)
{
    --g_allocs;
    std::free(p);
}

TEST(FecGlue, RegistrationTraceAndHandles)
{
    // The refused call must register nothing, or the valid one that follows would be turned away
    // as a repeat.
    EXPECT_EQ(AcmFec_RegMemFunc(nullptr, CountedFree, Print), ACM_FEC_ERR_PARAM);
    ASSERT_EQ(AcmFec_RegMemFunc(CountedMalloc, CountedFree, Print), 0u);
    EXPECT_EQ(AcmFec_RegMemFunc(CountedMalloc, CountedFree, Print), ACM_FEC_ERR_NULL);
    EXPECT_TRUE(Logged("<ACM_FEC>Fec Mem Pro Func Has Reg!!!!!!"));
    EXPECT_TRUE(Logged("[ERR ][acm_fec.cpp:"));
    EXPECT_TRUE(Logged("[INFO][acm_fec.cpp:"));
    EXPECT_EQ(AcmFec_SetTrace(3, 1), ACM_FEC_ERR_NULL);
    EXPECT_TRUE(Logged("Invalid Trace CMD, enType[0x3]"));
    ASSERT_EQ(AcmFec_SetTrace(ACM_FEC_TRACE_ERR, 0), 0u);
    // The same message was logged a moment ago, so the list has to be empty before its absence
    // means anything.
    g_lines.clear();
    EXPECT_EQ(AcmFec_SetTrace(3, 1), ACM_FEC_ERR_NULL);
    EXPECT_FALSE(Logged("Invalid Trace CMD"));
    // Switched on again because the checks further down read error lines.
    ASSERT_EQ(AcmFec_SetTrace(ACM_FEC_TRACE_ERR, 1), 0u);

    Capture parity, out;
    AcmFecEncParams ep = {reinterpret_cast<uintptr_t>(&parity), 1, kMax, kFecPT, kMediaPT, 0, Collect};
    AcmFecDecParams dp = {reinterpret_cast<uintptr_t>(&out), kMax, kFecPT, kMediaPT, Collect};
    void *enc = AcmFec_EncCreate(&ep);
    void *dec = AcmFec_DecCreate(&dp);
    ASSERT_NE(enc, nullptr);
    ASSERT_NE(dec, nullptr);
    // Two blocks for each of the two handles. The count must be back at this value after the
    // failed creates below.
    EXPECT_EQ(g_allocs.load(), 4);
    for (uint16_t s = 0; s < 4; ++s) {
        const Bytes m = Media(s);
        ASSERT_EQ(AcmFec_EncEncode(enc, m.data(), static_cast<uint32_t>(m.size())), 0u);
        // Packet 2 is withheld from the decoder. The parity sent after it covers 1 and 2, so it is
        // rebuilt before packet 3 arrives and stands third in the output.
        if (s != 2) {
            ASSERT_EQ(AcmFec_DecDecode(dec, m.data(), static_cast<uint32_t>(m.size())), 0u);
        }
        if (s >= 1) {
            const Bytes &f = parity.packets.back();
            ASSERT_EQ(AcmFec_DecDecode(dec, f.data(), static_cast<uint32_t>(f.size())), 0u);
        }
    }
    ASSERT_EQ(out.packets.size(), 4u);
    EXPECT_EQ(out.packets[2], Media(2));
    EXPECT_EQ(out.recovered[2], 1u);
    // Controls: make mode 4 refused before the library, an unknown command, FEC off.
    AcmFecEncMode mode = {1, 4};
    EXPECT_EQ(AcmFec_EncControl(enc, ACM_FEC_CMD_SET, &mode), ACM_FEC_ERR_PARAM);
    EXPECT_TRUE(Logged("invalid MakeMode<0x4>"));
    EXPECT_EQ(AcmFec_EncControl(enc, 5, &mode), ACM_FEC_ERR_PARAM);
    EXPECT_TRUE(Logged("invalid enFecCmd<0x5>"));
    // Switches FEC off and changes the make mode in one call; reading it back shows that both
    // values were stored.
    mode = {0, 3};
    ASSERT_EQ(AcmFec_EncControl(enc, ACM_FEC_CMD_SET, &mode), 0u);
    AcmFecEncMode got = {};
    ASSERT_EQ(AcmFec_EncControl(enc, ACM_FEC_CMD_GET, &got), 0u);
    EXPECT_EQ(got.modeWord, 0u);
    EXPECT_EQ(got.makeMode, 3u);
    const Bytes m = Media(4);
    // The library's own "off" result of 2 reaches the caller as a library error, though the logged
    // error code is 0.
    EXPECT_EQ(AcmFec_EncEncode(enc, m.data(), static_cast<uint32_t>(m.size())), ACM_FEC_ERR_LIB);
    EXPECT_TRUE(Logged("FEC_Encode() failed! lRet<0x2>, ErrCode<0>"));
    uint32_t status = 0;
    EXPECT_EQ(AcmFec_DecControl(dec, 2, &status), ACM_FEC_ERR_PARAM);
    EXPECT_TRUE(Logged("Invalid Cmd<0x2>"));
    ASSERT_EQ(AcmFec_DecControl(dec, ACM_FEC_CMD_GET, &status), 0u);
    EXPECT_EQ(status, 1u);
    // Sixteen bytes is too short for the library, so the glue's error comes with the library's
    // length code in the log.
    EXPECT_EQ(AcmFec_DecDecode(dec, m.data(), 16), ACM_FEC_ERR_LIB);
    EXPECT_TRUE(Logged("FEC_Decode() failed! lRet<0xffffffff> enErrorCode<0xc00e000a>"));
    EXPECT_EQ(AcmFec_DecDecode(nullptr, m.data(), 40), ACM_FEC_ERR_NULL);
    EXPECT_EQ(AcmFec_EncEncode(nullptr, m.data(), 40), ACM_FEC_ERR_NULL);
    EXPECT_EQ(AcmFec_DecControl(dec, 0, nullptr), ACM_FEC_ERR_NULL);
    // Equal payload types: the library refuses and nothing stays allocated.
    AcmFecDecParams same = dp;
    same.fecPT = kMediaPT;
    EXPECT_EQ(AcmFec_DecCreate(&same), nullptr);
    EXPECT_TRUE(Logged("FECDEC_Create() failed, ErrCode<0xc00e0009>"));
    // A maximum of 20 is under the library's smallest of 28, so the create fails inside the
    // library after the glue has passed it on.
    AcmFecEncParams bad = ep;
    bad.maxPktSize = 20;
    EXPECT_EQ(AcmFec_EncCreate(&bad), nullptr);
    EXPECT_TRUE(Logged("FECENC_Create() failed, ErrCode<0xc00e0003>"));
    // Both failed creates have given back what they took; only the two live handles still hold
    // memory.
    EXPECT_EQ(g_allocs.load(), 4);
    EXPECT_EQ(AcmFec_EncDelete(enc), 0u);
    EXPECT_EQ(AcmFec_DecDelete(dec), 0u);
    EXPECT_EQ(g_allocs.load(), 0);
    EXPECT_EQ(AcmFec_DecDelete(nullptr), ACM_FEC_ERR_NULL);
    AudDecSetFecOldVersion(1);
    EXPECT_EQ(AudDecGetFecOldVersion(), 1u);
    // Leaves the setting at 0 for whatever runs later in the same process.
    AudDecSetFecOldVersion(0);
}

}  // namespace
