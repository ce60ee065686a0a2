// Reading what applications answer on the accessibility bus: object references, child lists,
// string properties, process ids and focus signals. The bus checks that a message is well
// formed; these check that it has the shape asked for.
#include <cstring>

#include "a11y_internal.h"

namespace vyra_a11y {

// Takes a struct whose first two fields are a string and an object path, in that order; fields
// after them are not looked at. ref is written only once both names have passed, so a false return
// leaves it as it was. The caller's iterator stays on the struct, so stepping past it is the
// caller's job.
bool ReadRef(DBusMessageIter *it, Ref *ref)
{
    if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_STRUCT) {
        return false;
    }
    DBusMessageIter fields;
    dbus_message_iter_recurse(it, &fields);
    if (dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_STRING) {
        return false;
    }
    // libdbus hands out a pointer into the message here, valid only as long as the message is.
    const char *bus = nullptr;
    dbus_message_iter_get_basic(&fields, &bus);
    if (!dbus_message_iter_next(&fields) || dbus_message_iter_get_arg_type(&fields) != DBUS_TYPE_OBJECT_PATH) {
        return false;
    }
    const char *path = nullptr;
    dbus_message_iter_get_basic(&fields, &path);
    // A reference that names no application (the toolkits' "null" object) or names too long for an
    // element is none.
    if (bus == nullptr || path == nullptr || bus[0] == '\0' || std::strlen(bus) >= VYRA_A11Y_BUS_NAME_MAX ||
        std::strlen(path) >= VYRA_A11Y_PATH_MAX || !dbus_validate_bus_name(bus, nullptr) ||
        !dbus_validate_path(path, nullptr)) {
        return false;
    }
    ref->bus = bus;
    ref->path = path;
    return true;
}

// False means the answer is not an array of structs; an empty array is a valid answer and gives
// true with no children. The list is emptied first, so old entries are gone even on failure.
bool ReadChildren(DBusMessage *reply, std::vector<Ref> *children)
{
    children->clear();
    DBusMessageIter it;
    if (reply == nullptr || !dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(&it) != DBUS_TYPE_STRUCT) {
        return false;
    }
    DBusMessageIter items;
    dbus_message_iter_recurse(&it, &items);
    // The limit counts the references kept, not the items read: an item that is passed over takes
    // no place.
    while (dbus_message_iter_get_arg_type(&items) != DBUS_TYPE_INVALID && children->size() < kChildrenMax) {
        Ref r;
        if (ReadRef(&items, &r)) {
            children->push_back(std::move(r));
        }
        dbus_message_iter_next(&items);
    }
    return true;
}

// The string has to come wrapped in a variant; a bare string is refused, and value is then left
// untouched.
bool ReadStringProperty(DBusMessage *reply, std::string *value)
{
    DBusMessageIter it;
    if (reply == nullptr || !dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) {
        return false;
    }
    DBusMessageIter inner;
    dbus_message_iter_recurse(&it, &inner);
    if (dbus_message_iter_get_arg_type(&inner) != DBUS_TYPE_STRING) {
        return false;
    }
    const char *s = nullptr;
    dbus_message_iter_get_basic(&inner, &s);
    *value = Bounded(s != nullptr ? s : "");
    return true;
}

bool ReadUint32(DBusMessage *reply, uint32_t *value)
{
    DBusMessageIter it;
    if (reply == nullptr || !dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_UINT32) {
        return false;
    }
    dbus_uint32_t v = 0;
    dbus_message_iter_get_basic(&it, &v);
    *value = v;
    return true;
}

// Wants the arguments "focused" and 1: "focused" with 0 is an element losing the focus, and
// another state name with 1 is no focus change, so both give false. Later arguments are not read.
bool IsFocusGained(DBusMessage *signal)
{
    if (signal == nullptr || !dbus_message_is_signal(signal, "org.a11y.atspi.Event.Object", "StateChanged")) {
        return false;
    }
    DBusMessageIter it;
    if (!dbus_message_iter_init(signal, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) {
        return false;
    }
    const char *kind = nullptr;
    dbus_message_iter_get_basic(&it, &kind);
    // The name is compared before the iterator moves on to the number; a signal that ends after
    // the name fails at that step.
    if (kind == nullptr || std::strcmp(kind, "focused") != 0 || !dbus_message_iter_next(&it) ||
        dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_INT32) {
        return false;
    }
    dbus_int32_t gained = 0;
    dbus_message_iter_get_basic(&it, &gained);
    return gained == 1;
}

}  // namespace vyra_a11y
