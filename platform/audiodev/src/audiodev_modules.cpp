/*
 * Turns the text of a module record into entries, all or nothing: one bad line empties the result.
 * Each line is cut into a module name and arguments, the arguments into words, and the endpoint is
 * looked up among them. The property list inside one argument goes through the same splitter
 * again. The pieces are views into the caller's text until an entry copies them.
 */
#include "audiodev_modules.h"

#include <string_view>
#include <vector>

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

// The arguments split as the sound server splits them: at blanks outside quotes ('...' or
// "...", a backslash taking the next character as it is). False for a quote left open.
bool SplitArgs(std::string_view args, std::vector<std::string_view> *words)
{
    size_t start = std::string_view::npos;
    char quote = '\0';
    for (size_t i = 0; i < args.size(); ++i) {
        const char c = args[i];
        if (quote == '\0' && (c == ' ' || c == '\t')) {
            if (start != std::string_view::npos) {
                words->push_back(args.substr(start, i - start));
                start = std::string_view::npos;
            }
            continue;
        }
        if (start == std::string_view::npos) {
            start = i;
        }
        // Skipping the next character keeps an escaped quote from opening or closing a quoted
        // text; the backslash itself stays in the word.
        if (c == '\\' && i + 1 < args.size()) {
            ++i;
        } else if (quote == '\0' && (c == '\'' || c == '"')) {
            // Only the same quote character closes it: in "device.description='A (B)'" the single
            // quotes and the blank are plain text within the double ones.
            quote = c;
        } else if (c == quote) {
            quote = '\0';
        }
    }
    if (start != std::string_view::npos) {
        words->push_back(args.substr(start));
    }
    return quote == '\0';
}

// The value of "key=" among the words, without the quotes around it.
std::string_view ArgValue(const std::vector<std::string_view> &words, std::string_view key)
{
    for (std::string_view word : words) {
        // The '=' must follow directly, so sink_name does not match sink_name_x=1. The first match
        // wins.
        if (word.size() > key.size() && word.substr(0, key.size()) == key && word[key.size()] == '=') {
            std::string_view value = word.substr(key.size() + 1);
            // One outer pair only: the quotes inside a property list must survive for its own
            // split.
            if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return {};
}

bool ValidModuleName(std::string_view name)
{
    // Eight characters: the seven of the prefix and at least one after it.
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
    // Cleared before the checks, so a refused record never leaves older entries behind.
    entries->clear();
    if (text == nullptr || length > kModuleStateMaxBytes) {
        return false;
    }
    std::string_view rest(text, length);
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view raw = rest.substr(0, end);
        // The last line may lack its newline; then the whole rest is consumed and the loop ends.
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
        std::vector<std::string_view> words;
        const bool closed = SplitArgs(args, &words);
        std::string_view endpoint = ArgValue(words, "sink_name");
        const bool sink = !endpoint.empty();
        if (!sink) {
            // An empty sink_name= counts as absent, so the source name is tried.
            endpoint = ArgValue(words, "source_name");
        }
        // The limit counts entries, not blank or comment lines: the 65th module refuses the
        // record.
        if (!closed || !ValidModuleName(module) || endpoint.empty() || entries->size() == kModuleStateMaxLines) {
            entries->clear();
            return false;
        }
        // The property list is split again the same way: "device.description='A (B)' x=y".
        std::vector<std::string_view> properties;
        std::string_view description;
        // Unlike the line's own arguments, a property list with an open quote costs only the
        // description; the entry is kept.
        if (SplitArgs(ArgValue(words, sink ? "sink_properties" : "source_properties"), &properties)) {
            description = ArgValue(properties, "device.description");
        }
        entries->push_back({std::string(module), std::string(args), std::string(endpoint), sink,
                            std::string(description)});
    }
    return true;
}

}  // namespace audiodev
