// The Mirror & Control panel fed what the device reports: a status record of any content, then
// screen switches, touch-control presses, permission records, client lists and the other
// notifications in any order. Nothing may crash, read past the screen table or grow without
// bound.
//
// Input: a RemoteServiceStatus (short inputs are padded with zeros), then operations of one byte
// each, most followed by a 32-bit argument.
#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QRadioButton>

#include <cstdint>
#include <cstring>

#include "MirrorCastDialog.h"
#include "recording_controller.h"
#include "vyra_test_runtime_dir.h"

// The font library's caches live as long as the process; they are not leaks of the panel.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig\nleak:libfreetype\n"; }

namespace {

class Reader {
public:
    Reader(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    bool More() const { return pos_ < size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    int32_t Int()
    {
        int32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = static_cast<int32_t>((static_cast<uint32_t>(v) << 8) | Byte());
        }
        return v;
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

struct Fixture {
    Fixture()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        vyra::test::UseProgramRuntimeDir();
        static int argc = 1;
        static char name[] = "mirror_panel_fuzz";
        static char *argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        owner = new QWidget();
        panel = new MirrorCastDialog(&controller, owner);
    }
    QApplication *app;
    QWidget *owner;
    vyra::test::RecordingController controller;
    MirrorCastDialog *panel;
};

Fixture &Get()
{
    static Fixture *f = new Fixture(); // lives for the process
    return *f;
}

constexpr int kMaxOps = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = Get();
    MirrorCastDialog &panel = *f.panel;
    device::vyra::RemoteServiceStatus status{};
    const size_t head = size < sizeof(status) ? size : sizeof(status);
    std::memcpy(&status, data, head);
    panel.SetRemoteSericeStatusResultMirror(status);

    Reader in(data + head, size - head);
    for (int op = 0; op < kMaxOps && in.More(); ++op) {
        switch (in.Byte() % 10) {
        case 0:
            panel.HandleRemoteScreenSwitchStatusNotify(in.Int());
            break;
        case 1:
            panel.findChild<QRadioButton *>(QStringLiteral("radioButtonMianScreen"))->click();
            break;
        case 2:
            panel.findChild<QRadioButton *>(QStringLiteral("radioButtonAuxinliaryScreen"))->click();
            break;
        case 3:
            panel.ReverseControlClicked();
            break;
        case 4: {
            device::vyra::ShareAppCastAuthInfo info{};
            info.mirrorControlType = in.Int();
            info.mirrorAuthValue = in.Int();
            panel.SetAuthInfo(info);
            break;
        }
        case 5: {
            QList<device::vyra::ShareAppCastClientInfo> clients;
            const int n = in.Byte() % 6;
            for (int i = 0; i < n; ++i) {
                device::vyra::ShareAppCastClientInfo c{};
                c.clientID = static_cast<uint32_t>(in.Int());
                c.clientType = in.Int();
                c.castAuthValue = in.Int();
                c.serviceStatus = in.Int();
                const int len = in.Byte() % 64;
                for (int k = 0; k < len; ++k) {
                    c.clientName.push_back(static_cast<char>(in.Byte()));
                }
                clients.append(c);
            }
            panel.freshListInfo(clients);
            break;
        }
        case 6:
            panel.HandleUpdateSpeakerVolumeNotify(in.Int());
            panel.HandleUpdateSpeakerMuteNotify((in.Byte() & 1) != 0);
            break;
        case 7:
            panel.HandleDevConfStatusNotify(in.Int());
            panel.HandleUpdateChairManNotify(in.Int());
            break;
        case 8:
            panel.HandleRemoteAnnotationStatusNotify(in.Int());
            panel.HandleRemoteHomeStatusNotify(in.Int());
            panel.HandleRemoteBackStatusNotify(in.Int());
            break;
        default:
            panel.HandleRemoteBrightnessStatusNotify(in.Int());
            panel.HandleUpdateMicMuteNotify((in.Byte() & 1) != 0);
            panel.HandleUpdateCameraMuteNotfiy((in.Byte() & 1) != 0);
            break;
        }
    }
    // Rows of a cleared list go at the next turn of the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.controller.calls.clear();
    return 0;
}
