// Reading the HAL configuration files: a thin layer over tinyxml2, and the text helpers that
// split attribute lists and parse numbers and flags. Every function accepts null and then
// answers null (or does nothing).
#ifndef AUD_HAL_XML_H
#define AUD_HAL_XML_H

#include <cstdint>
#include <mutex>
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

// The library's one shared document, held by one user at a time for as long as this object
// lives: a parse into it and every use of the tree it gives happen under the hold, so that no
// other user's parse replaces the tree meanwhile.
class AudXmlSharedHold {
public:
    AudXmlSharedHold();
    AudXmlSharedHold(const AudXmlSharedHold &) = delete;
    AudXmlSharedHold &operator=(const AudXmlSharedHold &) = delete;

private:
    std::unique_lock<std::mutex> lock_;
};

// AudioGetXmlRoot on the shared document, for the holder: the root and its tree stay valid until
// the holder's next parse or the end of its hold.
AudXmlNode *AudioParseXmlGetRoot(const AudXmlSharedHold &hold, const char *path);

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
