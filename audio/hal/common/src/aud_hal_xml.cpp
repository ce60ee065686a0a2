// The HAL configuration files through tinyxml2, and the shared document of the library.
#include "aud_hal_xml.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include <tinyxml2.h>

#include "aud_pcm_dev.h"

#include "vyra_audio_common.h"
#include "vyra_os_file.h"

namespace {

std::mutex g_sharedDocMutex;
// Lives until the library is unloaded.
std::unique_ptr<tinyxml2::XMLDocument> g_sharedDoc;

}  // namespace

// The result is null when memory runs out. Whitespace inside text is kept, so node texts can carry
// leading and trailing blanks. The caller owns the document and gives it back through
// AudioDeleteXmlDocument.
AudXmlDoc *AudioCreateXmlDocument()
{
    return new (std::nothrow) tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE);
}

void AudioDeleteXmlDocument(AudXmlDoc *document)
{
    delete document;
}

// The returned node belongs to the document. Loading another file into the same document, or
// deleting it, invalidates every node handed out before.
AudXmlNode *AudioGetXmlRoot(AudXmlDoc *document, const char *path)
{
    if (document == nullptr || path == nullptr) {
        return nullptr;
    }
    FILE *file = OsFopen(path, "rb");
    if (file == nullptr) {
        printf("Failed to open file [path: %s]\n", path);
        return nullptr;
    }
    tinyxml2::XMLError result = document->LoadFile(file);
    // LoadFile leaves a caller's FILE open, so it is closed here before the result is looked at,
    // on success and failure alike.
    fclose(file);
    if (result != tinyxml2::XML_SUCCESS) {
        printf("not found xml[path: %s]\n", path);
        return nullptr;
    }
    return document->FirstChildElement();
}

AudXmlSharedHold::AudXmlSharedHold() : lock_(g_sharedDocMutex) {}

// The unnamed hold parameter makes the caller own the mutex. Nodes must not be used after the hold
// ends, because the next parse reloads the same document.
AudXmlNode *AudioParseXmlGetRoot(const AudXmlSharedHold &, const char *path)
{
    if (path == nullptr) {
        return nullptr;
    }
    // A failed creation leaves the pointer empty, so the next call tries again.
    if (!g_sharedDoc) {
        g_sharedDoc.reset(AudioCreateXmlDocument());
        if (!g_sharedDoc) {
            return nullptr;
        }
    }
    return AudioGetXmlRoot(g_sharedDoc.get(), path);
}

// Steps over elements alone; comments and plain text between them are skipped. A null node gives
// null, so lookups can be chained and checked once at the end.
AudXmlNode *AudioGetXmlChildNode(AudXmlNode *node)
{
    return (node == nullptr) ? nullptr : node->FirstChildElement();
}

AudXmlNode *AudioGetXmlNextNode(AudXmlNode *node)
{
    return (node == nullptr) ? nullptr : node->NextSiblingElement();
}

AudXmlNode *AudioGetXmlChildNodeByName(AudXmlNode *node, const char *name)
{
    return (node == nullptr || name == nullptr) ? nullptr : node->FirstChildElement(name);
}

AudXmlNode *AudioGetXmlNextNodeByName(AudXmlNode *node, const char *name)
{
    return (node == nullptr || name == nullptr) ? nullptr : node->NextSiblingElement(name);
}

const char *AudioGetNodeName(AudXmlNode *node)
{
    return (node == nullptr) ? nullptr : node->Name();
}

const char *AudioGetNodeAttr(AudXmlNode *node, const char *name)
{
    return (node == nullptr || name == nullptr) ? nullptr : node->Attribute(name);
}

const char *AudioGetNodeText(AudXmlNode *node)
{
    return (node == nullptr) ? nullptr : node->GetText();
}

// Appending one delimiter lets the loop close the last field like the others. With "," the text
// "a,,b" gives "a", "", "b"; "a," gives "a" and ""; an empty text gives one empty field.
std::vector<std::string> AudioSplitString(const std::string &text, const std::string &delimiter)
{
    std::vector<std::string> fields;
    if (delimiter.empty()) {
        fields.push_back(text);
        return fields;
    }
    std::string whole = text + delimiter;
    size_t pos = 0;
    while (pos < whole.size()) {
        size_t next = whole.find(delimiter, pos);
        fields.push_back(whole.substr(pos, next - pos));
        pos = next + delimiter.size();
    }
    return fields;
}

// An empty text counts as 1, as the split yields one empty field; 0 stands for a null argument.
uint32_t AudioGetStrSplitSize(const char *text, const char *delimiter)
{
    if (text == nullptr || delimiter == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(AudioSplitString(text, delimiter).size());
}

// Writes as many values as both sides allow. With count 4 and "1,2", values[2] and values[3] keep
// what they held, so the caller should set defaults first.
void AudioGetStrToInt(int32_t *values, uint32_t count, const char *text, const char *delimiter)
{
    if (values == nullptr || text == nullptr || delimiter == nullptr) {
        return;
    }
    std::vector<std::string> fields = AudioSplitString(text, delimiter);
    for (uint32_t i = 0; i < count && i < fields.size(); ++i) {
        values[i] = AudioStrToInt(fields[i].c_str(), 0);
    }
}

void AudioGetStrToFloat(float *values, uint32_t count, const char *text, const char *delimiter)
{
    if (values == nullptr || text == nullptr || delimiter == nullptr) {
        return;
    }
    std::vector<std::string> fields = AudioSplitString(text, delimiter);
    for (uint32_t i = 0; i < count && i < fields.size(); ++i) {
        values[i] = AudioStrTofloat(fields[i].c_str(), 0.0f);
    }
}

// The match is exact: "True" and "1" both give 0.
int32_t AudsParseBoolStr(const char *text)
{
    return (text != nullptr && (strcmp(text, "true") == 0 || strcmp(text, "TRUE") == 0)) ? 1 : 0;
}

// Overwrites each field read below even when its attribute is absent; name, addr and extra stay as
// the caller left them.
void AudHalParsePcmCfg(AudXmlNode *node, AudPcmCfg *cfg)
{
    if (cfg == nullptr) {
        return;
    }
    auto number = [node](const char *name, int32_t dflt) {
        return static_cast<uint32_t>(AudioStrToInt(AudioGetNodeAttr(node, name), dflt));
    };
    cfg->channels = number("channels", 0);
    cfg->rate = number("rate", 0);
    cfg->period_size = number("period_size", 0);
    cfg->period_count = number("period_count", 0);
    // A default of -1 becomes 0xFFFFFFFF in the unsigned field, which keeps a missing format apart
    // from format 0.
    cfg->format = number("format", -1);
    cfg->start = number("start", 0);
    cfg->stop = static_cast<uint32_t>(AudHexStrToInt32(AudioGetNodeAttr(node, "stop")));
    cfg->silence = number("silence", 0);
    cfg->silence_size = number("silence_size", 0);
    cfg->avail_min = number("avail_min", 0);
    cfg->mode = number("mode", 0);
}
