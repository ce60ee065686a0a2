/*
 * Walks the desktop's windows and fills the caller's array with those the filter accepts.
 * ListShareWindows passes a filter on its stack as the context, and the lambda forwards each
 * window to Offer, whose answer becomes the 1 or 0 that continues or ends the walk.
 */
#include "window_list.h"

#include <strings.h>

#include <string>

namespace corvalink::wrapper {

namespace {
constexpr const char *kSource = "CorvalinkGetAppHwnd";

// The title cut to the byte limit (terminator included) at a character boundary.
std::string CutTitle(const char *title)
{
    std::string t(title);
    if (t.size() < kWindowTitleBytes) {
        return t;
    }
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte. With a
    // three-byte character at 254 to 256, end goes from 255 to 254 and the whole character is left
    // out.
    size_t end = kWindowTitleBytes - 1;
    while (end > 0 && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) {
        --end;
    }
    return t.substr(0, end);
}
}  // namespace

bool WindowListFilter::Offer(VyraDeskWindow window, const char *title)
{
    if (list_ == nullptr || count_ == nullptr) {
        log_(1, kSource, "hwndList null");
        return true;
    }
    if (*count_ >= kMaxShareWindows) {
        log_(3, kSource, "hwndList numOfWnd up to most");
        log_(1, kSource, "IEnumWindowProc Error!");
        return false;
    }
    if (title == nullptr || title[0] == '\0' || strcasecmp(title, "Program Manager") == 0) {
        log_(3, kSource, "szWindowText null or program manager");
        return true;
    }
    std::string cut = CutTitle(title);
    log_(3, kSource, Format("numd: %d, title:%s", static_cast<int>(*count_), cut.c_str()));
    list_[(*count_)++] = window;
    return true;
}

void ListShareWindows(VyraDeskWindow *list, uint32_t *count, const LogFn &log)
{
    WindowListFilter filter(list, count, log);
    VyraDeskEnumWindows(
        [](void *ctx, VyraDeskWindow window, const char *title) {
            return static_cast<WindowListFilter *>(ctx)->Offer(window, title) ? 1 : 0;
        },
        &filter);
}

}  // namespace corvalink::wrapper
