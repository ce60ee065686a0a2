"""The voice-activity network's weights: shapes, the hand-built energy network and the C table
writer. Pure Python so the committed tables can be rebuilt anywhere with `python3 make_tables.py`.

The network is built, not trained: the input layer measures 16 log-spaced bands of the speech
range at four gains (a compressive, log-like level code); the first GRU smooths those levels
lightly; the second GRU keeps, per level, a fast copy (even neurons) and a slow floor tracker
(odd neurons) that rises slowly and falls quickly; the frame convolution takes fast minus floor
less a margin; the output layer maps the mean excess to a speech probability (output 1).
"""

import math
import re
import struct

BINS = 257
DENSE = 128
GRU = 128
POS = 63
OUT = 4
FEATURES = 64
BANDS = 16
GAINS = (0.08, 0.4, 2.0, 10.0)
FIRST_BIN = 6     # about 190 Hz
LAST_BIN = 128    # 4 kHz

# Tuning (see README for the measured figures these gave).
PARAMS = {
    "smooth_z_bias": 1.0,     # first GRU: z = sigmoid(bias) ~ 0.73
    "expand": 1.5,            # second GRU candidate gain
    "floor_z_bias": 3.0,      # floor tracker: z ~ 0.95 when level equals floor
    "floor_slope": 3.0,       # how fast z leaves that value with the level's distance
    "margin": 0.01,           # convolution: excess over the floor below this counts nothing
    "out_gain": 150.0,
    "out_bias": -1.8,
    "level_gain": 8.0,
    "level_bias": -2.0,
    "tilt": 0.0,              # output weight of band b grows by tilt * b / 15
    "gain_mask": 12,          # which of the four gain levels the output counts (bit per level)
}


def band_edges():
    edges = []
    ratio = (LAST_BIN / FIRST_BIN) ** (1.0 / BANDS)
    for b in range(BANDS + 1):
        edges.append(int(round(FIRST_BIN * ratio ** b)))
    for b in range(1, BANDS + 1):
        if edges[b] <= edges[b - 1]:
            edges[b] = edges[b - 1] + 1
    return edges


def zeros(n):
    return [0.0] * n


def build_model(params=None):
    p = dict(PARAMS)
    if params:
        p.update(params)
    edges = band_edges()
    # Input dense: weights[j * DENSE + i].
    in_w = zeros(BINS * DENSE)
    in_b = zeros(DENSE)
    for m in range(FEATURES):
        band, level = divmod(m, len(GAINS))
        lo, hi = edges[band], edges[band + 1]
        for j in range(lo, hi):
            in_w[j * DENSE + m] = GAINS[level] / (hi - lo)
    # GRU blocks: reset 0, update 1, candidate 2; weights[j * 3N + g * N + i].
    n3 = 3 * GRU

    def gru():
        return {"ib": zeros(n3), "rb": zeros(n3), "iw": zeros(DENSE * n3), "rw": zeros(GRU * n3)}

    g1 = gru()
    for m in range(FEATURES):
        g1["ib"][0 * GRU + m] = 8.0
        g1["ib"][1 * GRU + m] = p["smooth_z_bias"]
        g1["iw"][m * n3 + 2 * GRU + m] = 1.0
    g2 = gru()
    for m in range(FEATURES - 1):
        fast, slow = 2 * m, 2 * m + 1
        for i in (fast, slow):
            g2["ib"][0 * GRU + i] = 8.0
            g2["iw"][m * n3 + 2 * GRU + i] = p["expand"]
        g2["ib"][1 * GRU + fast] = -8.0
        g2["ib"][1 * GRU + slow] = p["floor_z_bias"]
        g2["rw"][fast * n3 + 1 * GRU + slow] = p["floor_slope"]
        g2["rw"][slow * n3 + 1 * GRU + slow] = -p["floor_slope"]
    conv = {
        "a": [[0.0, 0.0, 0.0], [0.0, 0.0, 0.0]],
        "b": [[1.0, -1.0, 0.0], [1.0, 0.0, 0.0]],
        "bias": [-p["margin"], 0.0],
        "scale": [1.0, 1.0],
        "offset": [0.0, 0.0],
    }
    # Output dense over the flattened (y0[k], y1[k]) pairs: weights[j * OUT + i].
    out_w = zeros(2 * POS * OUT)
    out_b = [p["level_bias"], p["out_bias"], -p["out_bias"], 0.0]
    weights = []
    for k in range(POS):
        band, level = divmod(k, len(GAINS))
        on = (p["gain_mask"] >> level) & 1
        weights.append(on * (1.0 + p["tilt"] * band / (BANDS - 1)))
    total = sum(weights)
    for k in range(POS):
        out_w[(2 * k + 1) * OUT + 0] = p["level_gain"] / POS
        out_w[(2 * k + 0) * OUT + 1] = p["out_gain"] * weights[k] / total
        out_w[(2 * k + 0) * OUT + 2] = -p["out_gain"] * weights[k] / total
    return {"in_w": in_w, "in_b": in_b, "g1": g1, "g2": g2, "conv": conv, "out_w": out_w, "out_b": out_b}


def _fmt(v):
    if v == 0.0:
        return "0"
    s = repr(float(v))
    return s + "f" if ("." in s or "e" in s) else s + ".0f"


def _fmt32(v):
    """The shortest text that reads back as the same 32-bit float."""
    f = struct.unpack("<f", struct.pack("<f", v))[0]
    if f == 0.0:
        return "0"
    for digits in range(1, 10):
        s = "%.*g" % (digits, f)
        if struct.unpack("<f", struct.pack("<f", float(s)))[0] == f:
            break
    return s + "f" if ("." in s or "e" in s) else s + ".0f"


def _array(name, values, fmt=_fmt):
    lines = ["const float %s[%d] = {" % (name, len(values))]
    row = []
    for v in values:
        row.append(fmt(v))
        if len(row) == 16:
            lines.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        lines.append("    " + ", ".join(row) + ",")
    lines.append("};")
    return "\n".join(lines)


def write_cpp(model, path, trained=None):
    """Writes the tables; trained: the arguments of the training run that made model, or None for
    the hand-built network (then every value is written as the double it was built as)."""
    c = model["conv"]
    fmt = _fmt if trained is None else _fmt32
    if trained is None:
        head = ["// Generated by tools/vad_train/make_tables.py; do not edit. The voice-activity network's",
                "// weights: a hand-built band-energy network (see tools/vad_train/README.md)."]
    else:
        head = ["// Generated by tools/vad_train/train.py %s; do not edit. The voice-activity" % trained,
                "// network's weights, trained on synthetic speech (see tools/vad_train/README.md)."]
    parts = head + [
        '#include "vad_internal.h"',
        "",
        "namespace {",
        "",
        _array("kInputBias", model["in_b"], fmt),
        _array("kInputWeights", model["in_w"], fmt),
    ]
    for tag, g in (("Gru1", model["g1"]), ("Gru2", model["g2"])):
        parts += [_array("k%sInputBias" % tag, g["ib"], fmt), _array("k%sRecurrentBias" % tag, g["rb"], fmt),
                  _array("k%sInputWeights" % tag, g["iw"], fmt), _array("k%sRecurrentWeights" % tag, g["rw"], fmt)]
    parts += [_array("kOutputBias", model["out_b"], fmt), _array("kOutputWeights", model["out_w"], fmt)]

    def pair(v):
        return "{" + ", ".join(fmt(x) for x in v) + "}"

    parts += [
        "const VadDenseLayer kInputDense = {kInputBias, kInputWeights, 257, 128, kVadActTanh};",
        "const VadGruLayer kGru1 = {kGru1InputBias, kGru1RecurrentBias, kGru1InputWeights, kGru1RecurrentWeights,",
        "                           128, 128, kVadActTanh};",
        "const VadGruLayer kGru2 = {kGru2InputBias, kGru2RecurrentBias, kGru2InputWeights, kGru2RecurrentWeights,",
        "                           128, 128, kVadActTanh};",
        "const VadDenseLayer kOutput = {kOutputBias, kOutputWeights, 126, 4, kVadActSigmoid};",
        "const VadConvLayer kConv = {{%s, %s}, {%s, %s}, %s, %s, %s};" % (
            pair(c["a"][0]), pair(c["a"][1]), pair(c["b"][0]), pair(c["b"][1]), pair(c["bias"]),
            pair(c["scale"]), pair(c["offset"])),
        "",
        "} // namespace",
        "",
        "const VadModel g_vadModel = {128, &kInputDense, 128, &kGru1, 128, &kGru2, 4, &kOutput, &kConv};",
        "",
    ]
    with open(path, "w") as f:
        f.write("\n".join(parts))



_TRAINED = re.compile(r"^// Generated by tools/vad_train/train\.py (.*); do not edit\.")


def read_cpp(path):
    """Reads tables written by write_cpp: (model, trained), trained being the training run's
    arguments or None for the hand-built network."""
    with open(path) as f:
        text = f.read()
    m = _TRAINED.match(text)
    trained = m.group(1) if m else None

    def values(body):
        return [float(v.rstrip("f")) for v in re.findall(r"-?[0-9][0-9.e+-]*f?", body)]

    arrays = {}
    for name, size, body in re.findall(r"const float (k\w+)\[(\d+)\] = \{(.*?)\};", text, re.S):
        arrays[name] = values(body)
        if len(arrays[name]) != int(size):
            raise ValueError("%s holds %d values, not %s" % (name, len(arrays[name]), size))
    conv = re.search(r"const VadConvLayer kConv = \{(.*)\};", text)
    groups = [values(g) for g in re.findall(r"\{([^{}]*)\}", conv.group(1))]
    if [len(g) for g in groups] != [3, 3, 3, 3, 2, 2, 2]:
        raise ValueError("the convolution's layout is not the writer's")
    model = {"in_b": arrays["kInputBias"], "in_w": arrays["kInputWeights"],
             "out_b": arrays["kOutputBias"], "out_w": arrays["kOutputWeights"],
             "conv": {"a": groups[0:2], "b": groups[2:4], "bias": groups[4], "scale": groups[5],
                      "offset": groups[6]}}
    for tag, key in (("Gru1", "g1"), ("Gru2", "g2")):
        model[key] = {"ib": arrays["k%sInputBias" % tag], "rb": arrays["k%sRecurrentBias" % tag],
                      "iw": arrays["k%sInputWeights" % tag], "rw": arrays["k%sRecurrentWeights" % tag]}
    return model, trained
