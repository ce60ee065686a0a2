// The accessibility layer's readers of what other programs hand it: the answers of the
// applications on the accessibility bus, their focus signals, the package database's status
// file and the application entries. Each checks every type and length before it reads and can
// be fuzzed on its own.
#pragma once

#include <dbus/dbus.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vyra_a11y.h"

namespace vyra_a11y {

// The children searched of one element, and the applications looked at on the bus: a program
// that lists more is read this far.
constexpr size_t kChildrenMax = 1024;

struct Ref {
    std::string bus;
    std::string path;
};

// An object reference "(so)" at the iterator, bounded by the element's fields.
bool ReadRef(DBusMessageIter *it, Ref *ref);
// The answer to GetChildren: "a(so)", at most kChildrenMax references kept.
bool ReadChildren(DBusMessage *reply, std::vector<Ref> *children);
// The answer to a property read of type string: "v" holding "s".
bool ReadStringProperty(DBusMessage *reply, std::string *value);
// An answer of one "u" (a process id).
bool ReadUint32(DBusMessage *reply, uint32_t *value);
// A StateChanged signal telling that an element gained the focus ("focused", detail 1).
bool IsFocusGained(DBusMessage *signal);

// A text cut to VYRA_A11Y_TEXT_MAX - 1 bytes, never inside a UTF-8 sequence.
std::string Bounded(std::string_view text);
void CopyOut(std::string_view text, char *out, size_t size);

using ProgramVisitor = std::function<bool(const std::string &name, const std::string &version)>;
// The installed packages of a dpkg status file, in its order; false when visit asked to stop.
bool ParseDpkgStatus(std::string_view text, const ProgramVisitor &visit);
// Status files read and parsed (not answered from the last read of an unchanged file).
uint64_t DpkgStatusReadsForTest();
// Application entries read and parsed (not answered from the last read of an unchanged file).
uint64_t DesktopEntryReadsForTest();
// The upstream part of a Debian version: no epoch ("1:"), no revision ("-3").
std::string UpstreamVersion(std::string_view version);
// An application entry's untranslated name, when the entry is shown.
bool ParseDesktopEntry(std::string_view text, std::string *name);

}  // namespace vyra_a11y
