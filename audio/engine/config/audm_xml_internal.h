// What the engine XML readers share: the side tables beside the configuration record, the value
// conventions of every section, and the section readers the dispatch calls.
#ifndef AUDM_XML_INTERNAL_H
#define AUDM_XML_INTERNAL_H

#include <cstdint>

#include "aud_hal_xml.h"
#include "audm_xml_apa.h"
#include "audm_xml_cfg.h"
#include "auds_queue.h"

namespace audm_xml {

struct SideTables {
    char custDir[AUDM_PATH_LEN];
    char modelDir[AUDM_PATH_LEN];
    char xmlPath[AUDM_PATH_LEN];
    char maecModel[AUDM_MAEC_MODEL_NUM][AUDM_PATH_LEN];
    char mosModel[AUDM_MOS_MODEL_NUM][AUDM_PATH_LEN];
};
SideTables &Side();
AudmXmlCfg &Cfg();

// Value conventions: a decimal (default when the text is missing or not a whole number), a
// flag (a decimal stored as 0 or 1), a float, and a bounded text copy that leaves the field
// unchanged when the text is missing or does not fit (false).
int32_t Dec(const char *text, int32_t def = 0);
uint8_t Flag(const char *text);
float Float(const char *text);
bool CopyText(char *dst, uint32_t size, const char *text);
int32_t NodeDec(AudXmlNode *node, int32_t def = 0);
int32_t AttrDec(AudXmlNode *node, const char *name, int32_t def = 0);
bool NameIs(AudXmlNode *node, const char *name);
uint32_t QueueIdByName(const char *name);

// The section readers of the dispatch table.
void ReadDevice(AudXmlNode *node);
void ReadOpsInfo(AudXmlNode *node);
void ReadDspCapacity(AudXmlNode *node);
void ReadTaskAffinity(AudXmlNode *node);
void ReadSlaveQueue(AudXmlNode *node);
void ReadCodec(AudXmlNode *node);
void ReadNetAdapt(AudXmlNode *node);
void ReadCpu0(AudXmlNode *node);
void ReadCpu1(AudXmlNode *node);
void ReadVolume(AudXmlNode *node);
void ReadKalman(AudXmlNode *node);
void ReadStereoMicSwitch(AudXmlNode *node);
void ReadBindCore(AudXmlNode *node);
void ReadMuteMode(AudXmlNode *node);
void ReadDnn(AudXmlNode *node);
void ReadSaveLog(AudXmlNode *node);
void ReadWaterMark(AudXmlNode *node);
void ReadAlgorithmCfg(AudXmlNode *node);
void ReadFagc(AudXmlNode *node);
void ReadAux(AudXmlNode *node);
// The voice-processing sections.
void ReadSdlocn(AudXmlNode *node);
void ReadBeamForm(AudXmlNode *node);
void ReadFence(AudXmlNode *node);
void ReadApa(AudXmlNode *node);
void ReadAiMix(AudXmlNode *node);
void ReadMixStrategy(AudXmlNode *node);
void ReadEqParam(AudXmlNode *node);
void ReadAoAns(AudXmlNode *node);
void ReadAoAnsEq(AudXmlNode *node);
// Empties what the voice-processing sections grew.
void ClearApaTables();

}  // namespace audm_xml

// The root check and the section dispatch of a parsed document: 0, or -1 for a null root or
// one not named "audiocfg".
int32_t AudmReadXmlRoot(AudXmlNode *root);
// Normalises a configuration directory into buf: trailing newlines removed, '\' made '/', a
// '/' appended when missing. False when the text is null or does not fit (buf unchanged).
bool AudmNormaliseCfgDir(char *buf, uint32_t size, const char *text);
// Puts the record and the side tables back to their state at load (tests read many files).
void AudmXmlClear();

#endif  // AUDM_XML_INTERNAL_H
