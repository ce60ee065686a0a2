/*
 * Socket layer over transports: BSD-style calls in which a socket is a small integer id (0 to
 * 1023) owned by a transport that does the real work through a table of operations.
 *
 * Transports live in a registry of four places; the OS socket transport ("os_socket") holds
 * place 0 from load time on. The layer keeps its ids in a reference-counted handle map, emulates
 * select over its ids with the transport's own descriptor sets, keeps a per-thread last error
 * numbered like Linux errno values (1001: no mapping) and logs every call through a hook the
 * embedding program registers (levels: 0 trace, 1 arguments, 2 state changes, 3 warnings,
 * 4 failures, 5 success lines; lines below the threshold are dropped).
 *
 * Calls return what the BSD call returns (-1 for failure) and set the last error on failure.
 */
#ifndef VYRA_TSOCKET_H
#define VYRA_TSOCKET_H

#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include "libvyra_socket_export.h"

#ifdef __cplusplus
extern "C" {
#endif

#define TSOCKET_MAX_ID 1024          /* ids 0..1023 */
#define TSOCKET_TRANSPORT_PLACES 5   /* places 0..3 take transports, 4 stays empty */
#define TSOCKET_SD_TYPE_OS 0u        /* the OS socket transport */
#define TSOCKET_SD_TYPE_NONE 4u      /* type of a descriptor set no socket was added to */
#define TSOCKET_ERR_UNMAPPED 1001    /* a platform error without a mapping */
#define TSOCKET_LOG_LEVEL_OFF 6u     /* a threshold that lets no line pass */

/* Operations of a transport; empty slots are null. Descriptors are the transport's own. */
typedef struct TransportSocketOps {
    const char *name;
    const char *description;
    uint32_t type;
    int (*init)(void);
    int (*uninit)(void);
    int (*socket)(int domain, int type, int protocol, int tos);
    int (*connect)(int sd, const struct sockaddr *address, socklen_t length);
    int (*bind)(int sd, const struct sockaddr *address, socklen_t length);
    int (*listen)(int sd, int backlog);
    int (*accept)(int sd, struct sockaddr *address, socklen_t *length);
    int (*shutdown)(int sd, int how);
    int (*close)(int sd);
    ssize_t (*recv)(int sd, void *buffer, size_t length, int flags);
    ssize_t (*recvfrom)(int sd, void *buffer, size_t length, int flags, struct sockaddr *address,
                        socklen_t *addressLength);
    ssize_t (*send)(int sd, const void *data, size_t length, int flags);
    ssize_t (*sendto)(int sd, const void *data, size_t length, int flags, const struct sockaddr *address,
                      socklen_t addressLength);
    int (*ioctl)(int sd, long command, void *argument);
    int (*getsockname)(int sd, struct sockaddr *address, socklen_t *length);
    int (*getpeername)(int sd, struct sockaddr *address, socklen_t *length);
    int (*getrealsocket)(int sd, int *real);
    int (*getlasterrno)(void);
    int (*setsockopt)(int sd, int level, int option, const void *value, socklen_t length);
    int (*getsockopt)(int sd, int level, int option, void *value, socklen_t *length);
    int (*getsocketinvalid)(void);
    int (*fcntl)(int sd, int command, long argument);
} TransportSocketOps;

/* Descriptor sets of a transport; native sets are opaque to the layer. */
typedef struct TransportFdSetOps {
    const char *name;
    const char *description;
    uint32_t type;
    void (*fd_zero)(void *set);
    void (*fd_set)(int sd, void *set);
    void (*fd_clr)(int sd, void *set);
    int (*fd_isset)(int sd, void *set);
    void *(*fd_create)(void);
    void (*fd_destory)(void *set);
    int (*select)(int nfds, void *readSet, void *writeSet, void *exceptSet, struct timeval *timeout);
} TransportFdSetOps;

typedef struct TransportCtrlOps {
    const char *name;
    const char *description;
    int (*init)(void);
    int (*uninit)(void);
} TransportCtrlOps;

/* Descriptor set of the layer: id n is bit (n mod 32) of word (n / 32). */
typedef struct TsocketSdSet {
    uint32_t bits[TSOCKET_MAX_ID / 32];
    uint32_t type; /* transport type of the ids in the set; TSOCKET_SD_TYPE_NONE while empty */
} TsocketSdSet;

/* Options of tsocket_socket; null means sd_type 0 and tos 1. */
typedef struct TsocketOptions {
    int32_t sd_type;
    int32_t tos;
} TsocketOptions;

typedef struct TsocketLogLevel {
    const char *letter;
    uint32_t level;
} TsocketLogLevel;

#ifdef __cplusplus
static_assert(sizeof(TsocketSdSet) == 132, "TsocketSdSet size");
static_assert(sizeof(TsocketOptions) == 8, "TsocketOptions size");
#endif

/* Log hook: receives the finished line. */
typedef void (*TsocketLogFunc)(const char *line);
/* Event function of tsocket_ctrl_event_notify. */
typedef int (*TsocketEventFunc)(uint32_t event, void *argument1, void *argument2);
/* Called for every slot in use by tsocket_handlemap_output_all_handle. */
typedef void (*TsocketHandleFunc)(int id, void *data);
/* Called with every slot's data by tsocket_handlemap_uninit. */
typedef void (*TsocketHandleCloseFunc)(void *data);

typedef struct TsocketHandleMap TsocketHandleMap;

/* Seconds and microseconds (millisecond resolution) of the wall clock. */
typedef struct TsocketTime {
    int64_t sec;
    int64_t usec;
} TsocketTime;

/* Registry and the OS transport's tables. */
VYRA_SOCKET_API extern const TransportSocketOps *transport[TSOCKET_TRANSPORT_PLACES];
VYRA_SOCKET_API extern const TransportFdSetOps *transport_fd_set[TSOCKET_TRANSPORT_PLACES];
VYRA_SOCKET_API extern const TransportCtrlOps *tsocket_ctrl[TSOCKET_TRANSPORT_PLACES];
VYRA_SOCKET_API extern const TransportSocketOps transport_os_socket;
VYRA_SOCKET_API extern const TransportFdSetOps transport_fd_set_os;
VYRA_SOCKET_API extern const TransportCtrlOps ctrl_os;
VYRA_SOCKET_API extern const TsocketLogLevel tsocket_log_level[6];

/* Start, stop, configuration. */
VYRA_SOCKET_API int tsocket_init(void);
VYRA_SOCKET_API int tsocket_uninit(void);
VYRA_SOCKET_API int tsocket_uninit_force(void);
VYRA_SOCKET_API int tsocket_config(uint32_t word);

/* Socket calls. */
VYRA_SOCKET_API int tsocket_socket(int domain, int type, int protocol, const TsocketOptions *options);
VYRA_SOCKET_API int tsocket_connect(int id, const struct sockaddr *address, socklen_t length);
VYRA_SOCKET_API int tsocket_bind(int id, const struct sockaddr *address, socklen_t length);
VYRA_SOCKET_API int tsocket_listen(int id, int backlog);
VYRA_SOCKET_API int tsocket_accept(int id, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int tsocket_close(int id);
VYRA_SOCKET_API ssize_t tsocket_recv(int id, void *buffer, size_t length, int flags);
VYRA_SOCKET_API ssize_t tsocket_recvfrom(int id, void *buffer, size_t length, int flags, struct sockaddr *address,
                                         socklen_t *addressLength);
VYRA_SOCKET_API ssize_t tsocket_send(int id, const void *data, size_t length, int flags);
VYRA_SOCKET_API ssize_t tsocket_sendto(int id, const void *data, size_t length, int flags,
                                       const struct sockaddr *address, socklen_t addressLength);
VYRA_SOCKET_API int tsocket_shutdown(int id, int how);
VYRA_SOCKET_API int tsocket_ioctl(int id, long command, void *argument);
VYRA_SOCKET_API int tsocket_getsockname(int id, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int tsocket_getpeername(int id, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int tsocket_getrealsocket(int id, int *real);
VYRA_SOCKET_API int tsocket_getsocketettype(int id, uint32_t *sdType);
VYRA_SOCKET_API int tsocket_setsockopt(int id, int level, int option, const void *value, socklen_t length);
VYRA_SOCKET_API int tsocket_getsockopt(int id, int level, int option, void *value, socklen_t *length);
VYRA_SOCKET_API int tsocket_fcntl(int id, int command, ...);
VYRA_SOCKET_API int tsocket_debug_print_tsocket(int id);

/* Descriptor sets and select. */
VYRA_SOCKET_API void tsocket_fd_zero(TsocketSdSet *set);
VYRA_SOCKET_API void tsocket_fd_set(int id, TsocketSdSet *set);
VYRA_SOCKET_API int tsocket_fd_clr(int id, TsocketSdSet *set);
VYRA_SOCKET_API int tsocket_fd_isset(int id, const TsocketSdSet *set);
VYRA_SOCKET_API int tsocket_select(int nfds, TsocketSdSet *readSet, TsocketSdSet *writeSet, TsocketSdSet *exceptSet,
                                   struct timeval *timeout);

/* Last error (per thread) and the mapping tables. On this system the platform's socket errors
 * and errno values are already Linux-numbered: the *_from_* setters store them unchanged; the
 * tables are the mappings of the Windows error numbers and of the Windows C library's errno. */
VYRA_SOCKET_API int tsocket_getlasterror(void);
VYRA_SOCKET_API void tsocket_setlasterror(int error);
VYRA_SOCKET_API void tsocket_setlasterror_from_sys_error(void);
VYRA_SOCKET_API void tsocket_setlasterror_from_win32_error(void);
VYRA_SOCKET_API void tsocket_setlasterror_from_errno(void);
VYRA_SOCKET_API int tsocket_error_from_errno(int error);
VYRA_SOCKET_API int tsocket_error_from_win32_error(int error);
VYRA_SOCKET_API void tsocket_set_syserror(int error);
VYRA_SOCKET_API int tsocket_errno_init(void);
VYRA_SOCKET_API void tsocket_errno_uninit(void);

/* Handle map. */
VYRA_SOCKET_API TsocketHandleMap *tsocket_handlemap_init(size_t size);
VYRA_SOCKET_API void tsocket_handlemap_uninit(TsocketHandleMap *map, TsocketHandleCloseFunc close);
VYRA_SOCKET_API int tsocket_handlemap_malloc(TsocketHandleMap *map, void *data);
VYRA_SOCKET_API void *tsocket_handlemap_free(TsocketHandleMap *map, int id);
VYRA_SOCKET_API void *tsocket_handlemap_open_data(TsocketHandleMap *map, int id);
VYRA_SOCKET_API int tsocket_handlemap_close_data(TsocketHandleMap *map, int id);
VYRA_SOCKET_API void tsocket_handlemap_output_all_handle(TsocketHandleMap *map, TsocketHandleFunc func);

/* Registry, control tables, events. */
VYRA_SOCKET_API int transport_register_socket(const TransportSocketOps *ops, const TransportFdSetOps *fdSetOps,
                                              const TransportCtrlOps *ctrlOps);
VYRA_SOCKET_API int transport_unregister_socket(const char *name);
VYRA_SOCKET_API const TransportSocketOps *transport_get_socket_ops(uint32_t type);
VYRA_SOCKET_API const TransportFdSetOps *transport_get_fd_set_ops(uint32_t type);
VYRA_SOCKET_API int transport_init(void);
VYRA_SOCKET_API void transport_uninit(void);
VYRA_SOCKET_API int ctrl_init(void);
VYRA_SOCKET_API int ctrl_uninit(void);
VYRA_SOCKET_API int tsocket_register_event_func(TsocketEventFunc func);
VYRA_SOCKET_API int tsocket_ctrl_event_notify(uint32_t event, void *argument1, void *argument2);

/* OS socket transport operations. */
VYRA_SOCKET_API int os_socket_init(void);
VYRA_SOCKET_API int os_socket_uninit(void);
VYRA_SOCKET_API int os_socket(int domain, int type, int protocol, int tos);
VYRA_SOCKET_API int os_connect(int sd, const struct sockaddr *address, socklen_t length);
VYRA_SOCKET_API int os_bind(int sd, const struct sockaddr *address, socklen_t length);
VYRA_SOCKET_API int os_listen(int sd, int backlog);
VYRA_SOCKET_API int os_accept(int sd, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int os_close(int sd);
VYRA_SOCKET_API ssize_t os_recv(int sd, void *buffer, size_t length, int flags);
VYRA_SOCKET_API ssize_t os_recvfrom(int sd, void *buffer, size_t length, int flags, struct sockaddr *address,
                                    socklen_t *addressLength);
VYRA_SOCKET_API ssize_t os_send(int sd, const void *data, size_t length, int flags);
VYRA_SOCKET_API ssize_t os_sendto(int sd, const void *data, size_t length, int flags, const struct sockaddr *address,
                                  socklen_t addressLength);
VYRA_SOCKET_API int os_ioctl(int sd, long command, void *argument);
VYRA_SOCKET_API int os_getsockname(int sd, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int os_getpeername(int sd, struct sockaddr *address, socklen_t *length);
VYRA_SOCKET_API int os_getrealsocket(int sd, int *real);
VYRA_SOCKET_API int os_getlasterrno(void);
VYRA_SOCKET_API int os_setsockopt(int sd, int level, int option, const void *value, socklen_t length);
VYRA_SOCKET_API int os_getsockopt(int sd, int level, int option, void *value, socklen_t *length);
VYRA_SOCKET_API int os_getsocketinvalid(void);
VYRA_SOCKET_API int os_fcntl(int sd, int command, long argument);
VYRA_SOCKET_API void os_fd_zero(void *set);
VYRA_SOCKET_API void os_fd_set(int sd, void *set);
VYRA_SOCKET_API void os_fd_clr(int sd, void *set);
VYRA_SOCKET_API int os_fd_isset(int sd, void *set);
VYRA_SOCKET_API void *os_fd_create(void);
VYRA_SOCKET_API void os_fd_destory(void *set);
VYRA_SOCKET_API int os_select(int nfds, void *readSet, void *writeSet, void *exceptSet, struct timeval *timeout);
VYRA_SOCKET_API int os_ctrl_init(void);
VYRA_SOCKET_API int os_ctrl_uninit(void);

/* Log output and settings. */
VYRA_SOCKET_API void tsocket_log_output(uint32_t level, int line, const char *file, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
VYRA_SOCKET_API uint32_t tsocket_log_set_level(uint32_t level);
VYRA_SOCKET_API uint32_t tsocket_set_log_level(uint32_t level);
VYRA_SOCKET_API uint32_t tsocket_log_get_level(void);
VYRA_SOCKET_API uint32_t tsocket_get_log_level(void);
VYRA_SOCKET_API void tsocket_log_register_func(TsocketLogFunc func);
VYRA_SOCKET_API TsocketLogFunc tsocket_get_log_register_func(void);
VYRA_SOCKET_API void tsocket_register_log_output(TsocketLogFunc func);
VYRA_SOCKET_API TsocketLogFunc tsocket_get_register_log_output(void);
VYRA_SOCKET_API void tsocket_caas_log_register_func(TsocketLogFunc func);
VYRA_SOCKET_API void tsocket_register_caas_log_output(TsocketLogFunc func);
VYRA_SOCKET_API TsocketLogFunc tsocket_get_caas_log_register_func(void);
VYRA_SOCKET_API TsocketLogFunc tsocket_get_register_caas_log_output(void);

/* Portability helpers the layer is built from. */
VYRA_SOCKET_API void *tsocket_malloc(size_t size);
VYRA_SOCKET_API void tsocket_free(void *p);
VYRA_SOCKET_API void *tsocket_realloc(void *p, size_t oldSize, size_t newSize);
VYRA_SOCKET_API int tsocket_memcmp(const void *a, const void *b, size_t n);
VYRA_SOCKET_API size_t tsocket_strlen(const char *s);
VYRA_SOCKET_API int tsocket_strcmp(const char *a, const char *b);
VYRA_SOCKET_API int tsocket_strncmp(const char *a, const char *b, size_t n);
VYRA_SOCKET_API char *tsocket_strstr(const char *s, const char *pattern);
VYRA_SOCKET_API char *tsocket_strchr(const char *s, int c);
VYRA_SOCKET_API char *tsocket_strrchr(const char *s, int c);
VYRA_SOCKET_API int tsocket_atoi(const char *s);
VYRA_SOCKET_API int tsocket_strricmp(const char *s, const char *suffix);
VYRA_SOCKET_API char *tsocket_strdup(const char *s);
VYRA_SOCKET_API char *tsocket_strndup(const char *s, size_t n);
VYRA_SOCKET_API int tsocket_inet_pton(int af, const char *text, void *out);
VYRA_SOCKET_API int tsocket_int_abs(int v);
VYRA_SOCKET_API void *tsocket_mutex_create(void);
VYRA_SOCKET_API int tsocket_mutex_lock(void *mutex);
VYRA_SOCKET_API int tsocket_mutex_unlock(void *mutex);
VYRA_SOCKET_API void tsocket_mutex_destroy(void **mutex);
VYRA_SOCKET_API void *tsocket_sem_create(uint32_t initial);
VYRA_SOCKET_API void tsocket_sem_destroy(void **sem);
VYRA_SOCKET_API int tsocket_sem_p(void *sem);
VYRA_SOCKET_API int tsocket_sem_v(void *sem);
VYRA_SOCKET_API int tsocket_pthread_create(void *(*entry)(void *), void *argument);
VYRA_SOCKET_API int tsocket_get_pthread_id(void);
VYRA_SOCKET_API void tsocket_sleepms(uint32_t ms);
VYRA_SOCKET_API void tsocket_gettime(TsocketTime *out);
VYRA_SOCKET_API void tsocket_debug_sockaddr(const struct sockaddr *address, socklen_t length);
VYRA_SOCKET_API int tsocket_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
VYRA_SOCKET_API void *tsocket_opendir(const char *path);
VYRA_SOCKET_API int tsocket_closedir(void *dir);
VYRA_SOCKET_API void *tsocket_readdir(void *dir);
/* Logs the failed check and stops the process at once (the crash handler records it). */
VYRA_SOCKET_API void tsocket_assert_in(const char *check, const char *file, int line);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_TSOCKET_H */
