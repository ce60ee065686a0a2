/* Configuration XML files over tinyxml2. */
#include "vyra_config_xml.h"

#include "config_log.h"
#include "vyra_config_capability.h"
#include "vyra_config_common.h"

#include <tinyxml2.h>

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <new>

using namespace vyra_config_common;
using tinyxml2::XMLAttribute;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {
bool NameIs(const char *name, const char *expected)
{
    return name != nullptr && strcasecmp(name, expected) == 0;
}

void ApplyAttribute(ConfigItem &item, const std::string &name, const std::string &value)
{
    if (name == "NAME") {
        item.name = value;
    } else if (name == "ACCESS") {
        item.readOnly = value == "RO" ? 1u : 0u;
    } else if (name == "ENCRYPTED") {
        item.encrypted = value == "TRUE" ? 1 : 0;
    } else if (name == "RESERVED") {
        item.reserved = value == "TRUE" ? 1 : 0;
    } else if (name == "BACKUP") {
        item.backup = value == "TRUE" ? 1 : 0;
    } else if (name == "EXPORTABLE") {
        item.exportable = value == "FALSE" ? 0 : 1;
    } else if (name == "RANGE") {
        item.checker = nullptr;
        item.rangeList.clear();
        item.rangeBounds.clear();
        item.SetRange(value);
    } else if (name == "GROUP") {
        item.group = value;
    } else if (name == "NOTIFY") {
        item.SetNotify(value);
    } else if (name == "COUNT") {
        if (!String2Int(value, item.count)) {
            CFG_LOG_ERR("Error: invalid cnt: %d", item.count);
            item.count = 1;
        }
    }
}
bool AllWhiteSpace(const char *text)
{
    for (; *text != '\0'; ++text) {
        if (std::isspace(static_cast<unsigned char>(*text)) == 0) {
            return false;
        }
    }
    return true;
}

// The printer of the configuration files. The parser turns every CR into LF and drops a text
// made of white space alone, so an exported value would come back changed: a CR is written
// as a character reference wherever it stands, and a text of white space alone starts with
// one. The printer itself never writes a CR, so every CR it is handed comes from a text.
class ConfigXmlPrinter : public tinyxml2::XMLPrinter {
public:
    ConfigXmlPrinter() : XMLPrinter(nullptr, false) {}

    bool Visit(const tinyxml2::XMLText &text) override
    {
        const char *value = text.Value();
        if (value == nullptr || value[0] == '\0' || text.CData() || !AllWhiteSpace(value)) {
            return XMLPrinter::Visit(text);
        }
        SealElementIfJustOpened();
        char ref[8];
        const int n = std::snprintf(ref, sizeof(ref), "&#%u;", static_cast<unsigned>(static_cast<unsigned char>(value[0])));
        XMLPrinter::Write(ref, static_cast<size_t>(n));
        PushText(value + 1);
        return true;
    }

protected:
    void Write(const char *data, size_t size) override
    {
        size_t start = 0;
        for (size_t i = 0; i < size; ++i) {
            if (data[i] == '\r') {
                XMLPrinter::Write(data + start, i - start);
                XMLPrinter::Write("&#13;", 5);
                start = i + 1;
            }
        }
        XMLPrinter::Write(data + start, size - start);
    }
    void Putc(char ch) override
    {
        if (ch == '\r') {
            XMLPrinter::Write("&#13;", 5);
        } else {
            XMLPrinter::Putc(ch);
        }
    }
};
} // namespace

ConfigXml *ConfigXml::Instance()
{
    static ConfigXml *instance = new (std::nothrow) ConfigXml();
    return instance;
}

bool ConfigXml::ReadItem(const void *node, ConfigItem &item)
{
    const XMLElement *element = static_cast<const XMLElement *>(node);
    item = ConfigItem();
    importError_.clear();
    if (!NameIs(element->Name(), "cfg")) {
        CFG_LOG_ERR("NodeName is %s", element->Name() != nullptr ? element->Name() : "nullptr");
        return false;
    }
    for (const XMLAttribute *a = element->FirstAttribute(); a != nullptr; a = a->Next()) {
        std::string name = ToUpperCopy(TrimSpaces(a->Name() != nullptr ? a->Name() : ""));
        std::string value = ToUpperCopy(TrimSpaces(a->Value() != nullptr ? a->Value() : ""));
        if (name.empty() || value.empty()) {
            continue;
        }
        ApplyAttribute(item, name, value);
    }
    const uint32_t count = static_cast<uint32_t>(item.count);
    for (const XMLElement *child = element->FirstChildElement();
         child != nullptr && static_cast<uint32_t>(item.values.size()) < count;
         child = child->NextSiblingElement()) {
        if (!NameIs(child->Name(), "val")) {
            CFG_LOG_ERR("Error, file illegal: node name is not 'cfg', %s",
                        child->Name() != nullptr ? child->Name() : "nullptr");
            continue;
        }
        if (child->FirstChildElement() != nullptr || count >= static_cast<uint32_t>(kConfigMaxCount) + 1) {
            CFG_LOG_ERR("Config import failed, invalid nodes exist in config file:%s", item.name.c_str());
            importError_ = item.name;
            return false;
        }
        const char *text = child->GetText();
        std::string value = text != nullptr ? text : "";
        item.values.emplace_back(value, value);
    }
    if (item.values.empty()) {
        CFG_LOG_ERR("No default value %s", item.name.c_str());
        return false;
    }
    while (item.values.size() < count) {
        item.values.push_back(item.values.back());
    }
    return true;
}

int ConfigXml::ParseConfigText(const char *text, std::string &version, ConfigItemTable &table)
{
    XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    tinyxml2::XMLError err = text != nullptr ? doc.Parse(text) : tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
    if (err != tinyxml2::XML_SUCCESS) {
        CFG_LOG_ERR("Parse failed : %d", static_cast<int>(err));
        return CONFIG_XML_PARSE_FAILED;
    }
    version.clear();
    table.clear();
    const XMLElement *root = doc.FirstChildElement();
    while (root != nullptr && !NameIs(root->Name(), "ConfigTable")) {
        root = root->NextSiblingElement();
    }
    if (root == nullptr) {
        return CONFIG_XML_NO_TABLE;
    }
    for (const XMLAttribute *a = root->FirstAttribute(); a != nullptr; a = a->Next()) {
        if (NameIs(a->Name(), "version") && a->Value() != nullptr) {
            version = TrimSpaces(a->Value());
            if (version.empty()) {
                return CONFIG_XML_NO_VERSION;
            }
            break;
        }
    }
    if (version.empty()) {
        return CONFIG_XML_NO_VERSION;
    }
    for (const XMLElement *child = root->FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        ConfigItem item;
        if (!ReadItem(child, item)) {
            return CONFIG_XML_INVALID_ITEM;
        }
        if (table.count(item.name) != 0) {
            CFG_LOG_ERR("Find duplicateconfiguration [%s]", item.name.c_str());
            return CONFIG_XML_DUPLICATE;
        }
        std::string key = item.name;
        table.emplace(std::move(key), std::move(item));
    }
    return CONFIG_XML_OK;
}

std::string ConfigXmlPrint(const std::string &version, const ConfigItemTable &table)
{
    XMLDocument doc;
    doc.InsertFirstChild(doc.NewDeclaration());
    XMLElement *root = doc.NewElement("ConfigTable");
    root->SetAttribute("version", version.c_str());
    doc.InsertEndChild(root);
    for (const auto &entry : table) {
        const ConfigItem &item = entry.second;
        XMLElement *cfg = doc.NewElement("cfg");
        cfg->SetAttribute("name", item.name.c_str());
        cfg->SetAttribute("access", item.AccessText());
        cfg->SetAttribute("encrypted", BoolToText(item.encrypted));
        cfg->SetAttribute("reserved", BoolToText(item.reserved));
        cfg->SetAttribute("backup", BoolToText(item.backup));
        cfg->SetAttribute("exportable", BoolToText(item.exportable));
        cfg->SetAttribute("range", item.range.c_str());
        cfg->SetAttribute("group", item.group.c_str());
        cfg->SetAttribute("notify", item.NotifyText().c_str());
        cfg->SetAttribute("count", item.count);
        if (item.count == 1) {
            XMLElement *val = doc.NewElement("val");
            val->SetText(item.values.empty() ? "" : item.values[0].second.c_str());
            cfg->InsertEndChild(val);
        } else {
            for (int32_t i = 0; i < item.count; ++i) {
                XMLElement *val = doc.NewElement("val");
                val->SetAttribute("id", i);
                size_t idx = static_cast<size_t>(i);
                val->SetText(idx < item.values.size() ? item.values[idx].second.c_str() : "");
                cfg->InsertEndChild(val);
            }
        }
        root->InsertEndChild(cfg);
    }
    ConfigXmlPrinter printer;
    doc.Print(&printer);
    return std::string(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
}

int ConfigXml::WriteConfigText(std::string &out, const std::string &version, const ConfigItemTable &table)
{
    out = ConfigXmlPrint(version, table);
    std::string copy = ConfigExportCopyPath();
    if (!copy.empty() && !WriteTextFile(copy, out)) {
        CFG_LOG_ERR("save %s failed", CONFIG_XML_EXPORT_COPY_NAME);
    }
    return 0;
}

int ConfigXml::WriteConfigFile(const std::string &version, const ConfigItemTable &table, const std::string &path)
{
    if (!WriteTextFile(path, ConfigXmlPrint(version, table))) {
        CFG_LOG_ERR("save config file failed");
        return 1;
    }
    return 0;
}
