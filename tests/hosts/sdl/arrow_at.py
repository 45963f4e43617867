#!/usr/bin/env python3
"""Where the computer's pointer is in a screenshot of the window: the tip of
its arrow (white, outlined in black) as "x y" in client pixels, or nothing.
   arrow_at.py SHOT.png"""
import subprocess
import sys

ARROW = ["X", "XX", "X.X", "X..X", "X...X", "X....X", "X.....X", "X..XXXX", "X.X", "XX", "X"]


def main():
    ppm = subprocess.run(["convert", sys.argv[1], "-crop", "640x432+0+0", "+repage", "ppm:-"],
                         check=True, capture_output=True).stdout
    # P6\nW H\n255\n then the pixels
    parts = ppm.split(b"\n", 3)
    width, height = (int(v) for v in parts[1].split())
    data = parts[3]

    def px(x, y):
        i = (y * width + x) * 3
        return data[i:i + 3]

    black, white = b"\0\0\0", b"\xff\xff\xff"
    for y in range(height - 11):
        row = data[y * width * 3:(y + 1) * width * 3]
        start = 0
        while True:
            i = row.find(black, start)
            if i < 0:
                break
            start = i + 1
            if i % 3:
                continue
            x = i // 3
            if x + 7 > width:
                continue
            if all(px(x + c, y + r) == (black if ch == "X" else white)
                   for r, line in enumerate(ARROW) for c, ch in enumerate(line)):
                print(x, y)
                return


main()
