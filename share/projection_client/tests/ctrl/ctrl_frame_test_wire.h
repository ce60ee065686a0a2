// What the control-channel tests share: frames written byte by byte from the wire format (so
// the code under test is never its own oracle), handlers that record every call, and a fixture
// that puts them into the device message table and takes them out again.
#ifndef PROJECTION_CLIENT_CTRL_FRAME_TEST_WIRE_H
#define PROJECTION_CLIENT_CTRL_FRAME_TEST_WIRE_H

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ctrl_frame.h"
#include "vyra_test_bytes.h"

namespace ctrltest {

using Bytes = std::vector<uint8_t>;

inline void PutBe16(Bytes &b, uint16_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v & 0xff));
}

inline void PutBe32(Bytes &b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        b.push_back(uint8_t((v >> shift) & 0xff));
    }
}

inline void PutLe32(Bytes &b, uint32_t v)
{
    for (int shift = 0; shift <= 24; shift += 8) {
        b.push_back(uint8_t((v >> shift) & 0xff));
    }
}

inline void PutText(Bytes &b, const std::string &s)
{
    vyra::test::Append(b, s);
}

// One data-form message: "dddd", id, sub id, N, data.
inline Bytes DataMsg(uint16_t id, const Bytes &data, uint16_t sub = 0)
{
    Bytes b;
    PutText(b, "dddd");
    PutBe16(b, id);
    PutBe16(b, sub);
    PutBe32(b, uint32_t(data.size()));
    vyra::test::Append(b, data);
    return b;
}

// One compact message: "cccc", id, sub id, p1, p2.
inline Bytes CompactMsg(uint16_t id, uint32_t p1, uint32_t p2, uint16_t sub = 0)
{
    Bytes b;
    PutText(b, "cccc");
    PutBe16(b, id);
    PutBe16(b, sub);
    PutBe32(b, p1);
    PutBe32(b, p2);
    return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes &p : parts) {
        b.insert(b.end(), p.begin(), p.end());
    }
    return b;
}

// An outer frame around a block, with the tag a device would put there.
inline Bytes Frame(const Bytes &block, const std::string &tag = "[07]")
{
    Bytes b;
    PutText(b, tag.substr(0, 4));
    PutLe32(b, uint32_t(block.size()));
    b.insert(b.end(), block.begin(), block.end());
    return b;
}

inline Bytes JsonText(const std::string &json)
{
    Bytes b(json.begin(), json.end());
    b.push_back(0);
    return b;
}

struct Call {
    uint16_t id;
    bool dataNull;
    Bytes data;
    uint32_t param1;
    uint32_t param2;
    // What the manager values were when the handler ran.
    uint32_t heartMissCount;
    uint32_t heartAcked;

    bool operator==(const Call &o) const
    {
        return id == o.id && dataNull == o.dataNull && data == o.data && param1 == o.param1 && param2 == o.param2;
    }
};

inline std::ostream &operator<<(std::ostream &os, const Call &c)
{
    return os << "{" << c.id << (c.dataNull ? " null" : " data") << " len " << c.data.size() << " p1 " << c.param1
              << " p2 " << c.param2 << "}";
}

// The manager values the dispatch works on, owned by the test.
struct Session {
    std::atomic<uint32_t> shareDataSubmitted{0};
    std::atomic<uint32_t> heartMissCount{0};
    std::atomic<uint32_t> heartAcked{0};
    CtrlFrameSessionFlags flags{&shareDataSubmitted, &heartMissCount, &heartAcked};
};

inline std::vector<Call> &Calls()
{
    static std::vector<Call> calls;
    return calls;
}

inline Session *&CurrentSession()
{
    static Session *session = nullptr;
    return session;
}

template <size_t Index>
uint32_t RecordCall(const uint8_t *data, uint32_t length, uint32_t p1, uint32_t p2)
{
    Call c{CtrlFrameTableIds()[Index], data == nullptr, {}, p1, p2, 0, 0};
    if (data != nullptr) {
        c.data = std::vector<uint8_t>(data, data + length);
    } else {
        EXPECT_EQ(length, 0u);
    }
    if (CurrentSession() != nullptr) {
        c.heartMissCount = CurrentSession()->heartMissCount.load();
        c.heartAcked = CurrentSession()->heartAcked.load();
    }
    Calls().push_back(std::move(c));
    return 0;
}

template <size_t... I>
constexpr std::array<CtrlMsgHandler, sizeof...(I)> Recorders(std::index_sequence<I...>)
{
    return {&RecordCall<I>...};
}

inline const std::array<CtrlMsgHandler, kCtrlDeviceHandlerCount> &AllRecorders()
{
    static const auto recorders = Recorders(std::make_index_sequence<kCtrlDeviceHandlerCount>{});
    return recorders;
}

// Every table entry records its calls; the stand-ins are back after each test.
class RecordingTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        Calls().clear();
        CurrentSession() = &session_;
        for (size_t i = 0; i < kCtrlDeviceHandlerCount; ++i) {
            ASSERT_EQ(CtrlFrameRegisterHandler(CtrlFrameTableIds()[i], AllRecorders()[i]), 0u);
        }
    }
    void TearDown() override
    {
        for (size_t i = 0; i < kCtrlDeviceHandlerCount; ++i) {
            CtrlFrameRegisterHandler(CtrlFrameTableIds()[i], nullptr);
        }
        CurrentSession() = nullptr;
        Calls().clear();
    }
    // Leaves the stand-in in place for one id.
    void Unregister(uint16_t id) { ASSERT_EQ(CtrlFrameRegisterHandler(id, nullptr), 0u); }
    // Puts the recorder back for one id.
    void Restore(uint16_t id)
    {
        for (size_t i = 0; i < kCtrlDeviceHandlerCount; ++i) {
            if (CtrlFrameTableIds()[i] == id) {
                ASSERT_EQ(CtrlFrameRegisterHandler(id, AllRecorders()[i]), 0u);
            }
        }
    }

    Session session_;
};

inline Call C(uint16_t id, uint32_t p1, uint32_t p2)
{
    return Call{id, true, {}, p1, p2, 0, 0};
}

inline Call D(uint16_t id, const Bytes &data)
{
    return Call{id, false, data, 0, 0, 0, 0};
}

}  // namespace ctrltest

#endif  // PROJECTION_CLIENT_CTRL_FRAME_TEST_WIRE_H
