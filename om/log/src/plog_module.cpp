/* The module registry: one-byte ids for the registered client module names. */
#include <string.h>

#include <atomic>
#include <new>

#include "boundsafe.h"
#include "plog_internal.h"
#include "vyra_os_mem.h"

namespace {

struct ModuleNode {
    ModuleNode *next;
    char name[PLOG_MODULE_NAME_LEN];
    uint8_t id;
};

struct ModuleList {
    /* Readers walk at most `count` nodes without the lock: a node is linked before the count
     * that makes it visible is published. */
    std::atomic<uint32_t> count;
    ModuleNode *head;
    ModuleNode *tail;
};

std::atomic<ModuleList *> g_list{nullptr};
OsRwLock g_listLock = PTHREAD_RWLOCK_INITIALIZER;
uint8_t g_nextId = 1u;

}  // namespace

extern "C" void *PlogMalloc(size_t size)
{
    return OSMemTypeMallocMon(size, 0u, 0u, (uint32_t)__LINE__, "plog_base_func.c");
}

extern "C" void PlogFree(void *p)
{
    if (p != nullptr) {
        (void)OSMemTypeFreeMon(p, 0u, 0u, (uint32_t)__LINE__, "plog_base_func.c");
    }
}

extern "C" uint32_t ModuleListInit(void)
{
    if (g_list.load() != nullptr) {
        PLOG_PRINT(1, "list has already inited");
        return PLOG_ERR_FAIL;
    }
    if (OsRwLockInit(&g_listLock, nullptr) != 0) {
        PLOG_PRINT(1, "Mutex init error!");
        return PLOG_ERR_FAIL;
    }
    auto *list = static_cast<ModuleList *>(PlogMalloc(sizeof(ModuleList)));
    if (list == nullptr) {
        PLOG_PRINT(1, "Init Faild!");
        return PLOG_ERR_FAIL;
    }
    new (list) ModuleList();
    list->count.store(0u);
    list->head = nullptr;
    list->tail = nullptr;
    g_list.store(list, std::memory_order_release);
    PLOG_PRINT(0, "ModuleListInit Success");
    return PLOG_OK;
}

extern "C" uint8_t FindModuleByName(const char *name, uint32_t len)
{
    ModuleList *list = g_list.load(std::memory_order_acquire);
    if (name == nullptr || list == nullptr) {
        PLOG_PRINT(1, "module not init");
        return 0u;
    }
    if (len >= PLOG_MODULE_NAME_LEN + 1u) {
        PLOG_PRINT(1, "err nameLen:%u", len);
        return 0u;
    }
    uint32_t n = list->count.load(std::memory_order_acquire);
    const ModuleNode *node = list->head;
    for (uint32_t i = 0u; i < n && node != nullptr; ++i, node = node->next) {
        if (strcmp(node->name, name) == 0) {
            return node->id;
        }
    }
    PLOG_PRINT(1, "not find:%s", name);
    return 0u;
}

extern "C" uint32_t RegModuleName(const char *name, uint32_t len, uint8_t *id)
{
    ModuleList *list = g_list.load(std::memory_order_acquire);
    if (list == nullptr) {
        PLOG_PRINT(1, "not Init");
        return PLOG_ERR_FAIL;
    }
    if (name == nullptr || len == 0u || id == nullptr) {
        PLOG_PRINT(1, "Invailid input param.");
        return PLOG_ERR_FAIL;
    }
    /* The name field holds 31 characters and the terminator: a longer name would be stored
     * empty under a new id, and the ids would run out. */
    if (strnlen(name, len) >= PLOG_MODULE_NAME_LEN) {
        PLOG_PRINT(1, "module name too long, len:%u", len);
        return PLOG_ERR_FAIL;
    }
    (void)OsRwLockWrLock(&g_listLock);
    uint8_t found = FindModuleByName(name, len);
    if (found != 0u) {
        PLOG_PRINT(1, "module:%s has registered", name);
        *id = found;
        (void)OsRwLockUnLock(&g_listLock);
        return PLOG_OK;
    }
    if (g_nextId == PLOG_MODULE_ID_NONE) {
        PLOG_PRINT(1, "too more module");
        (void)OsRwLockUnLock(&g_listLock);
        return PLOG_ERR_FAIL;
    }
    auto *node = static_cast<ModuleNode *>(PlogMalloc(sizeof(ModuleNode)));
    if (node == nullptr) {
        PLOG_PRINT(1, "Malloc failed");
        (void)OsRwLockUnLock(&g_listLock);
        return PLOG_ERR_FAIL;
    }
    memset(node, 0, sizeof(*node));
    size_t copy = strnlen(name, len);
    errno_t err = strncpy_s(node->name, sizeof(node->name), name, copy);
    if (err != EOK) {
        PLOG_PRINT(1, "secure func return fail! err = %d", err);
        PlogFree(node);
        (void)OsRwLockUnLock(&g_listLock);
        return PLOG_ERR_FAIL;
    }
    node->id = g_nextId++;
    node->next = nullptr;
    if (list->tail == nullptr) {
        list->head = node;
    } else {
        list->tail->next = node;
    }
    list->tail = node;
    uint32_t n = list->count.load(std::memory_order_relaxed) + 1u;
    list->count.store(n, std::memory_order_release);
    *id = node->id;
    PLOG_PRINT(1, "module name:%s", node->name);
    PLOG_PRINT(1, "Reg Log num = %d.", static_cast<int>(n));
    (void)OsRwLockUnLock(&g_listLock);
    return PLOG_OK;
}

extern "C" const char *GetModuleNameById(uint8_t id)
{
    ModuleList *list = g_list.load(std::memory_order_acquire);
    if (list == nullptr) {
        PLOG_PRINT(1, "not init");
        return nullptr;
    }
    if (id == PLOG_MODULE_ID_NONE) {
        return "UNKNOW";
    }
    uint32_t n = list->count.load(std::memory_order_acquire);
    const ModuleNode *node = list->head;
    for (uint32_t i = 0u; i < n && node != nullptr; ++i, node = node->next) {
        if (node->id == id) {
            return node->name;
        }
    }
    PLOG_PRINT(3, "Didn't find %d", id);
    return nullptr;
}

extern "C" void GetModuleList(uint8_t *out)
{
    if (out == nullptr) {
        PLOG_PRINT(1, "para is null!");
        return;
    }
    ModuleList *list = g_list.load(std::memory_order_acquire);
    if (list == nullptr) {
        PLOG_PRINT(1, "No module registed!");
        return;
    }
    uint32_t n = list->count.load(std::memory_order_acquire);
    /* The reply holds 64 name slots; a registry beyond that lists its first 64 names. */
    uint32_t listed = n < PLOG_MODULE_CFG_NUM ? n : PLOG_MODULE_CFG_NUM;
    memcpy(out, &listed, sizeof(listed));
    const ModuleNode *node = list->head;
    for (uint32_t i = 0u; i < listed && node != nullptr; ++i, node = node->next) {
        char *slot = reinterpret_cast<char *>(out) + sizeof(uint32_t) + (size_t)i * PLOG_MODULE_NAME_LEN;
        errno_t err = strncpy_s(slot, PLOG_MODULE_NAME_LEN, node->name, PLOG_MODULE_NAME_LEN - 1u);
        if (err != EOK) {
            PLOG_PRINT(1, "secure func strncopy failed, err = %d!", err);
            break;
        }
    }
}

void PlogModuleResetForTest()
{
    ModuleList *list = g_list.exchange(nullptr);
    if (list != nullptr) {
        ModuleNode *node = list->head;
        while (node != nullptr) {
            ModuleNode *next = node->next;
            PlogFree(node);
            node = next;
        }
        list->~ModuleList();
        PlogFree(list);
    }
    g_nextId = 1u;
}
