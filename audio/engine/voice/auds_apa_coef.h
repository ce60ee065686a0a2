/*
 * The echo-canceller coefficient store: each configured echo channel's coefficient image (its
 * delay and two coefficient sets, the coefficient area of its apa item) moves between the voice
 * library and the item, and between the item and the file "maecinfo" of the custom
 * configuration directory, which is read back at start-up.
 *
 * File: no header; per configured apa item in configuration order, the u32 delay
 * (little-endian) and the two sets, AUDM_APA_COEF_AREA_LEN bytes per item. A file of any other
 * size than items x AUDM_APA_COEF_AREA_LEN is ignored. The file is replaced atomically (written
 * beside it, then renamed over it).
 *
 * Threads: load, fetch and the save check run on the voice-processing task AUDMAEC (load and
 * fetch also on the frequency-shift worker); the save runs on the control task AUDCTRL. The
 * coefficient lock is held while the library writes the images and while the saver copies them.
 */
#ifndef AUDS_APA_COEF_H
#define AUDS_APA_COEF_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define AUDS_APA_MAEC_FILE "maecinfo"
#define AUDS_APA_MAEC_PATH_LEN 256u
#define AUDS_APA_SAVE_PERIOD_MS 300000u

/* "<dir>/maecinfo" into buffer (AUDS_APA_MAEC_PATH_LEN bytes): 0, or -1 when it does not fit. */
int32_t AudFormatMaecInfoPath(char *buffer, const char *dir);
/* Creates the custom directory (mode 0700) when missing and fills the items' images from a valid
 * file: 0, or 1 when the directory cannot be made. */
uint32_t AudReadApaParams(void);
/* Hands the images of the first channels active echo channels to the library (command 22): 0,
 * or -1 without an instance. */
int32_t AudApaLoadCoef(uint32_t channels, uint32_t references);
/* Reads the images back from the library (command 21) and, when it gave them, the delay into
 * each active channel: 0; -1 without an instance; 1 when the library refused (nothing changed). */
int32_t AudApaFetchCoef(uint32_t channels, uint32_t references);
/* Every 300 s of the monotonic clock, or at the first check after a forced save, and not while
 * a frequency-shift check runs: fetches the images and asks AUDCTRL to save them
 * (SAVE_FIR_PARAM). 0, or -1 without an instance. */
int32_t AudApaCoefSaveCheck(void);
void AudApaForceCoefSave(void);
/* AUDCTRL's SAVE_FIR_PARAM: writes every item's image to the file. */
void AudSaveApaParams(void);

/* The frequency-shift check's state: non-zero while a check runs. The frequency-shift module
 * registers it; without one the check counts as idle. */
typedef uint32_t (*AudApaShiftBusyFunc)(void);
void AudApaSetShiftBusySource(AudApaShiftBusyFunc fn);

#ifdef __cplusplus
}
#endif

#endif /* AUDS_APA_COEF_H */
