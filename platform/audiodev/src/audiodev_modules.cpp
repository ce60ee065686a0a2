#include "audiodev_modules.h"

#include <string_view>

namespace audiodev {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The value of "key=" among space-separated arguments (no quoting: the installer writes none).
std::string_view ArgValue(std::string_view args, std::string_view key)
{
    while (!args.empty()) {
        size_t end = args.find(' ');
        std::string_view word = args.substr(0, end);
        if (word.size() > key.size() && word.substr(0, key.size()) == key && word[key.size()] == '=') {
            return word.substr(key.size() + 1);
        }
        if (end == std::string_view::npos) {
            break;
        }
        args.remove_prefix(end + 1);
    }
    return {};
}

bool ValidModuleName(std::string_view name)
{
    if (name.size() < 8 || name.substr(0, 7) != "module-") {
        return false;
    }
    for (char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ParseModuleState(const char *text, size_t length, std::vector<ModuleEntry> *entries)
{
    entries->clear();
    if (text == nullptr || length > kModuleStateMaxBytes) {
        return false;
    }
    std::string_view rest(text, length);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (raw.size() > kModuleLineMaxBytes || raw.find('\0') != std::string_view::npos) {
            entries->clear();
            return false;
        }
        std::string_view line = Trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        size_t space = line.find_first_of(" \t");
        std::string_view module = line.substr(0, space);
        std::string_view args = space == std::string_view::npos ? std::string_view() : Trim(line.substr(space + 1));
        std::string_view endpoint = ArgValue(args, "sink_name");
        if (endpoint.empty()) {
            endpoint = ArgValue(args, "source_name");
        }
        if (!ValidModuleName(module) || endpoint.empty() || entries->size() == kModuleStateMaxLines) {
            entries->clear();
            return false;
        }
        entries->push_back({std::string(module), std::string(args), std::string(endpoint)});
    }
    return true;
}

}  // namespace audiodev
