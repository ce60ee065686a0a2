// The SDK side of the mirror windows' tests: the controller's own virtual interface, recording
// each call the windows make as one line ("SetCastAuth 7 0 1") and answering 0.
#ifndef VYRA_SHARE_RECORDING_CONTROLLER_H
#define VYRA_SHARE_RECORDING_CONTROLLER_H

#include <QString>
#include <QStringList>

#include <vector>

#include "corvalink_sdk_interfaces.h"

namespace vyra::test {

class RecordingController : public device::vyra::ShareServiceController {
public:
    int SetRemoteMicMute(bool mute) override { return Note(QStringLiteral("SetRemoteMicMute %1").arg(mute)); }
    int SetRemoteCameraMute(bool mute) override { return Note(QStringLiteral("SetRemoteCameraMute %1").arg(mute)); }
    int SetRemoteSpeakerVolume(int v) override { return Note(QStringLiteral("SetRemoteSpeakerVolume %1").arg(v)); }
    int LeaveConference() override { return Note(QStringLiteral("LeaveConference")); }
    int EndConference() override { return Note(QStringLiteral("EndConference")); }
    int StopReverseShareing() override { return Note(QStringLiteral("StopReverseShareing")); }
    int MirrorSwitchScreen(int screen) override { return Note(QStringLiteral("MirrorSwitchScreen %1").arg(screen)); }
    int MirrorRollback() override { return Note(QStringLiteral("MirrorRollback")); }
    int MirrorBackHomePage() override { return Note(QStringLiteral("MirrorBackHomePage")); }
    int CorvalinkMirrorTouchSwitch(bool on) override
    {
        return Note(QStringLiteral("CorvalinkMirrorTouchSwitch %1").arg(on));
    }
    int OpenCorvalinkMirrorAnnotation() override { return Note(QStringLiteral("OpenCorvalinkMirrorAnnotation")); }
    int SetCastAuth(uint32_t id, int action, int value) override
    {
        return Note(QStringLiteral("SetCastAuth %1 %2 %3").arg(id).arg(action).arg(value));
    }
    int GetCastClientAuthList(std::vector<device::vyra::ShareAppCastClientInfo> &list) override
    {
        Note(QStringLiteral("GetCastClientAuthList"));
        list = clients;
        return 0;
    }

    QStringList Take()
    {
        QStringList out = calls;
        calls.clear();
        return out;
    }

    QStringList calls;
    std::vector<device::vyra::ShareAppCastClientInfo> clients;

private:
    int Note(const QString &line)
    {
        calls << line;
        return 0;
    }
};

}  // namespace vyra::test

#endif
