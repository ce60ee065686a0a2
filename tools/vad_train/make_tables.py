#!/usr/bin/env python3
"""Writes the hand-built voice-activity network (the trainer's starting point): make_tables.py
<output.cpp>. The committed tables are the trainer's (train.py)."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vad_model  # noqa: E402

if len(sys.argv) != 2:
    sys.exit("usage: make_tables.py <output.cpp>")
vad_model.write_cpp(vad_model.build_model(), sys.argv[1])
