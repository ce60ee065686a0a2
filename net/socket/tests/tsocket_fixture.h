// Shared pieces of the socket-layer tests: a log sink that outlives the process's threads, a
// test transport of its own (type 7) whose calls are counted, and a fixture that starts the
// layer for each test and stops it after.
#ifndef NET_SOCKET_TEST_TSOCKET_FIXTURE_H
#define NET_SOCKET_TEST_TSOCKET_FIXTURE_H

#include "vyra_tsocket.h"

#include "vyra_test_line_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace tsock_test {

inline vyra::test::LineLog &Log()
{
    static auto *log = new vyra::test::LineLog(100000);
    return *log;
}
inline void Sink(const char *line) { Log().Add(line); }

constexpr uint32_t kTestType = 7;

// What the test transport was asked to do.
struct TestTransportState {
    std::atomic<int> nextSd{100};
    std::atomic<int> closes{0};
    std::atomic<int> lastSelectNfds{-1};
    std::atomic<int> selectResult{1}; // every descriptor of the read set is reported ready
    std::atomic<int> inits{0};
    std::atomic<int> uninits{0};
    std::atomic<bool> holdSelect{false}; // select waits until this is cleared
    std::atomic<bool> inSelect{false};
    std::atomic<int> lastClosed{-1};
};
inline TestTransportState &TT()
{
    static auto *s = new TestTransportState();
    return *s;
}

// Native set of the test transport: one byte per descriptor 0..4095.
struct TestSet {
    unsigned char on[4096];
};

inline int TtInit() { TT().inits++; return 0; }
inline int TtUninit() { TT().uninits++; return 0; }
inline int TtSocket(int, int, int, int) { return TT().nextSd++; }
inline int TtClose(int sd) { TT().closes++; TT().lastClosed = sd; return 0; }
inline int TtInvalid() { return -1; }
inline ssize_t TtSend(int, const void *, size_t n, int) { return static_cast<ssize_t>(n); }
inline int TtGetReal(int sd, int *out) { *out = sd; return 0; }
inline int TtErrno() { return 0; }
inline void TtZero(void *s) { std::memset(s, 0, sizeof(TestSet)); }
inline void TtSet(int sd, void *s) { static_cast<TestSet *>(s)->on[sd % 4096] = 1; }
inline void TtClr(int sd, void *s) { static_cast<TestSet *>(s)->on[sd % 4096] = 0; }
inline int TtIsSet(int sd, void *s) { return static_cast<TestSet *>(s)->on[sd % 4096]; }
inline void *TtCreate() { return new TestSet; }
inline void TtDestroy(void *s) { delete static_cast<TestSet *>(s); }
inline int TtSelect(int nfds, void *r, void *, void *, struct timeval *)
{
    TT().lastSelectNfds = nfds;
    TT().inSelect = true;
    while (TT().holdSelect.load()) {
        std::this_thread::yield();
    }
    TT().inSelect = false;
    // Descriptors whose ids were closed meanwhile are not reported by the transport.
    if (r != nullptr && TT().lastClosed.load() >= 0) {
        TtClr(TT().lastClosed.load(), r);
    }
    int result = TT().selectResult.load();
    if (result <= 0 && r != nullptr) {
        TtZero(r);
    }
    return result;
}

inline const TransportSocketOps kTestOps = {
    "test_socket", "test socket", kTestType, TtInit, TtUninit, TtSocket, nullptr, nullptr, nullptr, nullptr,
    nullptr, TtClose, nullptr, nullptr, TtSend, nullptr, nullptr, nullptr, nullptr, TtGetReal, TtErrno, nullptr,
    nullptr, TtInvalid, nullptr,
};
inline const TransportFdSetOps kTestFdOps = {
    "test_socket", "test socket", kTestType, TtZero, TtSet, TtClr, TtIsSet, TtCreate, TtDestroy, TtSelect,
};

// The layer started for one test, stopped whatever the test left behind.
class Layer : public ::testing::Test {
protected:
    void SetUp() override
    {
        tsocket_log_register_func(Sink);
        tsocket_log_set_level(0);
        Log().Clear();
        ASSERT_EQ(tsocket_init(), 0);
    }
    void TearDown() override
    {
        (void)tsocket_uninit_force();
        if (registered_[0] != nullptr) {
            (void)transport_unregister_socket(registered_[0]);
        }
    }
    void RegisterTestTransport()
    {
        TT().lastClosed = -1;
        ASSERT_EQ(transport_register_socket(&kTestOps, &kTestFdOps, nullptr), 0);
        registered_[0] = "test_socket";
    }
    int TestSocket()
    {
        TsocketOptions o {static_cast<int32_t>(kTestType), 1};
        return tsocket_socket(AF_INET, SOCK_STREAM, 0, &o);
    }

private:
    const char *registered_[1] = {nullptr};
};

} // namespace tsock_test

#endif
