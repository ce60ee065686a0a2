#!/usr/bin/env python3
"""A NumPy reference of the voice-activity detector: the same front end, layer equations and
activation approximations, computed in double precision. Run by CTest against the engine's
forward-pass dump program:

    vad_reference.py <dump program>

It checks random weights on random spectra and PCM, and the compiled weights on random PCM; the
largest output difference must stay within 1e-5.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

BINS, DENSE, GRU, POS, OUT = 257, 128, 128, 63, 4
SIZES = [("in_b", DENSE), ("in_w", BINS * DENSE)]
for _g in ("g1", "g2"):
    SIZES += [(_g + "_ib", 3 * GRU), (_g + "_rb", 3 * GRU), (_g + "_iw", DENSE * 3 * GRU), (_g + "_rw", GRU * 3 * GRU)]
SIZES += [("out_b", OUT), ("out_w", 2 * POS * OUT), ("conv_a", 6), ("conv_b", 6), ("conv_bias", 2),
          ("conv_scale", 2), ("conv_offset", 2)]
TABLE = np.tanh(0.04 * np.arange(201)).astype(np.float32).astype(np.float64)


def unpack(flat):
    out, at = {}, 0
    for name, n in SIZES:
        out[name] = flat[at:at + n].astype(np.float64)
        at += n
    assert at == flat.size
    return out


def pack(model):
    return np.concatenate([model[name].astype(np.float32) for name, _ in SIZES])


def tanh_approx(x):
    x = np.asarray(x, dtype=np.float64)
    y = np.empty_like(x)
    hi = ~(x < 8.0)
    lo = x <= -8.0
    mid = ~hi & ~lo
    a = np.abs(x[mid])
    i = np.floor(25.0 * a + 0.5).astype(int)
    t = a - 0.04 * i
    v = TABLE[i]
    r = v + t * (1.0 - v * v) * (1.0 - v * t)
    y[mid] = np.where(x[mid] < 0, -r, r)
    y[hi] = 1.0
    y[lo] = -1.0
    return y


def sigmoid_approx(x):
    return 0.5 + 0.5 * tanh_approx(0.5 * np.asarray(x))


class Network:
    def __init__(self, m):
        self.m = m
        self.h1 = np.zeros(GRU)
        self.h2 = np.zeros(GRU)
        self.prev = np.zeros(GRU)

    def gru(self, tag, x, h):
        m = self.m
        iw = m[tag + "_iw"].reshape(-1, 3 * GRU)
        rw = m[tag + "_rw"].reshape(GRU, 3 * GRU)
        gi = x @ iw + m[tag + "_ib"]
        gr = h @ rw + m[tag + "_rb"]
        r = sigmoid_approx(gi[:GRU] + gr[:GRU])
        z = sigmoid_approx(gi[GRU:2 * GRU] + gr[GRU:2 * GRU])
        c = tanh_approx(gi[2 * GRU:] + r * gr[2 * GRU:])
        return z * h + (1.0 - z) * c

    def step(self, mags):
        m = self.m
        d = tanh_approx(mags @ m["in_w"].reshape(BINS, DENSE) + m["in_b"])
        self.h1 = self.gru("g1", d, self.h1)
        self.h2 = self.gru("g2", self.h1, self.h2)
        a = m["conv_a"].reshape(2, 3)
        b = m["conv_b"].reshape(2, 3)
        flat = np.zeros(2 * POS)
        for k in range(POS):
            p = self.prev[2 * k:2 * k + 3]
            q = self.h2[2 * k:2 * k + 3]
            for c in range(2):
                s = float(a[c] @ p + b[c] @ q)
                y = m["conv_scale"][c] * (s + m["conv_bias"][c]) + m["conv_offset"][c]
                flat[2 * k + c] = max(0.0, y)
        self.prev = self.h2.copy()
        return sigmoid_approx(flat @ m["out_w"].reshape(2 * POS, OUT) + m["out_b"])


WINDOW = (0.4283017 - 0.3648496 * np.cos(2.0 * np.pi * np.arange(400) / 511.0)).astype(np.float32)


class Detector:
    def __init__(self, m):
        self.net = Network(m)
        self.hist = np.zeros(512)

    def pcm(self, frame):
        self.hist[:256] = self.hist[256:]
        self.hist[256:] = frame
        x = np.zeros(512)
        x[:400] = self.hist[:400] * WINDOW / 32767.0
        return self.net.step(np.abs(np.fft.rfft(x)))

    def spectrum(self, spectra):
        s = spectra.reshape(BINS, 2)
        return self.net.step(np.sqrt(s[:, 0] ** 2 + s[:, 1] ** 2))


def run(prog, args, inputs):
    with tempfile.TemporaryDirectory() as d:
        fin, fout = os.path.join(d, "in.bin"), os.path.join(d, "out.bin")
        inputs.tofile(fin)
        full = [prog] + [a if a != "@in" else fin for a in args] + [fout]
        subprocess.run(full, check=True)
        return np.fromfile(fout, dtype=np.float32).astype(np.float64)


def random_model(rng):
    m = {}
    for name, n in SIZES:
        scale = {"in_w": 0.05, "out_w": 0.3}.get(name, 0.15)
        m[name] = rng.uniform(-scale, scale, n)
    m["conv_scale"] = rng.uniform(0.5, 1.5, 2)
    return m


def compare(label, got, want):
    diff = float(np.max(np.abs(got - want)))
    print("%-34s frames %4d  max |diff| %.3g" % (label, want.shape[0], diff))
    return diff <= 1e-5 and np.all(np.isfinite(got))


def main():
    prog = sys.argv[1]
    rng = np.random.default_rng(20270101)
    ok = True
    frames = 40
    with tempfile.TemporaryDirectory() as d:
        wfile = os.path.join(d, "weights.bin")
        compiled = os.path.join(d, "compiled.bin")
        subprocess.run([prog, "model", compiled], check=True)
        cm = unpack(np.fromfile(compiled, dtype=np.float32))
        rm = random_model(rng)
        pack(rm).tofile(wfile)
        # Random weights on random spectra (values a speech frame reaches).
        spectra = rng.uniform(-4.0, 4.0, (frames, 2 * BINS)).astype(np.float32)
        det = Detector(rm)
        want = np.array([det.spectrum(s.astype(np.float64)) for s in spectra])
        got = run(prog, ["spectrum", wfile, "@in"], spectra).reshape(frames, OUT)
        ok &= compare("random weights, random spectra", got, want)
        # Random PCM through the front end, random and compiled weights.
        pcm = rng.integers(-12000, 12000, (frames, 256)).astype(np.int16)
        for label, path, model in (("random weights, random PCM", wfile, rm),
                                   ("compiled weights, random PCM", "compiled", cm)):
            det = Detector(model)
            want = np.array([det.pcm(f.astype(np.float64)) for f in pcm])
            got = run(prog, ["pcm", path, "@in"], pcm).reshape(frames, OUT)
            ok &= compare(label, got, want)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
