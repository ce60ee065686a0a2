/*
 * The key-management service of this platform (bus process "omkeymserver").
 *
 * The service boot loads the library from the boot list (line: "omkeymserver omkeymserver
 * VyraKeymTaskMain <type> <priority>") and starts VyraKeymTaskMain on a thread of its own.
 * The task main opens the key store from the storage directory and runs the service through
 * OsTaskRun, which reports it up to "sysctrl": the tasks "keymServerTask" (keys, encryption
 * and decryption) and "keymRandTask" (version) answer exactly the requests of the
 * key-management client (vyra_om_keym_client.h, which also holds the request records). A
 * store that cannot be opened is logged and every request is then refused at once.
 *
 * Keys: each registered key id gets a random 256-bit key. The keys are kept in a key store
 * file sealed with AES-256-GCM under the installation's master key, a random 256-bit key
 * created on the first start in a file of its own (mode 0600, in a directory of mode 0700
 * below the storage directory). Encrypted data is
 *     1 byte format (1) | 12 bytes nonce | cipher text | 16 bytes tag
 * of AES-256-GCM under the key of the key id, with the 32-byte key id field as additional
 * data, so a secret decrypts only under the key id it was encrypted for.
 *
 * An encrypt request whose text is not exactly plainLen characters long (a NUL within them)
 * is refused.
 *
 * Answers: key-id requests reply a u32 (0 success, 1 failure; for the existence query 1
 * when the key id is registered, else 0); encryption and decryption reply the result or,
 * when they fail, an empty reply.
 */
#ifndef VYRA_KEYM_SERVER_H
#define VYRA_KEYM_SERVER_H

#include <stdint.h>

#include "omkeymserver_export.h"
#include "vyra_os_msg.h"
#include "vyra_os_sysctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Below the storage directory. */
#define KEYM_SERVER_DIR "keym"
#define KEYM_SERVER_MASTER_FILE "keym_master.key"
/* Below the storage directory, apart from the sealed keys: the master key's own private
 * directory, so that no copy of the key directory carries the key that opens it. */
#define KEYM_SERVER_MASTER_DIR "keym_master"
#define KEYM_SERVER_STORE_FILE "keym_store.bin"

#define KEYM_SERVER_VERSION "omkeymserver 1.0.0"
#define KEYM_SERVER_KEY_LEN 32u
#define KEYM_SERVER_NONCE_LEN 12u
#define KEYM_SERVER_TAG_LEN 16u
#define KEYM_SERVER_FORMAT 1u
/* Format byte, nonce and tag around the cipher text. */
#define KEYM_SERVER_OVERHEAD (1u + KEYM_SERVER_NONCE_LEN + KEYM_SERVER_TAG_LEN)
/* Registered key ids at most. */
#define KEYM_SERVER_MAX_KEYS 256u

#define KEYM_SERVER_OK 0u
#define KEYM_SERVER_FAIL 1u

/* Task main named in the boot list (found by name, the library's only export); returns only
 * when the bus ends. */
OMKEYMSERVER_API int VyraKeymTaskMain(OsTaskInfo *self);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_KEYM_SERVER_H */
