// One running copy per user and machine-wide names: the first copy owns the name, later copies
// (here forked children, as separate programs are) see it running and reach it with messages;
// a name frees itself when its holder ends, however it ends.
#include "instance_frame.h"
#include "vyra_desktop.h"
#include "vyra_test_wait.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using vyra::test::WaitFor;

namespace {

std::string UniqueId(const char *what)
{
    return std::string("desktop-test-") + what + "-" + std::to_string(getpid());
}

struct Inbox {
    std::mutex lock;
    std::vector<std::string> texts;
    static void Callback(void *ctx, const char *text, size_t length)
    {
        auto *in = static_cast<Inbox *>(ctx);
        std::lock_guard<std::mutex> guard(in->lock);
        in->texts.emplace_back(text, length);
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return texts;
    }
};

// Runs fn in a forked child and returns its exit code.
template <typename Fn>
int InChild(Fn fn)
{
    pid_t pid = fork();
    if (pid == 0) {
        _exit(fn());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A forked child that runs fn when told to. It is forked before the test starts threads of its
// own (the first copy's receiver): a child of a program with threads may stop for good on a lock
// one of them held at the fork as soon as it allocates.
class ReadyChild {
public:
    template <typename Fn>
    explicit ReadyChild(Fn fn)
    {
        if (pipe(go_) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(go_[1]);
            char c = 0;
            _exit(read(go_[0], &c, 1) == 1 ? fn() : 99);
        }
        close(go_[0]);
    }
    ReadyChild(const ReadyChild &) = delete;
    ReadyChild &operator=(const ReadyChild &) = delete;
    ~ReadyChild() { (void)Finish(false); }

    // Lets the child run and returns its exit code.
    int Run() { return Finish(true); }

private:
    int Finish(bool go)
    {
        if (pid_ <= 0) {
            return -1;
        }
        if (go) {
            (void)!write(go_[1], "g", 1);
        }
        close(go_[1]);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
    }

    int go_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace

TEST(DesktopInstance, LaterCopiesSeeTheFirstAndDeliverMessages)
{
    std::string id = UniqueId("single");
    ReadyChild second([&] {
        VyraDeskInstance *later = nullptr;
        if (VyraDeskInstanceCreate(id.c_str(), &later) != VYRA_DESK_OK || !VyraDeskInstanceIsRunning(later)) {
            return 1;
        }
        int delivered = VyraDeskInstanceSend(later, "activate_window", 5000) +
                        VyraDeskInstanceSend(later, "Wake up!", 10000);
        VyraDeskInstanceDestroy(later);
        return delivered == 2 ? 0 : 2;
    });
    VyraDeskInstance *first = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskInstanceCreate(id.c_str(), &first));
    EXPECT_EQ(0, VyraDeskInstanceIsRunning(first));
    Inbox inbox;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskInstanceReceive(first, Inbox::Callback, &inbox));

    EXPECT_EQ(0, second.Run());
    EXPECT_EQ((std::vector<std::string>{"activate_window", "Wake up!"}), inbox.Take());
    VyraDeskInstanceDestroy(first);
}

TEST(DesktopInstance, NameIsFreeAfterTheOwnerEndsEvenByACrash)
{
    std::string id = UniqueId("crash");
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    pid_t owner = fork();
    if (owner == 0) {
        VyraDeskInstance *inst = nullptr;
        VyraDeskInstanceCreate(id.c_str(), &inst);
        char ok = VyraDeskInstanceIsRunning(inst) ? 0 : 1;
        (void)write(pipeFds[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, read(pipeFds[0], &ok, 1));
    ASSERT_EQ(1, ok);
    VyraDeskInstance *later = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskInstanceCreate(id.c_str(), &later));
    EXPECT_EQ(1, VyraDeskInstanceIsRunning(later));
    // The owner never receives: a message is not delivered, and the sender does not hang.
    EXPECT_EQ(0, VyraDeskInstanceSend(later, "activate_window", 200));
    VyraDeskInstanceDestroy(later);

    kill(owner, SIGKILL);
    waitpid(owner, nullptr, 0);
    close(pipeFds[0]);
    close(pipeFds[1]);
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskInstanceCreate(id.c_str(), &later));
    EXPECT_EQ(0, VyraDeskInstanceIsRunning(later));
    VyraDeskInstanceDestroy(later);
}

TEST(DesktopInstance, NoOwnerMeansNothingDelivered)
{
    std::string id = UniqueId("none");
    VyraDeskInstance *inst = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskInstanceCreate(id.c_str(), &inst));
    // The owner sending to itself without receiving: nothing listens.
    EXPECT_EQ(0, VyraDeskInstanceSend(inst, "activate_window", 100));
    VyraDeskInstanceDestroy(inst);
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskInstanceCreate("", &inst));
    EXPECT_EQ(VYRA_DESK_ERR_PARAM, VyraDeskInstanceCreate(std::string(200, 'x').c_str(), &inst));
}

// Another local user binds this user's name before this user starts: that is no running copy,
// the first copy of this user still takes messages from its later copies, and the squatter's
// socket never hears from them.
TEST(DesktopInstance, NameHeldByAnotherUserIsNoRunningCopy)
{
    if (getuid() != 0) {
        GTEST_SKIP() << "a child at another uid needs root";
    }
    std::string id = UniqueId("squat");
    std::string name = "vyra-desk-instance/" + std::to_string(getuid()) + "/" + id;
    ReadyChild second([&] {
        VyraDeskInstance *later = nullptr;
        if (VyraDeskInstanceCreate(id.c_str(), &later) != VYRA_DESK_OK || !VyraDeskInstanceIsRunning(later)) {
            return 1;
        }
        int delivered = VyraDeskInstanceSend(later, "activate_window", 5000);
        VyraDeskInstanceDestroy(later);
        return delivered == 1 ? 0 : 2;
    });
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t squatter = fork();
    if (squatter == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        char ok = setgid(65534) == 0 && setuid(65534) == 0 ? 1 : 0;
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        struct sockaddr_un addr = {};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path + 1, name.data(), name.size());
        socklen_t len = static_cast<socklen_t>(offsetof(struct sockaddr_un, sun_path) + 1 + name.size());
        ok = ok && bind(fd, reinterpret_cast<struct sockaddr *>(&addr), len) == 0 && listen(fd, 8) == 0 ? 1 : 0;
        (void)write(ready[1], &ok, 1);
        for (;;) {
            int c = accept(fd, nullptr, nullptr);
            char byte;
            // Anything the squatter is sent ends it with a code the test sees.
            if (c >= 0 && read(c, &byte, 1) == 1) {
                _exit(9);
            }
            if (c >= 0) {
                close(c);
            }
        }
    }
    // The squatter ends with the test, whatever the test's outcome.
    struct Reaper {
        pid_t pid;
        int fds[2];
        ~Reaper()
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(fds[0]);
            close(fds[1]);
        }
    } reaper{squatter, {ready[0], ready[1]}};
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    ASSERT_EQ(1, ok);

    VyraDeskInstance *first = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskInstanceCreate(id.c_str(), &first));
    EXPECT_EQ(0, VyraDeskInstanceIsRunning(first));
    Inbox inbox;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskInstanceReceive(first, Inbox::Callback, &inbox));
    EXPECT_EQ(0, second.Run());
    EXPECT_EQ(std::vector<std::string>{"activate_window"}, inbox.Take());
    VyraDeskInstanceDestroy(first);

    int status = 0;
    EXPECT_EQ(0, waitpid(squatter, &status, WNOHANG)) << "the squatter was sent something";
}

TEST(DesktopGuard, MachineWideNameHasOneHolder)
{
    std::string name = UniqueId("Global\\Corvalink.exe");
    VyraDeskGuard *guard = nullptr;
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGuardCreate(name.c_str(), &guard));
    VyraDeskGuard *second = nullptr;
    EXPECT_EQ(VYRA_DESK_ERR_EXISTS, VyraDeskGuardCreate(name.c_str(), &second));
    EXPECT_EQ(nullptr, second);
    EXPECT_EQ(0, InChild([&] {
                  VyraDeskGuard *g = nullptr;
                  return VyraDeskGuardCreate(name.c_str(), &g) == VYRA_DESK_ERR_EXISTS ? 0 : 1;
              }));
    // Closed before a restart, the new copy creates it.
    VyraDeskGuardClose(guard);
    EXPECT_EQ(0, InChild([&] {
                  VyraDeskGuard *g = nullptr;
                  return VyraDeskGuardCreate(name.c_str(), &g) == VYRA_DESK_OK ? 0 : 1;
              }));
    ASSERT_EQ(VYRA_DESK_OK, VyraDeskGuardCreate(name.c_str(), &guard));
    VyraDeskGuardClose(guard);
}

TEST(DesktopInstanceFrame, DecodesWholeFramesOnly)
{
    std::string frame;
    ASSERT_TRUE(vyra::desktop::EncodeInstanceFrame("Wake up!", 8, &frame));
    const auto *bytes = reinterpret_cast<const uint8_t *>(frame.data());
    const char *text = nullptr;
    size_t length = 0;
    for (size_t cut = 0; cut < frame.size(); ++cut) {
        EXPECT_EQ(0, vyra::desktop::DecodeInstanceFrame(bytes, cut, &text, &length)) << cut;
    }
    ASSERT_EQ(12, vyra::desktop::DecodeInstanceFrame(bytes, frame.size(), &text, &length));
    EXPECT_EQ("Wake up!", std::string(text, length));
    const uint8_t tooLong[] = {0x01, 0x00, 0x01, 0x00};  // 65537 bytes announced
    EXPECT_EQ(-1, vyra::desktop::DecodeInstanceFrame(tooLong, sizeof tooLong, &text, &length));
    std::string big(VYRA_DESK_MESSAGE_MAX + 1, 'x');
    EXPECT_FALSE(vyra::desktop::EncodeInstanceFrame(big.data(), big.size(), &frame));
}
