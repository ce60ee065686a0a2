#!/usr/bin/env python3
# test_lanes.py <N> <tests at once in the e2e lane> <cost data> [<e2e sub-lanes> <rest jobs>], CTest's
# test list (json-v1) on stdin: the lanes of scripts/test_lanes.sh, one line each,
# "<lane>\t<anchored regex>" (empty when the lane has none): "serial" the RUN_SERIAL tests,
# "extra" the longest other tests that join the e2e lanes, and one "e2e" line for each e2e lane.
# Without sub-lanes (0) one e2e lane holds every program labelled e2e, run <tests at once> at a
# time, and nothing joins it. With sub-lanes each e2e lane runs one test at a time: the e2e
# programs are dealt out to them longest first (those that share a resource lock, which a CTest
# orders only among its own tests, to one lane), then the longest other tests join them until every
# lane, the rest's jobs among them, holds about the same time (a test unknown to the cost data,
# or with a damaged time, counts half a second). With one sub-lane and no rest jobs given, the rest runs N - 1 at once.
# Tests of a CTest fixture or resource lock stay with the rest: their set-up and their lock's
# holders are one CTest's to order.
import json, re, sys
n_jobs, at_once, costs_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
sublanes = int(sys.argv[4]) if len(sys.argv) > 4 else (1 if at_once == 1 else 0)
rest_jobs = int(sys.argv[5]) if len(sys.argv) > 5 else n_jobs - 1
costs = {}
try:
    with open(costs_path) as f:
        for line in f:
            if line.strip() == "---":
                break
            w = line.split()
            if len(w) >= 3:
                try:
                    c = float(w[2])
                except ValueError:
                    continue
                # No test runs for an hour (every time-out is shorter): a longer or broken time is
                # a damaged entry and counts as unknown, or one such entry would make the
                # balancing target so large that every test joined the one-at-a-time lanes.
                if 0 <= c <= 3600:
                    costs[w[0]] = c
except OSError:
    pass
serial, e2e, others = [], [], []
for t in json.load(sys.stdin).get("tests", []):
    props = {p.get("name"): p.get("value") for p in t.get("properties", [])}
    name = t["name"]
    if props.get("RUN_SERIAL"):
        serial.append(name)
    elif "e2e" in (props.get("LABELS") or []):
        e2e.append((name, tuple(sorted(props.get("RESOURCE_LOCK") or []))))
    elif not any(props.get(k) for k in ("FIXTURES_REQUIRED", "FIXTURES_SETUP", "FIXTURES_CLEANUP", "RESOURCE_LOCK")):
        others.append((costs.get(name, 0.5), name))
    else:
        others.append((costs.get(name, 0.5), None))
extra = []
if sublanes < 1 or n_jobs <= 1 or not e2e:
    e2e_lanes = [[name for name, _ in e2e]]
else:
    # The programs of one lock go together; each group to the lane that holds the least so far.
    groups = {}
    for name, locks in e2e:
        groups.setdefault(locks if locks else name, []).append(name)
    lanes = [[0.0, []] for _ in range(sublanes)]
    for names in sorted(groups.values(), key=lambda g: -sum(costs.get(x, 0.5) for x in g)):
        lane = min(lanes, key=lambda l: l[0])
        lane[0] += sum(costs.get(x, 0.5) for x in names)
        lane[1].extend(names)
    whole = sum(c for c, _ in others) + sum(l[0] for l in lanes)
    target = whole / (sublanes + max(rest_jobs, 1))
    for c, name in sorted((o for o in others if o[1] is not None), reverse=True):
        lane = min(lanes, key=lambda l: l[0])
        if lane[0] + c <= target:
            lane[0] += c
            lane[1].append(name)
            extra.append(name)
    e2e_lanes = [l[1] for l in lanes if l[1]]


def regex(names):
    return "^(" + "|".join(re.escape(x) for x in names) + ")$" if names else ""


print("serial\t" + regex(serial))
print("extra\t" + regex(extra))
for names in e2e_lanes:
    print("e2e\t" + regex(names))
