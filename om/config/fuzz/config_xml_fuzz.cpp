// The configuration XML reader on any text (a damaged default file or an imported one): what
// it reads, printed and read again, gives the same version and the same items with the same
// values, byte for byte.
#include "fuzz_support.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "vyra_config_common.h"

namespace {
void Same(bool ok, const char *what, const std::string &name)
{
    if (!ok) {
        std::fprintf(stderr, "round trip changed %s of [%s]\n", what, name.c_str());
        std::abort();
    }
}
// The notify text is trimmed as a whole before it is split at "|", so a module's spaces next to
// a "|" stay in its name until printing puts that name first or last.
bool SameModules(const std::set<std::string> &a, const std::set<std::string> &b)
{
    auto trimmed = [](const std::set<std::string> &in) {
        std::set<std::string> out;
        for (const std::string &m : in) {
            out.insert(vyra_config_common::TrimSpaces(m));
        }
        return out;
    };
    return trimmed(a) == trimmed(b);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ConfigLogSeamSetSink(config_fuzz::QuietLog);
    const std::string text(reinterpret_cast<const char *>(data), size); // cut at a NUL as a file read is
    ConfigXml reader;
    std::string version;
    ConfigItemTable table;
    if (reader.ParseConfigText(text.c_str(), version, table) != CONFIG_XML_OK) {
        return 0;
    }
    // The reader refuses an item of more values than the service holds.
    for (const auto &entry : table) {
        Same(!entry.second.values.empty() && entry.second.values.size() <= 500u, "the value count", entry.first);
        Same(entry.first == entry.second.name, "the name", entry.first);
    }
    const std::string printed = ConfigXmlPrint(version, table);
    std::string version2;
    ConfigItemTable back;
    Same(reader.ParseConfigText(printed.c_str(), version2, back) == CONFIG_XML_OK, "the result", "");
    Same(version2 == version, "the version", version);
    Same(back.size() == table.size(), "the item count", "");
    for (const auto &entry : table) {
        auto it = back.find(entry.first);
        Same(it != back.end(), "the presence", entry.first);
        const ConfigItem &x = entry.second;
        const ConfigItem &y = it->second;
        Same(x.count == y.count && x.readOnly == y.readOnly && x.encrypted == y.encrypted &&
                 x.reserved == y.reserved && x.backup == y.backup && x.exportable == y.exportable,
             "the flags", entry.first);
        Same(x.range == y.range && x.group == y.group && SameModules(x.notify, y.notify), "the attributes",
             entry.first);
        Same(x.values.size() == y.values.size(), "the values", entry.first);
        for (size_t i = 0; i < x.values.size(); ++i) {
            Same(x.values[i].second == y.values[i].second, "a value", entry.first);
        }
    }
    return 0;
}
