// The key's plug events reach the link: the monitor thread's body and the event callback.
#include "usb_control.h"

#include <pthread.h>

#include "vyra_mediaprocess_toolkit.h"

namespace {

// The plug-event layer's lines go to the service log under their own tags. They carry this
// sink's line, as the layer passes none: the log service refuses a record of line 0.
void HidEventLog(int level, const char *tag, const char *text)
{
    MediaProLog(static_cast<uint8_t>(level), tag, "hid_event", __LINE__, "%s", text);
}

} // namespace

void HidMonitorTask()
{
    (void)pthread_setname_np(pthread_self(), "HidMonitorTask");
    VyraHidSetLogSink(HidEventLog);
    // Installed before the monitor starts, so that no event finds it missing.
    LinuxHIDEvent::SetEventCallback(HidEventCallBack);
    LinuxHIDEvent *event = LinuxHIDEvent::GetInstance();
    if (event == nullptr) {
        HID_ERR("hid event is null.");
    }
}

void HidEventCallBack(int plugState)
{
    HID_INFO("%s", plugState != 0 ? "key plugin" : "key plugout");
    USBcontrol *control = USBcontrol::GetInstance();
    if (plugState != 0) {
        control->Try2Reopen();
        return;
    }
    HID_INFO("try to close hid device");
    control->Try2Close();
    control->SwitchStatusNotify(0);
}
