#!/usr/bin/env python3
"""The Python dump reader against the program's own reader.

A sphere of the demo's answers with fewer particles and one point mass is
set up ("initial") and evolved for two intervals ("evolution") on two
processes; each dump is then read by the program's reader on two processes
(the helper dumpvalues, which writes what every process took) and by
python/tarkudump.py, with plain lists and, when numpy can be imported, with
numpy arrays, and every value is compared exactly.  The two scripts that use
the reader run on the dumps as well.

    reader_test.py <tarku> <dumpvalues> <top of the tree> <mpirun and its flags ...>
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

exe, helper, top = sys.argv[1:4]
mpirun = sys.argv[4:]
sys.path.insert(0, os.path.join(top, "python"))
import tarkudump  # noqa: E402

NP = 2
failures = []


def fail(msg):
    failures.append(msg)
    print("FAIL: " + msg)


def run(args, out):
    env = dict(os.environ, OMP_NUM_THREADS="1")
    with open(out, "w") as f:
        r = subprocess.run(args, stdout=f, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
    if r.returncode != 0:
        print(open(out).read()[-3000:])
        fail(f"{' '.join(args)} ended with status {r.returncode}")
        sys.exit(f"reader_test: {' '.join(args)} ended with status {r.returncode}")


def helper_values(path):
    """{rank: (header {name: value}, arrays {name: [values]}, counts)}"""
    base = path + ".values"
    run(mpirun + ["-np", str(NP), helper, path, base], base + ".out")
    out = {}
    for r in range(NP):
        header, arrays, counts = {}, {}, {}
        for line in open(f"{base}.{r}"):
            w = line.split()
            kind, name = w[0], w[1]
            if kind == "array":
                arrays[name] = [float(v) for v in w[2:]]
            elif kind == "count":
                counts[name] = int(w[2])
            elif kind == "iv":
                header.setdefault("iv", []).append(int(w[2]))
            else:
                header[name] = float(w[2])
        out[r] = (header, arrays, counts)
    return out


def same(a, b):
    return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))


def compare(path, numpy):
    d = tarkudump.read(path, numpy=numpy)
    if d.numpy != numpy:
        fail(f"{path}: asked for numpy {numpy}, got {d.numpy}")
    vals = helper_values(path)
    if len(d.sections) != NP:
        fail(f"{path}: {len(d.sections)} sections, not {NP}")
        return d
    root_only = ("nreassigntot", "naccretetot", "nkilltot", "anglostx", "anglosty", "anglostz")
    nvalues = 0
    for r in range(NP):
        header, arrays, counts = vals[r]
        for name, v in header.items():
            want = d.header[name]
            if r > 0 and name in root_only:
                want = 0
            if name == "iv":
                ok = list(want) == v
            else:
                ok = same(float(want), v)
            nvalues += 1
            if not ok:
                fail(f"{path} process {r}: header {name}: Python {want}, program {v}")
        s = d.sections[r]
        p, pm = s.particles, s.pointmasses
        if p.count != counts["particles"] or pm.count != counts["pointmasses"]:
            fail(f"{path} section {r}: counts {p.count}, {pm.count} against {counts}")
        for name, v in arrays.items():
            if name == "listinactive":
                li = [float(x) for x in p["listinactive"]]
                nl = counts["nlistinactive"]
                if li[0] != nl:
                    fail(f"{path} section {r}: inactive count {li[0]} against {nl}")
                got, v = li[1:1 + min(nl, p.count - 1)], v[:min(nl, p.count - 1)]
            else:
                blk = p if name in p else pm
                got = [float(x) for x in blk[name]]
            nvalues += len(v)
            if len(got) != len(v) or not all(same(a, b) for a, b in zip(got, v)):
                bad = next((k for k, (a, b) in enumerate(zip(got, v)) if not same(a, b)), None)
                fail(f"{path} section {r}: array {name}: {len(got)} values against {len(v)}, first difference at {bad}")
        # Every array of the file is one that the comparison covered.
        for name in list(p.arrays) + list(pm.arrays):
            if name not in arrays:
                fail(f"{path} section {r}: array {name} of the file not compared")
    # The joined view: the sections one after the other, listpm as positions
    # in the joined arrays.
    joined = d.particles
    off = 0
    for r, s in enumerate(d.sections):
        for name in s.particles.arrays:
            if name == "listinactive":
                continue
            if [float(x) for x in joined[name][off:off + s.particles.count]] != [float(x) for x in s.particles[name]]:
                fail(f"{path}: joined array {name} differs from section {r}")
        off += s.particles.count
    lp = [int(k) for k in d.pointmasses["listpm"]]
    kinds = [int(d.particles["iphase"][k - 1]) for k in lp]
    if any(not 1 <= k <= 9 for k in kinds):
        fail(f"{path}: joined listpm {lp} points at kinds {kinds}")
    e = d.energies
    if not same(e["total"], float(d.header["tkin"] + d.header["tgrav"] + d.header["tterm"] + d.header["tmag"])):
        fail(f"{path}: total energy {e['total']}")
    print(f"reader_test: {path} ({'numpy' if numpy else 'lists'}): {nvalues} values agree")
    return d


work = tempfile.mkdtemp(prefix="tarku-reader-")
try:
    os.chdir(work)
    demo = open(os.path.join(top, "demo", "setup.txt")).read().splitlines()
    # The demo's answers with a point mass of 0.01 at x = 0.5 moving along y
    # and 2000 particles in the cube about the sphere.
    pm = ["y", "1", "1", "n", "0.5 0.0 0.0", "0.0 0.1 0.0", "0.01", "0.05", "0.05"]
    answers = demo[:3] + pm + demo[4:10] + ["2000"] + demo[11:]
    if demo[3] != "n" or not demo[10].strip().isdigit():
        sys.exit("reader_test: demo/setup.txt no longer has the point-mass answer on line 4 "
                 "and the particle count on line 11")
    open("setup.txt", "w").write("\n".join(answers) + "\n")
    shutil.copy(os.path.join(top, "demo", "inspho"), "inspho")
    run(mpirun + ["-np", str(NP), exe, "initial", "options"], "initial.out")
    # Two largest steps, a dump after each.
    lines = open("options").read().splitlines()
    dt = next(float(l.split()[0]) for l in lines if l.rstrip().endswith("  Max Timestep") and "Dumps" not in l)
    lines = [f"   {2.0 * dt:.5E}  Max Dynamic Time" if l.rstrip().endswith("Max Dynamic Time") else
             "   1  Binary Dump Every N Max Time Steps" if l.rstrip().endswith("Binary Dump Every N Max Time Steps")
             else l for l in lines]
    open("options", "w").write("\n".join(lines) + "\n")
    run(mpirun + ["-np", str(NP), exe, "evolution", "options"], "evolution.out")
    dumps = sorted(f for f in os.listdir(".") if f.startswith("cld") and f[3:].isdigit())
    if len(dumps) < 3:
        sys.exit(f"reader_test: dumps {dumps}, expected three")
    modes = [False] + ([True] if tarkudump.have_numpy() else [])
    if not tarkudump.have_numpy():
        print("reader_test: numpy cannot be imported here: plain lists only")
    for path in dumps:
        for numpy in modes:
            compare(path, numpy)
    # The scripts that use the reader.
    r = subprocess.run([sys.executable, os.path.join(top, "python", "energies.py"), "."],
                       capture_output=True, text=True)
    print(r.stdout)
    rows = [l.split() for l in r.stdout.splitlines()[1:]]
    if r.returncode != 0 or [w[0] for w in rows] != [f"./{f}" for f in dumps]:
        fail(f"energies.py: status {r.returncode}, rows {[w[0] for w in rows]}: {r.stderr}")
    else:
        last = tarkudump.read(dumps[-1])
        if abs(float(rows[-1][6]) - last.energies["total"]) > 1e-5 * abs(last.energies["total"]):
            fail(f"energies.py: total {rows[-1][6]} against {last.energies['total']}")
        # The mass of every row: gas and point mass, 1 + 0.01.
        for w in rows:
            if abs(float(w[8]) - 1.01) > 1e-9:
                fail(f"energies.py: mass {w[8]} in row {w[0]}")
    r = subprocess.run([sys.executable, os.path.join(top, "python", "profile.py"), dumps[-1], "--bins", "8",
                        "--pixels", "20"], capture_output=True, text=True)
    print(r.stdout)
    if r.returncode != 0 or "rho(shell)" not in r.stdout:
        fail(f"profile.py: status {r.returncode}: {r.stderr}")
    n = sum(int(l.split()[3]) for l in r.stdout.splitlines()[2:] if len(l.split()) == 6)
    gas = sum(1 for k in tarkudump.read(dumps[-1], numpy=False).particles["iphase"] if k == 0)
    if n != gas:
        fail(f"profile.py: {n} particles in the shells, {gas} gas particles in the dump")
    if not os.path.exists(dumps[-1] + "-image.gp") or not os.path.exists(dumps[-1] + "-profile.gp"):
        fail("profile.py: no gnuplot scripts written")
finally:
    os.chdir("/")
    if not failures:
        shutil.rmtree(work, ignore_errors=True)
    else:
        print(f"reader_test: files kept in {work}")

if failures:
    sys.exit(f"reader_test: {len(failures)} failure(s)")
print("reader_test: every value agrees")
