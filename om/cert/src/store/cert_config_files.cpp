/*
 * The three read-only configuration files of the service: capability switches, unsupported
 * service types and certificates to delete, and the CA names of the automatic switches.
 */
#include <tinyxml2.h>

#include <cstring>

#include "cert_frame.h"
#include "cert_util.h"
#include "cert_xml.h"
#include "vyra_om_cust_util.h"

namespace cert {

// Loads three XML files into the CertXml singleton. Each init function builds the path, parses the
// file with tinyxml2 and hands the document to one reader, which stores flags, service type
// numbers or name lists; this table turns type names into numbers. Readers store values as they
// go, so a result of 1 can leave earlier ones in place. The sets and lists are filled under mu_,
// while the flags are atomics written without it.
const CertSrvTypeName kCertSrvTypeNames[11] = {
    {"8201X", 257u}, {"PELLOW", 258u}, {"ENC", 259u},  {"SIGN", 260u},      {"WEB", 261u},      {"PROJECTION", 262u},
    {"SIP", 263u},   {"BFCP", 264u},   {"TQMC", 265u}, {"ARDENHALL", 266u}, {"ORIGNAL", 32768u},
};

namespace {

/* A flag's text is exactly "true" or "false"; anything else keeps the flag and logs. */
void ReadFlag(const tinyxml2::XMLElement *e, std::atomic<bool> *flag, const char *errText)
{
    // GetText gives null for an element that is empty or does not start with text, so both
    // comparisons test for it first. The match is case-sensitive: "True" leaves the flag as it was
    // and is logged.
    const char *text = e->GetText();
    if (text != nullptr && std::strcmp(text, "true") == 0) {
        flag->store(true);
    } else if (text != nullptr && std::strcmp(text, "false") == 0) {
        flag->store(false);
    } else {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s", errText);
    }
}

// A missing node is normal: the flag keeps the value it had and the reader goes on.
void ReadOptionalFlag(const tinyxml2::XMLElement *root, const char *name, std::atomic<bool> *flag,
                      const char *errText)
{
    const tinyxml2::XMLElement *e = root->FirstChildElement(name);
    if (e == nullptr) {
        CERT_SRV_LOG(CERT_SRV_INFO, "no %s node", name);
        return;
    }
    ReadFlag(e, flag, errText);
}

// Exact, case-sensitive lookup: "WEB" gives 261, and a name not in the table gives 0, the same as
// an empty one.
uint32_t SrvTypeOf(const std::string &name)
{
    for (const CertSrvTypeName &t : kCertSrvTypeNames) {
        if (name == t.name) {
            return t.number;
        }
    }
    return 0u;
}

/* Opens and parses one file into the document; 0 or 1. */
uint32_t LoadFile(const std::string &path, tinyxml2::XMLDocument *doc, const char *failText)
{
    tinyxml2::XMLError ret = doc->LoadFile(path.c_str());
    if (ret != tinyxml2::XML_SUCCESS) {
        // failText is used as the format itself, so each caller's text must hold exactly one %d
        // for the error code.
        CERT_SRV_LOG(CERT_SRV_ERR, failText, static_cast<int>(ret));
        return 1u;
    }
    return 0u;
}

}  // namespace

// Joins the configuration root and a relative name. An empty string means there is no root, and
// callers must test for that before they open anything. relative must not be null, as it is
// appended to a std::string.
std::string CertCfgFilePath(const char *relative)
{
    const char *root = VyraOmCustUtilGetCfgPath(0u);
    if (root == nullptr || root[0] == '\0') {
        CERT_SRV_LOG(CERT_SRV_ERR, "get path err!");
        return std::string();
    }
    std::string path(root);
    // back() needs a non-empty string, which the check of root above ensures. A root with or
    // without a closing separator gives the same path.
    if (path.back() != kPathSeparator) {
        path.push_back(kPathSeparator);
    }
    return path + relative;
}

uint32_t CertXml::ReadCapability(tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.FirstChildElement();
    if (root == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "no root node");
        return 1u;
    }
    if (std::strcmp(root->Name(), "CertCapability") != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, "no CertCapability node");
        return 1u;
    }
    // Read before the required nodes are checked, so this flag can change even when the function
    // then returns 1.
    ReadOptionalFlag(root, "enableImportCameraCaCert", &enableImportCameraCaCert_, "enableImportCameraCaCert err");
    const tinyxml2::XMLElement *storage = root->FirstChildElement("enableStorage");
    const tinyxml2::XMLElement *tee = root->FirstChildElement("enableTEE");
    const tinyxml2::XMLElement *zk = root->FirstChildElement("enableZk");
    // The three are looked up together before any of them is stored, so a file lacking one leaves
    // all three flags unchanged.
    if (storage == nullptr || tee == nullptr || zk == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "no enableZk|enableTee|enableStorage node");
        return 1u;
    }
    // Only the presence of a required node decides the result. Text other than "true" or "false"
    // is logged, the flag keeps its value and the function still returns 0.
    ReadFlag(storage, &enableStorage_, "enableStorage err");
    ReadFlag(tee, &enableTEE_, "enableTee err");
    ReadFlag(zk, &enableZk_, "enableZk err");
    ReadOptionalFlag(root, "enable3CameraCert", &enable3CameraCert_, "enable3CameraCert err");
    ReadOptionalFlag(root, "enableImportScreenCaCert", &enableImportScreenCaCert_, "enableImportScreenCaCert err");
    ReadOptionalFlag(root, "enablePackageCa", &enablePackageCa_, "m_enablePackageCa err");
    ReadOptionalFlag(root, "keepFileName", &keepFileName_, "m_keepFileName err");
    return 0u;
}

// Only a wrong or missing root fails. Both lists are optional, and a file with neither returns 0
// and adds nothing.
uint32_t CertXml::ReadConfig(tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.FirstChildElement();
    if (root == nullptr || std::strcmp(root->Name(), "CertConfig") != 0) {
        CERT_SRV_LOG(CERT_SRV_ERR, root == nullptr ? "get xml file root element fail!" : "root element is not CertConfig.");
        CERT_SRV_LOG(CERT_SRV_ERR, "Traverse config xml file fail!");
        return 1u;
    }
    // Taken once the root has been accepted and held to the end, so other holders of mu_ see both
    // sets either before or after the whole read.
    std::lock_guard<std::recursive_mutex> lock(mu_);
    const tinyxml2::XMLElement *types = root->FirstChildElement("ServiceTypes");
    if (types != nullptr && types->GetText() != nullptr) {
        const std::string text = types->GetText();
        if (text.empty()) {
            CERT_SRV_LOG(CERT_SRV_ERR, "Input types is null!");
        } else {
            // One "|" appended so the last name counts; "||" gives an empty name, which is 0.
            const std::string all = text + "|";
            // "SIP|WEB" becomes "SIP|WEB|" with bars at 3 and 7, which cuts out "SIP" and "WEB"
            // and inserts 263 and 261.
            size_t start = 0;
            for (size_t bar = all.find('|'); bar != std::string::npos; bar = all.find('|', start)) {
                // Unknown names are not dropped: they put 0 into the set. Inserting only adds, so
                // entries from an earlier read stay.
                unsupported_.insert(SrvTypeOf(all.substr(start, bar - start)));
                start = bar + 1u;
            }
            CERT_SRV_LOG(CERT_SRV_INFO, "Get not support SrvTypes:%s, size:%u.", text.c_str(),
                         static_cast<unsigned>(unsupported_.size()));
        }
    }
    const tinyxml2::XMLElement *del = root->FirstChildElement("CertToBeDelList");
    if (del != nullptr) {
        for (const tinyxml2::XMLElement *c = del->FirstChildElement("Cert"); c != nullptr;
             c = c->NextSiblingElement("Cert")) {
            const char *name = c->Attribute("name");
            // A Cert element without a name attribute is skipped and the walk goes on to the next.
            if (name != nullptr) {
                toDelete_.insert(name);
                CERT_SRV_LOG(CERT_SRV_INFO, "To be del:%s.", name);
            }
        }
    }
    CERT_SRV_LOG(CERT_SRV_INFO, "CertConfigXmlInit successfully");
    return 0u;
}

// Unlike the service configuration, each list element here is required, and the first missing one
// ends the read with 1. The lock covers the whole walk, including the failing exits.
uint32_t CertXml::ReadAutoSwitch(tinyxml2::XMLDocument &doc)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    // Logs the specific reason and then the common line, and returns 1 so that each check can end
    // in a single return.
    auto fail = [](const char *text) {
        CERT_SRV_LOG(CERT_SRV_ERR, "%s", text);
        CERT_SRV_LOG(CERT_SRV_ERR, "Traverse auto_switch_config.xml file fail!");
        return 1u;
    };
    // Appends to the list and does not clear it, so reading a file twice would hold its names
    // twice. An existing but empty list element is accepted and adds nothing.
    auto names = [](const tinyxml2::XMLElement *list, std::vector<std::string> *out) {
        for (const tinyxml2::XMLElement *c = list->FirstChildElement("CACert"); c != nullptr;
             c = c->NextSiblingElement("CACert")) {
            const char *name = c->Attribute("name");
            if (name != nullptr) {
                out->emplace_back(name);
            }
        }
    };
    const tinyxml2::XMLElement *root = doc.FirstChildElement();
    if (root == nullptr) {
        return fail("get xml file root element fail!");
    }
    if (std::strcmp(root->Name(), "CertSwitchConfig") != 0) {
        return fail("root element is not CertSwitchConfig.");
    }
    const tinyxml2::XMLElement *zul = root->FirstChildElement("ZULCertAutoSwitch");
    if (zul == nullptr) {
        return fail("ZULCertAutoSwitch can not find");
    }
    const tinyxml2::XMLElement *toServer = zul->FirstChildElement("SwitchToServerCertList");
    if (toServer == nullptr) {
        return fail("SwitchToServerCertList can not find");
    }
    // Stored before the later elements are checked; if one of those is missing, these names stay
    // although the read fails.
    names(toServer, &switchToServer_);
    const tinyxml2::XMLElement *zulOff = zul->FirstChildElement("AlarmOffCACertList");
    if (zulOff == nullptr) {
        return fail("AlarmOffCACertList can not find");
    }
    // This list gives a single name, taken from its first CACert alone. If that one has no name
    // attribute, the old value stays, even if a later CACert has one.
    const tinyxml2::XMLElement *first = zulOff->FirstChildElement("CACert");
    if (first != nullptr && first->Attribute("name") != nullptr) {
        zulAlarmOff_ = first->Attribute("name");
    }
    const tinyxml2::XMLElement *gs = root->FirstChildElement("GlobalSignCertAutoSwitch");
    if (gs == nullptr) {
        return fail("GlobalSignCertAutoSwitch can not find");
    }
    const tinyxml2::XMLElement *gsOff = gs->FirstChildElement("AlarmOffCACertList");
    if (gsOff == nullptr) {
        return fail("AlarmOffCACertList can not find");
    }
    names(gsOff, &globalSignAlarmOff_);
    CERT_SRV_LOG(CERT_SRV_INFO, "AutoSwitchXmlInit successfully");
    // Set last, after every required element was found, so a read that stopped half way never sets
    // it despite the names it already stored.
    switchConfigLoaded_.store(true);
    return 0u;
}

uint32_t CertCapabilityInit()
{
    const std::string path = CertCfgFilePath(CERT_CAPABILITY_FILE);
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "capPath is empty");
        return 1u;
    }
    // Opened here and not by tinyxml2, so a file that cannot be opened gets its own log line,
    // apart from one that cannot be parsed. Binary mode keeps the bytes read equal to the file
    // size that tinyxml2 measures.
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) {
        CERT_SRV_LOG(CERT_SRV_ERR, "fp is null");
        return 1u;
    }
    tinyxml2::XMLDocument doc;
    // tinyxml2 reads the file into its own buffer and does not close a handle passed in. It is
    // therefore closed right after the load, before the result is tested, so both exits release
    // it.
    tinyxml2::XMLError ret = doc.LoadFile(fp);
    (void)fclose(fp);
    if (ret != tinyxml2::XML_SUCCESS) {
        CERT_SRV_LOG(CERT_SRV_ERR, "load file: cert_capability.xml failed! ret:%d!", static_cast<int>(ret));
        return 1u;
    }
    return CertXml::Instance().ReadCapability(doc);
}

// A missing file and a malformed one both end in 1 here, told apart only by the tinyxml2 code in
// the log. The document lives only for this call, so the reader copies out what it keeps.
uint32_t CertConfigXmlInit()
{
    const std::string path = CertCfgFilePath(CERT_CONFIG_FILE);
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "config path is empty");
        return 1u;
    }
    tinyxml2::XMLDocument doc;
    if (LoadFile(path, &doc, "load file: cert_config.xml not exist! ret:%d!") != 0u) {
        return 1u;
    }
    return CertXml::Instance().ReadConfig(doc);
}

// Returns 1 when the path, the load or the reader fails; in the first two cases CertXml has not
// been touched.
uint32_t AutoSwitchXmlInit()
{
    const std::string path = CertCfgFilePath(CERT_AUTO_SWITCH_FILE);
    if (path.empty()) {
        CERT_SRV_LOG(CERT_SRV_ERR, "auto switch path is empty");
        return 1u;
    }
    tinyxml2::XMLDocument doc;
    if (LoadFile(path, &doc, "load file: auto_switch_config.xml not exist! ret:%d!") != 0u) {
        return 1u;
    }
    return CertXml::Instance().ReadAutoSwitch(doc);
}

}  // namespace cert
