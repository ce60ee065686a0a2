#!/usr/bin/env python3
"""Reads voice-activity tables and writes them again through the one writer: rewrite_tables.py
<in.cpp> <out.cpp>. Tables the writer made come out byte for byte as they went in."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vad_model  # noqa: E402

if len(sys.argv) != 3:
    sys.exit("usage: rewrite_tables.py <in.cpp> <out.cpp>")
model, trained = vad_model.read_cpp(sys.argv[1])
vad_model.write_cpp(model, sys.argv[2], trained=trained)
