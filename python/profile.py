#!/usr/bin/env python3
"""The density profile and a projected image of one dump, drawn by gnuplot.

    python/profile.py DUMP [--out PREFIX] [--bins N] [--pixels N]
                           [--centre mass|densest|X,Y,Z] [--axis x|y|z]

The gas particles (kind 0) of every section are binned in spherical shells
about the centre (the centre of mass of the gas, the densest gas particle,
or a given point), in N shells evenly spaced in log r from the smallest to
the largest radius: the table printed gives per shell its radii, the number
of particles, the mean density of the shell (its mass over its volume) and
the mean SPH density of its particles (the dump's "rho"), all in code units.
The projected image is the column density of the gas along the axis (mass
per pixel area of an N x N grid over the extent of the particles, the mass
of each particle spread by the cubic-spline kernel over two smoothing
lengths), shown as log10.  The figures go
to PREFIX-profile.png and PREFIX-image.png (default PREFIX: the dump's name),
with their data and gnuplot scripts beside them so that they can be redrawn
by hand; without gnuplot on PATH the profile is printed and the figures are
skipped ("no gnuplot: figure skipped").
"""
import argparse
import contextlib
import io
import math
import os
import shutil
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
sys.path.insert(1, os.path.join(here, "..", "bench", "validation"))
import tarkudump  # noqa: E402
import plot  # noqa: E402


def gas(d):
    p = d.particles
    ph = p["iphase"]
    keep = [k for k in range(len(ph)) if ph[k] == 0]
    if "m" in p:
        m = [float(p["m"][k]) for k in keep]
    else:  # a small dump of equal masses
        m = [float(d.header.get("pmassinitial", 0.0))] * len(keep)
    cols = {n: [float(p[n][k]) for k in keep] for n in ("x", "y", "z", "rho", "h")}
    cols["m"] = m
    return cols


def centre_of(g, how):
    if how == "mass":
        mt = sum(g["m"])
        return [sum(m * v for m, v in zip(g["m"], g[a])) / mt for a in "xyz"]
    if how == "densest":
        k = max(range(len(g["rho"])), key=lambda i: g["rho"][i])
        return [g[a][k] for a in "xyz"]
    try:
        c = [float(v) for v in how.split(",")]
    except ValueError:
        c = []
    if len(c) != 3:
        raise SystemExit(f"profile: --centre takes mass, densest or X,Y,Z, not {how}")
    return c


def radial_profile(g, c, nbins):
    r = [math.sqrt((x - c[0]) ** 2 + (y - c[1]) ** 2 + (z - c[2]) ** 2) for x, y, z in zip(g["x"], g["y"], g["z"])]
    pos = sorted(v for v in r if v > 0)
    if not pos:
        return []
    lo, hi = pos[0], pos[-1] * (1 + 1e-12)
    if hi <= lo:
        hi = lo * 2
    edges = [lo * (hi / lo) ** (k / nbins) for k in range(nbins + 1)]
    edges[0] = 0.0
    n = [0] * nbins
    mass = [0.0] * nbins
    rho = [0.0] * nbins
    step = math.log(hi / lo) / nbins
    for rk, mk, dk in zip(r, g["m"], g["rho"]):
        b = 0 if rk <= lo else min(nbins - 1, int(math.log(rk / lo) / step))
        n[b] += 1
        mass[b] += mk
        rho[b] += dk
    rows = []
    for b in range(nbins):
        if n[b] == 0:
            continue
        r1, r2 = edges[b], edges[b + 1]
        vol = 4.0 / 3.0 * math.pi * (r2 ** 3 - r1 ** 3)
        rmid = math.sqrt(max(r1, lo) * r2) if b > 0 else 0.5 * r2
        rows.append((rmid, r1, r2, n[b], mass[b] / vol, rho[b] / n[b]))
    return rows


def w2d(q):
    """The M4 cubic spline in two dimensions (unnormalised: the weights of
    one particle are scaled to its mass)."""
    if q < 1.0:
        return 1.0 - 1.5 * q * q + 0.75 * q * q * q
    if q < 2.0:
        return 0.25 * (2.0 - q) ** 3
    return 0.0


def column_image(g, axis, npix):
    """Column density on an npix x npix grid over the extent of the gas:
    the mass of each particle spread over the pixels within two smoothing
    lengths of it by the cubic-spline kernel (all of it in its own pixel
    when the kernel covers no pixel centre)."""
    a, b = {"x": ("y", "z"), "y": ("z", "x"), "z": ("x", "y")}[axis]
    xs, ys = g[a], g[b]
    x0, x1, y0, y1 = min(xs), max(xs), min(ys), max(ys)
    span = max(x1 - x0, y1 - y0) or 1.0
    span *= 1.05
    cx, cy = 0.5 * (x0 + x1), 0.5 * (y0 + y1)
    x0, y0 = cx - 0.5 * span, cy - 0.5 * span
    dx = span / npix
    grid = [[0.0] * npix for _ in range(npix)]
    area = dx * dx
    for x, y, m, h in zip(xs, ys, g["m"], g["h"]):
        ic = min(npix - 1, max(0, int((x - x0) / dx)))
        jc = min(npix - 1, max(0, int((y - y0) / dx)))
        reach = int(2.0 * h / dx) + 1 if h > 0 else 0
        cells = []
        total = 0.0
        for j in range(max(0, jc - reach), min(npix, jc + reach + 1)):
            yc = y0 + (j + 0.5) * dx
            for i in range(max(0, ic - reach), min(npix, ic + reach + 1)):
                xc = x0 + (i + 0.5) * dx
                w = w2d(math.hypot(xc - x, yc - y) / h) if h > 0 else 0.0
                if w > 0:
                    cells.append((j, i, w))
                    total += w
        if total == 0.0:
            grid[jc][ic] += m / area
            continue
        f = m / (total * area)
        for j, i, w in cells:
            grid[j][i] += w * f
    return a, b, x0, y0, dx, grid


def draw_image(png, title, a, b, x0, y0, dx, grid):
    base = os.path.splitext(png)[0]
    dat, gp = base + ".dat", base + ".gp"
    pos = [v for row in grid for v in row if v > 0]
    floor = math.log10(min(pos)) - 1 if pos else 0.0
    with open(dat, "w") as f:
        for j, row in enumerate(grid):
            for i, v in enumerate(row):
                f.write(f"{x0 + (i + 0.5) * dx:.8g} {y0 + (j + 0.5) * dx:.8g} "
                        f"{math.log10(v) if v > 0 else floor:.6g}\n")
            f.write("\n")
    exe = shutil.which("gnuplot")
    r = None
    for terminal in ("pngcairo", "png"):
        font = " font 'sans,11'" if terminal == "pngcairo" else ""
        text = "\n".join([
            f"set terminal {terminal} noenhanced size 800,700{font}", f"set output {plot.quote(png)}",
            f"set title {plot.quote(title)}", f"set xlabel {plot.quote(a)}", f"set ylabel {plot.quote(b)}",
            "set size ratio -1", "set palette rgbformulae 34,35,36",
            f"set cblabel {plot.quote('log10 column density (code units)')}",
            f"plot {plot.quote(dat)} using 1:2:3 with image notitle"]) + "\n"
        with open(gp, "w") as f:
            f.write(text)
        if not exe:
            break
        r = subprocess.run([exe, gp], capture_output=True, text=True)
        if r.returncode == 0 and os.path.exists(png):
            print(f"profile: drew {png}")
            return True
        if "terminal" not in r.stderr:
            break
    if not exe:
        print("no gnuplot: figure skipped")
    else:
        print(f"profile: gnuplot failed, figure skipped ({gp}):\n{r.stderr.strip()}")
    return False


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    ap.add_argument("dump")
    ap.add_argument("--out", help="prefix of the figure files (default: the dump's name)")
    ap.add_argument("--bins", type=int, default=30)
    ap.add_argument("--pixels", type=int, default=120)
    ap.add_argument("--centre", default="mass")
    ap.add_argument("--axis", default="z", choices=["x", "y", "z"])
    o = ap.parse_args(argv)
    d = tarkudump.read(o.dump, numpy=False)
    g = gas(d)
    if not g["m"]:
        print(f"profile: {o.dump} holds no gas particles")
        return 1
    c = centre_of(g, o.centre)
    rows = radial_profile(g, c, max(1, o.bins))
    u = d.units
    print(f"profile: {o.dump} at t = {d.time:.6g}: {len(g['m'])} gas particles, centre "
          f"({c[0]:.6g}, {c[1]:.6g}, {c[2]:.6g}); code units: length {u.get('udist', 0):.5g} cm, "
          f"density {u.get('udens', 0):.5g} g/cm^3")
    print(f"{'r':>13} {'r1':>13} {'r2':>13} {'N':>7} {'rho(shell)':>13} {'<rho>(SPH)':>13}")
    for rm, r1, r2, n, rs, rh in rows:
        print(f"{rm:13.5e} {r1:13.5e} {r2:13.5e} {n:7d} {rs:13.5e} {rh:13.5e}")
    prefix = o.out or o.dump
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        plot.draw(prefix + "-profile.png", [
        plot.Panel("r", "density", [plot.Series("shell mass / shell volume", [r[0] for r in rows],
                                                [r[4] for r in rows], "linespoints"),
                                    plot.Series("mean SPH density", [r[0] for r in rows],
                                                [r[5] for r in rows], "points")],
                   logx=True, logy=True)], title=f"{os.path.basename(o.dump)}: t = {d.time:.6g}")
    sys.stdout.write(out.getvalue().replace("check: ", "profile: "))
    img = column_image(g, o.axis, max(1, o.pixels))
    draw_image(prefix + "-image.png", f"{os.path.basename(o.dump)}: t = {d.time:.6g}, projected along {o.axis}",
               *img)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
