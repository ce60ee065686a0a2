// The client side of the service's shared memory in a process of its own, as the media process
// runs it: it creates the queue map and a queue, reports "map NAME" and "queue ID", and then
// on "read" reports the length of one buffer it takes from the queue ("len N", 0 for none), on
// "write N" puts one buffer of N bytes into it ("wrote N"), and on "quit" leaves.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "vyra_os_queue.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        return 2;
    }
    const char *name = OsShmAdvancedQueueServerInit(argv[1]);
    if (name == nullptr) {
        return 3;
    }
    OsShmQueueDesc d;
    memset(&d, 0, sizeof(d));
    snprintf(d.name, sizeof(d.name), "peer_q");
    d.sizeClass = 3;
    d.count = 4;
    uint32_t id = 0;
    if (OsShmAdvancedBuffCreateQueue(&d, &id) != 0 || OsShmAdvancedInitQueue(id, "client") != 0 ||
        OsShmAdvancedActivateQueue(id, 1) != 0) {
        return 4;
    }
    std::cout << "map " << name << std::endl << "queue " << id << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "read") {
            QueueBuffer *b = nullptr;
            uint32_t len = 0;
            if (OsShmAdvancedReadBulkQueue(id, 1, &b, 1) == 1 && b != nullptr) {
                len = b->len;
                (void)OsShmAdvancedMemFreeBuffer(b);
            }
            std::cout << "len " << len << std::endl;
        } else if (line.rfind("write ", 0) == 0) {
            const uint32_t n = static_cast<uint32_t>(strtoul(line.c_str() + 6, nullptr, 10));
            QueueBuffer *b = OsShmAdvancedMemAllocBuffer(id, 0);
            uint32_t wrote = 0;
            if (b != nullptr && b->len >= n) {
                memset(b->data, 0x42, n);
                b->len = n;
                if (OsShmAdvancedWriteBulkQueue(id, &b, 1) == 0) {
                    wrote = n;
                    b = nullptr;
                }
            }
            if (b != nullptr) {
                (void)OsShmAdvancedMemFreeBuffer(b);
            }
            std::cout << "wrote " << wrote << std::endl;
        } else if (line == "quit") {
            break;
        }
    }
    (void)OsShmAdvancedQueueDeinit("peer");
    return 0;
}
