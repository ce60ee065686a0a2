// The HAL configuration files shipped in config/audio, read through the HAL XML access and the
// name tables: every device is a sound-server endpoint with a known id, and every name in the
// files resolves (an unknown name would silently read as "none").
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "aud_hal_names.h"
#include "aud_hal_xml.h"
#include "vyra_test_paths.h"
#include "vyra_audio_common.h"

namespace {

// Shared signature of the name tables. The test calls each table with nullptr to learn what it
// returns for no name and compares against that, so it needs no "none" constant per table.
typedef uint32_t (*NameToEnum)(const char *name);

struct NamedAttr {
    const char *element;   // child of an item ("" for the item itself)
    const char *attr;
    NameToEnum lookup;
};

struct ShippedFile {
    const char *file;
    const char *capability;
    NameToEnum pcmId;
    std::set<uint32_t> ids;
    std::vector<NamedAttr> names;
};

// One row per direction. The id set is the full list of devices: an item added to or dropped from
// the XML fails the test until the set here is changed as well.
const ShippedFile kShipped[] = {
    {"vyra_audio_hal_ai.xml", "inputCapability", AudsGetPcmInIdEnum, {19u, 20u, 21u, 22u},
     {{"monitor", "inport", AudsGetInPortEnum}, {"monitor", "type", AudsGetPortTypeEnum}}},
    {"vyra_audio_hal_ao.xml", "outputCapability", AudsGetPcmOutIdEnum, {10u, 11u},
     {{"monitor", "outPort", AudsGetOutPortEnum}, {"monitor", "type", AudsGetPortTypeEnum}}},
};

std::string ShippedPath(const char *file)
{
    return std::string(SHIPPED_CONFIG_DIR) + "/audio/" + file;
}

void ExpectNumber(AudXmlNode *node, const char *attr)
{
    const char *text = AudioGetNodeAttr(node, attr);
    // A fatal assertion in a helper leaves only the helper, so a missing attribute is reported and
    // the caller still checks the remaining ones.
    ASSERT_NE(text, nullptr) << attr;
    // The fallback doubles as the error marker: a value equal to it counts as unreadable, so it
    // has to stay a number no configuration would use.
    EXPECT_NE(AudioStrToInt(text, -12345), -12345) << attr << "=\"" << text << "\"";
}

TEST(ShippedHalConfig, EveryDeviceIsANamedSoundServerEndpoint)
{
    for (const ShippedFile &f : kShipped) {
        SCOPED_TRACE(f.file);
        AudXmlDoc *doc = AudioCreateXmlDocument();
        ASSERT_NE(doc, nullptr);
        AudXmlNode *root = AudioGetXmlRoot(doc, ShippedPath(f.file).c_str());
        ASSERT_NE(root, nullptr);
        EXPECT_STREQ(AudioGetNodeName(root), "audioconfig");
        AudXmlNode *cap = AudioGetXmlChildNodeByName(root, f.capability);
        ASSERT_NE(cap, nullptr);

        std::set<uint32_t> ids;
        for (AudXmlNode *item = AudioGetXmlChildNodeByName(cap, "item"); item != nullptr;
             item = AudioGetXmlNextNodeByName(item, "item")) {
            uint32_t id = f.pcmId(AudioGetNodeAttr(item, "pcmid"));
            EXPECT_NE(id, f.pcmId(nullptr)) << AudioGetNodeAttr(item, "pcmid");
            // Needed besides the final set comparison, because a set silently absorbs a repeated
            // id and would still compare equal.
            EXPECT_TRUE(ids.insert(id).second) << "device listed twice: " << id;
            // The fallback 13 differs from the expected 8, so a missing audioType fails here
            // instead of passing by default. The rate check below uses 0 in the same way.
            EXPECT_EQ(AudioStrToInt(AudioGetNodeAttr(item, "audioType"), 13), 8);

            AudXmlNode *config = AudioGetXmlChildNodeByName(item, "config");
            ASSERT_NE(config, nullptr);
            for (const char *attr : {"channels", "rate", "period_size", "period_count", "format"}) {
                ExpectNumber(config, attr);
            }
            EXPECT_EQ(AudioStrToInt(AudioGetNodeAttr(config, "rate"), 0), 48000);
            EXPECT_NE(AudHexStrToInt32(AudioGetNodeAttr(config, "stop")), -1);

            for (const NamedAttr &n : f.names) {
                AudXmlNode *node = AudioGetXmlChildNodeByName(item, n.element);
                ASSERT_NE(node, nullptr) << n.element;
                const char *name = AudioGetNodeAttr(node, n.attr);
                EXPECT_NE(n.lookup(name), n.lookup(nullptr)) << n.attr << "=\"" << (name ? name : "") << "\"";
            }
            AudXmlNode *devices = AudioGetXmlChildNodeByName(item, "device");
            ASSERT_NE(devices, nullptr);
            int equipments = 0;
            for (AudXmlNode *d = AudioGetXmlChildNodeByName(devices, "item"); d != nullptr;
                 d = AudioGetXmlNextNodeByName(d, "item"), ++equipments) {
                const char *equip = AudioGetNodeAttr(d, "equip");
                // The equipment table follows from the row's id table: the input lookup selects
                // input names, and any other lookup is taken as output.
                NameToEnum lookup = (f.pcmId == AudsGetPcmInIdEnum) ? AudsGetInputEquipEnum : AudsGetOutputEquipEnum;
                EXPECT_NE(lookup(equip), lookup(nullptr)) << equip;
                // Either flag is enough; an entry with both off would be a listed device that
                // nothing uses.
                EXPECT_TRUE(AudsParseBoolStr(AudioGetNodeAttr(d, "enable")) ||
                            AudsParseBoolStr(AudioGetNodeAttr(d, "mapEnable")));
            }
            EXPECT_EQ(equipments, 1);
        }
        // Equality works both ways: it catches an expected device that is missing and an extra one
        // that has a valid name.
        EXPECT_EQ(ids, f.ids);
        AudioDeleteXmlDocument(doc);
    }
}

}  // namespace
