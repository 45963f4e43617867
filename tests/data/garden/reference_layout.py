#!/usr/bin/env python3
"""Lays out gardens as the game does, in plain Python, to check the game's own
code against. Single precision is emulated by rounding every operation's
exact (double) result to float32; for +, -, *, / and sqrt on float32 values
that gives the correctly rounded float32 result. Cosine and sine are the
double functions rounded to float32.

    reference_layout.py SEED SECOND [GARDENS]

prints the stored layouts as float hex (x, y, r, colour per object) and the
generator's seed after the last draw.
"""
import math
import struct
import sys


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


class Random:
    def __init__(self, seed):
        self.seed = seed

    def next(self):
        while True:
            self.seed = (self.seed * 0x7AB34155 + 0x4C19ABE3) % 2**32
            bits = self.seed >> 9
            if bits:
                return bits / 2**23  # exact in float32


LEFT, BOTTOM, WIDTH, HEIGHT = 80.0, 16.0, 460.0, 400.0
ROVER = 10.0
PI = f32(3.14159)


def lay_out(seed, second, gardens=3):
    rnd = Random(seed)
    rnd.seed ^= second

    def uniform(lo, hi):
        return f32(lo + f32(abs(f32(hi - lo)) * rnd.next()))

    def inset_x(r):
        return f32(f32(LEFT + r) + 1), f32(f32(f32(LEFT + WIDTH) - r) - 1)

    def inset_y(r):
        return f32(f32(BOTTOM + r) + 1), f32(f32(f32(BOTTOM + HEIGHT) - r) - 1)

    def far_enough(x, y, r, gap, placed):
        for (px, py, pr) in placed:
            d = f32(f32(r + pr) + gap)
            dx, dy = f32(px - x), f32(py - y)
            if f32(d * d) > f32(f32(dx * dx) + f32(dy * dy)):
                return False
        return True

    layouts = []
    for _ in range(gardens):
        zr = 100.0
        zx = uniform(*inset_x(zr))
        zy = uniform(*inset_y(zr))
        items = []
        m = f32(34.0 * 34.0)
        while len(items) < 5:
            rho = f32(f32(zr - 34.0) * rnd.next())
            theta = f32(f32(2 * PI) * rnd.next())
            x = f32(zx + f32(rho * f32(math.cos(theta))))
            y = f32(zy + f32(rho * f32(math.sin(theta))))
            if all(not (m > f32(f32(f32(ix - x) ** 2) + f32(f32(iy - y) ** 2))) for ix, iy in items):
                items.append((x, y))
        objects = [(x, y, 34.0, 13.0) for x, y in items]
        for _ in range(50):
            while True:
                x = uniform(*inset_x(10.0))
                y = uniform(*inset_y(10.0))
                if far_enough(x, y, 10.0, f32(2 * ROVER), [(a, b, c) for a, b, c, _ in objects]):
                    break
            objects.append((x, y, 10.0, 14.0))
        for k in range(1, 46):
            r = 14.0 if k <= 20 else 10.0
            while True:
                x = uniform(*inset_x(r))
                y = uniform(*inset_y(r))
                if far_enough(x, y, r, 0.0, [(a, b, c) for a, b, c, _ in objects]):
                    break
            objects.append((x, y, r, 13.0))
        layouts.append(objects)
    return layouts, rnd.seed


if __name__ == "__main__":
    seed, second = int(sys.argv[1]), int(sys.argv[2])
    gardens = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    layouts, end_seed = lay_out(seed, second, gardens)
    for g, objects in enumerate(layouts, 1):
        for i, (x, y, r, c) in enumerate(objects, 1):
            print(g, i, x.hex(), y.hex(), r, c)
    print("seed", end_seed)
