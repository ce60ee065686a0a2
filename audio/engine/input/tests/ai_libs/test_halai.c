/* A test input HAL: it records every command the engine gives it (with the first word of the
 * argument) and keeps the callback table it is handed, so a test can call the engine back as the
 * real library's capture threads do. Built once whole and once without its command entry. */
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "vyra_audio_hal_abi.h"

#define TEST_HAL_API __attribute__((visibility("default")))
#define TEST_HAL_MAX_CMDS 256

static pthread_mutex_t g_mu = PTHREAD_MUTEX_INITIALIZER;
static uint32_t g_cmds[TEST_HAL_MAX_CMDS];
static uint32_t g_words[TEST_HAL_MAX_CMDS];
static uint32_t g_count;
static uint32_t g_sco = 0xFFFFFFFFu;
static uint32_t g_registered;
static AiAdaptCallbackTable g_table;

#ifndef TEST_HAL_NO_CMD
TEST_HAL_API uint32_t AIAdaptCMDControl(uint32_t code, void *data)
{
    pthread_mutex_lock(&g_mu);
    if (g_count < TEST_HAL_MAX_CMDS) {
        uint32_t w = 0;
        if (data != NULL && code != 3u && code != 12u && code != 29u) {
            memcpy(&w, data, sizeof(w));
        }
        if (code == 29u && data != NULL) {
            /* the record's port type */
            memcpy(&w, (const uint8_t *)data + 4, sizeof(w));
        }
        g_cmds[g_count] = code;
        g_words[g_count] = w;
        g_count++;
    }
    pthread_mutex_unlock(&g_mu);
    return 0xF100u;
}
#endif

TEST_HAL_API uint32_t AiAdaptRegCallBackFunc(void *c0, void *c1, void *c2, void *c3, void *c4, void *c5, void *c6,
                                             void *c7, void *c8, void *c9, void *c10, void *c11, void *c12, void *c13,
                                             void *c14, void *c15, void *c16, void *c17, void *c18)
{
    void *slots[19] = {c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15, c16, c17, c18};
    pthread_mutex_lock(&g_mu);
    memcpy(&g_table, slots, sizeof(g_table));
    g_registered++;
    pthread_mutex_unlock(&g_mu);
    return 0;
}

TEST_HAL_API uint32_t AiAdaptSetScoSampleFunc(uint32_t flag)
{
    pthread_mutex_lock(&g_mu);
    g_sco = flag;
    pthread_mutex_unlock(&g_mu);
    return 0xF100u;
}

TEST_HAL_API uint32_t TestHalCmdCount(void)
{
    pthread_mutex_lock(&g_mu);
    uint32_t n = g_count;
    pthread_mutex_unlock(&g_mu);
    return n;
}

/* Command i and the first word of its argument: 0, or 1 beyond the count. */
TEST_HAL_API uint32_t TestHalCmdAt(uint32_t i, uint32_t *cmd, uint32_t *word)
{
    uint32_t ret = 1;
    pthread_mutex_lock(&g_mu);
    if (i < g_count) {
        *cmd = g_cmds[i];
        *word = g_words[i];
        ret = 0;
    }
    pthread_mutex_unlock(&g_mu);
    return ret;
}

TEST_HAL_API void TestHalReset(void)
{
    pthread_mutex_lock(&g_mu);
    g_count = 0;
    pthread_mutex_unlock(&g_mu);
}

TEST_HAL_API uint32_t TestHalSco(void)
{
    pthread_mutex_lock(&g_mu);
    uint32_t v = g_sco;
    pthread_mutex_unlock(&g_mu);
    return v;
}

/* The table the engine registered (zero before): copied out. */
TEST_HAL_API uint32_t TestHalTable(AiAdaptCallbackTable *out)
{
    pthread_mutex_lock(&g_mu);
    memcpy(out, &g_table, sizeof(*out));
    uint32_t n = g_registered;
    pthread_mutex_unlock(&g_mu);
    return n;
}
