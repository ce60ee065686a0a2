// The loopback peer's wait under signals: libFuzzer's -timeout alarm lands on whatever the target
// is doing, and a wait it interrupts must go on, not report the peer as silent.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "vyra_fuzz_peer.h"

namespace {

std::atomic<int> g_signals{0};

void CountSignal(int)
{
    g_signals.fetch_add(1);
}

TEST(FuzzPeerWait, SignalsOnTheWaitAreNoAnswer)
{
    struct sigaction action{};
    struct sigaction before{};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: poll returns EINTR on every signal
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<bool> waiting{false};
    const pthread_t waiter = pthread_self();
    std::thread signaller([&] {
        while (!waiting.load()) {
            std::this_thread::yield();
        }
        // Signals until a good number of them have been taken, most of them inside the wait;
        // only then the answer.
        for (int sent = 0; g_signals.load() < 20 && sent < 10000; ++sent) {
            (void)pthread_kill(waiter, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const char byte = 'x';
        (void)write(fds[1], &byte, 1);
    });
    waiting.store(true);
    const bool answered = vyra::fuzz::PollFor(fds[0], POLLIN, vyra::fuzz::LoopbackPeer::kWaitMs);
    signaller.join();
    EXPECT_TRUE(answered);
    EXPECT_GE(g_signals.load(), 20);
    close(fds[0]);
    close(fds[1]);
    ASSERT_EQ(sigaction(SIGUSR1, &before, nullptr), 0);
}

TEST(FuzzPeerWait, NothingToReadEndsAtTheTimeOut)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(vyra::fuzz::PollFor(fds[0], POLLIN, 0));
    EXPECT_FALSE(vyra::fuzz::PollFor(-1, POLLIN, 0));
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
