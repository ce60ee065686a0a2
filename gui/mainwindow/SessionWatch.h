/* What the desktop session asks of the running client: it ends the projection when the user's
 * session is locked, and leaves when the program is told to terminate (SIGTERM). Both requests
 * are handed to the GUI thread through the context object; the watch lives inside the window,
 * so it listens from the window's construction to its destruction. */
#ifndef CORVALINK_SESSION_WATCH_H
#define CORVALINK_SESSION_WATCH_H

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

class SessionWatch {
public:
    /* onLock and onTerminate run on the GUI thread, with context as their receiver: they do not
     * run once context is gone. */
    SessionWatch(QObject *context, std::function<void()> onLock, std::function<void()> onTerminate);
    ~SessionWatch();
    SessionWatch(const SessionWatch &) = delete;
    SessionWatch &operator=(const SessionWatch &) = delete;

    /* Whether the lock notices are listened to (a session bus was there). */
    bool listensForLock() const { return m_lockListening; }

private:
    static void LockNotice(void *self);
    void readTerminate();

    QObject *m_context;
    std::function<void()> m_onLock;
    std::function<void()> m_onTerminate;
    bool m_lockListening = false;
    bool m_terminateInstalled = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

#endif
