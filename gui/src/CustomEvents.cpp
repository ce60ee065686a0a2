/*
 * Gives SDK results and the main window's own notices a form that Qt's event queue can carry. Each
 * constructor takes the type number from its class's eventType() and copies any payload, so the
 * caller's data may go once the constructor returns. Numbers are handed out in order of first use
 * and can differ from run to run, so compare type() with eventType(), not with a fixed value.
 */
#include "CustomEvents.h"

#include <atomic>
#include <mutex>
#include <new>

using namespace device::vyra;

namespace {

// One number per class, registered once even when the first uses come from two threads at once.
struct EventTypeSlot {
    std::once_flag once;
    std::atomic<int> type{0};

    // call_once makes a second thread wait until the number is stored, so the load gives the
    // registered number and not the initial 0. Qt answers -1 when no numbers are left, and that is
    // kept too.
    int get()
    {
        std::call_once(once, [this] { type.store(QEvent::registerEventType(-1)); });
        return type.load();
    }
};

// Null stands for no record or no copy. nothrow covers the allocation of CertInfo itself, and the
// catch covers whatever its copy constructor throws.
CertInfo *CopyCert(const CertInfo *cert)
{
    if (cert == nullptr) {
        return nullptr;
    }
    try {
        return new (std::nothrow) CertInfo(*cert);
    } catch (...) { // a text of the record could not be copied
        return nullptr;
    }
}

} // namespace

#define CORVALINK_EVENT_TYPE(Class)                                                                                   \
    int Class::eventType()                                                                                            \
    {                                                                                                                 \
        static EventTypeSlot slot;                                                                                    \
        return slot.get();                                                                                            \
    }                                                                                                                 \
    Class::~Class() = default;

// The static slot sits inside each expanded eventType(), which gives each class its own number.
// VerificationEvent is written out by hand because its destructor has a record to free.
CORVALINK_EVENT_TYPE(ConnectResultEvent)
CORVALINK_EVENT_TYPE(UpGradeEvent)
CORVALINK_EVENT_TYPE(UpdateCodeListEvent)
CORVALINK_EVENT_TYPE(DisconnectResultEvent)
CORVALINK_EVENT_TYPE(ErrorEvent)
CORVALINK_EVENT_TYPE(ShareDisplayEvent)
CORVALINK_EVENT_TYPE(ShareStopEvent)
CORVALINK_EVENT_TYPE(ServerStopShareEvent)
CORVALINK_EVENT_TYPE(ServerDisConnectEvent)
CORVALINK_EVENT_TYPE(NeworkDisConnectEvent)
CORVALINK_EVENT_TYPE(VolumeUpdateEvent)

int VerificationEvent::eventType()
{
    static EventTypeSlot slot;
    return slot.get();
}

VerificationEvent::~VerificationEvent()
{
    delete m_data;
}

ConnectResultEvent::ConnectResultEvent(const std::string &siteName)
    : QEvent(static_cast<QEvent::Type>(eventType())), m_data(siteName)
{
}

UpGradeEvent::UpGradeEvent(const QString &version) : QEvent(static_cast<QEvent::Type>(eventType())), m_data(version) {}

// The event is built even when the copy failed, so a receiver must test getData() for null.
VerificationEvent::VerificationEvent(const CertInfo *cert)
    : QEvent(static_cast<QEvent::Type>(eventType())), m_data(CopyCert(cert))
{
}

UpdateCodeListEvent::UpdateCodeListEvent(const QStringList &codes)
    : QEvent(static_cast<QEvent::Type>(eventType())), m_data(codes)
{
}

DisconnectResultEvent::DisconnectResultEvent() : QEvent(static_cast<QEvent::Type>(eventType())) {}

ErrorEvent::ErrorEvent(int code) : QEvent(static_cast<QEvent::Type>(eventType())), m_data(code) {}

ShareDisplayEvent::ShareDisplayEvent() : QEvent(static_cast<QEvent::Type>(eventType())) {}

ShareStopEvent::ShareStopEvent() : QEvent(static_cast<QEvent::Type>(eventType())) {}

ServerStopShareEvent::ServerStopShareEvent() : QEvent(static_cast<QEvent::Type>(eventType())) {}

ServerDisConnectEvent::ServerDisConnectEvent() : QEvent(static_cast<QEvent::Type>(eventType())) {}

NeworkDisConnectEvent::NeworkDisConnectEvent() : QEvent(static_cast<QEvent::Type>(eventType())) {}

VolumeUpdateEvent::VolumeUpdateEvent(int volume) : QEvent(static_cast<QEvent::Type>(eventType())), m_data(volume) {}
