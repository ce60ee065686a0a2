// The memory queue file: for this terminal and this CPU, which buffer types exist, how many
// buffers of which size, and how they are kept.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "buffer_queue_internal.h"
#include "video_master_internal.h"
#include "vyra_os_file.h"
#include "vyra_video_device_info.h"

namespace {

// A base-10 number that is the whole text; false for anything else.
bool WholeNumber(const char *text, uint32_t *out)
{
    // strtoull itself skips leading blanks and accepts a sign, so the first character must be a
    // digit: " 5" and "-1" are refused here.
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    // strtoull sets errno on overflow but does not clear it on success, so an old value would fail
    // a good number.
    errno = 0;
    char *end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    // "12a" stops at the 'a' and 4294967296 exceeds 32 bits; both are refused and *out keeps its
    // old value.
    if (errno != 0 || end == nullptr || *end != '\0' || v > UINT32_MAX) {
        return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
}

// Negative attributes become 0, so the later casts to uint32_t cannot turn -1 into a huge number.
int AtLeastZero(int v)
{
    return v < 1 ? 0 : v;
}

// The five children are taken by position, not by tag name: needInit, heapId, count, size, msc.
// Further children are ignored. A refused item is logged and skipped; the caller goes on with the
// next.
void ReadItem(const tinyxml2::XMLElement *item)
{
    const char *name = item->Attribute("name");
    VM_TRACE_DEBUG("queName=%s", name != nullptr ? name : "");
    if (name == nullptr) {
        VM_TRACE_ERR("queName is null");
        return;
    }
    const char *missing[5] = {"needInitNode is null", "heapIdNode is null", "countNode is null", "sizeNode is null",
                              "mscNode is null"};
    const tinyxml2::XMLElement *node[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
    const tinyxml2::XMLElement *c = item->FirstChildElement();
    for (int i = 0; i < 5; ++i) {
        if (c == nullptr) {
            VM_TRACE_ERR("%s", missing[i]);
            return;
        }
        node[i] = c;
        c = c->NextSiblingElement();
    }
    uint32_t heapId = 0;
    // Checked before the other numbers because heapId indexes all three tables below.
    if (!WholeNumber(node[1]->GetText(), &heapId) || heapId >= JBXV_BUFFER_BUTT) {
        VM_TRACE_ERR("enHeapId[%d] is invalid", static_cast<int>(heapId));
        return;
    }
    uint32_t needInit = 0, count = 0, bufSize = 0, isMsc = 0;
    // Each parse stands left of `&& ok`, so it runs even after an earlier failure and the log
    // shows every value; one that failed to parse shows as 0.
    bool ok = WholeNumber(node[0]->GetText(), &needInit);
    ok = WholeNumber(node[2]->GetText(), &count) && ok;
    ok = WholeNumber(node[3]->GetText(), &bufSize) && ok;
    ok = WholeNumber(node[4]->GetText(), &isMsc) && ok;
    VM_TRACE_DEBUG("heapId=%d", static_cast<int>(heapId));
    VM_TRACE_DEBUG("count=%d", static_cast<int>(count));
    VM_TRACE_DEBUG("bufSize=%d", static_cast<int>(bufSize));
    VM_TRACE_DEBUG("isMsc=%d", static_cast<int>(isMsc));
    if (!ok) {
        VM_TRACE_ERR("err: needInit[%u] count[%u] bufSize[%u] isMsc[%u]", needInit, count, bufSize, isMsc);
        return;
    }
    // Written for both kinds, so with a repeated heapId the later item decides the kind.
    ShmKindFlags()[heapId] = isMsc == 1u ? 1u : 0u;
    if (isMsc == 1u) {
        JbxvShareMem &rec = ShareMemTable()[heapId];
        // A repeated heapId updates the sizes but keeps the semaphore already made; creating
        // another would overwrite the first one's handle.
        if (rec.configured == 0u) {
            (void)JbxvSemCreate(&rec.sem, 0, 1u);
        }
        rec.heapId = heapId;
        rec.count = count;
        rec.bufSize = bufSize;
        rec.configured = 1u;
        return;
    }
    JbxvQueueTbl &e = QueueTable()[heapId];
    // The longest name accepted has JBXV_QUEUE_NAME_LEN - 2 characters. A longer one leaves the
    // queue entry as it was.
    if (std::strlen(name) >= JBXV_QUEUE_NAME_LEN - 1u) {
        VM_TRACE_ERR("name len exceed!");
        return;
    }
    // Clearing supplies the terminator that the memcpy below does not copy, and removes the tail
    // of a longer earlier name.
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, name, std::strlen(name));
    e.needInit = needInit;
    e.heapId = heapId;
    e.QLength = count;
    e.BufSize = bufSize;
}

}  // namespace

// Returns 1 for a wrong root or terminal type. It returns 0 even when no platform matches or
// single items were refused, so 0 does not prove that a queue was configured.
int ParseMemQueueDoc(const tinyxml2::XMLDocument &doc)
{
    const tinyxml2::XMLElement *root = doc.RootElement();
    if (root == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "*root");
        return 1;
    }
    if (std::strcmp(root->Name(), "video_memmory_queue") != 0) {
        VM_TRACE_ERR("first node is not video_memmory_queue!");
        return 1;
    }
    // A missing or non-numeric attribute counts as terminal 0.
    int term = AtLeastZero(root->IntAttribute("terminal", 0));
    VM_TRACE_INFO("term[%d]!", term);
    if (static_cast<uint32_t>(term) != VyraVideoGetTermType()) {
        VM_TRACE_ERR("terminal type is not the same, [%d][%d]", term, static_cast<int>(VyraVideoGetTermType()));
        return 1;
    }
    // The loop goes on after a match: several platform elements for the same chip are all read,
    // later items overwriting earlier ones.
    for (const tinyxml2::XMLElement *platform = root->FirstChildElement("platform"); platform != nullptr;
         platform = platform->NextSiblingElement("platform")) {
        if (platform->Attribute("chip") == nullptr) {
            VM_TRACE_ERR("chip attr is null!");
            continue;
        }
        int chip = AtLeastZero(platform->IntAttribute("chip", 0));
        VM_TRACE_INFO("chip[%d]", chip);
        if (static_cast<uint32_t>(chip) != JBXV_GetLocalCpuId()) {
            VM_TRACE_INFO("chip type is not the same, [%d][%d]", chip, static_cast<int>(JBXV_GetLocalCpuId()));
            continue;
        }
        VM_TRACE_INFO("find cur chip[%d]", chip);
        for (const tinyxml2::XMLElement *item = platform->FirstChildElement(); item != nullptr;
             item = item->NextSiblingElement()) {
            // The first element of another name ends this platform; items behind it are not read.
            if (std::strcmp(item->Name(), "item") != 0) {
                break;
            }
            ReadItem(item);
        }
    }
    return 0;
}

// The shared-memory flags and records are reset before the path is looked at, so a failed load
// leaves them empty rather than stale. The queue table is not reset here.
int VyraVideoInitMemQueue(const char *path, uint32_t)
{
    std::memset(ShmKindFlags(), 0, sizeof(uint32_t) * JBXV_BUFFER_BUTT);
    for (uint32_t i = 0; i < JBXV_BUFFER_BUTT; ++i) {
        JbxvShareMem &rec = ShareMemTable()[i];
        // The semaphore has to go before the memset below, which erases its handle.
        if (rec.configured != 0u) {
            JBXV_sm_delete(&rec.sem);
        }
        std::memset(&rec, 0, sizeof rec);
    }
    if (path == nullptr) {
        VM_TRACE_ERR("%s is NULL!", "memQueueXmlPath");
        VM_LOG_ERR("%s is NULL!", "memQueueXmlPath");
        return 1;
    }
    FILE *fp = OsFopen(path, "rb");
    if (fp == nullptr) {
        VM_LOG_ERR("Failed to open file: %s", path);
        return 1;
    }
    tinyxml2::XMLDocument doc;
    // LoadFile builds the whole tree in memory and leaves the handle open, so the file is closed
    // right after it, whatever the result.
    tinyxml2::XMLError rc = doc.LoadFile(fp);
    (void)OsFclose(fp);
    if (rc != tinyxml2::XML_SUCCESS) {
        VM_LOG_ERR("Load xml failed");
        return 1;
    }
    return ParseMemQueueDoc(doc);
}
