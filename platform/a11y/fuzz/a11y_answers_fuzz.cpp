// What applications on the accessibility bus answer: a message in the bus's wire form (the bus
// delivers only well-formed ones, so a malformed one is dropped here as it would be there),
// read as every kind of answer the layer asks for.
#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "a11y_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536u) {
        return 0;
    }
    DBusError err;
    dbus_error_init(&err);
    DBusMessage *m = dbus_message_demarshal(reinterpret_cast<const char *>(data), static_cast<int>(size), &err);
    dbus_error_free(&err);
    if (m == nullptr) {
        return 0;
    }
    std::vector<vyra_a11y::Ref> children;
    if (vyra_a11y::ReadChildren(m, &children) && children.size() > vyra_a11y::kChildrenMax) {
        __builtin_trap();
    }
    for (const vyra_a11y::Ref &r : children) {
        if (r.bus.empty() || r.bus.size() >= VYRA_A11Y_BUS_NAME_MAX || r.path.size() >= VYRA_A11Y_PATH_MAX) {
            __builtin_trap();
        }
    }
    std::string text;
    if (vyra_a11y::ReadStringProperty(m, &text) && text.size() >= VYRA_A11Y_TEXT_MAX) {
        __builtin_trap();
    }
    uint32_t v = 0;
    (void)vyra_a11y::ReadUint32(m, &v);
    (void)vyra_a11y::IsFocusGained(m);
    dbus_message_unref(m);
    return 0;
}
