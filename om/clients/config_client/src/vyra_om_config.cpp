// Reads, writes and commands: each call checks its records, sends one request to
// ("omconfig", "MSG_TASK") and waits for the reply on the caller's thread. Every reply is
// freed on every path; large reply payloads are read through their shared-memory block.
#include <cstring>

#include "boundsafe.h"
#include "config_client_internal.h"
#include "vyra_os_mem.h"

namespace {

// Terminates a key field and compares its stored length with its text.
uint32_t CheckKeyField(char *key, uint8_t keyLen)
{
    // Forced before strlen, since the field may arrive without a NUL and the scan must stop inside
    // it. The write lands in the array that was passed: a local copy where the key came by value,
    // the user's own record in VyraOmConfigGetAttribute and VyraOmConfigSetCollections.
    key[VYRA_OM_CONFIG_KEY_LEN - 1u] = '\0';
    const size_t len = strlen(key);
    // "abc" with keyLen 3 passes and with keyLen 4 is refused. A key that filled the whole field
    // loses its last character to the forced NUL and fails here if keyLen counted it.
    if (len != keyLen) {
        CFG_LOG_STORM(1, "key: %s-%d, len: %zu", key, static_cast<int>(keyLen), len);
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    return 0;
}

// A reply held until it goes out of scope: the payload's block (if any) and the response are
// released then.
class Reply {
public:
    Reply() = default;
    // A copy would hold the same response and block, and both destructors would release them.
    Reply(const Reply &) = delete;
    Reply &operator=(const Reply &) = delete;
    ~Reply()
    {
        // mapped_ is set once GetMsgData has succeeded, so a refused payload skips this. For a
        // payload that came inside the message FreeMsgData finds an empty name and releases
        // nothing; its bytes go with the response below.
        if (mapped_) {
            (void)FreeMsgData(&desc_);
        }
        if (resp_ != nullptr) {
            const uint32_t ret = OsMsgSynRespFree(resp_);
            if (ret != 0u) {
                CFG_LOG_STORM(1, "OsMsgSynRespFree failed : %d", static_cast<int>(ret));
            }
        }
    }
    TagMsgBlock **Slot() { return &resp_; }
    bool Present() const { return resp_ != nullptr && resp_->data != nullptr; }
    // The status word of a write's reply: 15 when the reply has none.
    uint32_t Status() const
    {
        if (resp_ == nullptr || resp_->data == nullptr || resp_->dataLen < sizeof(uint32_t)) {
            return VYRA_OM_CONFIG_ERR_BAD_REPLY;
        }
        uint32_t status = 0;
        std::memcpy(&status, resp_->data, sizeof(status));
        return status;
    }
    // Maps the payload of a read's reply; 0 or 14.
    uint32_t Map()
    {
        if (GetMsgData(resp_, &desc_) != 0) {
            return VYRA_OM_CONFIG_ERR_MEM;
        }
        mapped_ = true;
        return 0;
    }
    const uint8_t *Data() const { return static_cast<const uint8_t *>(desc_.addr); }
    // desc_ starts zeroed, so an unmapped reply has length 0. The pointer from Data() is valid
    // while this object lives, so results must be copied out before the calling function returns.
    uint32_t Length() const { return desc_.addr == nullptr ? 0u : desc_.size; }

private:
    TagMsgBlock *resp_ = nullptr;
    OsShmInfo desc_{};
    bool mapped_ = false;
};

// Addresses and sends one request; 0, 13 (send error) or 14 (payload conversion).
uint32_t Send(uint32_t msgId, const void *data, uint32_t len, Reply &reply)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    if (InitMsgBlock(&msg, msgId, const_cast<void *>(data), len) != 0) {
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    const uint32_t ret = OsMsgSynSend(&msg, reply.Slot(), ConfigRequestTimeout(msgId));
    if (ret != 0u) {
        CFG_LOG_STORM(1, "OsMsgSynSend failed : %d", static_cast<int>(ret));
        // paramNum 1 marks a payload that went into a shared-memory block. Normally the receiver's
        // FreeMsgData drops the sender's mapping as well; after a failed send this side does it,
        // or the entry would stay in the pending list.
        if (msg.paramNum == 1u) {
            ConfigReleaseSentBlock(static_cast<const char *>(msg.data));
        }
        *reply.Slot() = nullptr;
        // The slot was cleared above so that ~Reply does not free whatever a failed send left
        // there.
        return VYRA_OM_CONFIG_ERR_SEND;
    }
    return 0;
}

// The body of a read up to a mapped, non-empty reply: 0, or the read's result code.
uint32_t ReadRequest(uint32_t msgId, const void *data, uint32_t len, Reply &reply)
{
    uint32_t ret = Send(msgId, data, len, reply);
    if (ret != 0u) {
        return ret;
    }
    // No response at all and a response without data get different codes here, whereas
    // WriteRequest reports the first as a send error.
    if (!reply.Present()) {
        if (*reply.Slot() == nullptr) {
            CFG_LOG_STORM(1, "OsMsgSynSend failed : respMsg is NULL");
            return VYRA_OM_CONFIG_ERR_NO_REPLY;
        }
        return VYRA_OM_CONFIG_ERR_EMPTY;
    }
    ret = reply.Map();
    if (ret != 0u) {
        return ret;
    }
    // A zero-length payload is refused here, so callers can count on at least one byte.
    return reply.Length() == 0u ? VYRA_OM_CONFIG_ERR_EMPTY : 0u;
}

// The body of a write or command: the reply's status, 13 or 15.
uint32_t WriteRequest(uint32_t msgId, const void *data, uint32_t len)
{
    // Nothing is mapped on this path: the status is read straight from the response's data, and
    // the Reply frees the response on return. A failed payload conversion comes back as 14 from
    // Send.
    Reply reply;
    const uint32_t ret = Send(msgId, data, len, reply);
    if (ret != 0u) {
        return ret;
    }
    if (*reply.Slot() == nullptr) {
        CFG_LOG_STORM(1, "OsMsgSynSend failed : respMsg is NULL");
        return VYRA_OM_CONFIG_ERR_SEND;
    }
    return reply.Status();
}

// The body of a read without payload up to a mapped, non-empty reply: 0, 13 (no reply),
// 14, or emptyCode for an empty one. *sendRet gets the send's own result.
uint32_t CommandRead(uint32_t msgId, Reply &reply, uint32_t emptyCode, uint32_t *sendRet)
{
    *sendRet = Send(msgId, nullptr, 0, reply);
    // *sendRet holds Send's own code, 13 or 14 on failure, and is set on every path, so the caller
    // may log it whatever is returned.
    if (*sendRet != 0u) {
        return *sendRet;
    }
    if (*reply.Slot() == nullptr) {
        CFG_LOG_STORM(1, "OsMsgSynSend failed : respMsg is NULL");
        return VYRA_OM_CONFIG_ERR_SEND;
    }
    if (!reply.Present()) {
        // emptyCode lets each caller choose how an empty answer is reported:
        // VyraOmConfigGetVersion treats it as a bad reply, the export and import-error reads as
        // empty.
        return emptyCode;
    }
    const uint32_t ret = reply.Map();
    if (ret != 0u) {
        return ret;
    }
    return reply.Length() == 0u ? emptyCode : 0u;
}

} // namespace

// ---- Reads ------------------------------------------------------------------------------------

extern "C" uint32_t VyraOmConfigStringGetBasic(tagVyraOmConfigVal *item, uint32_t msgId)
{
    if (item == nullptr) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    if (CheckKey(item) != 0u) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    Reply reply;
    const uint32_t ret = ReadRequest(msgId, item, sizeof(*item), reply);
    if (ret != 0u) {
        return ret;
    }
    if (reply.Length() != sizeof(tagVyraOmConfigVal)) {
        CFG_LOG_STORM(1, "bug : %d != %u", static_cast<int>(reply.Length()),
                      static_cast<unsigned>(sizeof(tagVyraOmConfigVal)));
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    tagVyraOmConfigVal answer;
    std::memcpy(&answer, reply.Data(), sizeof(answer));
    answer.key[VYRA_OM_CONFIG_KEY_LEN - 1u] = '\0';
    // The reply must name the key that was asked for. The caller's value has not been written yet,
    // so a mismatch leaves the old one in place.
    if (strncmp(answer.key, item->key, VYRA_OM_CONFIG_KEY_LEN) != 0) {
        CFG_LOG_STORM(1, "bug : %s != %s", answer.key, item->key);
        return VYRA_OM_CONFIG_ERR_TABLE;
    }
    item->value = answer.value;
    item->value.data[VYRA_OM_CONFIG_VALUE_LEN - 1u] = '\0';
    return 0;
}

extern "C" uint32_t VyraOmConfigStringGet(tagVyraOmConfigVal *item)
{
    return VyraOmConfigStringGetBasic(item, VYRA_OM_CONFIG_STRINGGET);
}

extern "C" uint32_t VyraOmConfigStringGetDefault(tagVyraOmConfigVal *item)
{
    return VyraOmConfigStringGetBasic(item, VYRA_OM_CONFIG_STRINGGETDEFAULT);
}

extern "C" uint32_t VyraOmConfigStringMgetBasic(tagVyraOmConfigVal *items, uint32_t count, uint32_t msgId)
{
    if (items == nullptr || count == 0u || count > VYRA_OM_CONFIG_MAX_ITEMS) {
        CFG_LOG_STORM(1, "VyraOmConfigStringMgetBasic param err or list is null: len[%u]", count);
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    const uint32_t bufLen = count * static_cast<uint32_t>(sizeof(ConfigKeyRecord));
    auto *keys = static_cast<ConfigKeyRecord *>(OsMemMalloc(bufLen));
    if (keys == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigStringMgetBasic: OsMemMalloc failed");
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (CheckKey(&items[i]) != 0u) {
            (void)OsMemFree(keys);
            return VYRA_OM_CONFIG_ERR_INVALID;
        }
        // The key record is the leading part of each item, so the request carries the keys without
        // the values.
        const int copyRet = memcpy_s(&keys[i], sizeof(ConfigKeyRecord), &items[i], sizeof(ConfigKeyRecord));
        if (copyRet != 0) {
            CFG_LOG_STORM(1, "VyraOmConfigStringMgetBasic:failed key.name, %d", copyRet);
            (void)OsMemFree(keys);
            return VYRA_OM_CONFIG_ERR_TABLE;
        }
    }
    Reply reply;
    // The send has finished when this returns, so the key buffer can be freed before the result is
    // looked at, which covers the failure path too.
    uint32_t ret = ReadRequest(msgId, keys, bufLen, reply);
    (void)OsMemFree(keys);
    if (ret != 0u) {
        return ret;
    }
    uint32_t n = reply.Length() / static_cast<uint32_t>(sizeof(ConfigValueRecord));
    // The reply carries values without keys, so they are matched by position. Clamping keeps the
    // writes inside items: 3 keys and a reply of 5 records give n = 3.
    if (n > count) {
        n = count;
    }
    for (uint32_t i = 0; i < n; ++i) {
        ConfigValueRecord value;
        std::memcpy(&value, reply.Data() + i * sizeof(ConfigValueRecord), sizeof(value));
        if (VyraOmConfigcopyVal(&items[i].value, value) != 0) {
            ret = VYRA_OM_CONFIG_ERR_TABLE;
        }
    }
    return ret;
}

extern "C" uint32_t VyraOmConfigStringMget(tagVyraOmConfigVal *items, uint32_t count)
{
    return VyraOmConfigStringMgetBasic(items, count, VYRA_OM_CONFIG_STRINGMGET);
}

extern "C" uint32_t VyraOmConfigStringMgetDefault(tagVyraOmConfigVal *items, uint32_t count)
{
    return VyraOmConfigStringMgetBasic(items, count, VYRA_OM_CONFIG_STRINGMGETDEFAULT);
}

extern "C" uint32_t VyraOmConfigStringInstGetBasic(VyraOmConfigKey key, ConfigValueRecord **values, uint32_t *count,
                                                   uint32_t msgId)
{
    if (values == nullptr || count == nullptr) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    if (CheckKeyField(key.key, key.keyLen) != 0u) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    CFG_LOG_STORM(3, "VyraOmConfigStringInstGet: %s,%d", key.key, static_cast<int>(key.keyLen));
    Reply reply;
    // This request is the bare text and its NUL, not a key record: "abc" is sent as 4 bytes.
    const uint32_t ret = ReadRequest(msgId, key.key, static_cast<uint32_t>(strlen(key.key) + 1u), reply);
    if (ret != 0u) {
        return ret;
    }
    const uint32_t len = reply.Length();
    const uint32_t n = len / static_cast<uint32_t>(sizeof(ConfigValueRecord));
    // The array is handed to the caller, who owns it and must release it with OsMemFree. *values
    // and *count are written at the very end, so an error leaves them as the caller set them.
    auto *out = static_cast<ConfigValueRecord *>(OsMemMalloc(len));
    if (out == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigStringInstGetBasic: OsMemMalloc failed");
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    std::memset(out, 0, len);
    for (uint32_t i = 0; i < n; ++i) {
        ConfigValueRecord value;
        std::memcpy(&value, reply.Data() + i * sizeof(ConfigValueRecord), sizeof(value));
        (void)VyraOmConfigcopyVal(&out[i], value);
    }
    *values = out;
    *count = n;
    return 0;
}

extern "C" uint32_t VyraOmConfigStringInstGet(VyraOmConfigKey key, ConfigValueRecord **values, uint32_t *count)
{
    return VyraOmConfigStringInstGetBasic(key, values, count, VYRA_OM_CONFIG_STRINGINSGET);
}

extern "C" uint32_t VyraOmConfigStringInstGetDefault(VyraOmConfigKey key, ConfigValueRecord **values,
                                                     uint32_t *count)
{
    return VyraOmConfigStringInstGetBasic(key, values, count, VYRA_OM_CONFIG_STRINGINSGETDEFAULT);
}

extern "C" uint32_t VyraOmConfigGetBasic(VyraOmConfigKey key, ConfigCollections **out, uint32_t msgId)
{
    // A result is released with VyraOmConfigFreeCollections. Errors before the grouping leave *out
    // untouched, while a failed allocation during it can leave a partial result there, so callers
    // should set *out to null first and free it on errors too.
    if (out == nullptr) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    if (CheckKeyField(key.key, key.keyLen) != 0u) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    Reply reply;
    const uint32_t ret = ReadRequest(msgId, &key, sizeof(ConfigKeyRecord), reply);
    if (ret != 0u) {
        return ret;
    }
    const uint32_t len = reply.Length();
    // The division rounds down, so the remainder has to be tested as well: with records of 100
    // bytes, say, a reply of 250 would give n = 2 and 50 bytes left over. The grouping copies what
    // it needs, so its result outlives the reply.
    const uint32_t n = len / static_cast<uint32_t>(sizeof(ConfigIndexedRecord));
    // A reply must hold whole records: a shorter or ragged one is a bad reply.
    if (n == 0u || len % static_cast<uint32_t>(sizeof(ConfigIndexedRecord)) != 0u) {
        CFG_LOG_STORM(1, "VyraOmConfigGetBasic: reply of %u bytes is no list of records", len);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    // A prefix may hold more than 500 records: the whole reply is grouped, as long as its
    // items fit one collections record (else 15 and a log line saying so).
    return ConfigBuildCollections(reinterpret_cast<const ConfigIndexedRecord *>(reply.Data()), n, out);
}

extern "C" uint32_t VyraOmConfigGet(VyraOmConfigKey key, ConfigCollections **out)
{
    return VyraOmConfigGetBasic(key, out, VYRA_OM_CONFIG_GET);
}

extern "C" uint32_t VyraOmConfigGetDefault(VyraOmConfigKey key, ConfigCollections **out)
{
    return VyraOmConfigGetBasic(key, out, VYRA_OM_CONFIG_GETDEFAULT);
}

extern "C" uint32_t VyraOmConfigGetAttribute(ConfigKeyRecord *key, ConfigAttribute *attribute)
{
    if (key == nullptr || attribute == nullptr) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    if (CheckKeyField(key->key, key->keyLen) != 0u) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    Reply reply;
    const uint32_t ret = ReadRequest(VYRA_OM_CONFIG_ATTRIBUTE, key, sizeof(*key), reply);
    if (ret != 0u) {
        return ret;
    }
    // The reply's own length is copied, bounded by the attribute's size, so a longer reply is
    // refused.
    const int copyRet = memcpy_s(attribute, sizeof(*attribute), reply.Data(), reply.Length());
    if (copyRet != 0) {
        CFG_LOG_STORM(1, "VyraOmConfigGetAttribute:failed key.name, %d", copyRet);
        return VYRA_OM_CONFIG_ERR_TABLE;
    }
    attribute->group[VYRA_OM_CONFIG_GROUP_LEN - 1u] = '\0';
    return 0;
}

extern "C" uint32_t VyraOmConfigGetImportErr(ConfigImportErrInfo *errInfo)
{
    if (errInfo == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigGetImportErr errInfo is NULL");
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    if (errInfo->errBuf == nullptr || errInfo->bufLen < VYRA_OM_CONFIG_IMPORT_ERR_BUF_MIN) {
        CFG_LOG_STORM(1, "errBuf invalid, buflen[%u]", errInfo->bufLen);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    Reply reply;
    uint32_t sendRet = 0;
    const uint32_t ret = CommandRead(VYRA_OM_CONFIG_IMPORTERR, reply, VYRA_OM_CONFIG_ERR_EMPTY, &sendRet);
    CFG_LOG_STORM(1, "OsMsgSynSend ret:%d", static_cast<int>(sendRet));
    if (ret != 0u) {
        return ret;
    }
    const uint32_t len = reply.Length();
    const char *text = reinterpret_cast<const char *>(reply.Data());
    const size_t textLen = strnlen(text, len);
    // The text must end at the reply's last byte and nowhere earlier. A 6-byte "hello" reply gives
    // textLen 5 and passes; "ab", NUL, "cd", NUL gives 2 against 5, and 6 bytes without a NUL give
    // 6. CommandRead refuses an empty reply, so len - 1 cannot wrap.
    if (textLen != len - 1u) {
        CFG_LOG_STORM(1, "bug : %d != %zu", static_cast<int>(len - 1u), textLen);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    if (memcpy_s(errInfo->errBuf, errInfo->bufLen, text, len) != 0) {
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    return 0;
}

extern "C" uint32_t VyraOmConfigExport(char **data, uint32_t *len)
{
    if (data == nullptr || len == nullptr) {
        return VYRA_OM_CONFIG_ERR_NULL;
    }
    Reply reply;
    uint32_t sendRet = 0;
    const uint32_t ret = CommandRead(VYRA_OM_CONFIG_EXPORT, reply, VYRA_OM_CONFIG_ERR_EMPTY, &sendRet);
    if (ret != 0u) {
        return ret;
    }
    // *len will report n without the NUL added behind it. The caller owns the buffer and frees it
    // with OsMemFree.
    const uint32_t n = reply.Length();
    // One byte more than the reply, so the text is terminated even if the reply was not.
    auto *out = static_cast<char *>(OsMemMalloc(static_cast<size_t>(n) + 1u));
    if (out == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigExport: OsMemMalloc failed");
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    const int copyRet = memcpy_s(out, static_cast<size_t>(n) + 1u, reply.Data(), n);
    if (copyRet != 0) {
        CFG_LOG_STORM(1, "VyraOmConfigExport: memcpy_s failed, %d", copyRet);
    }
    out[n] = '\0';
    *data = out;
    *len = n;
    return 0;
}

extern "C" uint32_t VyraOmConfigGetVersion(char *buf, uint32_t len)
{
    if (buf == nullptr) {
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    if (len < VYRA_OM_CONFIG_VERSION_BUF_MIN) {
        CFG_LOG_STORM(1, "versionBuf invalid, bufLen[%u]", len);
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    Reply reply;
    uint32_t sendRet = 0;
    const uint32_t ret = CommandRead(VYRA_OM_CONFIG_VERSION, reply, VYRA_OM_CONFIG_ERR_BAD_REPLY, &sendRet);
    if (ret != 0u) {
        return ret;
    }
    // Copying stops at the first NUL or after Length() characters and then adds a NUL, so the
    // reply itself need not be terminated. A version that does not fit buf is refused, not cut.
    if (strncpy_s(buf, len, reinterpret_cast<const char *>(reply.Data()), reply.Length()) != 0) {
        CFG_LOG_STORM(1, "strcpy_s Version is fail!");
        return VYRA_OM_CONFIG_ERR_BAD_REPLY;
    }
    return 0;
}

// ---- Writes and commands -------------------------------------------------------------------------

extern "C" uint32_t VyraOmConfigStringSet(tagVyraOmConfigVal item)
{
    // A refused item takes the same way out as a sent one, so this function's copy is wiped in
    // both cases; an early return would skip that. The caller's record is not touched.
    uint32_t ret = VYRA_OM_CONFIG_ERR_INVALID;
    if (CheckKey(&item) == 0u && CheckVal(&item.value) == 0u) {
        ret = WriteRequest(VYRA_OM_CONFIG_STRINGSET, &item, sizeof(item));
    }
    (void)memset_s(&item, sizeof(item), 0, sizeof(item));
    return ret;
}

extern "C" uint32_t VyraOmConfigStringMset(tagVyraOmConfigVal *items, uint32_t count)
{
    if (items == nullptr || count == 0u || count > VYRA_OM_CONFIG_MAX_ITEMS) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    // All records are checked before the single request goes out, so one bad record means nothing
    // is sent. The checks also write the final NUL into the caller's array, which is then sent as
    // it is.
    for (uint32_t i = 0; i < count; ++i) {
        if (CheckKey(&items[i]) != 0u || CheckVal(&items[i].value) != 0u) {
            return VYRA_OM_CONFIG_ERR_INVALID;
        }
    }
    return WriteRequest(VYRA_OM_CONFIG_STRINGMSET, items, count * static_cast<uint32_t>(sizeof(tagVyraOmConfigVal)));
}

extern "C" uint32_t VyraOmConfigStringInstSet(VyraOmConfigKey key, ConfigValueRecord *values, uint32_t count)
{
    if (values == nullptr) {
        CFG_LOG_STORM(1, "%s", "val is null");
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    if (count == 0u || count > VYRA_OM_CONFIG_MAX_ITEMS) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    if (CheckKeyField(key.key, key.keyLen) != 0u) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (CheckVal(&values[i]) != 0u) {
            return VYRA_OM_CONFIG_ERR_INVALID;
        }
    }
    const uint32_t bufLen = count * static_cast<uint32_t>(sizeof(tagVyraOmConfigVal));
    auto *items = static_cast<tagVyraOmConfigVal *>(OsMemMalloc(bufLen));
    if (items == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigStringInstSet: OsMemMalloc:%d failed", static_cast<int>(bufLen));
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    // The records are sent whole although the texts do not fill their fields; without this,
    // leftover heap bytes would travel along.
    std::memset(items, 0, bufLen);
    for (uint32_t i = 0; i < count; ++i) {
        // Instances become ordinary items named by position: key "a.b" with 3 values gives
        // "a.b.0", "a.b.1" and "a.b.2". A name too long for the field makes snprintf_s return a
        // negative number, so no cut key is sent.
        const int n = snprintf_s(items[i].key, sizeof(items[i].key), sizeof(items[i].key) - 1u, "%s.%u", key.key, i);
        if (n <= 0) {
            // The instance suffix does not fit the key field.
            CFG_LOG_STORM(1, "VyraOmConfigStringInstSet : sprintf_s %d", n);
            (void)OsMemFree(items);
            return VYRA_OM_CONFIG_ERR_INVALID;
        }
        items[i].keyLen = static_cast<uint8_t>(n);
        items[i].value = values[i];
    }
    const uint32_t ret = WriteRequest(VYRA_OM_CONFIG_STRINGMSET, items, bufLen);
    (void)OsMemFree(items);
    return ret;
}

extern "C" uint32_t VyraOmConfigSetCollections(ConfigCollections *collections)
{
    if (collections == nullptr || collections->item == nullptr || collections->count > VYRA_OM_CONFIG_MAX_ITEMS) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    // This pass checks and counts, collections2Index then writes. Both skip items without values,
    // and total must cover exactly what the second pass writes: value counts 2, 0 and 3 give 5
    // records.
    uint32_t total = 0;
    for (uint32_t i = 0; i < collections->count; ++i) {
        ConfigCollectionItem &item = collections->item[i];
        if (CheckKeyField(item.key, item.keyLen) != 0u) {
            return VYRA_OM_CONFIG_ERR_INVALID;
        }
        if (item.valueCount == 0u) {
            continue;
        }
        if (item.vals == nullptr) {
            return VYRA_OM_CONFIG_ERR_INVALID;
        }
        for (uint32_t v = 0; v < item.valueCount; ++v) {
            if (CheckVal(&item.vals[v].val) != 0u) {
                return VYRA_OM_CONFIG_ERR_INVALID;
            }
        }
        total += item.valueCount;
    }
    if (total == 0u) {
        // Nothing to set: the service would take an empty list for a short request.
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    const size_t bufLen = static_cast<size_t>(total) * sizeof(tagVyraOmConfigVal);
    auto *items = static_cast<tagVyraOmConfigVal *>(OsMemMalloc(bufLen));
    if (items == nullptr) {
        CFG_LOG_STORM(1, "VyraOmConfigSetCollections: OsMemMalloc:%zu failed", bufLen);
        return VYRA_OM_CONFIG_ERR_MEM;
    }
    std::memset(items, 0, bufLen);
    uint32_t ret = collections2Index(collections, items);
    if (ret != 0u) {
        (void)OsMemFree(items);
        return ret;
    }
    ret = WriteRequest(VYRA_OM_CONFIG_SETCOLLECTIONS, items, static_cast<uint32_t>(bufLen));
    (void)OsMemFree(items);
    return ret;
}

extern "C" uint32_t VyraOmConfigImport(const char *text, uint32_t len)
{
    // Exactly len characters must precede the first NUL. For "ab" with len 2, three bytes are
    // scanned and 2 is found; an earlier NUL gives less and a missing one gives 3, so text needs
    // len + 1 readable bytes. UINT32_MAX is excluded because len + 1 would wrap to 0 in the
    // request.
    if (text == nullptr || len == UINT32_MAX || strnlen(text, static_cast<size_t>(len) + 1u) != len) {
        return VYRA_OM_CONFIG_ERR_INVALID;
    }
    // The NUL is sent too. This message is the one that gets the import timeout.
    return WriteRequest(VYRA_OM_CONFIG_IMPORT, text, len + 1u);
}

extern "C" uint32_t VyraOmConfigReset(void)
{
    // No payload; the result is the reply's status word, or a send or reply error, as for the
    // commands below.
    return WriteRequest(VYRA_OM_CONFIG_RESET, nullptr, 0);
}

extern "C" uint32_t VyraOmConfigBackup(void)
{
    return WriteRequest(VYRA_OM_CONFIG_BACKUP, nullptr, 0);
}

extern "C" uint32_t VyraOmConfigRestore(void)
{
    return WriteRequest(VYRA_OM_CONFIG_RESTORE, nullptr, 0);
}

extern "C" uint32_t VyraOmConfigRecoverable(void)
{
    return WriteRequest(VYRA_OM_CONFIG_RECOVERABLE, nullptr, 0);
}
