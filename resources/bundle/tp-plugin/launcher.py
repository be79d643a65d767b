#!/usr/bin/env python3
"""Starts the Vantelo Touch Portal plugin: runs the native plugin program that
sits next to this file and hands it Touch Portal's arguments unchanged."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PROGRAM = os.path.join(HERE, "tp-xplane-cessna-plugin-macos")

if __name__ == "__main__":
    os.execv(PROGRAM, [PROGRAM] + sys.argv[1:])
