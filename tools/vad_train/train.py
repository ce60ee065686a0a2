#!/usr/bin/env python3
"""Trains the voice-activity network on synthetic speech and noise, deterministically:

    train.py [--seed N] [--epochs N] [--word-gap N] [--out path.cpp]

The corpus is made here: espeak-ng talkers of several languages and variants (none of the
voices or languages the engine's quality test holds out), joined with pauses, at random levels
(with --word-gap N, pausing up to N x 10 ms between words; default none),
mixed with seeded noise (white, pink, brown, mains hum with harmonics, fan-like hum over rumble,
babble of other talkers) at --snr-low .. --snr-high (default 0 .. 20 dB); every sixth file is
noise alone. A frame is speech when the clean signal's energy around it lies within 35 dB of
the file's loudest frame. The front end is the engine's (the 400-point scaled window, the
512-point transform, 257 linear magnitudes); the network is the engine's shapes, trained by
back-propagation through time in NumPy (exact tanh and sigmoid; the engine's table
approximations differ by less than 1e-6), starting from the hand-built band-energy network of
vad_model.py. Only output 1 (the speech probability) is trained; outputs 0, 2 and 3 keep the
hand-built weights. The three large matrices are scored and written rounded to half precision,
which the engine then holds as halves. The weights written are those of the epoch whose running
average scores best on follow-up files of voices kept out of training (two languages of their
own, each file one talker at a steady level who at times pauses between words) in pink and white
noise at 5 and 10 dB, at the thresholds 0.5 and 0.7, each epoch with the output calibration
(a scale and a shift of output 1's logit, folded into the output layer) that serves it best
there. The result goes through vad_model.write_cpp.

Everything random comes from one seeded generator and BLAS runs on one thread, so a run with
the same seed, espeak-ng and sox writes the same file.
"""
import argparse
import os
import subprocess
import sys

os.environ["OPENBLAS_NUM_THREADS"] = "1"
os.environ["OMP_NUM_THREADS"] = "1"
os.environ["MKL_NUM_THREADS"] = "1"

import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vad_model  # noqa: E402

RATE = 16000
FRAME = 256
BINS, DENSE, GRU, POS = 257, 128, 128, 63

# Voices (language, variant). The quality test's talkers are German and French; neither language
# is used here.
VOICES = [("en-gb", "m3"), ("en-us-nyc", "f2"), ("es", "m1"), ("it", "f4"), ("nl", "m4"), ("pl", "f1"),
          ("pt", "m2"), ("sv", "f3"), ("cs", "m5"), ("fi", "f5"), ("hu", "m6"), ("ro", "f2"),
          ("da", "m7"), ("el", "f1"), ("tr", "m2"), ("id", "f3")]
# Voices kept out of training: the follow-up files that choose the epoch written. Neither is one of
# the quality test's languages either.
SELECT_VOICES = [("ru", "m3"), ("ca", "f2")]
TEXTS = [
    "The meeting starts at nine, please bring the printed agenda and your notes.",
    "We moved the servers to the new building last weekend without any trouble.",
    "Could you send me the figures for the third quarter before Friday?",
    "The train was delayed by twenty minutes because of the heavy snow.",
    "Our team will present the design review after the coffee break.",
    "Turn left at the second traffic light and park behind the library.",
    "Seven hundred and forty two people answered the customer survey.",
    "Please mute your microphone when you are not speaking.",
    "The quick brown fox jumps over the lazy dog near the river bank.",
    "Uno, dos, tres, cuatro, cinco, seis, siete, ocho, nueve, diez.",
    "Buongiorno a tutti, oggi parliamo del nuovo progetto europeo.",
    "Het weer is vandaag koud en winderig aan de kust.",
]
FILES = 24         # training files per epoch, processed side by side
VALID = 4          # further files (training voices) to follow the fit
SELECT = 6         # files of the kept-out voices that choose the epoch written and calibrate it
WORD_GAP = 40      # longest pause between words of the kept-out files, in espeak-ng's 10 ms units
FILE_FRAMES = 1400  # 22.4 s
CHUNK = 100        # truncated back-propagation: frames per update, state carried across
WINDOW = (0.4283017 - 0.3648496 * np.cos(2.0 * np.pi * np.arange(400) / 511.0)).astype(np.float32).astype(np.float64)
CONV_IDX = 2 * np.arange(POS)[:, None] + np.arange(3)[None, :]


def sigmoid(x):
    return 0.5 + 0.5 * np.tanh(0.5 * x)


# ---- corpus -------------------------------------------------------------------------------

def speak(voice, variant, speed, pitch, gap, text):
    wav = subprocess.run(["espeak-ng", "-v", "%s+%s" % (voice, variant), "-s", str(speed), "-p", str(pitch),
                          "-g", str(gap), "--stdout", text], check=True, capture_output=True).stdout
    raw = subprocess.run(["sox", "-R", "-D", "-t", "wav", "-", "-r", str(RATE), "-c", "1", "-b", "16", "-e",
                          "signed-integer", "-L", "-t", "raw", "-"], input=wav, check=True,
                         capture_output=True).stdout
    return np.frombuffer(raw, dtype="<i2").astype(np.float64)


def talker_file(rng, voices, gap_max, steady=False):
    """Phrases with pauses; each phrase peaks at -32..-10 dB, or, steady, within 2 dB of one level
    of that range (one talker at one distance)."""
    n = FILE_FRAMES * FRAME
    out = np.zeros(n)
    level = rng.uniform(-30.0, -12.0) if steady else 0.0
    at = int(rng.uniform(0.2, 1.5) * RATE)
    while at < n:
        voice, variant = voices[rng.integers(len(voices))]
        seg = speak(voice, variant, int(rng.integers(130, 200)), int(rng.integers(30, 70)),
                    int(rng.integers(gap_max + 1)), TEXTS[rng.integers(len(TEXTS))])
        peak = np.max(np.abs(seg)) + 1e-9
        db = level + rng.uniform(-2.0, 2.0) if steady else rng.uniform(-32.0, -10.0)
        seg = seg / peak * 32767.0 * 10.0 ** (db / 20.0)
        end = min(n, at + seg.size)
        out[at:end] = seg[:end - at]
        at = end + int(rng.uniform(0.3, 2.5) * RATE)
    return out


def labels_of(clean):
    frames = clean.size // FRAME
    db = np.empty(frames)
    for t in range(frames):
        lo, hi = max(0, t * FRAME - 128), min(clean.size, t * FRAME + 272)
        db[t] = 10.0 * np.log10((1e-9 + np.sum(clean[lo:hi] ** 2)) / (hi - lo))
    return (db > db.max() - 35.0).astype(np.float64)


def coloured(rng, n, exponent):
    spec = np.fft.rfft(rng.standard_normal(n))
    f = np.arange(spec.size, dtype=np.float64)
    f[0] = 1.0
    x = np.fft.irfft(spec / f ** (exponent / 2.0), n)
    return x / (np.std(x) + 1e-12)


def fan(rng, n):
    """A fan: a blade-pass tone and its harmonics, slowly wavering, over low-passed rumble."""
    t = np.arange(n) / RATE
    rumble = coloured(rng, n, rng.uniform(1.0, 2.0))
    blade = rng.uniform(80.0, 300.0)
    wobble = 1.0 + 0.01 * np.sin(2 * np.pi * rng.uniform(0.1, 0.5) * t)
    phase = 2 * np.pi * blade * np.cumsum(wobble) / RATE
    tones = sum(rng.uniform(0.1, 0.6) / k * np.sin(k * phase + rng.uniform(0, 2 * np.pi)) for k in range(1, 6))
    return rumble + tones * np.std(rumble) * rng.uniform(0.5, 2.0)


def noise_of(rng, n, babble_pool):
    kind = rng.integers(7)
    if kind == 0:
        x = rng.standard_normal(n)
    elif kind <= 2:
        x = coloured(rng, n, 1.0)          # pink
    elif kind == 3:
        x = coloured(rng, n, 2.0)          # brown
    elif kind == 4:                        # mains hum and harmonics over a little white noise
        t = np.arange(n) / RATE
        base = 50.0 if rng.integers(2) == 0 else 60.0
        x = sum(rng.uniform(0.2, 1.0) * np.sin(2 * np.pi * base * k * t + rng.uniform(0, 2 * np.pi))
                for k in range(1, 8))
        x = x + 0.05 * rng.standard_normal(n)
    elif kind == 5:
        x = fan(rng, n)
    else:                                  # babble: four other talkers, shifted
        x = np.zeros(n)
        for _ in range(4):
            other = babble_pool[rng.integers(len(babble_pool))]
            x += np.roll(other, int(rng.integers(n)))
    return x / (np.std(x) + 1e-12)


def mix(rng, clean, lab, noise, snr_db):
    speech = np.repeat(lab, FRAME)[:clean.size] > 0.5
    if np.any(speech):
        g = np.sqrt(np.mean(clean[speech] ** 2) / np.mean(noise ** 2) / 10.0 ** (snr_db / 10.0))
    else:
        # A file without speech: the noise alone, at -50..-18 dB below full scale.
        g = 32767.0 * 10.0 ** (rng.uniform(-50.0, -18.0) / 20.0) / np.sqrt(np.mean(noise ** 2))
    level = 10.0 ** (rng.uniform(-6.0, 6.0) / 20.0)
    return np.clip(np.round((clean + g * noise) * level), -32768, 32767)


def features(pcm):
    frames = pcm.reshape(-1, FRAME)
    prev = np.vstack([np.zeros((1, FRAME)), frames[:-1]])
    hist = np.hstack([prev, frames[:, :144]])
    x = np.zeros((frames.shape[0], 512))
    x[:, :400] = hist * WINDOW / 32767.0
    return np.abs(np.fft.rfft(x, axis=1))


# ---- the network ----------------------------------------------------------------------------

def to_arrays(m):
    p = {"in_w": np.array(m["in_w"]).reshape(BINS, DENSE), "in_b": np.array(m["in_b"]),
         "out_w": np.array(m["out_w"]).reshape(2 * POS, 4), "out_b": np.array(m["out_b"])}
    for g in ("g1", "g2"):
        p[g + "_iw"] = np.array(m[g]["iw"]).reshape(DENSE, 3 * GRU)
        p[g + "_rw"] = np.array(m[g]["rw"]).reshape(GRU, 3 * GRU)
        p[g + "_ib"] = np.array(m[g]["ib"])
        p[g + "_rb"] = np.array(m[g]["rb"])
    c = m["conv"]
    for k in ("a", "b"):
        p["conv_" + k] = np.array(c[k], dtype=np.float64)
    for k in ("bias", "scale", "offset"):
        p["conv_" + k] = np.array(c[k], dtype=np.float64)
    return p


def to_model(p):
    m = {"in_w": p["in_w"].reshape(-1).tolist(), "in_b": p["in_b"].tolist(),
         "out_w": p["out_w"].reshape(-1).tolist(), "out_b": p["out_b"].tolist()}
    for g in ("g1", "g2"):
        m[g] = {"iw": p[g + "_iw"].reshape(-1).tolist(), "rw": p[g + "_rw"].reshape(-1).tolist(),
                "ib": p[g + "_ib"].tolist(), "rb": p[g + "_rb"].tolist()}
    m["conv"] = {"a": p["conv_a"].tolist(), "b": p["conv_b"].tolist(), "bias": p["conv_bias"].tolist(),
                 "scale": p["conv_scale"].tolist(), "offset": p["conv_offset"].tolist()}
    return m


def gru_fwd(p, tag, x, h):
    gi = x @ p[tag + "_iw"] + p[tag + "_ib"]
    gr = h @ p[tag + "_rw"] + p[tag + "_rb"]
    r = sigmoid(gi[:, :GRU] + gr[:, :GRU])
    z = sigmoid(gi[:, GRU:2 * GRU] + gr[:, GRU:2 * GRU])
    c = np.tanh(gi[:, 2 * GRU:] + r * gr[:, 2 * GRU:])
    return z * h + (1.0 - z) * c, (x, h, gr, r, z, c)


def gru_bwd(p, tag, grads, cache, dh):
    x, h, gr, r, z, c = cache
    dz = dh * (h - c)
    dc = dh * (1.0 - z)
    dh_prev = dh * z
    dac = dc * (1.0 - c * c)
    dr = dac * gr[:, 2 * GRU:]
    daz = dz * z * (1.0 - z)
    dar = dr * r * (1.0 - r)
    dgi = np.hstack([dar, daz, dac])
    dgr = np.hstack([dar, daz, dac * r])
    grads[tag + "_iw"] += x.T @ dgi
    grads[tag + "_ib"] += dgi.sum(0)
    grads[tag + "_rw"] += h.T @ dgr
    grads[tag + "_rb"] += dgr.sum(0)
    return dgi @ p[tag + "_iw"].T, dh_prev + dgr @ p[tag + "_rw"].T


def step_fwd(p, x, state):
    h1, h2, prev = state
    d = np.tanh(x @ p["in_w"] + p["in_b"])
    h1n, c1 = gru_fwd(p, "g1", d, h1)
    h2n, c2 = gru_fwd(p, "g2", h1n, h2)
    P = prev[:, CONV_IDX]
    Q = h2n[:, CONV_IDX]
    s = np.einsum("bkj,cj->bkc", P, p["conv_a"]) + np.einsum("bkj,cj->bkc", Q, p["conv_b"])
    y = p["conv_scale"] * (s + p["conv_bias"]) + p["conv_offset"]
    flat = np.maximum(y, 0.0).reshape(x.shape[0], 2 * POS)
    logit = flat @ p["out_w"][:, 1] + p["out_b"][1]
    return sigmoid(logit), (h1n, h2n, h2n), (x, d, c1, c2, P, Q, s, y, flat, logit)


def chunk_grads(p, X, L, state):
    """Forward over the chunk from state, back-propagation within it; gradients, loss, new state."""
    T = X.shape[1]
    caches, probs = [], []
    for t in range(T):
        prob, state, cache = step_fwd(p, X[:, t], state)
        caches.append(cache)
        probs.append(prob)
    grads = {k: np.zeros_like(v) for k, v in p.items()}
    n = X.shape[0] * T
    loss = 0.0
    dh1 = np.zeros((X.shape[0], GRU))
    dh2 = np.zeros((X.shape[0], GRU))
    for t in reversed(range(T)):
        x, d, c1, c2, P, Q, s, y, flat, logit = caches[t]
        prob, lab = probs[t], L[:, t]
        loss += np.sum(np.logaddexp(0.0, logit) - lab * logit)
        du = (prob - lab) / n
        grads["out_w"][:, 1] += flat.T @ du
        grads["out_b"][1] += du.sum()
        dflat = du[:, None] * p["out_w"][:, 1][None, :]
        dy = dflat.reshape(y.shape) * (y > 0.0)
        grads["conv_scale"] += np.sum(dy * (s + p["conv_bias"]), axis=(0, 1))
        grads["conv_offset"] += np.sum(dy, axis=(0, 1))
        ds = dy * p["conv_scale"]
        grads["conv_bias"] += np.sum(ds, axis=(0, 1))
        grads["conv_a"] += np.einsum("bkc,bkj->cj", ds, P)
        grads["conv_b"] += np.einsum("bkc,bkj->cj", ds, Q)
        dQ = np.einsum("bkc,cj->bkj", ds, p["conv_b"])
        dP = np.einsum("bkc,cj->bkj", ds, p["conv_a"])
        for j in range(3):
            np.add.at(dh2, (slice(None), CONV_IDX[:, j]), dQ[:, :, j])
        dx2, dh2_prev = gru_bwd(p, "g2", grads, c2, dh2)
        dh1 = dh1 + dx2
        dd, dh1_prev = gru_bwd(p, "g1", grads, c1, dh1)
        dpre = dd * (1.0 - d * d)
        grads["in_w"] += x.T @ dpre
        grads["in_b"] += dpre.sum(0)
        # The convolution at t reads h2 of t - 1 as its previous frame.
        dprev = np.zeros_like(dh2)
        for j in range(3):
            np.add.at(dprev, (slice(None), CONV_IDX[:, j]), dP[:, :, j])
        dh2 = dh2_prev + dprev
        dh1 = dh1_prev
    return grads, loss / n, state


def logits_of(p, X):
    """Output 1 before its sigmoid, frame by frame."""
    state = tuple(np.zeros((X.shape[0], GRU)) for _ in range(3))
    out = np.empty(X.shape[:2])
    for t in range(X.shape[1]):
        _, state, cache = step_fwd(p, X[:, t], state)
        out[:, t] = cache[-1]
    return out


def predict(p, X):
    return sigmoid(logits_of(p, X))


def f1(prob, lab, threshold=0.5):
    pred = prob > threshold
    tp = np.sum(pred & (lab > 0.5))
    fp = np.sum(pred & (lab < 0.5))
    fn = np.sum(~pred & (lab > 0.5))
    return 2 * tp / max(1, 2 * tp + fp + fn), fp / max(1, np.sum(lab < 0.5))


# The automixer reads output 1 at 0.7, the voice-quality task at 0.5: the output is calibrated, its
# logit scaled by a and shifted by b (folded into the output layer's row), to the pair that scores
# best at both thresholds on the kept-out voices. a = 1, b = 0 is among the pairs.
SCALES = (1.0, 1.5, 2.0, 3.0, 4.0)
SHIFTS = np.arange(-30, 31) / 10.0
THRESHOLDS = (0.5, 0.7)


# The engine holds a matrix whose every weight is a half-precision value as halves, which halves
# the bytes a frame reads with the same products; the matrices scored and written are rounded so.
HALF_MATRICES = ("in_w", "g1_iw", "g1_rw", "g2_iw", "g2_rw")


def halves(p):
    q = {k: v.copy() for k, v in p.items()}
    for k in HALF_MATRICES:
        q[k] = q[k].astype(np.float16).astype(np.float64)
    return q


def calibration(logits, lab):
    """(mean F1 over the files' noises and the thresholds, a, b) of the best pair."""
    best = (-1.0, 1.0, 0.0)
    for a in SCALES:
        for b in SHIFTS:
            score = float(np.mean([f1(sigmoid(a * x + b), lab, th)[0] for x in logits for th in THRESHOLDS]))
            if score > best[0]:
                best = (score, a, float(b))
    return best


def calibrated(p, a, b):
    q = {k: v.copy() for k, v in p.items()}
    q["out_w"][:, 1] *= a
    q["out_b"][1] = a * q["out_b"][1] + b
    return q


def batch(rng, cleans, labs, pool, snr_range):
    X = np.empty((len(cleans), FILE_FRAMES, BINS))
    for i, (clean, lab) in enumerate(zip(cleans, labs)):
        noise = noise_of(rng, clean.size, pool)
        X[i] = features(mix(rng, clean, lab, noise, rng.uniform(*snr_range)))
    return X


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seed", type=int, default=5)
    ap.add_argument("--epochs", type=int, default=40)
    ap.add_argument("--lr", type=float, default=6e-4)
    ap.add_argument("--anchor", type=float, default=0.0)
    ap.add_argument("--snr-low", type=float, default=0.0)
    ap.add_argument("--snr-high", type=float, default=20.0)
    ap.add_argument("--word-gap", type=int, default=0)
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "audio", "engine", "algorithms", "vad",
                                                  "vad_model_data.cpp"))
    args = ap.parse_args()
    rng = np.random.default_rng(args.seed)
    print("making %d training and %d follow-up files" % (FILES, VALID), flush=True)
    # Every sixth training file holds no speech at all: noise alone is never speech.
    cleans = [np.zeros(FILE_FRAMES * FRAME) if i % 6 == 5 and i < FILES else talker_file(rng, VOICES, args.word_gap)
              for i in range(FILES + VALID)]
    # The kept-out voices each at a steady level, some pausing between words.
    cleans += [talker_file(rng, SELECT_VOICES, WORD_GAP, steady=True) for _ in range(SELECT)]
    labs = [labels_of(c) if np.any(c) else np.zeros(FILE_FRAMES) for c in cleans]
    pool = [c for c in cleans[:FILES] if np.any(c)]
    p = to_arrays(vad_model.build_model())
    start = {k: v.copy() for k, v in p.items()}
    average = {k: v.copy() for k, v in p.items()}
    moment = {k: np.zeros_like(v) for k, v in p.items()}
    second = {k: np.zeros_like(v) for k, v in p.items()}
    step = 0
    valid_snr = [(20.0, 20.0), (5.0, 5.0)]
    valid_x = [batch(rng, cleans[FILES:FILES + VALID], labs[FILES:FILES + VALID], pool, s) for s in valid_snr]
    valid_l = np.stack(labs[FILES:FILES + VALID])
    # The kept-out voices in pink and white noise at 5 and 10 dB, mixed once.
    sel_c, sel_l = cleans[FILES + VALID:], labs[FILES + VALID:]
    sel_x = []
    for exponent in (1.0, 0.0):
        for snr in (5.0, 10.0):
            sel_x.append(np.stack([features(mix(rng, c, l, coloured(rng, c.size, exponent), snr))
                                   for c, l in zip(sel_c, sel_l)]))
    sel_l = np.stack(sel_l)

    # Scored calibrated, at the 0.5 the voice-quality task reads and at the automixer's 0.7.
    def selection_score(q):
        return calibration([logits_of(q, x) for x in sel_x], sel_l)

    # Nine seconds of pink noise alone at -23 dB below full scale.
    pink = coloured(rng, 9 * RATE // FRAME * FRAME, 1.0)
    pink_x = features(np.round(pink * 32767.0 * 10.0 ** (-23.0 / 20.0)))[None]

    def report(tag):
        figs = ["%4.0f dB F1 %.3f FA %.3f" % ((s[0],) + f1(predict(p, x), valid_l)) for s, x in zip(valid_snr, valid_x)]
        figs.append("pink alone %.3f" % float(np.mean(predict(p, pink_x) > 0.7)))
        print("%-10s %s" % (tag, " | ".join(figs)), flush=True)

    report("start")
    best = halves(p)
    best_score, best_a, best_b = selection_score(best)
    print("           kept-out voices, pink and white at 5 and 10 dB: F1 %.3f (a %g, b %g)" % (
        best_score, best_a, best_b), flush=True)
    L = np.stack(labs[:FILES])
    for epoch in range(args.epochs):
        X = batch(rng, cleans[:FILES], labs[:FILES], pool, (args.snr_low, args.snr_high))
        state = tuple(np.zeros((FILES, GRU)) for _ in range(3))
        total = 0.0
        for at in range(0, FILE_FRAMES, CHUNK):
            grads, loss, state = chunk_grads(p, X[:, at:at + CHUNK], L[:, at:at + CHUNK], state)
            total += loss
            norm = np.sqrt(sum(float(np.sum(g * g)) for g in grads.values()))
            scale = min(1.0, 1.0 / (norm + 1e-12))
            step += 1
            for k in p:
                # Pulled towards the hand-built start, whose floor tracking holds in noise alone.
                g = grads[k] * scale + args.anchor * (p[k] - start[k])
                moment[k] = 0.9 * moment[k] + 0.1 * g
                second[k] = 0.999 * second[k] + 0.001 * g * g
                mh = moment[k] / (1 - 0.9 ** step)
                vh = second[k] / (1 - 0.999 ** step)
                p[k] -= args.lr * mh / (np.sqrt(vh) + 1e-8)
                average[k] = 0.99 * average[k] + 0.01 * p[k]
        report("epoch %d" % (epoch + 1))
        # The running average of the steps is steadier than the last step; the epoch written is the
        # one whose average does best on the kept-out voices.
        rounded = halves(average)
        score, a, b = selection_score(rounded)
        if score > best_score:
            best, best_score, best_a, best_b = rounded, score, a, b
        print("           loss %.4f, kept-out F1 %.3f at a %g, b %g (best %.3f)" % (
            total / (FILE_FRAMES // CHUNK), score, a, b, best_score), flush=True)
    p = calibrated(best, best_a, best_b)
    print("calibrated: logit x %g %+g" % (best_a, best_b))
    report("chosen")
    model = to_model(p)
    run = "--seed %d --epochs %d --lr %g --anchor %g --snr-low %g --snr-high %g --word-gap %d" % (
        args.seed, args.epochs, args.lr, args.anchor, args.snr_low, args.snr_high, args.word_gap)
    vad_model.write_cpp(model, os.path.abspath(args.out), trained=run)
    print("wrote %s" % os.path.abspath(args.out))


if __name__ == "__main__":
    main()
