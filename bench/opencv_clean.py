#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""OpenCV's usual ways of straightening a scan and of placing two overlapping scans, measured
against the cleaning's own on the same simulated hand passes.

The product does not use OpenCV; this script only measures whether it would serve better. It
needs Debian's python3-opencv (4.6), which the build and the tests leave out:

    apt-get install --no-install-recommends python3-opencv
    build/bin/clean_bench --write-pages=/tmp/hand-pages
    /usr/bin/python3 bench/opencv_clean.py /tmp/hand-pages

The pages are A4 at 300 dpi in colour: English, German and Chinese, each one hand pass over a
wooden desk (tilted 1.5 degrees, drifting, bowed, speed uneven by up to 10 %), and a wide page in
two passes. For the tilt it reports, over bands of about 300 scan rows across the text, the
largest and the mean error of each way's angle against the hand's true tilt in the band, and the
time it takes; for the overlap, how far each way's placement of the right pass in the left one
lies from the truth over the overlap's text rows, and its time.
"""

import sys
import time
from pathlib import Path

import cv2
import numpy as np


def read_rows(path):
    rows, ms = [], None
    for line in Path(path).read_text().splitlines():
        if line.startswith("# ms"):
            ms = float(line.split()[2])
        elif not line.startswith("#"):
            rows.append([float(v) for v in line.split()])
    return np.array(rows), ms


def page_ink(grey):
    """The page's ink: dark pixels inside the paper, the paper being the largest bright region
    (closed so that text does not break it), kept away from its edges and the desk."""
    small = cv2.resize(grey, None, fx=0.25, fy=0.25, interpolation=cv2.INTER_AREA)
    _, bright = cv2.threshold(small, 0, 255, cv2.THRESH_BINARY + cv2.THRESH_OTSU)
    bright = cv2.morphologyEx(bright, cv2.MORPH_CLOSE, np.ones((15, 15), np.uint8))
    count, labels, stats, _ = cv2.connectedComponentsWithStats(bright)
    largest = 1 + int(np.argmax(stats[1:, cv2.CC_STAT_AREA]))
    paper = (labels == largest).astype(np.uint8) * 255
    paper = cv2.erode(paper, np.ones((9, 9), np.uint8))
    paper = cv2.resize(paper, (grey.shape[1], grey.shape[0]), interpolation=cv2.INTER_NEAREST)
    return ((grey < 128) & (paper > 0)).astype(np.uint8) * 255


# Each way returns the angle of the text lines in the picture in degrees (y down: positive when
# the lines fall to the right), or None.

def by_min_area_rect(ink):
    points = cv2.findNonZero(ink)
    if points is None or len(points) < 100:
        return None
    (_, _), (w, h), angle = cv2.minAreaRect(points)
    if w < h:
        angle -= 90
    while angle > 45:
        angle -= 90
    while angle <= -45:
        angle += 90
    return angle


def by_hough(ink):
    # Each text line smeared along into a bar, its edges, and the straight lines through them.
    bars = cv2.morphologyEx(ink, cv2.MORPH_CLOSE, np.ones((3, 31), np.uint8))
    edges = cv2.Canny(bars, 50, 150)
    lines = cv2.HoughLines(edges, 1, np.pi / 18000, max(100, ink.shape[1] // 6),
                           min_theta=np.deg2rad(85), max_theta=np.deg2rad(95))
    if lines is None:
        return None
    # theta is the normal's angle: 90 degrees for a level line, more when it falls to the right.
    thetas = np.rad2deg(lines[:40, 0, 1])
    return float(np.median(thetas)) - 90


def by_projection(ink):
    # The angle whose row sums change most sharply from row to row (lines against the gaps between
    # them), over a sweep and a finer one round the best.
    h, w = ink.shape
    small = ink.astype(np.float32) / 255

    def score(angle):
        m = cv2.getRotationMatrix2D((w / 2, h / 2), angle, 1.0)
        turned = cv2.warpAffine(small, m, (w, h), flags=cv2.INTER_LINEAR)
        profile = turned.sum(axis=1)
        return float((np.diff(profile) ** 2).sum())

    best = 0.0
    for stride, reach in ((0.2, 15), (0.02, 10), (0.004, 5)):
        angles = [best + stride * k for k in range(-reach, reach + 1)]
        best = max(angles, key=score)
    return best


WAYS = {"minAreaRect": by_min_area_rect, "HoughLines": by_hough, "projection": by_projection}


def tilt(pages):
    print("Tilt, per band of about 300 scan rows over the text: largest / mean error (degrees), time (ms)")
    for name in ("English", "German", "Chinese"):
        rows, ours_ms = read_rows(pages / f"tilt_{name}.txt")
        grey = cv2.imread(str(pages / f"scan_{name}.ppm"), cv2.IMREAD_GRAYSCALE)
        ink = page_ink(grey)
        text = np.nonzero(rows[:, 3] > 0)[0]
        edges = np.linspace(text[0], text[-1], 10).astype(int)
        errors = {way: [] for way in WAYS}
        errors["ours"] = []
        times = {way: 0.0 for way in WAYS}
        for top, bottom in zip(edges[:-1], edges[1:]):
            truth = rows[top:bottom, 1].mean()
            errors["ours"].append(abs(rows[top:bottom, 2].mean() - truth))
            band = ink[top:bottom]
            for way, find in WAYS.items():
                start = time.perf_counter()
                angle = find(band)
                times[way] += (time.perf_counter() - start) * 1000
                # A sensor tilted by a shows the page's lines rising to the right by a.
                errors[way].append(float("inf") if angle is None else abs(-angle - truth))
        cells = [f"ours {max(errors['ours']):.3f} / {np.mean(errors['ours']):.3f} ({ours_ms:.0f} ms for the whole cleaning)"]
        for way in WAYS:
            cells.append(f"{way} {max(errors[way]):.3f} / {np.mean(errors[way]):.3f} ({times[way]:.0f} ms)")
        print(f"  {name}, each band: " + "; ".join(cells))
        # The same ways once over all of the text: one angle for the page, which a drifting hand
        # does not keep.
        block = ink[text[0]:text[-1]]
        cells = []
        for way, find in WAYS.items():
            start = time.perf_counter()
            angle = find(block)
            ms = (time.perf_counter() - start) * 1000
            band_errors = [abs(-angle - rows[top:bottom, 1].mean()) for top, bottom in zip(edges[:-1], edges[1:])]
            cells.append(f"{way} {max(band_errors):.3f} / {np.mean(band_errors):.3f} ({ms:.0f} ms)")
        print(f"  {name}, whole page: " + "; ".join(cells))


def overlap(pages):
    pairs, ours_ms = read_rows(pages / "join.txt")
    left = cv2.imread(str(pages / "left.ppm"), cv2.IMREAD_GRAYSCALE)
    right = cv2.imread(str(pages / "right.ppm"), cv2.IMREAD_GRAYSCALE)
    right_xy, left_xy = pairs[:, 0:2], pairs[:, 2:4]

    def report(way, matrix, ms):
        if matrix is None:
            print(f"  {way}: no placement found ({ms:.0f} ms)")
            return
        placed = right_xy @ matrix[:, :2].T + matrix[:, 2]
        error = np.hypot(*(placed - left_xy).T)
        print(f"  {way}: largest {error.max():.2f} px, mean {error.mean():.2f} px ({ms:.0f} ms)")

    print("Overlap of two passes: the right pass placed in the left one, against the truth over the overlap's text rows")
    errors = pairs[:, 4]
    print(f"  ours: largest {errors.max():.2f} px, mean {errors.mean():.2f} px ({ours_ms:.0f} ms for the whole join)")

    # Coarse: the right pass's left strip found in the left pass by normalised cross-correlation,
    # at a quarter of the size.
    start = time.perf_counter()
    scale = 0.25
    ls = cv2.resize(left, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
    rs = cv2.resize(right, None, fx=scale, fy=scale, interpolation=cv2.INTER_AREA)
    strip = rs[rs.shape[0] // 8: rs.shape[0] * 7 // 8, : rs.shape[1] // 4]
    result = cv2.matchTemplate(ls, strip, cv2.TM_CCOEFF_NORMED)
    _, _, _, (mx, my) = cv2.minMaxLoc(result)
    coarse = np.array([mx / scale, (my - rs.shape[0] // 8) / scale])
    coarse_ms = (time.perf_counter() - start) * 1000
    report("matchTemplate alone", np.array([[1, 0, coarse[0]], [0, 1, coarse[1]]]), coarse_ms)

    # The overlap at full size: the right pass's columns that the left one also shows.
    width = int(left.shape[1] - coarse[0]) - 8
    top, bottom = 200, min(left.shape[0], right.shape[0]) - 200
    r_part = right[top:bottom, :width].astype(np.float32)
    x0 = int(round(coarse[0]))
    y0 = int(round(coarse[1]))
    l_part = left[top + y0: bottom + y0, x0: x0 + width].astype(np.float32)
    rows = min(len(r_part), len(l_part))
    r_part, l_part = r_part[:rows], l_part[:rows]

    start = time.perf_counter()
    window = cv2.createHanningWindow((width, rows), cv2.CV_32F)
    # The left part shows the right part moved by (sx, sy).
    (sx, sy), _ = cv2.phaseCorrelate(r_part, l_part, window)
    ms = coarse_ms + (time.perf_counter() - start) * 1000
    report("matchTemplate + phaseCorrelate", np.array([[1, 0, x0 + sx], [0, 1, y0 + sy]]), ms)

    # The two cleaned passes differ a little in scale down the page (each hand's own mean speed),
    # which a shift alone cannot follow: ECC with a Euclidean and with an affine motion.
    for motion, label in ((cv2.MOTION_EUCLIDEAN, "Euclidean"), (cv2.MOTION_AFFINE, "affine")):
        start = time.perf_counter()
        warp = np.array([[1, 0, 0], [0, 1, 0]], np.float32)
        try:
            # The template's pixel p shows what the input's pixel warp(p) shows.
            _, warp = cv2.findTransformECC(r_part, l_part, warp, motion,
                                           (cv2.TERM_CRITERIA_EPS | cv2.TERM_CRITERIA_COUNT, 100, 1e-6), None, 5)
            # Right pass (x, y) -> right part (x, y - top) -> left part -> left pass.
            a, b = warp[:, :2].astype(np.float64), warp[:, 2].astype(np.float64)
            shift = b - a @ np.array([0, top]) + np.array([x0, top + y0])
            matrix = np.hstack([a, shift.reshape(2, 1)])
        except cv2.error:
            matrix = None
        ms = coarse_ms + (time.perf_counter() - start) * 1000
        report(f"matchTemplate + findTransformECC ({label})", matrix, ms)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: opencv_clean.py DIR (written by clean_bench --write-pages=DIR)")
    pages = Path(sys.argv[1])
    cv2.setNumThreads(1)
    tilt(pages)
    overlap(pages)


if __name__ == "__main__":
    main()
