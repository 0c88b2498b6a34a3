"""Reader of the dump files of tarku.

A dump file holds one or more images.  Each image is a sequence of records
framed by 4-byte lengths (the length, the data, the length again), in the
byte order of the machine that wrote it:

  1. check numbers (int32 60769, float64 60878.0, int32 60878, int32 format
     version, int32 690706): they tell the byte order and the sizes;
  2. a 100-character identification: "FT..." a full dump, "ST..." a small
     dump (the second letter T: every array carries a 16-character tag);
  3. the header in eight type groups, each a count record, then (count > 0)
     a record of count tags and a record of count values;
  4. the number of blocks (two per process section);
  5. for each process in rank order: one length record per block (the value
     count as int64 and the number of arrays in each type group as 8 int32),
     then the arrays of each block, group by group, each a tag record and a
     value record.  Block 1 holds the particles, block 2 the point masses.

The eight type groups: int32, int8, int16, int32, int64, float64, float32,
float64 (the last one holds the code units in the header).

    import tarkudump
    d = tarkudump.read("cld0003")
    d.time, d.full, d.header["gamma"], d.energies["total"]
    x = d.particles["x"]             # every section, in section order
    s = d.sections[1].particles      # the second process's own arrays
    live = d.live()                  # positions of the particles (kind != -1)

Arrays are numpy arrays when numpy can be imported and plain lists
otherwise (read(..., numpy=False) asks for lists; the environment variable
TARKUDUMP_LISTS=1 does the same for every read).
"""
import array
import os
import struct
import sys

try:
    import numpy as _np
except ImportError:  # plain lists then
    _np = None

# Type groups of the header and of the blocks: struct code, numpy dtype, bytes.
GROUPS = [("i", "i4", 4), ("b", "i1", 1), ("h", "i2", 2), ("i", "i4", 4),
          ("q", "i8", 8), ("d", "f8", 8), ("f", "f4", 4), ("d", "f8", 8)]
GROUP_NAMES = ["int32", "int8", "int16", "int32", "int64", "float64", "float32", "float64"]
TAGWIDTH = 16
CHECK_INT1 = (60769, 690706)       # this writer, older writers
CHECK_INT3 = 690706

# Energies of the header: the sums over the processes at the time of the dump.
ENERGY_TAGS = {"kinetic": "tkin", "potential": "tgrav", "internal": "tterm", "magnetic": "tmag"}


class DumpError(ValueError):
    pass


def have_numpy():
    return _np is not None


def _want_numpy(numpy):
    if numpy is None:
        numpy = os.environ.get("TARKUDUMP_LISTS", "") in ("", "0")
    return bool(numpy) and _np is not None


class _Records:
    """The framed records of a file, read on demand."""

    def __init__(self, data, path):
        self.data, self.path, self.pos, self.endian = data, path, 0, "<"
        # The first record of the file is 24 bytes long: its marker tells
        # the byte order.
        if len(data) >= 4:
            (n,) = struct.unpack_from("<i", data, 0)
            if n != 24 and struct.unpack_from(">i", data, 0)[0] == 24:
                self.endian = ">"

    def at_end(self):
        return self.pos >= len(self.data)

    def next(self):
        d, p = self.data, self.pos
        if p + 4 > len(d):
            raise DumpError(f"{self.path}: the file ends inside a record marker at byte {p}")
        (n,) = struct.unpack_from(self.endian + "i", d, p)
        if n < 0 or p + 8 + n > len(d):
            raise DumpError(f"{self.path}: record at byte {p} of {n} bytes runs past the end of the file")
        (m,) = struct.unpack_from(self.endian + "i", d, p + 4 + n)
        if m != n:
            raise DumpError(f"{self.path}: record at byte {p}: trailing marker {m} differs from {n}")
        self.pos = p + 8 + n
        return p + 4, n

    def count(self, what):
        off, n = self.next()
        if n < 4:
            raise DumpError(f"{self.path}: {what}: record of {n} bytes where a count was expected")
        return struct.unpack_from(self.endian + "i", self.data, off)[0]

    def tags(self, k):
        off, n = self.next()
        if n != k * TAGWIDTH:
            raise DumpError(f"{self.path}: tag record of {n} bytes for {k} tags")
        raw = self.data[off:off + n].decode("latin-1")
        return [raw[i:i + TAGWIDTH].strip() for i in range(0, n, TAGWIDTH)]

    def values(self, group, numpy, what):
        off, n = self.next()
        code, dtype, w = GROUPS[group]
        if n % w:
            raise DumpError(f"{self.path}: {what}: {n} bytes are no whole number of {GROUP_NAMES[group]} values")
        if numpy:
            return _np.frombuffer(self.data, dtype=self.endian + dtype, count=n // w, offset=off).copy()
        a = array.array(code)
        if a.itemsize != w:  # a platform whose C types differ: struct then
            return list(struct.unpack_from(f"{self.endian}{n // w}{code}", self.data, off))
        a.frombytes(self.data[off:off + n])
        if (self.endian == "<") != (sys.byteorder == "little"):
            a.byteswap()
        return a.tolist()


class Block:
    """One block of one process section: count (particles or point masses),
    arrays {tag: values}, and groups {tag: type group name}."""

    def __init__(self, count, nums):
        self.count, self.nums, self.arrays, self.groups = count, nums, {}, {}
        self.group_numbers = {}  # {tag: type group 1 ... 8}

    def __getitem__(self, name):
        return self.arrays[name]

    def __contains__(self, name):
        return name in self.arrays

    def names(self):
        return list(self.arrays)


class Section:
    """The part of a dump written by one process: its particles (block 1),
    its point masses (block 2), and any further blocks."""

    def __init__(self, blocks):
        self.blocks = blocks
        self.particles = blocks[0]
        self.pointmasses = blocks[1] if len(blocks) > 1 else Block(0, [0] * 8)


class Dump:
    """One image of a dump file.

    header      {tag: value} of every header value (the 32 entries tagged
                "iv" as one list); headergroups {tag: type group name},
                headergroup_numbers {tag: type group 1 ... 8}
    time        simulation time (header "gt"), code units
    full        True for a full dump, False for a small one
    ident       the identification text; version the format version
    sections    one Section per process, in rank order
    particles   {tag: values} of the particle arrays of every section
                joined in section order (the inactive list "listinactive"
                only per section: its entries are positions in a section)
    pointmasses {tag: values} of the point-mass arrays joined the same way;
                "listpm" is turned into positions (from 1) in the joined
                particle arrays
    energies    the header's energies and their total
    """

    def __init__(self, path, numpy):
        self.path, self.numpy = path, numpy
        self.header, self.headergroups, self.sections = {}, {}, []
        self.headergroup_numbers = {}

    @property
    def time(self):
        return self.header["gt"]

    @property
    def energies(self):
        e = {k: float(self.header.get(t, 0.0)) for k, t in ENERGY_TAGS.items()}
        e["total"] = e["kinetic"] + e["potential"] + e["internal"] + e["magnetic"]
        return e

    @property
    def units(self):
        """Code units in cgs: udist (cm), umass (g), utime (s), umagfd (G),
        with the derived udens (g/cm^3), uerg (erg) and uenerg (erg/g)."""
        u = {k: float(self.header[k]) for k in ("udist", "umass", "utime", "umagfd") if k in self.header}
        if len(u) >= 3:
            u["udens"] = u["umass"] / u["udist"] ** 3
            u["uerg"] = u["umass"] * u["udist"] ** 2 / u["utime"] ** 2
            u["uenerg"] = u["udist"] ** 2 / u["utime"] ** 2
        return u

    def _join(self, blockindex, skip=()):
        out, offset = {}, 0
        names = []
        for s in self.sections:
            b = s.blocks[blockindex] if blockindex < len(s.blocks) else None
            if b is None:
                continue
            for n in b.arrays:
                if n not in names and n not in skip:
                    names.append(n)
        for n in names:
            parts = []
            offset = 0
            for s in self.sections:
                b = s.blocks[blockindex] if blockindex < len(s.blocks) else Block(0, [0] * 8)
                v = b.arrays.get(n)
                if v is None:
                    raise DumpError(f"{self.path}: array {n} is missing from a section")
                if blockindex == 1 and n == "listpm":
                    v = [int(k) + offset for k in v]
                    if self.numpy:
                        v = _np.array(v, dtype="i4")
                parts.append(v)
                offset += s.particles.count
            if self.numpy:
                out[n] = _np.concatenate(parts) if parts else _np.zeros(0)
            else:
                out[n] = [x for p in parts for x in p]
        return out

    @property
    def particles(self):
        if not hasattr(self, "_particles"):
            self._particles = self._join(0, skip=("listinactive",))
        return self._particles

    @property
    def pointmasses(self):
        if not hasattr(self, "_pointmasses"):
            self._pointmasses = self._join(1)
        return self._pointmasses

    def __getitem__(self, name):
        return self.particles[name]

    def live(self):
        """Positions in the joined particle arrays of the slots that hold a
        particle: kind (iphase) not -1, the mark of a removed particle or of
        a slot left by one that moved to another process."""
        ph = self.particles["iphase"]
        if self.numpy:
            return _np.nonzero(ph != -1)[0]
        return [k for k, p in enumerate(ph) if p != -1]

    def select(self, positions):
        """The joined particle arrays at the given positions."""
        if self.numpy:
            return {n: v[positions] for n, v in self.particles.items()}
        return {n: [v[k] for k in positions] for n, v in self.particles.items()}


def _read_image(rec, path, numpy):
    d = Dump(path, numpy)
    off, n = rec.next()
    if n < 24:
        raise DumpError(f"{path}: record of {n} bytes at byte {off - 4} is not the start of a dump image")
    e = rec.endian
    i1, r1, i2, ver, i3 = struct.unpack_from(e + "idiii", rec.data, off)
    if i1 not in CHECK_INT1 or i3 != CHECK_INT3:
        raise DumpError(f"{path}: check numbers {i1}, {i3}: not a dump image of this program")
    d.version = 0 if ver == CHECK_INT3 else ver
    off, n = rec.next()
    d.ident = rec.data[off:off + n].decode("latin-1").rstrip()
    d.full = d.ident[:1] == "F"
    tagged = d.ident[1:2] == "T"
    if not tagged:
        raise DumpError(f"{path}: an untagged dump (identification '{d.ident[:2]}'), which this reader does not take")
    for g in range(8):
        k = rec.count(f"header group {g + 1}")
        if k < 0:
            raise DumpError(f"{path}: negative count {k} in header group {g + 1}")
        if k == 0:
            continue
        tags = rec.tags(k)
        vals = rec.values(g, False, f"header group {g + 1}")
        if len(vals) < k:
            raise DumpError(f"{path}: header group {g + 1} holds {len(vals)} values for {k} tags")
        for t, v in zip(tags, vals):
            d.headergroups[t] = GROUP_NAMES[g]
            d.headergroup_numbers[t] = g + 1
            if t == "iv":
                d.header.setdefault("iv", []).append(v)
            else:
                d.header[t] = v
    narrays = rec.count("number of blocks")
    nblocks = d.header.get("nblocks", 1)
    if nblocks < 1 or narrays < 2 * nblocks or narrays % nblocks:
        raise DumpError(f"{path}: {narrays} blocks for {nblocks} sections")
    per = narrays // nblocks
    for s in range(nblocks):
        blocks = []
        for b in range(per):
            off, n = rec.next()
            if n < 40:
                raise DumpError(f"{path}: block length record of {n} bytes")
            count = struct.unpack_from(e + "q", rec.data, off)[0]
            nums = list(struct.unpack_from(e + "8i", rec.data, off + 8))
            if count < 0 or min(nums) < 0:
                raise DumpError(f"{path}: section {s + 1} block {b + 1}: negative count")
            blocks.append(Block(count, nums))
        for b, blk in enumerate(blocks):
            for g in range(8):
                for _ in range(blk.nums[g]):
                    (name,) = rec.tags(1)
                    v = rec.values(g, numpy, f"array {name}")
                    blk.arrays[name] = v
                    blk.groups[name] = GROUP_NAMES[g]
                    blk.group_numbers[name] = g + 1
        d.sections.append(Section(blocks))
    return d


def images(path, numpy=None):
    """Every image of the dump file path, in order."""
    numpy = _want_numpy(numpy)
    with open(path, "rb") as f:
        data = f.read()
    rec = _Records(data, path)
    if rec.at_end():
        raise DumpError(f"{path}: empty file")
    while not rec.at_end():
        yield _read_image(rec, path, numpy)


def read(path, image=1, numpy=None):
    """Image number image (from 1) of the dump file path."""
    for k, d in enumerate(images(path, numpy), start=1):
        if k == image:
            return d
    raise DumpError(f"{path}: no image {image}")


# The record files of the sinks.

def framed(path):
    """The record bodies of a file of framed records."""
    with open(path, "rb") as f:
        data = f.read()
    rec = _Records(data, path)
    rec.endian = "<" if sys.byteorder == "little" else ">"
    out = []
    while not rec.at_end():
        off, n = rec.next()
        out.append(data[off:off + n])
    return out


def accreted(path):
    """Records of the accreted-particle file: (identity, time, (x, y, z),
    (vx, vy, vz), identity of the particle that took it)."""
    out = []
    for r in framed(path):
        if len(r) != 72:
            raise DumpError(f"{path}: accretion record of {len(r)} bytes")
        v = struct.unpack("=qd3d3dq", r)
        out.append((v[0], v[1], v[2:5], v[5:8], v[8]))
    return out


def pointmasses(path):
    """Snapshots of the point-mass file: a list of (time, [sink, ...]) with
    each sink a dict of identity, x, y, z, vx, vy, vz, m, spin (3); merger
    records are skipped."""
    snaps, recs, k = [], framed(path), 0
    while k < len(recs):
        r = recs[k]
        if len(r) != 20:
            raise DumpError(f"{path}: point-mass header of {len(r)} bytes")
        _, t, n = struct.unpack("=ddi", r)
        k += 1
        if n < 0:
            k += 1
            continue
        sinks = []
        for r in recs[k:k + n]:
            v = struct.unpack_from("=q7d", r, 0)
            spin = struct.unpack_from("=3d", r, 74)
            sinks.append({"id": v[0], "x": v[1], "y": v[2], "z": v[3], "vx": v[4], "vy": v[5],
                          "vz": v[6], "m": v[7], "spin": spin})
        k += n
        snaps.append((t, sinks))
    return snaps


def _main(argv):
    import argparse
    p = argparse.ArgumentParser(description="Lists the header, the energies and the arrays of a dump.")
    p.add_argument("dump")
    p.add_argument("--image", type=int, default=1)
    a = p.parse_args(argv)
    d = read(a.dump, a.image)
    print(f"{a.dump}: {'full' if d.full else 'small'} dump, format version {d.version}, "
          f"time {d.time:.10g}, {len(d.sections)} section(s), numpy {'yes' if d.numpy else 'no'}")
    for t, v in d.header.items():
        if t == "iv":
            v = f"[{len(v)} values]"
        print(f"  {t:16s} {d.headergroups[t]:8s} {v}")
    print("  energies: " + ", ".join(f"{k} {v:.10g}" for k, v in d.energies.items()))
    for k, s in enumerate(d.sections):
        for b, blk in enumerate(s.blocks):
            print(f"  section {k + 1} block {b + 1} ({blk.count} values): " +
                  " ".join(f"{n}:{blk.groups[n]}" for n in blk.arrays))
    return 0


if __name__ == "__main__":
    sys.exit(_main(sys.argv[1:]))
