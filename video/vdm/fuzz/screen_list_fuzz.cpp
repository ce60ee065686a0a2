// The screen manager's list and slots from monitors as any X client may lay them out: 16 bytes
// a monitor (x, y, width, height as 16-bit values, a flag byte, the refresh rate, a name choice),
// at most 16 monitors. The virtual display is always slot 2 and slot 0 is filled first.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "screen_manager.h"

namespace {

struct Setup {
    Setup()
    {
        VdmScreenSeamSetManual(true);  // no monitor thread
    }
};

int16_t S16(const uint8_t *p)
{
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    VyraDeskMonitor mon[VYRA_DESK_MONITOR_MAX];
    VyraDeskMonitorOutput out[VYRA_DESK_MONITOR_MAX];
    std::memset(mon, 0, sizeof mon);
    std::memset(out, 0, sizeof out);
    uint32_t n = 0;
    for (size_t off = 0; off + 16 <= size && n < VYRA_DESK_MONITOR_MAX; off += 16, ++n) {
        const uint8_t *p = data + off;
        mon[n].x = S16(p);
        mon[n].y = S16(p + 2);
        mon[n].width = S16(p + 4);
        mon[n].height = S16(p + 6);
        mon[n].primary = p[8] & 1;
        out[n].active = (p[8] >> 1) & 1;
        out[n].refresh = p[9];
        // A name the manager treats as the virtual display, a plain one, or one that fills the
        // whole field without an end.
        if (p[10] % 3 == 0) {
            std::strcpy(mon[n].name, "VyraDisplay(App)");
        } else if (p[10] % 3 == 1) {
            std::memcpy(mon[n].name, p + 11, 5);
        } else {
            std::memset(mon[n].name, 'M', sizeof mon[n].name);
        }
        std::memcpy(out[n].output, p + 11, 5);
    }
    ScreenManager *m = ScreenManager::GetInstance();
    (void)m->BuildScreenList(mon, out, n);
    if (m->VirtualIdx() != -1 && m->VirtualIdx() != 2) {
        std::abort();
    }
    (void)m->UpdateSlots();
    bool anyUsed = false;
    for (uint32_t i = 0; i < kScreenSlotNum; ++i) {
        anyUsed = anyUsed || m->Slot(i).isUsed == 1u;
    }
    if (anyUsed && m->Slot(0).isUsed != 1u) {
        std::abort();
    }
    return 0;
}
