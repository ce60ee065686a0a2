/* Shared pieces of the configuration service's fuzz targets: a quiet log and a manager without
 * database over a small item table with every kind of value checker. */
#ifndef CONFIG_FUZZ_SUPPORT_H
#define CONFIG_FUZZ_SUPPORT_H

#include "config_log.h"
#include "vyra_config_mgr.h"
#include "vyra_config_xml.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace config_fuzz {

inline void QuietLog(int, uint8_t, uint16_t, const char *, const char *) {}

/* Items with the built-in checkers, several values, and the flags a write looks at. */
inline const char *ItemTable()
{
    return "<?xml version=\"1.0\"?>\n<ConfigTable version=\"fz1\">\n"
           "<cfg name=\"a.bool\" range=\"[0,1]\" notify=\"web\"><val>0</val></cfg>\n"
           "<cfg name=\"a.range\" range=\"[-5,100)\"><val>7</val></cfg>\n"
           "<cfg name=\"a.list\" range=\"1|2|3\" count=\"3\"><val>1</val><val>2</val><val>3</val></cfg>\n"
           "<cfg name=\"a.ip\" range=\"IPV4\"><val>10.0.0.1</val></cfg>\n"
           "<cfg name=\"a.ip6\" range=\"IPV6\"><val>::1</val></cfg>\n"
           "<cfg name=\"a.any\" range=\"IPV4ORIPV6OREMPTY\"><val></val></cfg>\n"
           "<cfg name=\"a.flag\" range=\"BOOL\"><val>true</val></cfg>\n"
           "<cfg name=\"a.year\" range=\"YEAR\"><val>2020</val></cfg>\n"
           "<cfg name=\"a.len\" range=\"{1,8}\"><val>abc</val></cfg>\n"
           "<cfg name=\"a.open\" range=\"(0,10]\"><val>5</val></cfg>\n"
           "<cfg name=\"a.free\" count=\"4\"><val>x</val></cfg>\n"
           "<cfg name=\"a.ro\" access=\"RO\"><val>fixed</val></cfg>\n"
           "<cfg name=\"a.secret\" encrypted=\"true\"><val>pw</val></cfg>\n"
           "<cfg name=\"a.keep\" reserved=\"true\"><val>k</val></cfg>\n"
           "</ConfigTable>\n";
}

/* A manager over the table, the database off (nothing is queued or written). */
inline vyra_config_mgr *NewManager()
{
    ConfigLogSeamSetSink(QuietLog);
    auto *mgr = new vyra_config_mgr();
    mgr->xml = ConfigXml::Instance();
    mgr->BuildModuleSet();
    std::string version;
    if (mgr->xml->ParseConfigText(ItemTable(), version, mgr->items) != CONFIG_XML_OK) {
        std::fprintf(stderr, "fuzz item table does not parse\n");
        std::abort();
    }
    mgr->defaultVersion = version;
    mgr->ready = true;
    return mgr;
}

/* Every stored value of every item passes the item's built-in checker. */
inline void CheckStoredValues(const vyra_config_mgr &mgr)
{
    for (const auto &entry : mgr.items) {
        const ConfigItem &item = entry.second;
        if (item.checker == nullptr) {
            continue;
        }
        for (const auto &value : item.values) {
            if (!item.RunChecker(value.second)) {
                std::fprintf(stderr, "%s holds [%s], which its checker refuses\n", entry.first.c_str(),
                             value.second.c_str());
                std::abort();
            }
        }
    }
}

} // namespace config_fuzz

#endif
