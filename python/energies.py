#!/usr/bin/env python3
"""The energy and momentum history of a run from its dumps, as a text table.

    python/energies.py [dump or run directory ...]     (default: .)

A directory stands for every dump file in it (files that start like a dump
image).  One row per dump in the order of time: the energies of the header
(the sums over the processes that the run formed for the dump: kinetic,
potential, internal, magnetic and their total, code units), the relative
change of the total from the first row, then the mass, the linear momentum
and the angular momentum about the origin (orbital of every live particle,
point masses included, plus the spins of the point masses) formed from the
particle arrays.  Small dumps hold no velocities: their momenta are shown
as "-".  The first dump of a set-up holds only the internal energy: the
set-up forms no kinetic or potential energy (a run forms them from its first
step on), so that the change of the total is measured from the first dump of
a run that holds a potential energy.
"""
import os
import signal
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tarkudump  # noqa: E402


def is_dump(path):
    try:
        with open(path, "rb") as f:
            head = f.read(28)
    except OSError:
        return False
    if len(head) < 28:
        return False
    for e in "<>":
        if struct.unpack(e + "i", head[:4])[0] == 24 and struct.unpack(e + "i", head[4:8])[0] in tarkudump.CHECK_INT1:
            return True
    return False


def dump_files(args):
    out = []
    for a in args or ["."]:
        if os.path.isdir(a):
            out += [os.path.join(a, f) for f in sorted(os.listdir(a)) if is_dump(os.path.join(a, f))]
        else:
            out.append(a)
    return out


def momenta(d):
    """Mass, linear momentum and angular momentum (orbital plus spins) of
    the live particles of dump d; None for the momenta of a small dump."""
    p = d.particles
    live = d.live()
    m = [float(v) for v in (p["m"][live] if d.numpy else [p["m"][k] for k in live])] if "m" in p else None
    if m is None:  # a small dump of equal masses: the mass is in the header
        mass = float(d.header.get("pmassinitial", 0.0)) * len(live)
        return mass, None, None
    mass = sum(m)
    if "vx" not in p:
        return mass, None, None
    if d.numpy:
        np = tarkudump._np
        mm = p["m"][live]
        r = np.stack([p["x"][live], p["y"][live], p["z"][live]], axis=1)
        v = np.stack([p["vx"][live], p["vy"][live], p["vz"][live]], axis=1)
        P = [float(s) for s in (mm[:, None] * v).sum(axis=0)]
        L = [float(s) for s in (mm[:, None] * np.cross(r, v)).sum(axis=0)]
        for i, s in enumerate(("spinx", "spiny", "spinz")):
            if s in d.pointmasses:
                L[i] += float(np.sum(d.pointmasses[s]))
        return mass, P, L
    x, y, z = p["x"], p["y"], p["z"]
    vx, vy, vz = p["vx"], p["vy"], p["vz"]
    P = [0.0, 0.0, 0.0]
    L = [0.0, 0.0, 0.0]
    for mk, k in zip(m, live):
        a, b, c = float(x[k]), float(y[k]), float(z[k])
        u, v, w = float(vx[k]), float(vy[k]), float(vz[k])
        P[0] += mk * u
        P[1] += mk * v
        P[2] += mk * w
        L[0] += mk * (b * w - c * v)
        L[1] += mk * (c * u - a * w)
        L[2] += mk * (a * v - b * u)
    pm = d.pointmasses
    for i, s in enumerate(("spinx", "spiny", "spinz")):
        if s in pm:
            L[i] += sum(float(v) for v in pm[s])
    return mass, P, L


def main(argv):
    if hasattr(signal, "SIGPIPE"):  # a pager or head that closes early ends the listing quietly
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    if any(a in ("-h", "--help") for a in argv):
        print(__doc__.strip())
        return 0
    files = dump_files(argv)
    if not files:
        print("energies: no dumps found", file=sys.stderr)
        return 1
    rows = []
    for f in files:
        for k, d in enumerate(tarkudump.images(f)):
            rows.append((d.time, f if k == 0 else f"{f}#{k + 1}", d))
    rows.sort(key=lambda r: r[0])
    e0 = None
    cols = ["dump", "t", "kinetic", "potential", "internal", "magnetic", "total", "dE/|E0|",
            "mass", "px", "py", "pz", "Lx", "Ly", "Lz"]
    width = max(len(r[1]) for r in rows)
    print(f"{cols[0]:<{width}} " + " ".join(f"{c:>13}" for c in cols[1:]))
    for t, name, d in rows:
        e = d.energies
        if e0 is None and e["potential"] != 0.0:
            e0 = e["total"]
        de = "-" if e0 is None or e0 == 0.0 else f"{(e['total'] - e0) / abs(e0):13.5e}"
        mass, P, L = momenta(d)
        mom = ["-"] * 6 if P is None else [f"{v:13.5e}" for v in P + L]
        vals = [f"{t:13.6e}"] + [f"{e[k]:13.5e}" for k in ("kinetic", "potential", "internal", "magnetic", "total")]
        vals += [f"{de:>13}", f"{mass:13.6e}"] + [f"{v:>13}" for v in mom]
        print(f"{name:<{width}} " + " ".join(vals))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
