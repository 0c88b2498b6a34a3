"""The dump readings of the validation checks, through the supported reader
python/tarkudump.py: read gives the time and the per-particle arrays of the
first image gathered over every section (removed slots left out), header the
header values, and framed, accreted and pointmasses the records of the sinks'
files."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
import tarkudump  # noqa: E402

# The particle arrays the checks use, and the spins of the sinks (one entry
# per sink of a section, in the order of the section's sink list).
PARTICLE_ARRAYS = ("iunique", "x", "y", "z", "m", "vx", "vy", "vz", "u", "h", "iphase", "rho")
SPINS = ("spinx", "spiny", "spinz")


def read(path):
    """Returns (time, {name: list}) of the first image of path."""
    d = tarkudump.read(path, numpy=False)
    p = d.particles
    live = d.live()
    arrays = {n: [p[n][k] for k in live] if n in p else [] for n in PARTICLE_ARRAYS}
    for n in SPINS:
        arrays[n] = list(d.pointmasses.get(n, []))
    return d.time, arrays


def header(path):
    """Returns {name: value} of the header of path (gt, dtmax, gamma, ...)."""
    return dict(tarkudump.read(path, numpy=False).header)


framed = tarkudump.framed
accreted = tarkudump.accreted
pointmasses = tarkudump.pointmasses
