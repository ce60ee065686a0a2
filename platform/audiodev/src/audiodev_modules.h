// The installer's record of the sound-server modules it loaded for the product's own endpoints
// (the meeting application's speaker, the virtual microphone): one module a line, as it was
// loaded, "<module name> <arguments>", e.g.
//   module-null-sink sink_name=CorvalinkVAudio sink_properties="device.description='A (B)'"
// Blank lines and lines starting with '#' are ignored. The endpoint a module makes is named by
// its sink_name= or source_name= argument, the arguments split as the server splits them (a
// quoted text is one word, whatever it holds). Only these modules are ever unloaded or loaded again
// to hide or show an endpoint.
#ifndef AUDIODEV_MODULES_H
#define AUDIODEV_MODULES_H

#include <cstddef>
#include <string>
#include <vector>

namespace audiodev {

// Bounds of the record: what goes beyond is refused whole.
constexpr size_t kModuleStateMaxBytes = 64 * 1024;
constexpr size_t kModuleStateMaxLines = 64;
constexpr size_t kModuleLineMaxBytes = 2048;

struct ModuleEntry {
    std::string module;    // "module-null-sink"
    std::string args;      // the arguments as loaded
    std::string endpoint;  // the sink or source it makes
    bool sink = true;      // named by sink_name= (a render endpoint), else by source_name=
    // The device.description of its sink_properties= or source_properties=, what the endpoint's
    // friendly name will be; empty when the arguments set none.
    std::string description;
};

// False for a record out of bounds or with a line that names no module or no endpoint.
bool ParseModuleState(const char *text, size_t length, std::vector<ModuleEntry> *entries);

}  // namespace audiodev

#endif
