// The projection library's notifications: the controller's own bookkeeping before the
// application's handler hears of them through the translator.
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "controller_common.h"
#include "corvalink_adapt.h"
#include "corvalink_callback.h"
#include "corvalink_projection_records.h"
#include "corvalink_sdk_interfaces.h"
#include "tls_trust.h"
#include "windows_share_service_controller.h"

namespace device {
namespace vyra {

using namespace controller;

void ShareServiceController::OperBeforeDisconnectResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &)
{
    sharing_.store(0);
}

void ShareServiceController::OperBeforePlayResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &)
{
    sharing_.store(1);
}

void ShareServiceController::OperBeforeStopResCallback(uint32_t, uint32_t, uint32_t, const void *, bool &)
{
    sharing_.store(0);
}

void ShareServiceController::OperBeforeShareStatusChangedCallback(uint32_t, uint32_t p1, uint32_t, const void *, bool &)
{
    if (p1 == 2u || p1 == 3u) {
        sharing_.store(0);
    }
}

void ShareServiceController::OperBeforeSetScreenShotStateCallback(uint32_t, uint32_t, uint32_t, const void *,
                                                                  bool &consumed)
{
    consumed = true;
}

void ShareServiceController::OperBeforeMirrorCtlStatusCallback(uint32_t, uint32_t, uint32_t, const void *data,
                                                               bool &consumed)
{
    if (data == nullptr) {
        consumed = true;
        LOGE("CORVALINK_ON_MIRROR_CONTROL_STATUS_NOTIFY data is null.");
    }
}

void ShareServiceController::DetectShareHandle()
{
}

void ShareServiceController::OperationBeforeCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data,
                                                     bool &consumed)
{
    using PreCallback = void (ShareServiceController::*)(uint32_t, uint32_t, uint32_t, const void *, bool &);
    struct Entry {
        uint32_t id;
        PreCallback op;
    };
    // Member pointers to virtual operations: a subclass's overrides are the ones called.
    static const Entry kTable[] = {
        {3u, &ShareServiceController::OperBeforeDisconnectResCallback},
        {4u, &ShareServiceController::OperBeforePlayResCallback},
        {5u, &ShareServiceController::OperBeforeStopResCallback},
        {20u, &ShareServiceController::OperBeforeShareStatusChangedCallback},
        {208u, &ShareServiceController::OperBeforeSetScreenShotStateCallback},
        {204u, &ShareServiceController::OperBeforeMirrorCtlStatusCallback},
    };
    for (const Entry &e : kTable) {
        if (e.id == id) {
            (this->*e.op)(id, p1, p2, data, consumed);
            return;
        }
    }
}

void ShareServiceController::NotifyCallback(uint32_t id, uint32_t p1, uint32_t p2, const void *data)
{
    // The trust rules follow the library whether or not an application listens.
    TlsTrust::Instance().OnEvent(id, p1, data);
    IShareEventHandler *handler = handler_.load();
    if (handler == nullptr) {
        return;
    }
    LOGI("msgid = %u, param1 = %u, param2 = %u", id, p1, p2);
    bool consumed = false;
    OperationBeforeCallback(id, p1, p2, data, consumed);
    if (!consumed) {
        WindowsCorvalinkCallBack::Instance()->Dispatch(id, p1, p2, data, handler);
    }
}

}  // namespace vyra
}  // namespace device
