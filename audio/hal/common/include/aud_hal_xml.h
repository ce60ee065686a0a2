// Reading the HAL configuration files: a thin layer over tinyxml2, and the text helpers that
// split attribute lists and parse numbers and flags. Every function accepts null and then
// answers null (or does nothing).
#ifndef AUD_HAL_XML_H
#define AUD_HAL_XML_H

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

struct AudPcmCfg;

using AudXmlDoc = tinyxml2::XMLDocument;
using AudXmlNode = tinyxml2::XMLElement;

// A document with the five predefined entities and numeric references processed (no external
// entities) and blanks kept.
AudXmlDoc *AudioCreateXmlDocument();
void AudioDeleteXmlDocument(AudXmlDoc *document);

// Parses the file into the document and returns its root element. Prints
// "Failed to open file [path: %s]\n" when the file cannot be opened and "not found xml[path: %s]\n"
// when it does not parse; the file is closed in every case.
AudXmlNode *AudioGetXmlRoot(AudXmlDoc *document, const char *path);

// The same on the library's one shared document. Each call replaces the shared document's
// content: a root returned earlier is dead after the next call, so callers parse one file at a
// time and finish with its tree before the next. The replacement itself is serialised.
AudXmlNode *AudioParseXmlGetRoot(const char *path);

AudXmlNode *AudioGetXmlChildNode(AudXmlNode *node);
AudXmlNode *AudioGetXmlNextNode(AudXmlNode *node);
AudXmlNode *AudioGetXmlChildNodeByName(AudXmlNode *node, const char *name);
AudXmlNode *AudioGetXmlNextNodeByName(AudXmlNode *node, const char *name);
const char *AudioGetNodeName(AudXmlNode *node);
const char *AudioGetNodeAttr(AudXmlNode *node, const char *name);
const char *AudioGetNodeText(AudXmlNode *node);

// Fields of text between delimiters, the delimiter appended first: "a,b," gives a, b and an
// empty field. The delimiter must not be empty (an empty one gives the whole text as one field).
std::vector<std::string> AudioSplitString(const std::string &text, const std::string &delimiter);
uint32_t AudioGetStrSplitSize(const char *text, const char *delimiter);
// At most count fields parsed (default 0); entries past the number of fields stay as they were.
void AudioGetStrToInt(int32_t *values, uint32_t count, const char *text, const char *delimiter);
void AudioGetStrToFloat(float *values, uint32_t count, const char *text, const char *delimiter);
// 1 for exactly "true" or "TRUE", 0 otherwise.
int32_t AudsParseBoolStr(const char *text);

// A device's <config> element into its PCM parameters: the numbers decimal, a missing one giving
// format -1 and the others 0; stop hexadecimal.
void AudHalParsePcmCfg(AudXmlNode *node, AudPcmCfg *cfg);

#endif
