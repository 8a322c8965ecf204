#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Time and peak memory of tessavo-convert on pictures whose few bytes promise gigabytes.

Makes the hostile files in a temporary folder and runs each under /usr/bin/time -v:
    bench/hostile_pictures.py build/bin/tessavo-convert [--limit-gb 12] [--timeout 300]
A picture refused before decoding ends in exit 3 within a fraction of a second and a few tens of
megabytes. --limit-gb caps the address space of each run (prlimit), so that a build that decodes
such a picture cannot take the machine's memory.
"""
import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def one_bit_png(side):
    # Rows of white compress to almost nothing: some 150 KB for 30000 x 30000.
    row = b"\x00" + b"\xff" * ((side + 7) // 8)
    packer = zlib.compressobj(9)
    data = b"".join(packer.compress(row) for _ in range(side)) + packer.flush()
    header = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data) +
            png_chunk(b"IEND", b""))


def gif(side):
    # One frame of the whole screen, two colours, its data a clear code and the end code.
    screen = b"GIF89a" + struct.pack("<HHBBB", side, side, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    frame = b"\x2c" + struct.pack("<HHHHB", 0, 0, side, side, 0) + b"\x02\x02\x44\x01\x00"
    return (screen + frame + b"\x3b").ljust(800, b"\0")


def files():
    side = 30000
    bmp = b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) + struct.pack(
        "<IiiHHIIiiII", 40, side, side, 1, 24, 0, 0, 11811, 11811, 0, 0)
    tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, side, side, 24, 0)
    psd = (b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, side, side, 8, 3) + struct.pack(">III", 0, 0, 0)
           + struct.pack(">H", 0))
    hdr = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %d +X %d\n" % (side, side)
    return [
        ("19-byte PPM header, 30000 x 30000", "huge.ppm", b"P6\n%d %d\n255\n" % (side, side)),
        ("BMP header, 30000 x 30000", "huge.bmp", bmp),
        ("TGA header, 30000 x 30000", "huge.tga", tga),
        ("PSD header, 30000 x 30000", "huge.psd", psd),
        ("Radiance HDR header, 30000 x 30000", "huge.hdr", hdr),
        ("1-bit PNG, 30000 x 30000", "huge.png", one_bit_png(side)),
        ("800-byte GIF, 60000 x 60000", "huge.gif", gif(60000)),
        ("PPM of 1 x 1", "tiny.ppm", b"P6\n1 1\n255\n\xff\xff\xff"),
    ]


def measure(convert, picture, folder, limit_gb, timeout):
    command = ["/usr/bin/time", "-v"]
    if limit_gb:
        command += ["prlimit", "--as=%d" % (limit_gb << 30)]
    command += [convert, "-o", os.path.join(folder, "out.txt"), picture]
    try:
        run = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                             stdin=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        return "timeout", "> %d s" % timeout, "?", ""
    status = re.search(r"Exit status: (\d+)", run.stderr)
    elapsed = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (\S+)", run.stderr)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr)
    said = [line for line in run.stderr.splitlines() if line.startswith("tessavo-convert:")]
    return (status.group(1) if status else "signal " + str(-run.returncode),
            elapsed.group(1) if elapsed else "?",
            "%.1f MB" % (int(peak.group(1)) / 1000) if peak else "?",
            said[-1] if said else "")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("convert")
    parser.add_argument("--limit-gb", type=int, default=12)
    parser.add_argument("--timeout", type=int, default=300)
    arguments = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        print("| File | Exit | Time | Peak memory | Last message |")
        print("|---|---|---|---|---|")
        for label, name, data in files():
            path = os.path.join(folder, name)
            with open(path, "wb") as out:
                out.write(data)
            status, elapsed, peak, said = measure(arguments.convert, path, folder,
                                                  arguments.limit_gb, arguments.timeout)
            print("| %s (%d bytes) | %s | %s | %s | %s |" % (label, len(data), status, elapsed,
                                                          peak, said[:90]), flush=True)
            os.remove(path)
        fifo = os.path.join(folder, "fifo.png")
        os.mkfifo(fifo)
        status, elapsed, peak, said = measure(arguments.convert, fifo, folder, arguments.limit_gb,
                                              min(arguments.timeout, 10))
        print("| a FIFO as the picture | %s | %s | %s | %s |" % (status, elapsed, peak, said[:90]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
