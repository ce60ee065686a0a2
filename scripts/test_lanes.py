#!/usr/bin/env python3
# test_lanes.py <N> <tests at once in the e2e lane> <cost data>, CTest's test list (json-v1) on
# stdin: the lanes of scripts/test_lanes.sh, one line each, "<lane>\t<anchored regex>" (empty
# when the lane has none): "serial" the RUN_SERIAL tests, "e2e" the programs labelled e2e,
# "extra" the longest other tests that join the e2e lane when it runs one test at a time, until
# both lanes hold about the same time (a test unknown to the cost data counts half a second).
# Tests of a CTest fixture or resource lock stay with the rest: their set-up and their lock's
# holders are one CTest's to order.
import json, re, sys
n_jobs, at_once, costs_path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
costs = {}
try:
    with open(costs_path) as f:
        for line in f:
            if line.strip() == "---":
                break
            w = line.split()
            if len(w) >= 3:
                costs[w[0]] = float(w[2])
except OSError:
    pass
lanes = {"serial": [], "e2e": [], "extra": []}
others = []
for t in json.load(sys.stdin).get("tests", []):
    props = {p.get("name"): p.get("value") for p in t.get("properties", [])}
    name = t["name"]
    if props.get("RUN_SERIAL"):
        lanes["serial"].append(name)
    elif "e2e" in (props.get("LABELS") or []):
        lanes["e2e"].append(name)
    elif not any(props.get(k) for k in ("FIXTURES_REQUIRED", "FIXTURES_SETUP", "FIXTURES_CLEANUP", "RESOURCE_LOCK")):
        others.append((costs.get(name, 0.5), name))
    else:
        others.append((costs.get(name, 0.5), None))
if at_once == 1 and n_jobs > 1 and lanes["e2e"]:
    lane = sum(costs.get(x, 0.5) for x in lanes["e2e"])
    rest = sum(c for c, _ in others)
    room = (rest - (n_jobs - 1) * lane) / n_jobs
    for c, name in sorted((o for o in others if o[1] is not None), reverse=True):
        if c <= room:
            lanes["extra"].append(name)
            room -= c
for lane, names in lanes.items():
    print(lane + "\t" + ("^(" + "|".join(re.escape(x) for x in names) + ")$" if names else ""))
