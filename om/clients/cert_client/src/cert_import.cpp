// Imports: certificate, key and password packed into one request (inline or through a
// shared block made by the service), and the import by file paths.
#include <stdlib.h>
#include <cstring>
#include <string.h>

#include "boundsafe.h"
#include "cert_client_internal.h"

namespace {

constexpr uint32_t kImportParamNum = 8u;
constexpr uint32_t kImportByPathParamNum = 3u;

bool HasKey(const CertImportInfo *info)
{
    return info->key != nullptr && info->keyLen != 0u;
}

bool HasPwd(const CertImportInfo *info)
{
    return info->keyPwd != nullptr && info->pwdLen != 0u;
}

bool HasName(const CertImportInfo *info)
{
    return info->name != nullptr && info->nameLen != 0u;
}

bool HasTypes(const CertImportInfo *info)
{
    return info->srvTypes != nullptr && info->typeNum != 0u;
}

// The caller's secrets are zeroed once the import is done with them, whatever the outcome.
void WipeSecrets(CertImportInfo *info)
{
    if (info == nullptr) {
        return;
    }
    if (info->key != nullptr) {
        cert::Wipe(info->key, info->keyLen);
    }
    if (info->keyPwd != nullptr) {
        cert::Wipe(info->keyPwd, info->pwdLen);
    }
}

uint32_t CheckImportInput(const CertFileTypeInfo *type, const CertImportInfo *info)
{
    if (type == nullptr || info == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "input cert type is null");
        return CERT_ERR_INPUT;
    }
    if (type->certFileType >= CERT_FILE_TYPE_CRL) {
        CERT_LOG(CERT_LOG_ERROR, "input cert type is error: %u", type->certFileType);
        return CERT_ERR_INPUT;
    }
    if (info->fileBuf == nullptr || info->fileBufLen == 0u) {
        CERT_LOG(CERT_LOG_ERROR, "input NULL cert file");
        return CERT_ERR_INPUT;
    }
    if (type->certFileType == CERT_FILE_TYPE_SERVER) {
        if (!HasKey(info)) {
            CERT_LOG(CERT_LOG_ERROR, "srv cert file key empty:%u", info->keyLen);
            return CERT_ERR_INPUT;
        }
        if (!HasPwd(info) || info->typeNum > CERT_TYPE_NUM_MAX) {
            CERT_LOG(CERT_LOG_ERROR, "srv cert file key pwd empty");
            return CERT_ERR_INPUT;
        }
    }
    // A length without its bytes, or more type words than a record holds, cannot be packed.
    if ((info->key == nullptr && info->keyLen != 0u) || (info->keyPwd == nullptr && info->pwdLen != 0u) ||
        (info->name == nullptr && info->nameLen != 0u) || (info->srvTypes == nullptr && info->typeNum != 0u) ||
        info->typeNum > CERT_TYPE_NUM_MAX) {
        CERT_LOG(CERT_LOG_ERROR, "input cert info is error");
        return CERT_ERR_INPUT;
    }
    if (info->fileBufLen > CERT_BUF_MAX_LEN || info->keyLen > CERT_BUF_MAX_LEN) {
        CERT_LOG(CERT_LOG_ERROR, "cert file len:%u|%u|%u longer max len:0x%x", info->fileBufLen, info->keyLen,
                 info->pwdLen, CERT_BUF_MAX_LEN);
        return CERT_ERR_FILE_LEN;
    }
    if (info->nameLen > CERT_IMPORT_NAME_MAX) {
        return CERT_ERR_NAME_LEN;
    }
    if (HasPwd(info) && (info->pwdLen < CERT_PWD_MIN_LEN || info->pwdLen > CERT_PWD_MAX_LEN)) {
        CERT_LOG(CERT_LOG_ERROR, "cert pwd len not match:%u-%u", CERT_PWD_MIN_LEN, CERT_PWD_MAX_LEN);
        return CERT_ERR_PWD_LEN;
    }
    return CERT_OK;
}

uint64_t PackedSize(const CertImportInfo *info)
{
    uint64_t size = static_cast<uint64_t>(info->nameLen) + info->fileBufLen + info->keyLen + info->pwdLen + 4u;
    if (HasTypes(info)) {
        size += static_cast<uint64_t>(info->typeNum) * sizeof(uint32_t);
    }
    return size;
}

// Appends len bytes and, when withNul, a NUL; false when the buffer is too small.
bool Append(uint8_t *buf, uint32_t bufLen, uint32_t &pos, const void *src, uint32_t len, bool withNul)
{
    uint32_t need = len + (withNul ? 1u : 0u);
    errno_t err = memcpy_s(buf + pos, bufLen - pos, src, len);
    if (err != EOK || bufLen - pos < need) {
        CERT_LOG(CERT_LOG_ERROR, "cpy import info fail:%d,cpyLen:%u,dataMaxLen:%u", err, len, bufLen - pos);
        return false;
    }
    pos += len;
    if (withNul) {
        buf[pos++] = '\0';
    }
    return true;
}

// Packs name, certificate, key and password (each with a NUL) and the type words.
bool CertPackImportMsg(const CertImportInfo *info, uint8_t *buf, uint32_t bufLen, uint32_t packedSize)
{
    if (bufLen < packedSize) {
        CERT_LOG(CERT_LOG_ERROR, "dataLen:%u not enougth", bufLen);
        return false;
    }
    uint32_t pos = 0;
    bool ok = true;
    if (HasName(info)) {
        ok = Append(buf, bufLen, pos, info->name, info->nameLen, true);
    }
    ok = ok && Append(buf, bufLen, pos, info->fileBuf, info->fileBufLen, true);
    if (ok && HasKey(info)) {
        ok = Append(buf, bufLen, pos, info->key, info->keyLen, true);
    }
    if (ok && HasPwd(info)) {
        ok = Append(buf, bufLen, pos, info->keyPwd, info->pwdLen, true);
    }
    if (ok && HasTypes(info)) {
        ok = Append(buf, bufLen, pos, info->srvTypes, info->typeNum * static_cast<uint32_t>(sizeof(uint32_t)),
                    false);
    }
    return ok;
}

void FillImportParams(const CertFileTypeInfo *type, const CertImportInfo *info, uint32_t transfer,
                      uint32_t params[kImportParamNum])
{
    params[0] = transfer;
    params[1] = type->certFileType;
    params[2] = type->platform;
    params[3] = HasName(info) ? info->nameLen : 0u;
    params[4] = info->fileBufLen;
    params[5] = HasKey(info) ? info->keyLen : 0u;
    params[6] = HasPwd(info) ? info->pwdLen : 0u;
    params[7] = HasTypes(info) ? info->typeNum : 0u;
}

uint32_t ImportReply(const cert::RspHolder &rsp, uint32_t sendRet, bool viaShm)
{
    uint32_t result = 0;
    if (sendRet != OS_MSG_OK) {
        CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
        return CERT_ERR_FAIL;
    }
    if (CertGetRspSize(rsp.Data(), rsp.Len(), &result) != 0u) {
        CERT_LOG(CERT_LOG_ERROR, "rsp data null");
        return CERT_ERR_FAIL;
    }
    if (viaShm) {
        CERT_LOG(CERT_LOG_INFO, "import shm ret %u", result);
    } else {
        CERT_LOG(CERT_LOG_INFO, "import ret %u", result);
    }
    return result;
}

uint32_t ImportInline(const CertFileTypeInfo *type, const CertImportInfo *info, uint32_t packedSize)
{
    uint8_t *buf = static_cast<uint8_t *>(calloc(1, packedSize));
    if (buf == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "import: malloc fail");
        return CERT_ERR_FAIL;
    }
    uint32_t ret = CERT_ERR_FAIL;
    if (!CertPackImportMsg(info, buf, packedSize, packedSize)) {
        CERT_LOG(CERT_LOG_ERROR, "pack import msg fail");
    } else {
        uint32_t params[kImportParamNum];
        FillImportParams(type, info, 0u, params);
        cert::RspHolder rsp;
        uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_IMPORT, buf, packedSize, params, kImportParamNum,
                                                  rsp.Slot());
        ret = ImportReply(rsp, sendRet, false);
    }
    cert::Wipe(buf, packedSize);
    free(buf);
    return ret;
}

uint32_t ImportViaShm(const CertFileTypeInfo *type, const CertImportInfo *info, uint32_t packedSize)
{
    cert::ServerShm shm;
    if (!shm.Open(CERT_SHM_IMPORT_PREFIX, packedSize + 1u)) {
        return CERT_ERR_FAIL;
    }
    if (!CertPackImportMsg(info, shm.Addr(), shm.Size(), packedSize)) {
        CERT_LOG(CERT_LOG_ERROR, "pack import msg fail");
        return CERT_ERR_FAIL; // shm's end zeroes and releases the block
    }
    uint32_t params[kImportParamNum];
    FillImportParams(type, info, 1u, params);
    cert::RspHolder rsp;
    uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_IMPORT, shm.Name(), shm.NameSize(), params, kImportParamNum,
                                              rsp.Slot());
    return ImportReply(rsp, sendRet, true);
}

} // namespace

extern "C" {

uint32_t VyraOmCertImport(const CertFileTypeInfo *type, CertImportInfo *info)
{
    uint32_t ret = CheckImportInput(type, info);
    if (ret != CERT_OK) {
        CERT_LOG(CERT_LOG_ERROR, "error input, ret %u", ret);
        WipeSecrets(info);
        return ret;
    }
    uint64_t packed = PackedSize(info);
    if (packed <= CERT_INLINE_MAX_LEN) {
        ret = ImportInline(type, info, static_cast<uint32_t>(packed));
    } else {
        ret = ImportViaShm(type, info, static_cast<uint32_t>(packed));
    }
    WipeSecrets(info);
    return ret;
}

uint32_t VyraOmCertImportByPath(const CertFileTypeInfo *type, const CertFilePathInfo *path)
{
    uint32_t ret = CERT_OK;
    if (type == nullptr || path == nullptr) {
        CERT_LOG(CERT_LOG_ERROR, "input cert type is null");
        ret = CERT_ERR_INPUT;
    } else if (type->certFileType > CERT_FILE_TYPE_CRL) {
        CERT_LOG(CERT_LOG_ERROR, "input cert type is error: %u", type->certFileType);
        ret = CERT_ERR_INPUT;
    } else if (path->certFileName[0] == '\0') {
        CERT_LOG(CERT_LOG_ERROR, "input NULL cert file");
        ret = CERT_ERR_INPUT;
    } else if (type->certFileType == CERT_FILE_TYPE_SERVER && path->keyFileName[0] == '\0') {
        CERT_LOG(CERT_LOG_ERROR, "srv cert file key empty");
        ret = CERT_ERR_INPUT;
    } else if (type->certFileType == CERT_FILE_TYPE_SERVER &&
               (path->keyPwd[0] == '\0' || type->typeNum > CERT_TYPE_NUM_MAX)) {
        CERT_LOG(CERT_LOG_ERROR, "srv cert file key pwd empty");
        ret = CERT_ERR_INPUT;
    } else {
        size_t pwdLen = strnlen(path->keyPwd, sizeof(path->keyPwd));
        if (pwdLen != 0u && (pwdLen < CERT_PWD_MIN_LEN || pwdLen > CERT_PWD_MAX_LEN)) {
            CERT_LOG(CERT_LOG_ERROR, "cert pwd len not match:%u-%u", CERT_PWD_MIN_LEN, CERT_PWD_MAX_LEN);
            ret = CERT_ERR_PWD_LEN;
        }
    }
    if (ret != CERT_OK) {
        CERT_LOG(CERT_LOG_ERROR, "error input, ret %u", ret);
        return ret;
    }
    uint8_t data[CERT_IMPORT_PATH_DATA_LEN];
    errno_t err = memcpy_s(data, sizeof(data), path, sizeof(*path));
    if (err == EOK) {
        err = memcpy_s(data + sizeof(*path), sizeof(data) - sizeof(*path), type->srvTypes, sizeof(type->srvTypes));
    }
    if (err != EOK) {
        CERT_LOG(CERT_LOG_ERROR, "cpy import info fail:%d,cpyLen:%u", err, CERT_IMPORT_PATH_DATA_LEN);
        CERT_LOG(CERT_LOG_ERROR, "pack import data fail");
        cert::Wipe(data, sizeof(data));
        return CERT_ERR_FAIL;
    }
    uint32_t params[kImportByPathParamNum] = {type->certFileType, type->platform, type->typeNum};
    uint32_t result = CERT_ERR_FAIL;
    {
        cert::RspHolder rsp;
        uint32_t sendRet = CertSynSendMsgtoServer(CERT_MSG_IMPORT_BY_PATH, data, sizeof(data), params,
                                                  kImportByPathParamNum, rsp.Slot());
        // The request copy held the key password.
        cert::Wipe(data, sizeof(data));
        if (sendRet != OS_MSG_OK) {
            CERT_LOG(CERT_LOG_ERROR, "OsMsgSynSend fail:0x%x", sendRet);
        } else if (CertGetRspSize(rsp.Data(), rsp.Len(), &result) != 0u) {
            CERT_LOG(CERT_LOG_ERROR, "rsp data null");
            result = CERT_ERR_FAIL;
        } else {
            CERT_LOG(CERT_LOG_INFO, "import ret %u", result);
        }
    }
    return result;
}

} // extern "C"
