#!/usr/bin/env python3
"""Writes the demo's firmware file: 64 KiB of reproducible bytes (not a real firmware; the
simulated instrument takes any bytes). Usage: make-sample.py [output]"""

import os
import sys

SIZE = 64 * 1024


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "KTV60_DEMO.BIN")
    state = 0x2545F491
    data = bytearray()
    while len(data) < SIZE:
        # xorshift32: the same file on every machine
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        data += state.to_bytes(4, "little")
    with open(out, "wb") as f:
        f.write(bytes(data[:SIZE]))


if __name__ == "__main__":
    main()
