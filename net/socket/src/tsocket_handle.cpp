/* The reference-counted handle map: ids are slot indices, the lowest free id goes out first. */
#include "tsocket_internal.h"

#include <cstdlib>

namespace {

const char kTsocketUnit[] = "tsocket_handle";

struct HandleSlot {
    int32_t id;       // equal to the slot's index for the map's whole life
    int32_t nextFree; // -1 ends the free list; a slot in use holds its own id
    int32_t ref;      // 1 while allocated and not opened
    int32_t used;
    void *data;
};

} // namespace

struct TsocketHandleMap {
    size_t cap;
    size_t count;
    int32_t minFree;
    HandleSlot *slots;
    void *lock;
};

namespace {

HandleSlot *SlotOf(TsocketHandleMap *map, int id)
{
    return &map->slots[static_cast<size_t>(id) & (map->cap - 1)];
}

} // namespace

extern "C" {

VYRA_SOCKET_API TsocketHandleMap *tsocket_handlemap_init(size_t size)
{
    if (size < 2 || size > TSOCKET_MAX_ID || (size & (size - 1)) != 0) {
        TSOCKET_LOG(4, "handlemap size must pow of 2 and bigger 2");
        return nullptr;
    }
    void *lock = tsocket_mutex_create();
    if (lock == nullptr) {
        TSOCKET_LOG(4, "init s_socket_handlemap failed! ");
        return nullptr;
    }
    auto *map = static_cast<TsocketHandleMap *>(std::calloc(1, sizeof(TsocketHandleMap)));
    auto *slots = static_cast<HandleSlot *>(std::calloc(size, sizeof(HandleSlot)));
    if (map == nullptr || slots == nullptr) {
        TSOCKET_LOG(4, "malloc failed size=%zu", size * sizeof(HandleSlot));
        std::free(map);
        std::free(slots);
        tsocket_mutex_destroy(&lock);
        return nullptr;
    }
    for (size_t i = 0; i < size; ++i) {
        slots[i].id = static_cast<int32_t>(i);
        slots[i].nextFree = i + 1 < size ? static_cast<int32_t>(i + 1) : -1;
    }
    map->cap = size;
    map->count = 0;
    map->minFree = 0;
    map->slots = slots;
    map->lock = lock;
    return map;
}

VYRA_SOCKET_API void tsocket_handlemap_uninit(TsocketHandleMap *map, TsocketHandleCloseFunc close)
{
    if (map == nullptr) {
        return;
    }
    tsocket_mutex_lock(map->lock);
    for (size_t i = 0; i < map->cap; ++i) {
        if (close != nullptr) {
            close(map->slots[i].data);
        }
        map->slots[i] = HandleSlot {-1, -1, 0, 0, nullptr};
    }
    std::free(map->slots);
    map->slots = nullptr;
    map->cap = 0;
    map->count = 0;
    tsocket_mutex_unlock(map->lock);
    tsocket_mutex_destroy(&map->lock);
    std::free(map);
}

VYRA_SOCKET_API int tsocket_handlemap_malloc(TsocketHandleMap *map, void *data)
{
    if (map == nullptr || data == nullptr) {
        TSOCKET_LOG(4, "data or handlemap is NULL");
        return -1;
    }
    tsocket_mutex_lock(map->lock);
    if (map->count >= map->cap) {
        TSOCKET_LOG(4, "handlemap cap=%zu n=%zu min_free_id=%d", map->cap, map->count, map->minFree);
        TSOCKET_LOG(4, "handlemap is full, cap=%zu size=%zu", map->cap, map->count);
        tsocket_mutex_unlock(map->lock);
        return -1;
    }
    int32_t id = map->minFree;
    TSOCKET_ASSERT(id >= 0 && static_cast<size_t>(id) < map->cap);
    HandleSlot *slot = &map->slots[id];
    TSOCKET_ASSERT(slot->used == 0);
    slot->data = data;
    slot->ref = 1;
    slot->used = 1;
    map->minFree = slot->nextFree;
    TSOCKET_ASSERT(map->minFree == -1 || (map->minFree >= 0 && static_cast<size_t>(map->minFree) < map->cap));
    slot->nextFree = id;
    map->count++;
    tsocket_mutex_unlock(map->lock);
    return id;
}

VYRA_SOCKET_API void *tsocket_handlemap_open_data(TsocketHandleMap *map, int id)
{
    if (map == nullptr || id < 0) {
        return nullptr;
    }
    tsocket_mutex_lock(map->lock);
    HandleSlot *slot = SlotOf(map, id);
    void *data = nullptr;
    if (slot->id != id) {
        TSOCKET_LOG(4, "hanlde is error");
    } else if (slot->ref == 0) {
        TSOCKET_LOG(1, "debug hanlde is free");
    } else {
        slot->ref++;
        data = slot->data;
    }
    tsocket_mutex_unlock(map->lock);
    return data;
}

VYRA_SOCKET_API int tsocket_handlemap_close_data(TsocketHandleMap *map, int id)
{
    if (map == nullptr || id < 0) {
        return -1;
    }
    tsocket_mutex_lock(map->lock);
    HandleSlot *slot = SlotOf(map, id);
    int r = -1;
    if (slot->id != id) {
        TSOCKET_LOG(4, "id is error, slot id=%d id=%d", slot->id, id);
    } else if (slot->ref > 1) {
        slot->ref--;
        r = 0;
    } else {
        TSOCKET_LOG(4, "tsocket_handlemap_close_data failed ref=%d", slot->ref);
    }
    tsocket_mutex_unlock(map->lock);
    return r;
}

VYRA_SOCKET_API void *tsocket_handlemap_free(TsocketHandleMap *map, int id)
{
    if (map == nullptr || id < 0) {
        return nullptr;
    }
    tsocket_mutex_lock(map->lock);
    if (static_cast<size_t>(id) >= map->cap) {
        TSOCKET_LOG(4, "id is error, id=%d", id);
        tsocket_mutex_unlock(map->lock);
        return nullptr;
    }
    HandleSlot *slot = &map->slots[id];
    if (slot->used == 0 || slot->id != id) {
        TSOCKET_LOG(4, "id is error, slot id=%d id=%d", slot->id, id);
        tsocket_mutex_unlock(map->lock);
        return nullptr;
    }
    if (slot->ref != 1) {
        TSOCKET_LOG(4, "open data not close ref=%d", slot->ref);
        tsocket_mutex_unlock(map->lock);
        return nullptr;
    }
    void *data = slot->data;
    slot->data = nullptr;
    slot->ref = 0;
    slot->used = 0;
    slot->nextFree = -1;
    map->count--;
    // Back into the free list at its place in ascending order.
    if (map->minFree == -1 || id < map->minFree) {
        slot->nextFree = map->minFree;
        map->minFree = id;
    } else {
        int32_t prev = map->minFree;
        size_t steps = 0;
        while (map->slots[prev].nextFree != -1 && map->slots[prev].nextFree < id) {
            prev = map->slots[prev].nextFree;
            TSOCKET_ASSERT(++steps <= map->cap);
        }
        slot->nextFree = map->slots[prev].nextFree;
        map->slots[prev].nextFree = id;
    }
    tsocket_mutex_unlock(map->lock);
    return data;
}

VYRA_SOCKET_API void tsocket_handlemap_output_all_handle(TsocketHandleMap *map, TsocketHandleFunc func)
{
    if (map == nullptr || func == nullptr) {
        return;
    }
    tsocket_mutex_lock(map->lock);
    for (size_t i = 0; i < map->cap; ++i) {
        if (map->slots[i].used != 0) {
            func(map->slots[i].id, map->slots[i].data);
        }
    }
    tsocket_mutex_unlock(map->lock);
}

} // extern "C"
