// The settings window's thumbnail files from outside: a picture the SDK delivers (its size and
// bytes) written as the PNG file and read back, or any bytes found at the file's name read as a
// picture and removed.
//
// Byte 0: bit 7 set, the rest of the input is the file itself; clear, bytes 1-2 and 3-4 are the
// width and height (little-endian, at most 4095) and the rest the pixels. Bits 0-1 choose the
// screen (0, 1 or 2).
#include <QGuiApplication>
#include <QFile>
#include <QPixmap>

#include <cstdint>
#include <cstdlib>

#include "SettingSnapshots.h"
#include "vyra_test_runtime_dir.h"

namespace {

void StartGui()
{
    static QGuiApplication *app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        vyra::test::UseProgramRuntimeDir();
        static int argc = 1;
        static char name[] = "settings_snapshot_fuzz";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    StartGui();
    if (size < 5) {
        return 0;
    }
    const auto type = static_cast<device::vyra::ShareAppScreenType>((data[0] & 3u) % 3u);
    if ((data[0] & 0x80u) != 0) {
        QFile f(vyra::client::SettingSnapshotPath(type));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            f.write(reinterpret_cast<const char *>(data + 1), static_cast<qint64>(size - 1));
            f.close();
        }
        (void)vyra::client::ReadSettingSnapshot(type, true);
        if (QFile::exists(vyra::client::SettingSnapshotPath(type))) {
            std::abort(); // a read with remove leaves no file behind
        }
        return 0;
    }
    const uint32_t width = (data[1] | (data[2] << 8)) & 0x0FFFu;
    const uint32_t height = (data[3] | (data[4] << 8)) & 0x0FFFu;
    const bool saved = vyra::client::SaveSettingSnapshot(type, data + 5, size - 5, width, height);
    const QPixmap back = vyra::client::ReadSettingSnapshot(type, true);
    if (saved && (back.isNull() || back.width() != static_cast<int>(width) || back.height() != static_cast<int>(height))) {
        std::abort(); // what was written must read back at its size
    }
    if (!saved && !back.isNull()) {
        std::abort(); // a refused picture leaves nothing to read
    }
    return 0;
}
