// The session lock comes from the desktop layer's listener (the screen saver's ActiveChanged on
// the session bus); the termination request from SIGTERM through a self-pipe, since a signal
// handler may do no more than write a byte.
#include "SessionWatch.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "vyra_desktop.h"

namespace {

// One process-wide pipe: the handler writes into it, the GUI thread reads it.
int g_termPipe[2] = {-1, -1};
// The watch that holds SIGTERM and the lock listener (one at a time; a later one takes over).
std::atomic<SessionWatch *> g_termOwner{nullptr};
std::atomic<SessionWatch *> g_lockOwner{nullptr};
struct sigaction g_oldTerm;

extern "C" void OnTerminate(int)
{
    const int saved = errno;
    if (g_termPipe[1] >= 0) {
        const char byte = 't';
        (void)!write(g_termPipe[1], &byte, 1);
    }
    errno = saved;
}

bool MakePipe()
{
    if (g_termPipe[0] >= 0) {
        return true;
    }
    if (pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_termPipe[0] = g_termPipe[1] = -1;
        return false;
    }
    return true;
}

// A session bus is there to ask: named by the environment or at the user's runtime folder. No
// bus is started on the user's behalf.
bool SessionBusKnown()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') {
        return true;
    }
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' && QFileInfo::exists(QDir(QString::fromLocal8Bit(runtime)).filePath(QStringLiteral("bus")));
}

} // namespace

SessionWatch::SessionWatch(QObject *context, std::function<void()> onLock, std::function<void()> onTerminate)
    : m_context(context), m_onLock(std::move(onLock)), m_onTerminate(std::move(onTerminate))
{
    if (SessionBusKnown()) {
        const int rc = VyraDeskWatchSessionLock(&SessionWatch::LockNotice, this);
        m_lockListening = rc == VYRA_DESK_OK;
        if (m_lockListening) {
            g_lockOwner.store(this);
        } else {
            qWarning() << "session lock notices unavailable:" << rc;
        }
    } else {
        qInfo() << "no session bus: session lock notices are not listened to";
    }

    if (!MakePipe()) {
        qWarning() << "no pipe for the termination request";
        return;
    }
    m_notifier.reset(new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read));
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, context, [this] { readTerminate(); });
    struct sigaction action = {};
    action.sa_handler = &OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    SessionWatch *none = nullptr;
    struct sigaction old = {};
    if (sigaction(SIGTERM, &action, &old) == 0) {
        if (g_termOwner.compare_exchange_strong(none, this)) {
            g_oldTerm = old; // the first owner keeps what was there before any watch
        } else {
            g_termOwner.store(this);
        }
        m_terminateInstalled = true;
    }
}

SessionWatch::~SessionWatch()
{
    SessionWatch *self = this;
    if (m_lockListening && g_lockOwner.compare_exchange_strong(self, nullptr)) {
        // Joins the listener: no notice reaches this object afterwards.
        VyraDeskWatchSessionLock(nullptr, nullptr);
    }
    self = this;
    if (m_terminateInstalled && g_termOwner.compare_exchange_strong(self, nullptr)) {
        sigaction(SIGTERM, &g_oldTerm, nullptr);
    }
    m_notifier.reset();
}

void SessionWatch::LockNotice(void *self)
{
    // The listener's thread: the work goes to the GUI thread.
    auto *watch = static_cast<SessionWatch *>(self);
    std::function<void()> onLock = watch->m_onLock;
    QMetaObject::invokeMethod(watch->m_context, [onLock] { onLock(); }, Qt::QueuedConnection);
}

void SessionWatch::readTerminate()
{
    char bytes[16];
    bool asked = false;
    while (read(g_termPipe[0], bytes, sizeof(bytes)) > 0) {
        asked = true;
    }
    if (asked && g_termOwner.load() == this) {
        m_onTerminate();
    }
}
