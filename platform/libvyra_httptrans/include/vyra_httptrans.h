/* HTTP and HTTPS transfers: synchronous requests, file downloads and file uploads over libcurl.
 *
 * Records are zeroed by the caller before they are filled; fields not named stay zero. Downloads
 * and uploads run on a thread of this library, which calls the progress callback any number of
 * times and the completion callback exactly once; the completion callback (or any later code)
 * releases the handle with vyra_http_release_handle or HTTPAPI_ReleaseHandle. */
#ifndef VYRA_HTTPTRANS_H
#define VYRA_HTTPTRANS_H

#include <stddef.h>
#include <stdint.h>

#include "libvyra_httptrans_export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Transfer results. The numbers are the ones callers tell apart: 107, 128, 135 and 152 are worth a
 * retry, 160 means the server's certificate was not accepted. */
#define HTTPTRANS_OK 0u
#define HTTPTRANS_E_PARAM 1u        /* missing or invalid argument or record field */
#define HTTPTRANS_E_NOMEM 2u        /* out of memory, or no thread could be started */
#define HTTPTRANS_E_URL 3u          /* malformed URL, or a scheme other than http and https */
#define HTTPTRANS_E_BUSY 4u         /* request still running, or too many running requests */
#define HTTPTRANS_E_HANDLE 5u       /* unknown or already released handle */
#define HTTPTRANS_E_FAILED 6u       /* any other transfer failure */
#define HTTPTRANS_E_CONNECT 7u      /* host not resolved or connection refused */
#define HTTPTRANS_E_FILE_READ 26u   /* the local file to upload cannot be read */
#define HTTPTRANS_E_FILE_WRITE 106u /* the local file of a download cannot be written */
#define HTTPTRANS_E_SEND 107u       /* sending failed */
#define HTTPTRANS_E_TOO_LARGE 63u  /* the response body passed the caller's bound, or a response
                                       header line the transfer's limit (100 KiB) */
#define HTTPTRANS_E_TIMEOUT 128u    /* connect, stall or total time-out */
#define HTTPTRANS_E_RECV 135u       /* receiving failed, connection reset */
#define HTTPTRANS_E_TLS 152u        /* TLS handshake failed for a reason other than the certificate */
#define HTTPTRANS_E_CERT 160u       /* server certificate not accepted (or no CA to check it with) */

/* Method codes of HttpSendParam. */
#define HTTPTRANS_METHOD_POST 0u   /* carries the body */
#define HTTPTRANS_METHOD_DELETE 1u
#define HTTPTRANS_METHOD_PUT 2u    /* carries the body */
#define HTTPTRANS_METHOD_GET 3u    /* sends none */

/* Upload modes of HttpUploadParam. */
#define HTTPTRANS_UPLOAD_FORM 0u /* multipart form: the form fields, then the file as part "file" */
#define HTTPTRANS_UPLOAD_RAW 2u  /* the file's bytes as the POST body, with the caller's headers */

/* tls_mode of HttpTlsParam. */
#define HTTPTRANS_TLS_NO_VERIFY 0u /* the server certificate is not checked */
#define HTTPTRANS_TLS_VERIFY 1u    /* checked against the CA path (and the CRL file when set) */
#define HTTPTRANS_TLS_PINNED 2u    /* the server certificate must be exactly the one of pinned_sha256;
                                      no CA, CRL or host name is consulted */
#define HTTPTRANS_TLS_VERIFY_SYSTEM 3u /* checked against the system's CA store and, when ca_cert_path
                                         names any, the given CAs too (and the CRL file when set) */
#define HTTPTRANS_PIN_LEN 32u      /* a SHA-256 fingerprint of the DER certificate */
#define HTTPTRANS_ADDRESS_LEN 64u  /* connect_address of HttpTlsParam, NUL included */

/* errCode of a verify callback: why the server certificate failed the check. */
#define HTTPTRANS_CERT_ERR_OTHER 1u       /* any other verification failure */
#define HTTPTRANS_CERT_ERR_REVOKED 2u     /* listed in the CRL */
#define HTTPTRANS_CERT_ERR_UNTRUSTED 3u   /* no trusted CA issued it (unknown issuer, self-signed chain) */
#define HTTPTRANS_CERT_ERR_EXPIRED 4u     /* validity (or the CRL's) ended */
#define HTTPTRANS_CERT_ERR_NOT_YET 5u     /* validity (or the CRL's) not begun */
#define HTTPTRANS_CERT_ERR_SIGNATURE 6u   /* a signature of the chain does not verify */

/* The response body a synchronous send takes when its caller sets no bound. */
#define HTTPTRANS_RECV_BODY_DEFAULT_MAX (1024u * 1024u)

/* Limits of the texts in the records. */
#define HTTPTRANS_HEADER_NAME_LEN 64u
#define HTTPTRANS_HEADER_VALUE_LEN 512u
#define HTTPTRANS_PATH_LEN 512u

/* A transfer handle; 0 is none. */
typedef uint32_t HttpHandle;

typedef struct HttpHeaderEntry {
    char name[HTTPTRANS_HEADER_NAME_LEN];   /* NUL-terminated */
    char value[HTTPTRANS_HEADER_VALUE_LEN]; /* NUL-terminated */
} HttpHeaderEntry;

/* A count followed by that many suites (TLS code point with 0x0300 in the upper half, e.g.
 * 0x0300C030). Only suites of the list are offered for TLS 1.2; unknown ones are skipped. */
typedef struct HttpCipherList {
    uint32_t count;
    uint32_t suites[];
} HttpCipherList;

/* Identity of a server certificate, as handed to a verify callback. further holds the SHA-256
 * fingerprint of the DER certificate as 64 lower-case hex digits. */
typedef struct LoginCertInfo {
    char commonName[256];
    char issuer[256];
    char serialNumber[128];
    char further[70];
    char notBefore[32];
    char notAfter[32];
} LoginCertInfo;

/* errCode is the verification error; returns 1 to accept the certificate. */
typedef int32_t (*HttpVerifyCallback)(uint32_t errCode, const LoginCertInfo *cert);

typedef struct HttpTlsParam {
    char ca_cert_path[HTTPTRANS_PATH_LEN];     /* CA directory (every certificate file in it) or file */
    char client_cert_path[HTTPTRANS_PATH_LEN]; /* not used */
    uint8_t pinned_sha256[HTTPTRANS_PIN_LEN];   /* HTTPTRANS_TLS_PINNED: the server certificate's SHA-256 */
    char connect_address[HTTPTRANS_ADDRESS_LEN]; /* IPv4 or IPv6 literal the connection goes to, the URL's
                                                   host staying the name the certificate must carry;
                                                   empty: the URL's host is looked up */
    uint32_t https_only;                        /* 1: a URL other than https:// is refused
                                                   (HTTPTRANS_E_URL); 0: http and https */
    uint8_t reserved[668];
    char crl_path[HTTPTRANS_PATH_LEN];         /* CRL file; empty: none */
    uint32_t tls_mode;                         /* HTTPTRANS_TLS_... */
    uint32_t verify_server_mode;               /* not used */
    char client_cert_id[256];                  /* not used */
    HttpVerifyCallback verify_callback;        /* asked about a certificate that failed the check; null: refused */
} HttpTlsParam;

/* One response header; names and values are NUL-terminated. */
typedef struct HttpRspHeader {
    char *name;
    char *value;
    struct HttpRspHeader *next;
} HttpRspHeader;

/* Handed to completion callbacks; valid only during the callback. */
typedef struct HttpRsp {
    uint32_t status;        /* HTTP status; 0 when no response was read */
    HttpRspHeader *headers; /* in the order received */
    char *body;             /* downloads: none; uploads: the response body (NUL after it) */
    uint32_t body_len;
} HttpRsp;

/* result: a transfer result above. rsp: null when no response was read. */
typedef void (*HttpCompletionCallback)(HttpHandle handle, uint32_t result, const HttpRsp *rsp, void *userData);
/* total: the expected size (0 while unknown); now: bytes moved so far. */
typedef void (*HttpProgressCallback)(HttpHandle handle, uint64_t total, uint64_t now, void *userData);

/* Settings of HTTPAPI_Init. */
typedef struct HttpInitParam {
    uint32_t reserved[3];
    uint32_t max_requests; /* running downloads and uploads at once; 0: 50 */
} HttpInitParam;

typedef struct HttpSendParam {
    const char *url;
    uint32_t method;               /* HTTPTRANS_METHOD_... */
    const char *body;
    uint32_t body_len;
    const HttpHeaderEntry *headers;
    uint32_t header_count;
    uint32_t recv_body_max;        /* bytes of response body taken at most; more fails the send with
                                      HTTPTRANS_E_TOO_LARGE; 0: HTTPTRANS_RECV_BODY_DEFAULT_MAX */
    uint32_t reserved1;            /* always 0 */
    const HttpTlsParam *tls;       /* null: checked against the system's CA store */
    const HttpCipherList *ciphers; /* null: the TLS library's defaults */
    uint32_t reserved2;
    uint32_t timeout1;             /* connect time-out, seconds; 0: 30 */
    uint32_t timeout2;             /* stall time-out (no byte moved), seconds; 0: 60 */
    char *recv_body;               /* out: NUL-terminated body (malloc; the caller frees it) or null */
    uint32_t status;               /* out: HTTP status */
    HttpRspHeader *rsp_headers;    /* out: response headers, one malloc block; the caller frees it */
    uint32_t total_timeout;        /* seconds the whole exchange may take (HTTPTRANS_E_TIMEOUT); 0: the
                                      connect time-out plus the stall time-out */
    uint8_t reserved3[372];
    HttpCompletionCallback callback; /* asynchronous send: called once with the answer (body with its
                                        length, not NUL-terminated); not used by the synchronous send */
    void *user_data;
} HttpSendParam;

/* A file download. */
typedef struct HttpTransferParam {
    const char *url;
    void *reserved0;
    const HttpTlsParam *tls;       /* null: checked against the system's CA store */
    const HttpCipherList *ciphers; /* null: the TLS library's defaults */
    const void *proxy;             /* not used: no proxy */
    uint32_t timeout1;             /* connect time-out, seconds; 0: 30 */
    uint32_t timeout2;             /* stall time-out (no byte moved), seconds; 0: 60 */
    const char *local_file;        /* the body is written here (through a temporary file beside it) */
    const HttpHeaderEntry *headers;
    uint32_t header_count;
    uint32_t max_body_kib;         /* the body is refused (HTTPTRANS_E_TOO_LARGE, no file) past this
                                      many KiB; 0: no bound */
    uint32_t total_timeout;        /* seconds the whole transfer may take (HTTPTRANS_E_TIMEOUT); 0: none */
    uint32_t reserved1;
    HttpCompletionCallback callback;
    HttpProgressCallback progress;
    void *user_data;
    uint32_t reserved2[102];
} HttpTransferParam;

/* One form field of a multipart upload. */
typedef struct HttpFormField {
    const char *name;
    const char *value;
} HttpFormField;

/* A file upload. */
typedef struct HttpUploadParam {
    const char *url;
    void *reserved0;
    const HttpTlsParam *tls;       /* null: checked against the system's CA store */
    const HttpCipherList *ciphers; /* null: the TLS library's defaults */
    const void *proxy;             /* not used: no proxy */
    uint32_t timeout1;             /* connect time-out, seconds; 0: 30 */
    uint32_t timeout2;             /* stall time-out (no byte moved), seconds; 0: 60 */
    const HttpFormField *form_fields;
    uint32_t form_field_count;
    const char *local_file;
    HttpCompletionCallback callback;
    HttpProgressCallback progress;
    void *user_data;
    uint8_t reserved1[388];
    uint32_t upload_mode;          /* HTTPTRANS_UPLOAD_... */
    const HttpHeaderEntry *headers;
    uint32_t header_count;
} HttpUploadParam;

/* Prepares the library (once; later calls only change the settings). param may be null. */
VYRA_HTTPTRANS_API int32_t HTTPAPI_Init(const HttpInitParam *param);
VYRA_HTTPTRANS_API int32_t vyra_http_init(void);
/* Takes the log settings of a service (level, size in KiB, directory). The library keeps no log
 * file of its own: its failures are its results. 0, or 1 for a missing directory. */
VYRA_HTTPTRANS_API int32_t vyra_http_setlog(uint32_t level, uint32_t size, const char *dir);

/* Sends one request and waits for its answer. 0 when a response was read (any status). */
VYRA_HTTPTRANS_API uint32_t vyra_http_syn_send(HttpSendParam *param);
/* Starts the same request on a thread of the library and returns at once (0 and the handle, or a
 * result). Everything the record names is copied, so the caller may free it at once; the
 * completion callback is required and is called exactly once. */
VYRA_HTTPTRANS_API uint32_t vyra_http_asyn_send(const HttpSendParam *param, HttpHandle *handle);

/* Start a transfer; 0 and *handle set when started, else a transfer result and no callback.
 * The record and everything it points to may be freed once the call returns. */
VYRA_HTTPTRANS_API uint32_t vyra_http_download_file(const HttpTransferParam *param, HttpHandle *handle);
VYRA_HTTPTRANS_API uint32_t vyra_http_upload_file(const HttpUploadParam *param, HttpHandle *handle);

/* Frees a finished transfer (allowed inside its completion callback). HTTPTRANS_E_BUSY while it
 * runs, HTTPTRANS_E_HANDLE for an unknown handle. */
VYRA_HTTPTRANS_API uint32_t vyra_http_release_handle(HttpHandle handle);
VYRA_HTTPTRANS_API uint32_t HTTPAPI_ReleaseHandle(HttpHandle handle);

#ifdef __cplusplus
}
#endif

#endif /* VYRA_HTTPTRANS_H */
