// The set-up of the transport tests: a queue map made by the test with the engine's RTP pool,
// the registry with instance types of the test's own, and one transport bound on loopback.
#ifndef TRANSPORT_FIXTURE_H
#define TRANSPORT_FIXTURE_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <string>
#include <unistd.h>

#include "engine_test_support.h"
#include "pooled_engine.h"
#include "rtp_com_internal.h"
#include "rtp_pool.h"
#include "vyra_rtp_transport.h"
#include "vyra_test_shm.h"

class TransportFixture : public ::testing::Test {
protected:
    void StartTransport(const char *prefix, uint32_t direction)
    {
        // The process id keeps the names of two test programs that run at once apart.
        prefix_ = prefix + std::to_string(getpid());
        // A fatal assertion inside a helper returns from that helper only; this wrapper makes
        // StartTransport stop as well.
        ASSERT_NO_FATAL_FAILURE(mptest::StartPooledEngine(prefix_, 128));
        for (uint32_t type : {RTP_COM_TYPE_RTP, RTP_COM_TYPE_RTCP}) {
            // The callback just returns 0, so instances of both types can be created without any
            // real stream code behind them.
            ASSERT_EQ(RtpComRegisterType(type, [](RtpComInstance *, uint32_t) { return 0u; }, nullptr, nullptr), 0u);
        }
        ASSERT_EQ(OsMutexInitRecursive(&lock_), 0);
        ASSERT_EQ(OsMutexInitRecursive(&userLock_), 0);
        ASSERT_EQ(RtpCreateInstance(this, &lock_, RTP_COM_TYPE_TRANSPORT, direction, &trans_, 0, 0), 0u);
        TransportParam param;
        std::memset(&param, 0, sizeof(param));
        param.local = mptest::V4("127.0.0.1", 0);
        ASSERT_EQ(TransportSetLocalAddr(trans_, &param), 0u);
        TransSockAddr bound;
        socklen_t len = sizeof(bound);
        ASSERT_EQ(getsockname(TransportGetSocket(trans_), reinterpret_cast<sockaddr *>(&bound), &len), 0);
        // The bind asked for port 0, so the kernel chose the number. The port field has the same
        // offset in sockaddr_in and sockaddr_in6, which makes sin6_port right for this IPv4
        // address too.
        port_ = ntohs(bound.sin6_port);
    }
    void StopTransport()
    {
        // Instances hold pointers to both mutexes, so the engine goes before they are destroyed.
        mptest::StopPooledEngine(prefix_);
        (void)OsMutexDestroy(&lock_);
        (void)OsMutexDestroy(&userLock_);
    }
    TransCounters Counters()
    {
        TransCounters c;
        EXPECT_EQ(TransportGetCounters(trans_, &c), 0u);
        return c;
    }

    std::string prefix_;
    OsMutex lock_;
    OsMutex userLock_;
    uint32_t trans_ = 0;
    uint16_t port_ = 0;
};

#endif
