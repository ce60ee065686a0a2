// The list of application windows the user can share: the desktop's shareable windows from the
// top down, without untitled ones and the desktop itself ("Program Manager"), at most 100.
#ifndef CORVALINK_WRAPPER_DESKTOP_WINDOW_LIST_H
#define CORVALINK_WRAPPER_DESKTOP_WINDOW_LIST_H

#include "vyra_desktop.h"
#include "wrapper_log.h"

#include <cstdint>

namespace corvalink::wrapper {

constexpr uint32_t kMaxShareWindows = 100;
constexpr size_t kWindowTitleBytes = 256;

// Takes the windows offered one by one into list/count (list null: each is logged and
// skipped). Offer returns false once the list is full, which ends the walk.
class WindowListFilter {
public:
    WindowListFilter(VyraDeskWindow *list, uint32_t *count, LogFn log) : list_(list), count_(count), log_(std::move(log)) {}
    bool Offer(VyraDeskWindow window, const char *title);

private:
    VyraDeskWindow *list_;
    uint32_t *count_;
    LogFn log_;
};

// Fills list (kMaxShareWindows entries) and count from the desktop.
void ListShareWindows(VyraDeskWindow *list, uint32_t *count, const LogFn &log);

}  // namespace corvalink::wrapper

#endif
