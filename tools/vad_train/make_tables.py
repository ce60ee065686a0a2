#!/usr/bin/env python3
"""Writes the voice-activity network's tables: make_tables.py [output.cpp]."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vad_model  # noqa: E402

default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "audio", "engine", "algorithms",
                       "vad", "vad_model_data.cpp")
vad_model.write_cpp(vad_model.build_model(), sys.argv[1] if len(sys.argv) > 1 else default)
