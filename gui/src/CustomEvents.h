/* Events that carry an SDK result from the SDK's event thread to the main window on the GUI
 * thread. Each class has one type number of the process, registered on first use; each event
 * owns a copy of its payload, which goes with the event when Qt deletes it after delivery. */
#ifndef CORVALINK_CUSTOM_EVENTS_H
#define CORVALINK_CUSTOM_EVENTS_H

#include <QEvent>
#include <QString>
#include <QStringList>

#include <string>

#include "corvalink_sdk_types.h"

class ConnectResultEvent : public QEvent {
public:
    explicit ConnectResultEvent(const std::string &siteName);
    ~ConnectResultEvent() override;
    static int eventType();
    std::string getData() const { return m_data; }

private:
    std::string m_data;
};

class UpGradeEvent : public QEvent {
public:
    explicit UpGradeEvent(const QString &version);
    ~UpGradeEvent() override;
    static int eventType();
    QString getData() const { return m_data; }

private:
    QString m_data;
};

class VerificationEvent : public QEvent {
public:
    /* Copies the record; the copy is null when it could not be made (or cert is null). */
    explicit VerificationEvent(const device::vyra::CertInfo *cert);
    ~VerificationEvent() override;
    /* The event owns its copy of the record: a copy of the event would free it twice. */
    VerificationEvent(const VerificationEvent &) = delete;
    VerificationEvent &operator=(const VerificationEvent &) = delete;
    static int eventType();
    device::vyra::CertInfo *getData() const { return m_data; }

private:
    device::vyra::CertInfo *m_data = nullptr;
};

class UpdateCodeListEvent : public QEvent {
public:
    explicit UpdateCodeListEvent(const QStringList &codes);
    ~UpdateCodeListEvent() override;
    static int eventType();
    QStringList getData() const { return m_data; }

private:
    QStringList m_data;
};

class DisconnectResultEvent : public QEvent {
public:
    DisconnectResultEvent();
    ~DisconnectResultEvent() override;
    static int eventType();
};

class ErrorEvent : public QEvent {
public:
    explicit ErrorEvent(int code);
    ~ErrorEvent() override;
    static int eventType();
    int getData() const { return m_data; }

private:
    int m_data;
};

/* The main window's own events of the same form. */
class ShareDisplayEvent : public QEvent {
public:
    ShareDisplayEvent();
    ~ShareDisplayEvent() override;
    static int eventType();
};

class ShareStopEvent : public QEvent {
public:
    ShareStopEvent();
    ~ShareStopEvent() override;
    static int eventType();
};

class ServerStopShareEvent : public QEvent {
public:
    ServerStopShareEvent();
    ~ServerStopShareEvent() override;
    static int eventType();
};

class ServerDisConnectEvent : public QEvent {
public:
    ServerDisConnectEvent();
    ~ServerDisConnectEvent() override;
    static int eventType();
};

class NeworkDisConnectEvent : public QEvent {
public:
    NeworkDisConnectEvent();
    ~NeworkDisConnectEvent() override;
    static int eventType();
};

class VolumeUpdateEvent : public QEvent {
public:
    explicit VolumeUpdateEvent(int volume);
    ~VolumeUpdateEvent() override;
    static int eventType();
    int getData() const { return m_data; }

private:
    int m_data;
};

#endif
