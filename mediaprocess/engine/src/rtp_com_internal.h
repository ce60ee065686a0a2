// Seams of the instance registry for its tests.
#ifndef RTP_COM_INTERNAL_H
#define RTP_COM_INTERNAL_H

// Frees every slot (without destructors) and empties the history.
void RtpComResetForTest();

#endif
