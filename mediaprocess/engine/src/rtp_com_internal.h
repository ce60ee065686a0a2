// Seams of the instance registry for its tests.
#ifndef RTP_COM_INTERNAL_H
#define RTP_COM_INTERNAL_H

// Ends every live instance (its destructor runs, whatever its references) and empties the
// history.
void RtpComResetForTest();

#endif
