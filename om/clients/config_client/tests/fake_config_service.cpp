#include "fake_config_service.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "vyra_os_mem.h"
#include "vyra_test_bus_task.h"
#include "vyra_test_line_log.h"
#include "vyra_test_names.h"

namespace cfgtest {
namespace {

std::mutex g_lock;
std::map<std::string, std::string> g_values;
std::map<std::string, std::string> g_defaults;
std::map<std::string, std::vector<std::string>> g_instances;
std::map<std::string, std::vector<ConfigIndexedRecord>> g_indexed;
std::map<std::string, ConfigAttribute> g_attributes;
std::map<uint32_t, uint32_t> g_status;
std::map<uint32_t, std::optional<std::vector<uint8_t>>> g_raw;
std::string g_exportText;
std::string g_importErr;
std::vector<Request> g_requests;
vyra::test::LineLog &g_logs = *new vyra::test::LineLog(100000u); // outlives exit: threads still log

std::string Field(const char *p, size_t n)
{
    return std::string(p, strnlen(p, n));
}

std::vector<uint8_t> Bytes(const void *p, size_t n)
{
    const auto *b = static_cast<const uint8_t *>(p);
    return std::vector<uint8_t>(b, b + n);
}

void Answer(TagMsgBlock *msg, const std::vector<uint8_t> &reply)
{
    uint32_t result = 0;
    if (reply.empty()) {
        (void)OsMsgSynSendResp(msg, nullptr, 0);
        return;
    }
    (void)ResMsg(msg, reply.data(), static_cast<uint32_t>(reply.size()), &result);
}

std::vector<uint8_t> Status(uint32_t msgId)
{
    uint32_t s = 0;
    auto it = g_status.find(msgId);
    if (it != g_status.end()) {
        s = it->second;
    }
    return Bytes(&s, sizeof(s));
}

ConfigValueRecord ValueRecord(const std::string &text, uint32_t len)
{
    ConfigValueRecord v;
    std::memset(&v, 0, sizeof(v));
    std::memcpy(v.data, text.data(), std::min<size_t>(text.size(), sizeof(v.data) - 1u));
    v.len = len;
    return v;
}

// The answer of the service to one request; nullopt for no reply.
std::optional<std::vector<uint8_t>> Serve(uint32_t msgId, const std::vector<uint8_t> &p)
{
    auto &values = (msgId == VYRA_OM_CONFIG_STRINGGETDEFAULT || msgId == VYRA_OM_CONFIG_STRINGMGETDEFAULT)
                       ? g_defaults
                       : g_values;
    switch (msgId) {
        case VYRA_OM_CONFIG_REGISTER:
        case VYRA_OM_CONFIG_REGCHECKER:
            return std::nullopt;
        case VYRA_OM_CONFIG_WATCH:
        case VYRA_OM_CONFIG_UNWATCH: {
            if (p.size() < VYRA_OM_CONFIG_WATCH_LEN_MIN || p.size() > VYRA_OM_CONFIG_WATCH_LEN_MAX) {
                uint32_t s = VYRA_OM_CONFIG_STATUS_WATCH_LEN;
                return Bytes(&s, 4);
            }
            return Status(msgId);
        }
        case VYRA_OM_CONFIG_STRINGGET:
        case VYRA_OM_CONFIG_STRINGGETDEFAULT: {
            if (p.size() < sizeof(ConfigKeyRecord)) {
                return std::nullopt;
            }
            std::string key = Field(reinterpret_cast<const char *>(p.data()), VYRA_OM_CONFIG_KEY_LEN);
            auto it = values.find(key);
            if (it == values.end() || it->second.size() > 1023u) {
                return std::vector<uint8_t>();
            }
            tagVyraOmConfigVal out;
            std::memset(&out, 0, sizeof(out));
            std::memcpy(&out, p.data(), sizeof(ConfigKeyRecord));
            out.value = ValueRecord(it->second, static_cast<uint32_t>(it->second.size()));
            return Bytes(&out, sizeof(out));
        }
        case VYRA_OM_CONFIG_STRINGMGET:
        case VYRA_OM_CONFIG_STRINGMGETDEFAULT: {
            const size_t n = p.size() / sizeof(ConfigKeyRecord);
            if (n == 0u) {
                return std::nullopt;
            }
            std::vector<uint8_t> out;
            for (size_t i = 0; i < n; ++i) {
                std::string key = Field(reinterpret_cast<const char *>(p.data() + i * sizeof(ConfigKeyRecord)),
                                        VYRA_OM_CONFIG_KEY_LEN);
                auto it = values.find(key);
                if (it == values.end()) {
                    return std::vector<uint8_t>();
                }
                ConfigValueRecord v = ValueRecord(it->second, static_cast<uint32_t>(it->second.size()));
                auto b = Bytes(&v, sizeof(v));
                out.insert(out.end(), b.begin(), b.end());
            }
            return out;
        }
        case VYRA_OM_CONFIG_STRINGINSGET:
        case VYRA_OM_CONFIG_STRINGINSGETDEFAULT: {
            std::string key = Field(reinterpret_cast<const char *>(p.data()), p.size());
            auto it = g_instances.find(key);
            if (it == g_instances.end()) {
                return std::vector<uint8_t>();
            }
            std::vector<uint8_t> out;
            for (const auto &text : it->second) {
                ConfigValueRecord v = ValueRecord(text, static_cast<uint32_t>(text.size() + 1u));
                auto b = Bytes(&v, sizeof(v));
                out.insert(out.end(), b.begin(), b.end());
            }
            return out;
        }
        case VYRA_OM_CONFIG_STRINGSET:
        case VYRA_OM_CONFIG_STRINGMSET:
        case VYRA_OM_CONFIG_SETCOLLECTIONS: {
            if (p.size() < sizeof(tagVyraOmConfigVal)) {
                return std::nullopt;
            }
            const size_t n = p.size() / sizeof(tagVyraOmConfigVal);
            std::set<std::string> seen;
            for (size_t i = 0; i < n; ++i) {
                tagVyraOmConfigVal item;
                std::memcpy(&item, p.data() + i * sizeof(item), sizeof(item));
                std::string key = Field(item.key, sizeof(item.key));
                if (seen.insert(key).second) {
                    g_values[key] = Field(item.value.data, sizeof(item.value.data));
                }
            }
            return Status(msgId);
        }
        case VYRA_OM_CONFIG_GET:
        case VYRA_OM_CONFIG_GETDEFAULT: {
            if (p.size() < sizeof(ConfigKeyRecord)) {
                return std::nullopt;
            }
            std::string key = Field(reinterpret_cast<const char *>(p.data()), VYRA_OM_CONFIG_KEY_LEN);
            auto it = g_indexed.find(key);
            if (it == g_indexed.end()) {
                return std::vector<uint8_t>();
            }
            return Bytes(it->second.data(), it->second.size() * sizeof(ConfigIndexedRecord));
        }
        case VYRA_OM_CONFIG_ATTRIBUTE: {
            if (p.size() < sizeof(ConfigKeyRecord)) {
                return std::nullopt;
            }
            std::string key = Field(reinterpret_cast<const char *>(p.data()), VYRA_OM_CONFIG_KEY_LEN);
            auto it = g_attributes.find(key);
            if (it == g_attributes.end()) {
                return std::vector<uint8_t>();
            }
            return Bytes(&it->second, sizeof(it->second));
        }
        case VYRA_OM_CONFIG_VERSION:
            return Bytes("4.1.0.1", 8);
        case VYRA_OM_CONFIG_EXPORT:
            return g_exportText.empty() ? std::vector<uint8_t>()
                                        : Bytes(g_exportText.c_str(), g_exportText.size() + 1u);
        case VYRA_OM_CONFIG_IMPORTERR:
            return g_importErr.empty() ? std::vector<uint8_t>()
                                       : Bytes(g_importErr.c_str(), g_importErr.size() + 1u);
        default:
            return Status(msgId);
    }
}

int ServiceHandler(TagMsgBlock *msg)
{
    Request req;
    req.msgId = msg->msgId;
    req.paramNum = msg->paramNum;
    req.rawLen = msg->dataLen;
    req.sendProc = Field(msg->sendProcName, sizeof(msg->sendProcName));
    req.sendTask = Field(msg->sendTaskName, sizeof(msg->sendTaskName));
    OsShmInfo desc;
    if (GetMsgData(msg, &desc) == 0) {
        if (desc.addr != nullptr && desc.size != 0u) {
            req.payload = Bytes(desc.addr, desc.size);
        }
        (void)FreeMsgData(&desc);
    }
    std::optional<std::vector<uint8_t>> reply;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_requests.push_back(req);
        auto raw = g_raw.find(msg->msgId);
        reply = (raw != g_raw.end()) ? raw->second : Serve(msg->msgId, req.payload);
    }
    if (reply.has_value() && msg->msgType == OS_MSG_TYPE_SYN) {
        Answer(msg, *reply);
    }
    return 0;
}

void LogSink(uint32_t, const char *text)
{
    g_logs.Add(text);
}

class ServiceEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Monitoring lets tests see the size of blocks the client hands out.
        (void)OsMemInitMemMange();
        ASSERT_EQ(OsMsgInit(kProc), 0u);
        ConfigClientSeamSetLogSink(LogSink);
        task_ = std::make_unique<vyra::test::BusTask>("MSG_TASK", 0, ServiceHandler);
        ASSERT_EQ(task_->RegResult(), 0u);
    }
    void TearDown() override
    {
        task_.reset();
        ConfigClientSeamSetLogSink(nullptr);
    }

private:
    std::unique_ptr<vyra::test::BusTask> task_;
};

[[maybe_unused]] ::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new ServiceEnvironment);

}  // namespace

void SetValue(const std::string &key, const std::string &value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_values[key] = value;
}

void SetDefault(const std::string &key, const std::string &value)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_defaults[key] = value;
}

void SetInstances(const std::string &baseKey, const std::vector<std::string> &values)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_instances[baseKey] = values;
}

void SetIndexed(const std::string &key, const std::vector<ConfigIndexedRecord> &records)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_indexed[key] = records;
}

void SetAttribute(const std::string &key, const ConfigAttribute &attribute)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_attributes[key] = attribute;
}

void SetExportText(const std::string &text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_exportText = text;
}

void SetImportErr(const std::string &text)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_importErr = text;
}

std::string CurrentValue(const std::string &key)
{
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_values.find(key);
    return it == g_values.end() ? std::string("<none>") : it->second;
}

void SetStatus(uint32_t msgId, uint32_t status)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_status[msgId] = status;
}

void SetRawReply(uint32_t msgId, std::optional<std::vector<uint8_t>> reply)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_raw[msgId] = std::move(reply);
}

void Reset()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_values.clear();
    g_defaults.clear();
    g_instances.clear();
    g_indexed.clear();
    g_attributes.clear();
    g_status.clear();
    g_raw.clear();
    g_exportText.clear();
    g_importErr.clear();
    g_requests.clear();
    g_logs.Clear();
}

std::vector<Request> Requests(uint32_t msgId)
{
    std::lock_guard<std::mutex> guard(g_lock);
    std::vector<Request> out;
    for (const auto &r : g_requests) {
        if (msgId == 0u || r.msgId == msgId) {
            out.push_back(r);
        }
    }
    return out;
}

bool WaitForRequests(uint32_t msgId, size_t n, int ms)
{
    return WaitFor([&] { return Requests(msgId).size() >= n; }, ms);
}

bool SawLog(const std::string &text)
{
    return g_logs.Contains(text);
}

void ClearLogs()
{
    g_logs.Clear();
}

tagVyraOmConfigVal Item(const std::string &key, const std::string &value)
{
    tagVyraOmConfigVal item;
    std::memset(&item, 0, sizeof(item));
    std::memcpy(item.key, key.data(), std::min<size_t>(key.size(), sizeof(item.key) - 1u));
    item.keyLen = static_cast<uint8_t>(strlen(item.key));
    std::memcpy(item.value.data, value.data(), std::min<size_t>(value.size(), sizeof(item.value.data) - 1u));
    item.value.len = static_cast<uint32_t>(strlen(item.value.data));
    return item;
}

ConfigIndexedRecord Indexed(const std::string &key, const std::string &value, uint8_t index)
{
    ConfigIndexedRecord r;
    std::memset(&r, 0, sizeof(r));
    r.item = Item(key, value);
    r.index = index;
    return r;
}

ConfigKeyRecord KeyRecord(const std::string &key)
{
    ConfigKeyRecord k;
    std::memset(&k, 0, sizeof(k));
    std::memcpy(k.key, key.data(), std::min<size_t>(key.size(), sizeof(k.key) - 1u));
    k.keyLen = static_cast<uint8_t>(strlen(k.key));
    return k;
}

uint32_t SendNoticeRaw(const std::vector<uint8_t> &payload, const std::string &proc)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    vyra::test::CopyName(msg.recvProcName, proc.c_str());
    vyra::test::CopyName(msg.recvTaskName, g_taskName);
    vyra::test::CopyName(msg.sendTaskName, "MSG_TASK");
    msg.msgId = VYRA_OM_CONFIG_NOTIFY;
    if (ConvertMsgData(&msg, const_cast<uint8_t *>(payload.data()), static_cast<uint32_t>(payload.size())) != 0) {
        return 0xFFFFFFFFu;
    }
    return OsMsgAsynSend(&msg);
}

uint32_t SendNotice(const std::string &moduleName, const std::vector<ConfigIndexedRecord> &records,
                    const std::string &proc)
{
    std::vector<uint8_t> payload(VYRA_OM_CONFIG_PACKAGE_NAME_LEN, 0);
    std::memcpy(payload.data(), moduleName.data(), std::min<size_t>(moduleName.size(), 15u));
    auto b = Bytes(records.data(), records.size() * sizeof(ConfigIndexedRecord));
    payload.insert(payload.end(), b.begin(), b.end());
    return SendNoticeRaw(payload, proc);
}

std::vector<uint8_t> CheckPayload(const std::string &procName, const std::vector<tagVyraOmConfigVal> &items)
{
    std::vector<uint8_t> payload(VYRA_OM_CONFIG_PACKAGE_NAME_LEN, 0);
    std::memcpy(payload.data(), procName.data(), std::min<size_t>(procName.size(), 15u));
    for (auto item : items) {
        // The service fills key and value text only.
        item.keyLen = 0;
        item.value.len = 0;
        auto b = Bytes(&item, sizeof(item));
        payload.insert(payload.end(), b.begin(), b.end());
    }
    return payload;
}

uint32_t SendCheckRaw(const std::vector<uint8_t> &payload, std::optional<uint32_t> *answer, const std::string &proc)
{
    TagMsgBlock msg;
    std::memset(&msg, 0, sizeof(msg));
    vyra::test::CopyName(msg.recvProcName, proc.c_str());
    vyra::test::CopyName(msg.recvTaskName, VYRA_OM_CONFIG_CHECKER_TASK);
    msg.msgId = VYRA_OM_CONFIG_CHECK;
    msg.data = const_cast<uint8_t *>(payload.data());
    msg.dataLen = static_cast<uint32_t>(payload.size());
    TagMsgBlock *resp = nullptr;
    const uint32_t ret = OsMsgSynSend(&msg, &resp, VYRA_OM_CONFIG_CHECK_TIMEOUT_MS);
    answer->reset();
    if (ret == 0u && resp != nullptr) {
        if (resp->data != nullptr && resp->dataLen >= 4u) {
            uint32_t a = 0;
            std::memcpy(&a, resp->data, 4);
            *answer = a;
        }
        (void)OsMsgSynRespFree(resp);
    }
    return ret;
}

void ConfigTest::SetUp()
{
    Reset();
    ConfigClientSeamSetTimeouts(0, 0);
}

void ConfigTest::TearDown()
{
    ConfigClientSeamSetTimeouts(0, 0);
    Reset();
}

}  // namespace cfgtest
