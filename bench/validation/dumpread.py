"""Reads the framed binary dump images of a run (records framed by 4-byte
lengths, each array a tag record of 16 blank-padded characters followed by
its value record) into per-particle arrays gathered over every section."""
import struct

ARRAYS = {"iunique": "q", "x": "d", "y": "d", "z": "d", "m": "d",
          "vx": "d", "vy": "d", "vz": "d", "u": "d", "h": "d", "rho": "f", "iphase": "b"}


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
