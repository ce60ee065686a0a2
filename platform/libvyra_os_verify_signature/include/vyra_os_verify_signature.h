/*
 * Signature check of the boot list.
 *
 * The boot list names the libraries the process loads and runs, so it is accepted only with a
 * valid detached signature: the file "<list>.sig" beside it ("os/bootfile.sig") holds the raw
 * signature over exactly the bytes the caller passes (the caller reads the list once and hands
 * over what it will parse; nothing is read again). Keys are Ed25519 or RSA; an RSA signature is
 * RSA-PSS with SHA-256 (salt length as the signer chose).
 *
 * Settings (environment of the process):
 *   VYRA_BOOT_PUBLIC_KEY      absolute path of the PEM public key. Default: the file
 *                             "bootfile_pub.pem" in the directory holding this library. The key
 *                             must not lie inside the configuration directory, which is writable
 *                             by the user: whoever can change the list there could replace the
 *                             key beside it.
 *   VYRA_BOOT_ALLOW_UNSIGNED  "1": developer setting; a list without a signature file is accepted
 *                             (and, when no key could be loaded, any list). Every such acceptance
 *                             is written to the local log at error level. A signature file that
 *                             is present is always checked when a key is loaded.
 *
 * Results: 0 when accepted, otherwise one of the OS_VERIFY_SIG_ERR_* codes. Every refusal and
 * every use of the developer setting is handed to the log function registered with
 * OsVerifySignatureRegLogFunc (the boot passes them on to the local log under the module
 * "OS_VERIFY_SIG"); without one they are written to standard error.
 *
 * The library stands on the C library, the kernel and OpenSSL alone.
 */
#ifndef VYRA_OS_VERIFY_SIGNATURE_H
#define VYRA_OS_VERIFY_SIGNATURE_H

#include <stdint.h>

#include "libvyra_os_verify_signature_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OS_VERIFY_SIG_KEY_ENV "VYRA_BOOT_PUBLIC_KEY"
#define OS_VERIFY_SIG_ALLOW_UNSIGNED_ENV "VYRA_BOOT_ALLOW_UNSIGNED"
/* Key file name looked for beside this library when the key setting is absent. */
#define OS_VERIFY_SIG_DEFAULT_KEY_NAME "bootfile_pub.pem"
/* Appended to the list's path to name its signature file. */
#define OS_VERIFY_SIG_SUFFIX ".sig"
/* Longest configuration directory handed to OsVerifySignatureInit. */
#define OS_VERIFY_SIG_CFG_PATH_MAX 256u
/* Longest signature file accepted (an RSA-8192 signature is 1024 bytes). */
#define OS_VERIFY_SIG_MAX_SIG_LEN 4096u

#define OS_VERIFY_SIG_OK 0u
/* Null or over-long argument, or a path whose length does not match pathSize. */
#define OS_VERIFY_SIG_ERR_PARAM 0x800A0001u
/* The public key is missing, unreadable, not absolute or not an Ed25519 or RSA public key. */
#define OS_VERIFY_SIG_ERR_NO_KEY 0x800A0002u
/* The public key lies inside the configuration directory. */
#define OS_VERIFY_SIG_ERR_KEY_PLACE 0x800A0003u
/* OsVerifySignature before a successful OsVerifySignatureInit. */
#define OS_VERIFY_SIG_ERR_NOT_INIT 0x800A0004u
/* The list has no signature file. */
#define OS_VERIFY_SIG_ERR_UNSIGNED 0x800A0005u
/* The signature does not match the content. */
#define OS_VERIFY_SIG_ERR_MISMATCH 0x800A0006u
/* The signature file cannot be read, is empty or is too long. */
#define OS_VERIFY_SIG_ERR_SIG_READ 0x800A0007u
/* The crypto library failed for another reason. */
#define OS_VERIFY_SIG_ERR_CRYPTO 0x800A0008u

/* Level of every line the check writes (the local log's error level). */
#define OS_VERIFY_SIG_LOG_ERROR 3u

/* Receives one log line: its level, the function and source line that wrote it, and its text. */
typedef void (*OsVerifySignatureLogFunc)(uint32_t level, const char *func, uint32_t line, const char *text);

/* Sets where the check's lines go; null sends them to standard error again. */
VYRA_OS_VERIFY_SIGNATURE_API void OsVerifySignatureRegLogFunc(OsVerifySignatureLogFunc fn);

/*
 * Loads the public key for the configuration directory cfgPath (its first pathLen characters,
 * 1 to 256). Called once before the list is read; a later call replaces the key.
 */
VYRA_OS_VERIFY_SIGNATURE_API uint32_t OsVerifySignatureInit(const char *cfgPath, uint32_t pathLen);

/*
 * Checks content (contentSize bytes) against the signature file "<path>.sig". pathSize is the
 * length of path with its NUL.
 */
VYRA_OS_VERIFY_SIGNATURE_API uint32_t OsVerifySignature(const char *path, uint32_t pathSize,
                                                        const void *content, uint32_t contentSize);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_OS_VERIFY_SIGNATURE_H */
