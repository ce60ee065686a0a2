// The unicast address change notification against the real kernel in a private network
// namespace: the rows and kinds reported, the family filter, link changes, the initial
// notification and the end of a registration.
#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "iphlp_test_util.h"

using namespace iphlptest;

namespace {

// A copy of what one callback was given, so that a test can look at it after the callback has
// returned. Without a row, family and ifIndex stay 0 and addr stays empty.
struct Call {
    bool hasRow;
    uint32_t kind;
    uint16_t family;
    uint32_t ifIndex;
    std::string addr;
};

// The callback runs on the registration's thread while the test reads, so mu_ guards calls_.
// Entries are only appended, which keeps an index found earlier valid in a later copy.
class Recorder {
public:
    static void Callback(void *context, const MIB_UNICASTIPADDRESS_ROW *row, uint32_t kind)
    {
        auto *self = static_cast<Recorder *>(context);
        Call c{row != nullptr, kind, 0, 0, ""};
        if (row != nullptr) {
            // If inet_ntop cannot format the address, text stays empty: the call is still
            // recorded, but a search by address does not find it.
            char text[INET6_ADDRSTRLEN] = "";
            c.family = row->family;
            c.ifIndex = row->ifIndex;
            (void)inet_ntop(row->family, row->addr, text, sizeof(text));
            c.addr = text;
        }
        std::lock_guard<std::mutex> g(self->mu_);
        self->calls_.push_back(c);
    }
    std::vector<Call> Calls()
    {
        // Returns a copy, so the caller can loop over it without the lock while further callbacks
        // append.
        std::lock_guard<std::mutex> g(mu_);
        return calls_;
    }
    // Index of the first call with a row of that address and kind at or after from, or -1.
    int Find(const std::string &addr, uint32_t kind, size_t from = 0)
    {
        // Searches a copy without holding mu_; locking it here as well would deadlock in Calls,
        // since std::mutex is not recursive.
        auto calls = Calls();
        for (size_t i = from; i < calls.size(); ++i) {
            if (calls[i].hasRow && calls[i].addr == addr && calls[i].kind == kind) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    bool WaitRow(const std::string &addr, uint32_t kind)
    {
        // Find starts at the first call, so a notification that arrived before the wait began
        // counts too.
        return WaitFor([&] { return Find(addr, kind) >= 0; });
    }

private:
    std::mutex mu_;
    std::vector<Call> calls_;
};

// Ends a registration when the test ends, however it ends, before what its callback uses goes.
class Registered {
public:
    Registered() = default;
    ~Registered()
    {
        if (handle != nullptr) {
            (void)CancelMibChangeNotify2(handle);
        }
    }
    // Cancels now; the result of the cancel.
    uint32_t Cancel()
    {
        uint32_t ret = CancelMibChangeNotify2(handle);
        // Cleared whatever the result, so that the destructor does not cancel the same handle a
        // second time.
        handle = nullptr;
        return ret;
    }
    void *handle = nullptr;
};

// The process enters the private namespace only once, so these tests share it and each gets its
// own veth pair. Deleting n0 also removes n1 and the addresses on n0, so they do not carry over to
// the next test.
class AddressNotify : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the ip commands, which would otherwise change the machine's own
        // network.
        if (!EnterPrivateNetwork()) {
            GTEST_SKIP() << "no private network namespace here";
        }
        ASSERT_TRUE(Sh("ip link add n0 type veth peer name n1 && ip link set n1 up && ip link set n0 up"));
        made_ = true;
        index_ = if_nametoindex("n0");
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp; made_ is then still false and no ip command is
        // run outside the private namespace.
        if (made_) {
            (void)Sh("ip link del n0");
        }
    }
    bool made_ = false;
    uint32_t index_ = 0;
};

TEST_F(AddressNotify, AddedAndDeletedAddressesAreReportedWithTheirRow)
{
    Recorder rec;
    Registered reg;
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_UNSPEC, Recorder::Callback, &rec, false, &reg.handle));
    ASSERT_NE(nullptr, reg.handle);
    ASSERT_TRUE(Sh("ip addr add 10.7.0.5/24 dev n0"));
    ASSERT_TRUE(rec.WaitRow("10.7.0.5", MibAddInstance));
    // With nodad the kernel skips duplicate address detection, so the address is usable at once.
    ASSERT_TRUE(Sh("ip addr add 2001:db8:7::5/64 dev n0 nodad"));
    ASSERT_TRUE(rec.WaitRow("2001:db8:7::5", MibAddInstance));
    ASSERT_TRUE(Sh("ip addr del 10.7.0.5/24 dev n0"));
    ASSERT_TRUE(rec.WaitRow("10.7.0.5", MibDeleteInstance));
    // WaitRow has already seen these rows, so this copy holds them and the Find calls below cannot
    // return -1, which the cast would turn into a huge index.
    auto calls = rec.Calls();
    const Call &add = calls[static_cast<size_t>(rec.Find("10.7.0.5", MibAddInstance))];
    EXPECT_EQ(AF_INET, add.family);
    EXPECT_EQ(index_, add.ifIndex);
    const Call &add6 = calls[static_cast<size_t>(rec.Find("2001:db8:7::5", MibAddInstance))];
    EXPECT_EQ(AF_INET6, add6.family);
    EXPECT_EQ(index_, add6.ifIndex);
    // Without asking for it there is no initial notification.
    for (const Call &c : calls) {
        EXPECT_NE(static_cast<uint32_t>(MibInitialNotification), c.kind);
    }
    EXPECT_EQ(NO_ERROR, reg.Cancel());
}

TEST_F(AddressNotify, PointToPointAddressesReportTheLocalEnd)
{
    Recorder rec;
    Registered reg;
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_INET, Recorder::Callback, &rec, false, &reg.handle));
    ASSERT_TRUE(Sh("ip addr add 10.7.3.1 peer 10.7.3.2 dev n0"));
    ASSERT_TRUE(rec.WaitRow("10.7.3.1", MibAddInstance));
    EXPECT_EQ(-1, rec.Find("10.7.3.2", MibAddInstance));
    EXPECT_EQ(NO_ERROR, reg.Cancel());
}

TEST_F(AddressNotify, TheFamilyFiltersTheRows)
{
    Recorder v4;
    Recorder v6;
    Registered r4;
    Registered r6;
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_INET, Recorder::Callback, &v4, false, &r4.handle));
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_INET6, Recorder::Callback, &v6, false, &r6.handle));
    ASSERT_TRUE(Sh("ip addr add 2001:db8:8::1/64 dev n0 nodad && ip addr add 10.8.0.1/24 dev n0"));
    ASSERT_TRUE(v4.WaitRow("10.8.0.1", MibAddInstance));
    ASSERT_TRUE(v6.WaitRow("2001:db8:8::1", MibAddInstance));
    // The IPv4 address came last: had it reached the IPv6 registration, it would be there now.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const Call &c : v4.Calls()) {
        // Calls without a row are let through: a link change has no address family and may reach
        // either registration.
        EXPECT_TRUE(!c.hasRow || c.family == AF_INET) << c.addr;
    }
    for (const Call &c : v6.Calls()) {
        EXPECT_TRUE(!c.hasRow || c.family == AF_INET6) << c.addr;
    }
    EXPECT_EQ(NO_ERROR, r4.Cancel());
    EXPECT_EQ(NO_ERROR, r6.Cancel());
}

TEST_F(AddressNotify, LinkChangesAreParameterChangesWithoutARow)
{
    Recorder rec;
    Registered reg;
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_UNSPEC, Recorder::Callback, &rec, true, &reg.handle));
    ASSERT_TRUE(WaitFor([&] { return !rec.Calls().empty(); }));
    // The initial notification comes first, once, without a row.
    auto first = rec.Calls();
    EXPECT_FALSE(first[0].hasRow);
    EXPECT_EQ(static_cast<uint32_t>(MibInitialNotification), first[0].kind);
    // The wait below looks only from this index on, so a parameter change recorded before the link
    // command cannot satisfy it.
    size_t before = first.size();
    ASSERT_TRUE(Sh("ip link set n0 down"));
    ASSERT_TRUE(WaitFor([&] {
        auto calls = rec.Calls();
        for (size_t i = before; i < calls.size(); ++i) {
            if (!calls[i].hasRow && calls[i].kind == static_cast<uint32_t>(MibParameterNotification)) {
                return true;
            }
        }
        return false;
    }));
    // Counted over the calls after the link change as well, so a repeated initial notification
    // would show.
    int initials = 0;
    for (const Call &c : rec.Calls()) {
        initials += c.kind == static_cast<uint32_t>(MibInitialNotification) ? 1 : 0;
    }
    EXPECT_EQ(1, initials);
    EXPECT_EQ(NO_ERROR, reg.Cancel());
}

TEST_F(AddressNotify, NoCallAfterCancelAndEveryHandleEndsOnce)
{
    Recorder rec;
    Registered reg;
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_UNSPEC, Recorder::Callback, &rec, false, &reg.handle));
    // Kept because Cancel clears reg.handle, and the ended handle is tried again below.
    void *handle = reg.handle;
    ASSERT_TRUE(Sh("ip addr add 10.7.1.1/24 dev n0"));
    ASSERT_TRUE(rec.WaitRow("10.7.1.1", MibAddInstance));
    ASSERT_EQ(NO_ERROR, reg.Cancel());
    // Taken right after Cancel returns: a callback that recorded anything later, even one already
    // under way, would make the counts differ.
    size_t after = rec.Calls().size();
    ASSERT_TRUE(Sh("ip addr add 10.7.1.2/24 dev n0 && ip link set n0 down"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(after, rec.Calls().size());
    EXPECT_EQ(ERROR_INVALID_HANDLE, CancelMibChangeNotify2(handle));
    // The address of a live local is not null, yet it was never given out as a handle. It must be
    // refused as an unknown handle, while nullptr is a parameter error.
    int notAHandle = 0;
    EXPECT_EQ(ERROR_INVALID_HANDLE, CancelMibChangeNotify2(&notAHandle));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, CancelMibChangeNotify2(nullptr));
}

// Shared between the test's thread and the callback's, hence the atomics. The start value of
// result means that no cancel has returned yet, and the test waits for it to change.
struct SelfCancel {
    std::atomic<void *> handle{nullptr};
    std::atomic<int> calls{0};
    std::atomic<uint32_t> result{0xFFFFFFFFu};
};

void CancelInside(void *context, const MIB_UNICASTIPADDRESS_ROW *, uint32_t)
{
    auto *s = static_cast<SelfCancel *>(context);
    // fetch_add returns the old count, so only the first call cancels; a later one would just
    // raise calls above the 1 that the test expects.
    if (s->calls.fetch_add(1) == 0) {
        // The callback may run before the test has stored the handle, so it waits for it here.
        while (s->handle.load() == nullptr) {
            std::this_thread::yield();
        }
        s->result.store(CancelMibChangeNotify2(s->handle.load()));
    }
}

TEST_F(AddressNotify, ACancelFromInsideTheCallbackEndsTheRegistration)
{
    static SelfCancel s; // outlives the registration's thread, which ends on its own
    // A plain pointer instead of Registered, whose destructor would cancel once more after the
    // callback has done so.
    void *handle = nullptr;
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_UNSPEC, CancelInside, &s, false, &handle));
    s.handle.store(handle);
    // Two changes in a row: the second one must not lead to another call once the first call has
    // cancelled.
    ASSERT_TRUE(Sh("ip addr add 10.7.2.1/24 dev n0 && ip addr add 10.7.2.2/24 dev n0"));
    ASSERT_TRUE(WaitFor([] { return s.result.load() != 0xFFFFFFFFu; }));
    EXPECT_EQ(NO_ERROR, s.result.load());
    ASSERT_TRUE(Sh("ip addr add 10.7.2.3/24 dev n0 && ip link set n0 down"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1, s.calls.load());
    EXPECT_EQ(ERROR_INVALID_HANDLE, CancelMibChangeNotify2(handle));
}

// The sockets among the process's open descriptors.
std::vector<int> OpenSockets()
{
    std::vector<int> out;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr) {
        return out;
    }
    // Each entry is a symbolic link, and for a socket its target starts with "socket:". For "."
    // and ".." readlink fails, so they drop out.
    while (struct dirent *e = readdir(d)) {
        char target[64] = "";
        const std::string path = std::string("/proc/self/fd/") + e->d_name;
        // readlink does not terminate the text; the zeroed buffer and the byte held back do.
        ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
        if (n > 0 && std::strncmp(target, "socket:", 7) == 0) {
            out.push_back(std::atoi(e->d_name));
        }
    }
    closedir(d);
    return out;
}

TEST_F(AddressNotify, ASocketThatFailsForGoodIsReportedOnceAndEndsTheCalls)
{
    Recorder rec;
    Registered reg;
    // The library does not hand out its socket, so it is found as the descriptor that is open
    // after the registration but not before. If none is found, watchFd stays -1 and the test
    // stops.
    const std::vector<int> before = OpenSockets();
    ASSERT_EQ(NO_ERROR, NotifyUnicastIpAddressChange(AF_UNSPEC, Recorder::Callback, &rec, false, &reg.handle));
    int watchFd = -1;
    for (int fd : OpenSockets()) {
        if (std::find(before.begin(), before.end(), fd) == before.end()) {
            watchFd = fd;
        }
    }
    ASSERT_GE(watchFd, 0);
    // The descriptor now names something that is no socket: the next change wakes the thread,
    // and its read fails for good.
    int p[2];
    ASSERT_EQ(0, pipe(p));
    ASSERT_EQ(1, write(p[1], "x", 1));
    // dup2 replaces the socket under the same number, so the library goes on using that number but
    // now reaches a pipe holding one byte. Socket calls on a pipe fail with ENOTSOCK however often
    // they are repeated.
    ASSERT_EQ(watchFd, dup2(p[0], watchFd));
    (void)close(p[0]);
    (void)close(p[1]);
    ASSERT_TRUE(Sh("ip addr add 10.7.3.1/24 dev n0"));
    ASSERT_TRUE(WaitFor([&] {
        for (const Call &c : rec.Calls()) {
            if (c.kind == MibWatchFailed) {
                return true;
            }
        }
        return false;
    }));
    ASSERT_TRUE(Sh("ip addr add 10.7.3.2/24 dev n0 && ip link set n0 down"));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<Call> calls = rec.Calls();
    ASSERT_FALSE(calls.empty());
    // The failure must be the last call although two more changes followed it.
    EXPECT_EQ(static_cast<uint32_t>(MibWatchFailed), calls.back().kind);
    EXPECT_FALSE(calls.back().hasRow);
    size_t failed = 0;
    for (const Call &c : calls) {
        failed += c.kind == MibWatchFailed ? 1u : 0u;
    }
    EXPECT_EQ(1u, failed);
    // The failure ends the calls but not the handle, which still has to be cancelled and is
    // accepted once.
    EXPECT_EQ(NO_ERROR, reg.Cancel());
}

// Needs no fixture, as the arguments are expected to be refused whether or not a private network
// is available.
TEST(AddressNotifyArguments, MissingOrUnofferedArgumentsAreRefused)
{
    // A recognisable value that is not null: finding it unchanged at the end shows that the
    // refused calls did not write to the handle.
    void *handle = reinterpret_cast<void *>(0x1);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, NotifyUnicastIpAddressChange(AF_UNSPEC, nullptr, nullptr, false, &handle));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              NotifyUnicastIpAddressChange(AF_UNSPEC, Recorder::Callback, nullptr, false, nullptr));
    EXPECT_EQ(ERROR_INVALID_PARAMETER,
              NotifyUnicastIpAddressChange(AF_PACKET, Recorder::Callback, nullptr, false, &handle));
    EXPECT_EQ(reinterpret_cast<void *>(0x1), handle);
}

} // namespace
