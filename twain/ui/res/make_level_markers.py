#!/usr/bin/env python3
"""Writes the histogram view's level-marker bitmaps (run once; the outputs
are kept beside this script). They are drawn with SRCAND: white leaves the
view as it is. The maximum and minimum point right at the plot's left edge,
shadow, gamma and highlight point up at its bottom edge."""
import os

from make_preview_art import HERE, bmp

SIZE = 14
WHITE, BLACK, GREY = (255, 255, 255), (0, 0, 0), (128, 128, 128)


def triangle(pointing_up, fill):
    p = [[WHITE] * SIZE for _ in range(SIZE)]
    for y in range(SIZE):
        for x in range(SIZE):
            if pointing_up:
                inside = abs(x * 2 + 1 - SIZE) <= y + 1 and y >= 1
            else:
                inside = abs(y * 2 + 1 - SIZE) <= x + 1 and x >= 1
            if not inside:
                continue
            edge = False
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                nx, ny = x + dx, y + dy
                if not (0 <= nx < SIZE and 0 <= ny < SIZE):
                    edge = True
                elif pointing_up and not (abs(nx * 2 + 1 - SIZE) <= ny + 1 and ny >= 1):
                    edge = True
                elif not pointing_up and not (abs(ny * 2 + 1 - SIZE) <= nx + 1 and nx >= 1):
                    edge = True
            p[y][x] = BLACK if edge else fill
    return p


if __name__ == "__main__":
    bmp(os.path.join(HERE, "level_gamma.bmp"), triangle(True, GREY))       # 10268, also the threshold
    bmp(os.path.join(HERE, "level_highlight.bmp"), triangle(True, WHITE))  # 10269
    bmp(os.path.join(HERE, "level_maximum.bmp"), triangle(False, WHITE))   # 10270
    bmp(os.path.join(HERE, "level_minimum.bmp"), triangle(False, BLACK))   # 10271
    bmp(os.path.join(HERE, "level_shadow.bmp"), triangle(True, BLACK))     # 10272
