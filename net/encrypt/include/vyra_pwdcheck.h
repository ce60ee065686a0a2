/*
 * Password rules: a general rule (length and character classes), a stricter rule for a user's
 * own password, and two lists of weak passwords kept in XML files (the product list and an
 * imported list). Every message goes to the password-rule log hook (EncryptBlankPrint).
 *
 * The list files live under two roots, the configuration folder (product list
 * "<config>/om/weakpsw.xml") and the data folder (imported list "<data>/weakpsw/weakpsw.xml");
 * both default to the application's state folder and are set with VyraPwdCheckSetWeakPswRoots.
 */
#ifndef VYRA_PWDCHECK_H
#define VYRA_PWDCHECK_H

#include <stdint.h>

#include "libvyra_encrypt_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reasons of the checks. */
#define VYRA_PWD_TOO_SHORT 0u
#define VYRA_PWD_TOO_LONG 2u
#define VYRA_PWD_FEW_CLASSES 3u
#define VYRA_PWD_IS_USER_NAME 4u
#define VYRA_PWD_IS_USER_NAME_REVERSED 5u
#define VYRA_PWD_THREE_REPEATED 6u
#define VYRA_PWD_IN_WEAK_LIST 8u

#define VYRA_WEAK_PSW_MAX_LEN 32u

VYRA_ENCRYPT_API uint32_t VyraNormalPwdCheck(const char *password);
VYRA_ENCRYPT_API uint32_t VyraUserPwdCheck(const char *password, const char *userName, uint32_t limit,
                                           uint32_t *reason);
VYRA_ENCRYPT_API uint32_t VyraWeakListPwdCheck(const char *password, uint32_t *reason);
VYRA_ENCRYPT_API uint32_t VyraInitWeakPswList(const char *path);
VYRA_ENCRYPT_API uint32_t VyraPwdCheckImportWeakPswFile(const char *data, uint32_t length);
/* Sets the configuration and data roots of the list files (null keeps a root); 0 / 1. */
VYRA_ENCRYPT_API uint32_t VyraPwdCheckSetWeakPswRoots(const char *configRoot, const char *dataRoot);

#ifdef __cplusplus
}
#endif

#endif
