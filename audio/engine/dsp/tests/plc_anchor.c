/* spandsp's packet-loss concealment on a raw 16-bit mono file, frame by frame, as the anchor of
 * the concealment tests: plc_anchor <in.raw> <out.raw> <frame samples> <pattern of 0/1 per frame>.
 * A process of its own, built without the sanitizers: spandsp's fill-in copies between
 * overlapping ranges, which the address sanitizer stops. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <spandsp/telephony.h>
#include <spandsp/plc.h>

int main(int argc, char **argv)
{
    if (argc != 5) {
        return 2;
    }
    FILE *in = fopen(argv[1], "rb");
    FILE *out = fopen(argv[2], "wb");
    int n = atoi(argv[3]);
    const char *pattern = argv[4];
    if (in == NULL || out == NULL || n <= 0 || n > 4096) {
        return 2;
    }
    plc_state_t *plc = plc_init(NULL);
    int16_t frame[4096];
    size_t f = 0;
    while (fread(frame, sizeof(int16_t), (size_t)n, in) == (size_t)n) {
        if (f < strlen(pattern) && pattern[f] == '1') {
            plc_fillin(plc, frame, n);
        } else {
            plc_rx(plc, frame, n);
        }
        if (fwrite(frame, sizeof(int16_t), (size_t)n, out) != (size_t)n) {
            return 3;
        }
        ++f;
    }
    plc_free(plc);
    fclose(in);
    return fclose(out) == 0 ? 0 : 3;
}
