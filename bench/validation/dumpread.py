"""Reads the framed binary dump images of a run (records framed by 4-byte
lengths, each array a tag record of 16 blank-padded characters followed by
its value record) into per-particle arrays gathered over every section."""
import struct

ARRAYS = {"iunique": "q", "x": "d", "y": "d", "z": "d", "m": "d",
          "vx": "d", "vy": "d", "vz": "d", "u": "d", "h": "d",
          # Kind of each slot (-1 removed, 0 gas, 1 to 9 sink, 11 to 20
          # solid), the density, and the spins of the sinks (one entry per
          # sink of the section, in the order of the section's sink list).
          "iphase": "b", "rho": "f", "spinx": "d", "spiny": "d", "spinz": "d"}


def records(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    while pos + 4 <= len(data):
        (n,) = struct.unpack_from("<i", data, pos)
        if n < 0 or pos + 8 + n > len(data):
            raise ValueError(f"{path}: broken record at byte {pos}")
        yield data[pos + 4:pos + 4 + n]
        pos += 8 + n


def read(path):
    """Returns (time, {name: list}) of the first image of path."""
    recs = list(records(path))
    gt = None
    arrays = {k: [] for k in ARRAYS}
    for i, r in enumerate(recs[:-1]):
        if gt is None and len(r) % 16 == 0 and r[:16] == b"gt".ljust(16):
            gt = struct.unpack_from("<d", recs[i + 1], 0)[0]
        elif len(r) == 16:
            name = r.decode("latin-1").strip()
            if name in ARRAYS:
                v = recs[i + 1]
                code = ARRAYS[name]
                size = struct.calcsize(code)
                arrays[name].extend(struct.unpack(f"<{len(v) // size}{code}", v))
    if gt is None:
        raise ValueError(f"{path}: no time in the header")
    # Slots left empty by particles that moved to another process carry
    # phase -1 and stale values: they are no particles.
    ph = arrays["iphase"]
    if len(ph) == len(arrays["x"]) and any(p == -1 for p in ph):
        keep = [k for k, p in enumerate(ph) if p != -1]
        for name, v in arrays.items():
            if len(v) == len(ph):
                arrays[name] = [v[k] for k in keep]
    return gt, arrays


def header(path):
    """Returns {name: value} of the 8-byte reals of the header of path
    (gt, dtmax, gamma, rhozero, ...)."""
    recs = []
    for r in records(path):
        recs.append(r)
        if len(recs) >= 2 and len(recs[-2]) % 16 == 0 and recs[-2][:16] == b"gt".ljust(16):
            tags, vals = recs[-2], recs[-1]
            names = [tags[k:k + 16].decode("latin-1").strip() for k in range(0, len(tags), 16)]
            return dict(zip(names, struct.unpack(f"<{len(vals) // 8}d", vals)))
    raise ValueError(f"{path}: no time in the header")


def framed(path):
    """The record bodies of a file of framed records (the sinks' files)."""
    return list(records(path))


def accreted(path):
    """Records of the accreted-particle file: (identity, time, (x, y, z),
    (vx, vy, vz), identity of the particle that took it)."""
    out = []
    for r in records(path):
        if len(r) != 72:
            raise ValueError(f"{path}: accretion record of {len(r)} bytes")
        v = struct.unpack("<qd3d3dq", r)
        out.append((v[0], v[1], v[2:5], v[5:8], v[8]))
    return out


def pointmasses(path):
    """Snapshots of the point-mass file: a list of (time, [sink, ...]) with
    each sink a dict of identity, x, y, z, vx, vy, vz, m, spin (3); merger
    records are skipped."""
    snaps, recs, k = [], list(records(path)), 0
    while k < len(recs):
        r = recs[k]
        if len(r) != 20:
            raise ValueError(f"{path}: point-mass header of {len(r)} bytes")
        _, t, n = struct.unpack("<ddi", r)
        k += 1
        if n < 0:
            k += 1
            continue
        sinks = []
        for r in recs[k:k + n]:
            v = struct.unpack_from("<q7d", r, 0)
            spin = struct.unpack_from("<3d", r, 74)
            sinks.append({"id": v[0], "x": v[1], "y": v[2], "z": v[3], "vx": v[4], "vy": v[5],
                          "vz": v[6], "m": v[7], "spin": spin})
        k += n
        snaps.append((t, sinks))
    return snaps
