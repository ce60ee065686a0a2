/* A codec library for the loader's tests. Built several times: with an entry of the name
 * CODEC_ENTRY handing out a table, with an entry handing out no table (CODEC_NULL_TABLE), with
 * no entry at all (CODEC_ENTRY undefined), or with 31 entries JBX_K01_GetAddr..JBX_K31_GetAddr
 * (CODEC_MANY). Its destructor counts its unloads into the counter a test hands it. */
#include <stddef.h>
#include <stdint.h>

#include "acm_codec_ops.h"

static int *g_unloadCounter;

__attribute__((visibility("default"))) void TestCodecSetUnloadCounter(int *counter)
{
    g_unloadCounter = counter;
}

__attribute__((destructor)) static void TestCodecUnload(void)
{
    if (g_unloadCounter != NULL) {
        ++*g_unloadCounter;
    }
}

static int32_t GetDefaultParam(void *info)
{
    (void)info;
    return 0;
}

__attribute__((unused)) static AcmCodecOps g_ops = {.pGetDefaultParam = GetDefaultParam};

#define TEST_CODEC_ENTRY(name)                                                        \
    __attribute__((visibility("default"))) int32_t name(AcmCodecOps **ops)            \
    {                                                                                 \
        *ops = TEST_CODEC_TABLE;                                                      \
        return 0;                                                                     \
    }

#ifdef CODEC_NULL_TABLE
#define TEST_CODEC_TABLE NULL
#else
#define TEST_CODEC_TABLE (&g_ops)
#endif

#ifdef CODEC_ENTRY
TEST_CODEC_ENTRY(CODEC_ENTRY)
#endif

#ifdef CODEC_MANY
#define TEST_CODEC_TEN(d)                                                                       \
    TEST_CODEC_ENTRY(JBX_K##d##0_GetAddr) TEST_CODEC_ENTRY(JBX_K##d##1_GetAddr)                 \
    TEST_CODEC_ENTRY(JBX_K##d##2_GetAddr) TEST_CODEC_ENTRY(JBX_K##d##3_GetAddr)                 \
    TEST_CODEC_ENTRY(JBX_K##d##4_GetAddr) TEST_CODEC_ENTRY(JBX_K##d##5_GetAddr)                 \
    TEST_CODEC_ENTRY(JBX_K##d##6_GetAddr) TEST_CODEC_ENTRY(JBX_K##d##7_GetAddr)                 \
    TEST_CODEC_ENTRY(JBX_K##d##8_GetAddr) TEST_CODEC_ENTRY(JBX_K##d##9_GetAddr)
TEST_CODEC_TEN(0)
TEST_CODEC_TEN(1)
TEST_CODEC_TEN(2)
TEST_CODEC_TEN(3)
#endif
