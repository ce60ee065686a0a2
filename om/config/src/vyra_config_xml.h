/*
 * Reader and writer of the configuration XML format: a "ConfigTable" element with a
 * "version" attribute and one "cfg" element per item, each with its "val" elements.
 */
#ifndef VYRA_CONFIG_XML_H
#define VYRA_CONFIG_XML_H

#include "config_item.h"

#include <map>
#include <string>

/* The item table: name -> item, ascending by bytes. */
using ConfigItemTable = std::map<std::string, ConfigItem>;

/* Result codes of reading. */
enum ConfigXmlResult : int {
    CONFIG_XML_OK = 0,
    CONFIG_XML_PARSE_FAILED = 2,
    CONFIG_XML_NO_TABLE = 3,
    CONFIG_XML_NO_VERSION = 4,
    CONFIG_XML_INVALID_ITEM = 5,
    CONFIG_XML_DUPLICATE = 6,
};

/* File name of the side copy of every export, kept under the storage directory. */
#define CONFIG_XML_EXPORT_COPY_NAME "GenerateXmlFile.xml"

class ConfigXml {
public:
    /* The process's reader and writer, created on first use. Null if it cannot be made. */
    static ConfigXml *Instance();

    /* Clears version and table, then reads the NUL-terminated text. Items read before an
     * error stay in the table. */
    int ParseConfigText(const char *text, std::string &version, ConfigItemTable &table);
    /* Prints the table; also saves the text as the side copy (mode 0600) under the storage
     * directory when there is one. 0. */
    int WriteConfigText(std::string &out, const std::string &version, const ConfigItemTable &table);
    /* Saves the printed table to path (directories made as needed): 0, or 1 when it could not
     * be saved. */
    int WriteConfigFile(const std::string &version, const ConfigItemTable &table, const std::string &path);
    std::string GetImportError() const { return importError_; }

private:
    bool ReadItem(const void *element, ConfigItem &item);
    std::string importError_;
};

/* The printed document of a table (shared by both writers). */
std::string ConfigXmlPrint(const std::string &version, const ConfigItemTable &table);

#endif /* VYRA_CONFIG_XML_H */
