// The control connection: one socket for commands, one attached for the daemon's events, read
// on the handle's own thread.
#include <dirent.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <wpa_ctrl.h>
}

#include "vyra_p2p.h"

namespace {

// Drives wpa_supplicant over its control socket and hands its events to subscribers. VyraP2pOpen
// makes two connections and starts Run on a thread; requests go through Command on the caller's
// thread over cmd, while Run alone reads ev once it has started. Posted tokens reach that thread
// through a queue and an eventfd, so callbacks run on one thread, one at a time. subMu guards the
// subscribers and the queue, cmdMu a request and its reply. VyraP2pClose joins the thread before
// it closes anything the thread uses.
constexpr size_t kReplyMax = 4096u;
constexpr size_t kEventMax = 4096u;
constexpr size_t kPostedMax = 1024u;
constexpr int kPingWaitMsDefault = 10000;

// How long the daemon may stay silent before it is asked for a PING, and how long it then has to
// answer: $VYRA_P2P_PING_MS, else 10 s.
int PingWaitMs()
{
    const char *env = getenv("VYRA_P2P_PING_MS");
    if (env != nullptr && env[0] != '\0') {
        char *end = nullptr;
        const long ms = strtol(env, &end, 10);
        // The whole text has to be a number from 1 to 3600000: "250" gives 250, while "250ms" and
        // "0" fall back to the default. A value too big for long is clamped by strtol and fails
        // the upper bound.
        if (end != nullptr && *end == '\0' && ms > 0 && ms <= 3600000L) {
            return static_cast<int>(ms);
        }
    }
    return kPingWaitMsDefault;
}

struct Subscriber {
    uint32_t handle;
    VyraP2pEventFunc func;
    void *context;
};

bool IsMacText(const char *s)
{
    if (s == nullptr || strlen(s) != 17u) {
        return false;
    }
    for (size_t i = 0; i < 17u; ++i) {
        const char c = s[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // Colons belong at indexes 2, 5, 8, 11 and 14, hex digits everywhere else. The address
        // goes straight into a command line, so any text that could add a word to the command must
        // fail here.
        if (i % 3u == 2u ? c != ':' : !hex) {
            return false;
        }
    }
    return true;
}

bool IsIfnameText(const char *s)
{
    if (s == nullptr || s[0] == '\0' || strlen(s) >= VYRA_P2P_IFNAME_LEN) {
        return false;
    }
    for (const char *p = s; *p != '\0'; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.')) {
            return false;
        }
    }
    return true;
}

std::string DefaultPath()
{
    const char *env = getenv("VYRA_P2P_CTRL_PATH");
    if (env != nullptr && env[0] != '\0') {
        return env;
    }
    // Used when neither directory has a p2p-dev- socket. With wlan0 in the first directory and
    // p2p-dev-wlan0 in the second, the second wins; with only plain names, the first one read is
    // taken. If it stays empty, VyraP2pOpen gives up.
    std::string first;
    for (const char *dir : {"/run/wpa_supplicant", "/var/run/wpa_supplicant"}) {
        DIR *d = opendir(dir);
        if (d == nullptr) {
            continue;
        }
        while (dirent *e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") {
                continue;
            }
            if (n.rfind("p2p-dev-", 0) == 0) {
                closedir(d);
                return std::string(dir) + "/" + n;
            }
            if (first.empty()) {
                first = std::string(dir) + "/" + n;
            }
        }
        closedir(d);
    }
    return first;
}

}  // namespace

struct VyraP2p {
    std::mutex cmdMu;
    wpa_ctrl *cmd = nullptr;
    wpa_ctrl *ev = nullptr;
    int wake = -1;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex subMu;
    std::vector<Subscriber> subs;
    uint32_t nextHandle = 1;
    std::deque<uint32_t> posted;
    int pingWaitMs = kPingWaitMsDefault;
    std::atomic<bool> lost{false};  // the daemon is gone or hung: nothing more is asked of it

    // Calls subscribers from a copy of the list with subMu released, so a callback may subscribe,
    // unsubscribe or post without deadlock. Each handle is looked up again just before its call:
    // one removed earlier in the same round is skipped, and one added during the round waits for
    // the next event.
    void Deliver(const VyraP2pEvent &e)
    {
        std::vector<Subscriber> now;
        {
            std::lock_guard<std::mutex> hold(subMu);
            now = subs;
        }
        for (const Subscriber &s : now) {
            bool still = false;
            {
                std::lock_guard<std::mutex> hold(subMu);
                for (const Subscriber &t : subs) {
                    still = still || t.handle == s.handle;
                }
            }
            if (still) {
                s.func(s.context, &e);
            }
        }
    }

    // A datagram control socket gives no error when the daemon goes: the link is lost when the
    // daemon says it terminates, when a send or receive fails, or when it stays silent through a
    // PING and the wait after it.
    void Run()
    {
        using Clock = std::chrono::steady_clock;
        bool linked = true;
        bool reported = false;
        bool pinged = false;
        Clock::time_point answerBy;
        const int waitMs = pingWaitMs;
        while (!stop.load()) {
            pollfd fds[2];
            fds[0].fd = wake;
            fds[0].events = POLLIN;
            // poll ignores a negative descriptor, so after the loss only wake can end the wait.
            fds[1].fd = linked ? wpa_ctrl_get_fd(ev) : -1;
            fds[1].events = POLLIN;
            int timeout = -1;
            if (linked) {
                timeout = waitMs;
                if (pinged) {
                    // The wait for an answer runs to a fixed deadline, so wakeups for posted
                    // tokens don't extend it.
                    const auto left =
                        std::chrono::duration_cast<std::chrono::milliseconds>(answerBy - Clock::now()).count();
                    timeout = static_cast<int>(left > 0 ? left : 0);
                }
            }
            const int ready = poll(fds, 2, timeout);
            if (ready < 0) {
                continue;
            }
            if (ready == 0 && linked) {
                // The first timeout sends a PING, the second ends the link. With 10000 ms and no
                // other wakeups, a silent daemon is given up after about 20 s.
                if (pinged) {
                    linked = false;  // asked and silent: the daemon no longer answers
                } else if (send(wpa_ctrl_get_fd(ev), "PING", 4, 0) != 4) {
                    linked = false;
                } else {
                    pinged = true;
                    answerBy = Clock::now() + std::chrono::milliseconds(waitMs);
                }
            }
            if ((fds[0].revents & POLLIN) != 0) {
                // The eventfd is drained before the queue is swapped. A token pushed after the
                // swap then raises the counter again and wakes the next poll; the other order
                // could swallow that wakeup and leave the token waiting. One read may cover
                // several posts, so the whole queue is taken.
                uint64_t n = 0;
                (void)!read(wake, &n, sizeof(n));
                std::deque<uint32_t> tokens;
                {
                    std::lock_guard<std::mutex> hold(subMu);
                    tokens.swap(posted);
                }
                for (uint32_t t : tokens) {
                    VyraP2pEvent e;
                    memset(&e, 0, sizeof(e));
                    e.kind = VYRA_P2P_EV_POSTED;
                    e.token = t;
                    Deliver(e);
                }
            }
            if (linked && (fds[1].revents & (POLLERR | POLLHUP)) != 0) {
                linked = false;
            }
            // stop is looked at for each message, so a busy daemon can't hold up VyraP2pClose.
            while (linked && !stop.load() && wpa_ctrl_pending(ev) > 0) {
                char buf[kEventMax + 1u];
                size_t len = kEventMax;
                if (wpa_ctrl_recv(ev, buf, &len) != 0) {
                    linked = false;
                    break;
                }
                buf[len] = '\0';
                pinged = false;  // whatever it sent (the PONG too), the daemon is there
                VyraP2pEvent e;
                // Lines the parser refuses still count as a sign of life but reach no subscriber.
                // A terminating event only clears linked; the block after the loop makes the
                // single report.
                if (VyraP2pParseEvent(buf, static_cast<uint32_t>(len), &e) == VYRA_P2P_OK) {
                    if (e.kind == VYRA_P2P_EV_LINK_LOST) {
                        linked = false;
                    } else {
                        Deliver(e);
                    }
                }
            }
            if (!linked && !reported) {
                reported = true;
                lost.store(true);
                VyraP2pEvent e;
                memset(&e, 0, sizeof(e));
                e.kind = VYRA_P2P_EV_LINK_LOST;
                Deliver(e);
            }
        }
    }

    // Without reply, the answer must begin with OK. With reply, only FAIL is an error, since a
    // query such as P2P_PEER answers with data; a caller that expects OK there checks for it, as
    // VyraP2pConnectPbc does. The lock keeps one request on the socket at a time, so an answer
    // can't go to the wrong caller.
    int Command(const std::string &text, std::string *reply = nullptr)
    {
        std::lock_guard<std::mutex> hold(cmdMu);
        char buf[kReplyMax + 1u];
        size_t len = kReplyMax;
        if (wpa_ctrl_request(cmd, text.c_str(), text.size(), buf, &len, nullptr) != 0) {
            return VYRA_P2P_E_COMMAND;
        }
        buf[len] = '\0';
        if (reply != nullptr) {
            *reply = buf;
            return strncmp(buf, "FAIL", 4) == 0 ? VYRA_P2P_E_COMMAND : VYRA_P2P_OK;
        }
        return strncmp(buf, "OK", 2) == 0 ? VYRA_P2P_OK : VYRA_P2P_E_COMMAND;
    }
};

extern "C" VyraP2p *VyraP2pOpen(const char *path)
{
    const std::string p = path != nullptr ? std::string(path) : DefaultPath();
    if (p.empty()) {
        return nullptr;
    }
    VyraP2p *h = new (std::nothrow) VyraP2p;
    if (h == nullptr) {
        return nullptr;
    }
    h->cmd = wpa_ctrl_open(p.c_str());
    h->ev = h->cmd != nullptr ? wpa_ctrl_open(p.c_str()) : nullptr;
    h->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    h->pingWaitMs = PingWaitMs();
    // Attaching waits for a reply on ev, so it has to finish before Run starts reading that
    // socket. pingWaitMs is set before the thread starts as well, because Run reads it without a
    // lock. On failure VyraP2pClose releases whatever was opened.
    if (h->cmd == nullptr || h->ev == nullptr || h->wake < 0 || wpa_ctrl_attach(h->ev) != 0) {
        VyraP2pClose(h);
        return nullptr;
    }
    try {
        h->thread = std::thread([h] { h->Run(); });
    } catch (...) {
        VyraP2pClose(h);
        return nullptr;
    }
    return h;
}

// Must not be called from a subscriber's callback, because it joins the thread the callback runs
// on. Once it returns, no callback is running or will run.
extern "C" void VyraP2pClose(VyraP2p *h)
{
    if (h == nullptr) {
        return;
    }
    h->stop.store(true);
    if (h->wake >= 0) {
        uint64_t one = 1;
        (void)!write(h->wake, &one, sizeof(one));
    }
    if (h->thread.joinable()) {
        h->thread.join();
    }
    if (h->ev != nullptr) {
        // Detaching sends a request and waits for its answer, which would hold up the close when
        // the daemon is gone or hung.
        if (!h->lost.load()) {
            (void)wpa_ctrl_detach(h->ev);
        }
        wpa_ctrl_close(h->ev);
    }
    if (h->cmd != nullptr) {
        wpa_ctrl_close(h->cmd);
    }
    if (h->wake >= 0) {
        close(h->wake);
    }
    delete h;
}

extern "C" int VyraP2pSubscribe(VyraP2p *h, VyraP2pEventFunc func, void *context, uint32_t *handle)
{
    if (h == nullptr || func == nullptr || handle == nullptr) {
        return VYRA_P2P_E_PARAM;
    }
    std::lock_guard<std::mutex> hold(h->subMu);
    *handle = h->nextHandle++;
    h->subs.push_back({*handle, func, context});
    return VYRA_P2P_OK;
}

// Works from inside a callback. From another thread it doesn't wait for a call already under way,
// so the context has to stay valid until that call ends. An unknown or already removed handle
// gives VYRA_P2P_E_PARAM.
extern "C" int VyraP2pUnsubscribe(VyraP2p *h, uint32_t handle)
{
    if (h == nullptr) {
        return VYRA_P2P_E_PARAM;
    }
    std::lock_guard<std::mutex> hold(h->subMu);
    for (size_t i = 0; i < h->subs.size(); ++i) {
        if (h->subs[i].handle == handle) {
            h->subs.erase(h->subs.begin() + static_cast<std::ptrdiff_t>(i));
            return VYRA_P2P_OK;
        }
    }
    return VYRA_P2P_E_PARAM;
}

extern "C" int VyraP2pPost(VyraP2p *h, uint32_t token)
{
    if (h == nullptr) {
        return VYRA_P2P_E_PARAM;
    }
    {
        // The token is queued before the eventfd is written, so Run finds it when it wakes.
        std::lock_guard<std::mutex> hold(h->subMu);
        if (h->posted.size() >= kPostedMax) {
            return VYRA_P2P_E_RESOURCE;
        }
        h->posted.push_back(token);
    }
    uint64_t one = 1;
    return write(h->wake, &one, sizeof(one)) == static_cast<ssize_t>(sizeof(one)) ? VYRA_P2P_OK : VYRA_P2P_E_RESOURCE;
}

extern "C" int VyraP2pFind(VyraP2p *h, uint32_t timeoutSec)
{
    if (h == nullptr) {
        return VYRA_P2P_E_PARAM;
    }
    return h->Command(timeoutSec == 0u ? std::string("P2P_FIND") : "P2P_FIND " + std::to_string(timeoutSec));
}

extern "C" int VyraP2pStopFind(VyraP2p *h)
{
    return h == nullptr ? VYRA_P2P_E_PARAM : h->Command("P2P_STOP_FIND");
}

extern "C" int VyraP2pProvisionPbc(VyraP2p *h, const char *addr)
{
    if (h == nullptr || !IsMacText(addr)) {
        return VYRA_P2P_E_PARAM;
    }
    return h->Command(std::string("P2P_PROV_DISC ") + addr + " pbc");
}

extern "C" int VyraP2pConnectPbc(VyraP2p *h, const char *addr, uint32_t goIntent)
{
    if (h == nullptr || !IsMacText(addr) || goIntent > 15u) {
        return VYRA_P2P_E_PARAM;
    }
    std::string reply;
    int r = h->Command(std::string("P2P_CONNECT ") + addr + " pbc go_intent=" + std::to_string(goIntent), &reply);
    return r == VYRA_P2P_OK && reply.compare(0, 2, "OK") == 0 ? VYRA_P2P_OK : VYRA_P2P_E_COMMAND;
}

extern "C" int VyraP2pCancel(VyraP2p *h)
{
    return h == nullptr ? VYRA_P2P_E_PARAM : h->Command("P2P_CANCEL");
}

extern "C" int VyraP2pGroupRemove(VyraP2p *h, const char *ifname)
{
    if (h == nullptr || !IsIfnameText(ifname)) {
        return VYRA_P2P_E_PARAM;
    }
    return h->Command(std::string("P2P_GROUP_REMOVE ") + ifname);
}

extern "C" int VyraP2pPeer(VyraP2p *h, const char *addr, char *name, uint32_t nameSize, uint8_t *persistent)
{
    if (h == nullptr || !IsMacText(addr)) {
        return VYRA_P2P_E_PARAM;
    }
    std::string reply;
    int r = h->Command(std::string("P2P_PEER ") + addr, &reply);
    if (r != VYRA_P2P_OK) {
        return r;
    }
    return VyraP2pParsePeer(reply.c_str(), static_cast<uint32_t>(reply.size()), name, nameSize, persistent);
}
