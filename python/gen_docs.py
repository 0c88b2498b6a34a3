#!/usr/bin/env python3
"""Writes the parts of docs/ that come from the program itself, and checks
the hand-written parts against the sources.

    python/gen_docs.py [--exe build/tarku] [--jobs N]     rewrite the generated parts
    python/gen_docs.py --check [--exe build/tarku]       compare, change nothing

Generated, between the markers "<!-- BEGIN GENERATED name -->" and
"<!-- END GENERATED name -->" of the pages:
  - docs/prompts.md: every prompt text of the set-up dialogues, file by file
    in the order of the sources (src/setup, src/planets, src/base);
  - docs/answers-files.md: the shipped answers files line by line, each
    record beside the question that reads it.  The question is the program's
    own: the file cut after record k is answered to the program, whose
    refusal names the question that found no answer ("end of setup.txt
    after record k: no answer to ...").  The meaning column comes from the
    table MEANINGS below (written by hand, keyed by the question);
  - docs/dump-layout.md: the tags, type groups and value counts of a full
    and of a small dump written by the program (a small "initial" and one
    interval of "evolution" of the demo sphere), with the meanings and units
    of the table DUMP_TAGS below;
  - docs/run-parameters.md: the run-parameter file that "initial" writes for
    the demo, line by line, with the meaning of each label from RUN_LINES.

The check (CTest "docs.current") regenerates the prompt list, the dump
layout and the run-parameter example and compares them with the pages; it
checks the answer column of every answers table against the shipped file
and that every question named there, and every prompt text quoted in the
pages (a text in double quotes inside backticks), still stands in the
sources.  The questions themselves are traced only when the pages are
rewritten (one run of "initial" or "planet" per record).
"""
import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
DOCS = os.path.join(TOP, "docs")
sys.path.insert(0, os.path.join(TOP, "python"))
import tarkudump  # noqa: E402

# ---------------------------------------------------------------------------
# Sources: string literals and prompts.

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def source_files(dirs):
    out = []
    for d in dirs:
        p = os.path.join(TOP, "src", d)
        out += [os.path.join(p, f) for f in sorted(os.listdir(p)) if f.endswith((".cpp", ".h"))]
    return out


def unescape(s):
    return s.replace('\\"', '"').replace("\\\\", "\\").replace("\\n", "\n")


def all_literals():
    lits = []
    for f in source_files(sorted(os.listdir(os.path.join(TOP, "src")))):
        text = open(f, encoding="utf-8").read()
        text = re.sub(r"//[^\n]*", "", text)
        lits += [unescape(m.group(1)) for m in LITERAL.finditer(text)]
    return lits


PROMPT_CALL = re.compile(r"\b(?:say|answers::(?:letter|value_letter|numbers|text|record)|digit)\b|write_free\(6,")
QCONST = re.compile(r"constexpr const char\* q\w* = |const char\*\s+\w+\[\d*\]\s*=|const char\* q\w* = |"
                    r"\b(?:p|q|prompt|q[a-z]|box_prompt)\s*=\s*(?:std::string\()?\"")


def prompts_of(path):
    """The prompt texts of one source file in order: the literals of the
    statements that write a prompt to standard output or name a question."""
    out, seen = [], set()
    text = re.sub(r"//[^\n]*", "", open(path, encoding="utf-8").read())
    # Statements: split at semicolons and braces (prompts never hold them).
    for stmt in re.split(r";|\{\s*$", text, flags=re.M):
        if not (PROMPT_CALL.search(stmt) or QCONST.search(stmt)) or "refuse(" in stmt or "stop(" in stmt:
            continue
        for m in LITERAL.finditer(stmt):
            t = unescape(m.group(1))
            if not t.strip() or t in seen or t in ("(A)",):
                continue
            seen.add(t)
            out.append(t)
    return out


def gen_prompts():
    lines = ["| Source | Texts in source order |", "|---|---|"]
    files = source_files(["setup", "planets", "base"])
    for f in files:
        ps = prompts_of(f)
        if not ps:
            continue
        rel = os.path.relpath(f, TOP)
        cells = "<br>".join("`" + p.replace("|", "\\|").replace("`", "'") + "`" for p in ps)
        lines.append(f"| `{rel}` | {cells} |")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------
# Shipped answers files.

# (file, command, how the answers are given, extra files, placeholder values
# for the trace, note on the placeholders)
ANSWER_FILES = [
    ("demo/setup.txt", "initial", "setup.txt", ["demo/inspho"], {}, ""),
    ("demo/planet/planet.txt", "planet", "stdin", ["demo/planet/inspho"], {}, ""),
    ("bench/validation/freefall/setup.in", "initial", "setup.txt", ["bench/validation/freefall/inspho"],
     {"NPART": "1000"}, "NPART: the run script writes 6/π times the particles wanted in the sphere (the lattice fills "
                        "the cube about it)"),
    ("bench/validation/adiabatic/setup.in", "initial", "setup.txt", ["bench/validation/adiabatic/inspho"],
     {"NPART": "1000"}, "NPART: the run script writes 6/π times the particles wanted in the sphere"),
    ("bench/validation/sod/setup.in", "initial", "setup.txt", ["bench/validation/sod/inspho"],
     {"SPACING": "0.09", "YW": "0.36", "UINIT": "1.35", "EOS": "a"},
     "SPACING: the run script writes the spacing h1 = 2√2·64/particles; YW: 4 h1, the half-width of the tube "
     "across; UINIT: the internal energy of the left state (2.25 for γ 1.4, 1.35 for 5/3); EOS: `a` (γ 5/3, one "
     "record) or the three records `p`, `1.4`, `n` (γ 1.4: polytropic, no K given)"),
    ("bench/validation/sedov/setup.in", "initial", "setup.txt", ["bench/validation/sedov/inspho"],
     {"SPACING": "0.11", "CORE": "0.11", "COLD": "1.0e-7"},
     "SPACING: the run script writes h1 = (√2/particles)^(1/3); CORE: h1 again, the half-side of the blast "
     "region; COLD: 1.0e-7, the pressure of the surroundings relative to the blast"),
    ("bench/validation/rotcloud/setup.in", "initial", "setup.txt", ["bench/validation/rotcloud/inspho"],
     {"NPART": "1000"}, "NPART: the run script writes 6/π times the particles wanted in the sphere"),
    ("bench/validation/dustybox/setup.in", "initial", "setup.txt", ["bench/validation/dustybox/inspho"],
     {"NPART": "500"}, "NPART: the number of gas particles the run script asks for"),
]

ENDED = re.compile(r"end of (?:setup\.txt|standard input) after record (\d+): no answer to \"(.*)\"")


def trace_one(exe, command, mode, extra, lines, k):
    """The question that record k + 1 answers (None: no question asks for it)."""
    d = tempfile.mkdtemp(prefix="tarku-docs-")
    try:
        for e in extra:
            shutil.copy(os.path.join(TOP, e), os.path.join(d, "inspho"))
        text = "".join(l + "\n" for l in lines[:k])
        env = dict(os.environ, OMP_NUM_THREADS="1")
        if mode == "setup.txt":
            open(os.path.join(d, "setup.txt"), "w").write(text)
            r = subprocess.run([exe, command, "options"], cwd=d, input="", capture_output=True, text=True, env=env)
        else:
            r = subprocess.run([exe, command, "options"], cwd=d, input=text, capture_output=True, text=True, env=env)
        for m in ENDED.finditer(r.stdout + r.stderr):
            if int(m.group(1)) == k:
                return m.group(2)
        return None
    finally:
        shutil.rmtree(d, ignore_errors=True)


def file_lines(path):
    return open(os.path.join(TOP, path)).read().splitlines()


def trace(exe, entry, jobs):
    path, command, mode, extra, subst, _ = entry
    raw = file_lines(path)
    lines = []
    for l in raw:
        for key, value in subst.items():
            l = l.replace(key, value)
        lines.append(l)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        qs = list(pool.map(lambda k: trace_one(exe, command, mode, extra, lines, k), range(len(lines))))
    return raw, qs


def md(text):
    return text.replace("|", "\\|")


def meaning(path, k, question, answer):
    key = (path, k + 1)
    if key in RECORD_NOTES:
        return RECORD_NOTES[key]
    if question is None:
        return "not read: the dialogue asks for no more answers"
    q = question.strip()
    for pat, text in MEANINGS:
        if re.match(pat, q):
            return text
    raise SystemExit(f"gen_docs: no meaning written for the question \"{q}\" ({path} record {k + 1})")


def answers_table(entry, raw, qs):
    path = entry[0]
    out = [f"#### `{path}` (\"{entry[1]}\", answers from {'the file setup.txt' if entry[2] == 'setup.txt' else 'standard input'})", ""]
    if entry[5]:
        out += [f"Placeholders, replaced by the run script before the run: {entry[5]}.", ""]
    out += ["| Record | Answer | Question (as the program names it) | Meaning |", "|---|---|---|---|"]
    for k, (a, q) in enumerate(zip(raw, qs)):
        qc = "(none)" if q is None else f"`\"{md(q.strip())}\"`"
        out.append(f"| {k + 1} | `{md(a)}` | {qc} | {md(meaning(path, k, q, a))} |")
    return "\n".join(out) + "\n"


# The legacy options file "inspho": the lines in the order inopts reads them.
INSPHO_LINES = [
    ("ipresgrad", "pressure forces: 1 on, 0 off"),
    ("iartvisc, alpha, beta", "artificial viscosity: the switch (0 none) and the two coefficients α and β"),
    ("nsubcycle, overclean_fac, iresist, etamhd", "magnetic-field values, read and kept only for the run-parameter "
                                                  "file's fixed line (this build runs no magnetic fields)"),
    ("icoriolis", "rotating frame (Coriolis and centrifugal forces): 1 on, 0 off; when on, a last line with Ω in rad/s follows"),
    ("ishockheat", "shock heating: 1 on, 0 off"),
    ("ipdvwork", "p dV work: 1 on, 0 off (4: with the chemistry of the cooling)"),
    ("damp", "damping coefficient of the velocities (0 none)"),
    ("iexf", "external-force code (0 none); under \"initial\" it replaces the code that the geometries 9 and 10 set, "
             "under \"planet\" the disc's code (5 or 7) replaces it"),
    ("iexpansion", "homologous expansion: 1 on, 0 off; when on, a last line with the expansion velocity in cm/s follows"),
    ("nstep", "a dump every nstep synchronisation intervals"),
    ("nfullstep", "a full dump every nfullstep dumps (the others are small dumps)"),
    ("nptdumps", "records of the point-mass file per synchronisation interval (made a power of two)"),
    ("tolgas, tolptm, tolh", "integration tolerances of the gas, the point masses and the smoothing lengths"),
    ("ifilepos", "position of the dump in its file (1: the first image)"),
    ("tmax", "wall-clock limit of the run in minutes"),
    ("tstop", "simulation time at which \"evolution\" stops (code units)"),
    ("dtmax", "synchronisation interval (code units); the set-up replaces it when dtmax is asked as a fraction of the free-fall time"),
    ("dtinit", "initial time step (code units)"),
]


def inspho_table(path):
    raw = file_lines(path)
    out = [f"#### `{path}` (the legacy options file \"inspho\", read by the set-up)", "",
           "| Line | Values | Read into | Meaning |", "|---|---|---|---|"]
    for k, a in enumerate(raw):
        if k < len(INSPHO_LINES):
            name, text = INSPHO_LINES[k]
        else:
            name, text = "(not read)", "beyond the lines read (the Ω and expansion lines follow only when switched on)"
        out.append(f"| {k + 1} | `{md(a)}` | `{name}` | {md(text)} |")
    return "\n".join(out) + "\n"


def gen_answers(exe, jobs):
    parts = []
    for entry in ANSWER_FILES:
        raw, qs = trace(exe, entry, jobs)
        parts.append(answers_table(entry, raw, qs))
        parts.append(inspho_table(entry[3][0]))
    return "\n".join(parts)


NUMBER = re.compile(r"[-+]?\d+(?:\.\d*)?(?:[Ee][-+]?\d+)?")


def in_sources(text, stripped):
    """Whether text stands in the sources: each piece between its numbers
    (values that the program formats into a prompt) is covered, from left to
    right, by runs of words that stand in one literal each (a run of one word
    must be a whole literal: prompts are put together from literals such as
    "   Enter ", "xmin" and " of region ").  Blanks count as one."""
    norm = [" ".join(l.split()) for l in stripped]
    whole = set(norm)
    for piece in NUMBER.split(text):
        w = piece.split()
        i = 0
        while i < len(w):
            for j in range(len(w), i, -1):
                run = " ".join(w[i:j])
                if (j - i >= 2 and any(run in l for l in norm)) or run in whole or \
                        (j == len(w) and i == 0 and any(run in l for l in norm)):
                    i = j
                    break
            else:
                return False
    return True


def check_answers(page, literals):
    """The answer column of every answers table is the shipped file, and
    every question named still stands in the sources."""
    bad = []
    stripped = [l.strip() for l in literals]
    tables = re.split(r"^#### ", page, flags=re.M)[1:]
    for t in tables:
        m = re.match(r"`([^`]+)`", t)
        path = m.group(1)
        raw = file_lines(path)
        rows = [r for r in t.splitlines() if re.match(r"\| \d+ \|", r)]
        got = [re.match(r"\| \d+ \| `((?:[^`])*)` \|", r).group(1).replace("\\|", "|") for r in rows]
        for r in rows:
            cells = r.split(" | ")
            q = re.match(r'`"(.*)"`$', cells[2])
            if q and not in_sources(q.group(1).replace("\\|", "|"), stripped):
                bad.append(f"{path}: the question \"{q.group(1)}\" stands nowhere in src/: rewrite with python/gen_docs.py")
        if got != raw:
            bad.append(f"{path}: the table shows {len(got)} records that differ from the file's {len(raw)}: "
                       "rewrite with python/gen_docs.py")
    return bad


# ---------------------------------------------------------------------------
# A small run of the demo sphere: dumps and the run-parameter file.

def demo_run(exe, mpirun):
    d = tempfile.mkdtemp(prefix="tarku-docs-run-")
    lines = file_lines("demo/setup.txt")
    # The particle count (record 11) made small: the layout does not depend on it.
    lines[10] = "2000"
    open(os.path.join(d, "setup.txt"), "w").write("\n".join(lines) + "\n")
    shutil.copy(os.path.join(TOP, "demo", "inspho"), os.path.join(d, "inspho"))
    env = dict(os.environ, OMP_NUM_THREADS="1")

    def run(args):
        r = subprocess.run(mpirun + ["-np", "2", exe] + args, cwd=d, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, env=env)
        if r.returncode != 0:
            raise SystemExit(f"gen_docs: {' '.join(args)} failed in {d}:\n{(r.stdout + r.stderr)[-2000:]}")

    run(["initial", "options"])
    options = open(os.path.join(d, "options")).read()
    # One interval with small dumps between full ones.
    text = []
    for l in options.splitlines():
        if l.rstrip().endswith("Full Binary Dump Every N Binary Dumps"):
            l = "   2  Full Binary Dump Every N Binary Dumps"
        elif l.rstrip().endswith("Binary Dump Every N Max Time Steps"):
            l = "   1  Binary Dump Every N Max Time Steps"
        if l.rstrip().endswith("Max Dynamic Time"):
            dt = next(float(x.split()[0]) for x in options.splitlines() if x.rstrip().endswith("  Max Timestep")
                      and "Dumps" not in x)
            l = f"   {dt:.5E}  Max Dynamic Time"
        text.append(l)
    open(os.path.join(d, "options"), "w").write("\n".join(text) + "\n")
    run(["evolution", "options"])
    return d, options


def dump_tables(d):
    full = tarkudump.read(os.path.join(d, "cld0001"), numpy=False)
    small = None
    for f in sorted(os.listdir(d)):
        if re.fullmatch(r"cld\d{4}", f) and f != "cld0001":
            x = tarkudump.read(os.path.join(d, f), numpy=False)
            if not x.full:
                small = x
    if small is None:
        raise SystemExit("gen_docs: the run wrote no small dump")
    out = ["#### Header (the same in full and small dumps)", "",
           "| Group | Type | Tag | Values | Meaning | Unit |", "|---|---|---|---|---|---|"]
    seen = []
    for t, g in full.headergroups.items():
        n = len(full.header[t]) if t == "iv" else 1
        gi = full.headergroup_numbers[t]
        text, unit = describe("header", t)
        out.append(f"| {gi} | {g} | `{t}` | {n} | {md(text)} | {md(unit)} |")
        seen.append(t)
    for name, dm in (("full", full), ("small", small)):
        out += ["", f"#### Section of a {name} dump (one per process, in rank order)", "",
                "| Block | Group | Type | Tag | Values | Meaning | Unit |", "|---|---|---|---|---|---|---|"]
        s = dm.sections[0]
        for b, blk in enumerate(s.blocks):
            for t in blk.arrays:
                g = blk.groups[t]
                gi = blk.group_numbers[t]
                count = "count (1 when the count is 0)" if t == "listinactive" else "count"
                text, unit = describe(f"{name}{b + 1}", t)
                out.append(f"| {b + 1} | {gi} | {g} | `{t}` | {count} | {md(text)} | {md(unit)} |")
    return "\n".join(out) + "\n"


def describe(where, tag):
    """Meaning and unit of a tag: where is "header", or "full<block>" or
    "small<block>"."""
    keys = [f"header:{tag}"] if where == "header" else [f"{where}:{tag}", f"{where[-1]}:{tag}"]
    for key in keys:
        if key in DUMP_TAGS:
            return DUMP_TAGS[key]
    raise SystemExit(f"gen_docs: no meaning written for the dump tag {tag} ({where})")


def run_parameter_table(options):
    out = ["| Line | As written | Meaning |", "|---|---|---|"]
    lines = options.splitlines()
    for k, l in enumerate(lines):
        text = None
        for pat, t in RUN_LINES:
            at = int(pat[1:]) if pat.startswith("#") else None
            if (at is not None and (at == k + 1 or (at == -1 and k == len(lines) - 1))) or \
                    (at is None and l.rstrip().endswith(pat)):
                text = t
                break
        if text is None:
            raise SystemExit(f"gen_docs: no meaning written for line {k + 1} of the run-parameter file: {l}")
        out.append(f"| {k + 1} | `{md(l.rstrip())}` | {md(text)} |")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------------------
# Pages.

def replace_block(text, name, body):
    b, e = f"<!-- BEGIN GENERATED {name} -->", f"<!-- END GENERATED {name} -->"
    i, j = text.find(b), text.find(e)
    if i < 0 or j < 0:
        raise SystemExit(f"gen_docs: no markers for {name}")
    return text[:i + len(b)] + "\n" + body + text[j:]


def block_of(text, name):
    b, e = f"<!-- BEGIN GENERATED {name} -->", f"<!-- END GENERATED {name} -->"
    i, j = text.find(b), text.find(e)
    return None if i < 0 or j < 0 else text[i + len(b) + 1:j]


QUOTED = re.compile(r'`"([^"`]+)"`')


def check_quotes(literals):
    """Every prompt text quoted in the pages stands in the sources."""
    bad = []
    stripped = [l.strip() for l in literals]
    for f in sorted(os.listdir(DOCS)):
        if not f.endswith(".md"):
            continue
        for m in QUOTED.finditer(open(os.path.join(DOCS, f)).read()):
            q = m.group(1).replace("\\|", "|").strip()
            if not in_sources(q, stripped):
                bad.append(f"docs/{f}: \"{q}\" stands nowhere in src/")
    return bad


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    ap.add_argument("--exe", default=os.path.join(TOP, "build", "tarku"))
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--mpirun", default="mpirun --oversubscribe --bind-to none" +
                    (" --allow-run-as-root" if os.geteuid() == 0 else ""))
    o = ap.parse_args(argv)
    mpirun = o.mpirun.split()
    exe = os.path.abspath(o.exe)
    literals = all_literals()
    pages = {}
    problems = []

    def page(name):
        if name not in pages:
            pages[name] = open(os.path.join(DOCS, name)).read()
        return pages[name]

    new = {}
    new[("prompts.md", "prompts")] = gen_prompts()
    d, options = demo_run(exe, mpirun)
    try:
        new[("dump-layout.md", "dump")] = dump_tables(d)
    finally:
        shutil.rmtree(d, ignore_errors=True)
    new[("run-parameters.md", "options")] = run_parameter_table(options)
    if not o.check:
        new[("answers-files.md", "answers")] = gen_answers(exe, o.jobs)

    for (name, block), body in new.items():
        old = block_of(page(name), block)
        if o.check:
            if old != body:
                problems.append(f"docs/{name}: the generated part \"{block}\" is out of date: "
                                "rewrite with python/gen_docs.py")
        else:
            pages[name] = replace_block(page(name), block, body)
    if not o.check:
        for name, text in pages.items():
            open(os.path.join(DOCS, name), "w").write(text)
    problems += check_answers(block_of(page("answers-files.md"), "answers") or "", literals)
    problems += check_quotes(literals)
    for p in problems:
        print("gen_docs: " + p)
    if o.check:
        print(f"gen_docs: {'out of date' if problems else 'docs/ agrees with the program'}")
    return 1 if problems else 0


# ---------------------------------------------------------------------------
# Meanings, written by hand.

UNITS_NOTE = "code units: length 5.2 AU = 7.7792e13 cm, mass 1 M☉ = 1.991e33 g, G = 1"

MEANINGS = [  # (regular expression on the question as the program names it, meaning)
    (r"give name of the run", "the run name (at most 20 characters, a plain file name): the first \"evolution\" prints "
                              "into a file of this name; a trailing number moves on by one at each continuation"),
    (r"type of initialization\?", "s (or scratch): a new set-up; e (or exist): the merge of two dumps"),
    (r"name of binary file", "the dump name: a stem and a number in at most 7 characters; every dump takes the next "
                             "number, so that the first one is ...0001"),
    (r"Do you want point masses\?", "y: point masses placed now (number, type, positions); anything else: none"),
    (r"Do you want dynamic point mass creation", "y: point masses (sinks) form during the run where the gas exceeds "
                                                 "the critical density; anything else: none"),
    (r"Enter type of point mass", "kind of the point masses: 1 accretes everything inside its radius, 2 accretes the "
                                  "particles that pass the tests, 3 part of such a particle, 4 with boundary corrections, "
                                  "5 with a surface that prevents accretion, 6 removes gas without keeping its properties"),
    (r"Enter Outer Accretion radius", "outer accretion radius of the point masses (code units)"),
    (r"Enter Inner Accretion radius", "inner accretion radius (code units), not larger than the outer one (asked again "
                                      "otherwise)"),
    (r"Enter critical radius for point mass creation", "no point mass forms closer than this to another (code units)"),
    (r"Enter critical density for point mass creation", "density at which a point mass forms: in units of rhozero, or, "
                                                        "when negative, in g/cm³"),
    (r"INITIAL CLOUD GEOMETRY", "the region the gas fills (\"initial\": 1 cube, 2 cylinder, 3 sphere, 4 accretion disc, "
                                "5 ellipsoid, 6 constant angular momentum, 7 sphere with hole, 8 sphere in a box, 9 planet "
                                "in disc, 10 planet in whole disc; \"planet\": 9 disc section, 10 whole disc); another "
                                "value stops \"initial\" and is asked again by \"planet\""),
    (r"Bounds of particle distribution .*rmax$", "radius of the sphere (code units)"),
    (r"Bounds of particle distribution .*xmin, xmax", "the box: xmin, xmax, ymin, ymax, zmin, zmax (code units), on one "
                                                      "or more records"),
    (r"Do you want boundaries\?", "0 none; 1, 2, 3 reflective cartesian, cylindrical, spherical walls with ghost "
                                  "particles; 7 constant pressure; 11 periodic box with ghost particles; 8, 90, 91 dead-"
                                  "particle boundaries; 100, 102, 103 the planet discs; other values stop"),
    (r"What distribution :", "the lattice: 1 cubic, 2 close packed, 3 random, 4 body centred, 5 custom, 6 rings"),
    (r"Do you want to enter the spacing between particles or the number", "n (or N): the number of particles is "
                                                                          "given next; s (or S): the spacing; any "
                                                                          "other letter stops"),
    (r"Enter number of particles to use in  the simulation$", "points of the lattice in the box of the bounds (the "
                                                              "spacing is (box volume / number)^(1/3)); a sphere keeps "
                                                              "the points inside it, about π/6 of them"),
    (r"Spacing between particles in", "the spacing of the lattice (code units)"),
    (r"Adjust boundaries for lattice periodicity\?", "y: the box is made a whole number of close-packed cells wide, so "
                                                     "that the lattice continues across the periodic boundaries"),
    (r"Total number of particles needed : is that ok\?", "y: go on; anything else: the change menu"),
    (r"What density variations:", "u: uniform density; m: uniform lattice with masses varied; d: equal masses with the "
                                  "positions varied (any other letter stops)"),
    (r"Coords for density variations", "1 Cartesian, 2 cylindrical (with d: the disc of the geometries 9 and 10), "
                                       "3 spherical (other values stop)"),
    (r"Do you want to centrally condense the particles\?", "y: the particles are moved toward the centre by a profile "
                                                           "(next question); anything else: not"),
    (r"Do you want exp\[-3 x\^2\]", "the profile: 0 Gaussian exp(-3x²) (its table under SPH_HOME), 1 density ∝ 1/r, "
                                    "2 ∝ 1/r², 3 Bonnor-Ebert sphere"),
    (r"Change particle masses to be uniform density\?", "y: the masses shrink with the volume a particle is moved into, so "
                                                        "that the density stays uniform; anything else: equal masses, "
                                                        "the density follows the profile"),
    (r"enter profile along r", "spherical variation of the distribution: 1 density ∝ 1/r, c an m-fold azimuthal "
                               "perturbation cos(mφ) (2, e, v are not implemented)"),
    (r"Enter m, and density contrast", "m of the perturbation cos(mφ) and its amplitude"),
    (r"Do you want a density gradient, or stepped density", "g: a linear gradient along each axis; s (anything but g): "
                                                            "regions of stepped density"),
    (r"Enter number of different regions", "the number of regions (1 to 10, asked again otherwise); a particle takes "
                                           "the value of the first region listed that holds it"),
    (r"Enter (x|y|z)(min|max) of region", "a bound of the region (code units)"),
    (r"Enter relative density of region", "relative density (mass factor) of the region; the factors are scaled to a "
                                          "mean of 1 over the particles, so that the total mass stays as given"),
    (r"Enter relative pressure of region", "relative pressure (factor of u) of the region, 0 to 1; the factors are scaled "
                                           "to a mean of 1 over the particles"),
    (r"Is region +\d+ correct", "y: the next region; n: this region is asked again (any other letter stops)"),
    (r"Do you want to rotate particles about y-axis\?", "y: the particles are turned about the y axis (the angle is asked "
                                                        "next); anything else: not"),
    (r"Do you want to enter: Total mass of the system", "1: the total gas mass is given; 2: the particle mass; 3: the "
                                                        "mean density rhozero"),
    (r"Enter total mass of system in units of", "the total gas mass (code units: M☉)"),
    (r"Enter rhozero in code units", "the mean density (code units: 1 M☉ / (5.2 AU)³ = 4.2293e-9 g/cm³)"),
    (r"particles have been set, is this ok\?", "anything but n: go on; n: the change menu"),
    (r"What is the equation of state variable:", "i (anything but e and entropy): u is the specific internal energy; "
                                                 "e: u is the entropy constant"),
    (r"Do you want to enter:$", "t: a temperature in K; s: a sound speed; u: an internal energy (other letters stop)"),
    (r"Value of initial average temperature in kelvin:", "the temperature in K: u = 1.5 k T / (μ m_H), μ = 2.38, in "
                                                         "code units; a finite positive number (refused otherwise)"),
    (r"Value of internal energy \(code units\)", "the specific internal energy (code units: (5.2 AU)²/utime², "
                                                 "1.7076e12 erg/g); a finite positive number (refused otherwise)"),
    (r"Value of sound speed in units of", "the isothermal sound speed in code units of velocity (1.3068e6 cm/s); a "
                                         "finite positive number (refused otherwise)"),
    (r"Equation of state/Energy calculation:", "the equation of state: i isothermal, a adiabatic (γ 5/3), p polytropic "
                                               "(γ asked next), v variable γ; t, c, x taken too; r (radiative) is not "
                                               "available in this build: \"initial\" refuses it and stops on any "
                                               "other letter, \"planet\" asks again"),
    (r"Do you want pressure variations \(y/n\)", "n: one u everywhere; y: regions of relative pressure (any other "
                                                 "letter stops)"),
    (r"Coords for pressure variations", "1 Cartesian regions (2 and 3 stop: not implemented, as do other "
                                        "values)"),
    (r"Random perturbations in particle positions\?", "y: every particle is moved at random by an amplitude in units of "
                                                      "the spacing; anything else: not"),
    (r"Do you want to set the centre of mass at zero \?", "y: the particles are shifted so that the centre of mass lies at "
                                                          "the origin; anything else: not"),
    (r"Is self-gravity included\?", "y: self-gravity (from the tree); anything else: none"),
    (r"Do you want +rotation : \(r\)", "n: no velocities; r: a rotation law (asked next; refused for geometry 6 with "
                                       "the boundaries 90, 91 and no point-mass mass); p: a Gaussian random velocity "
                                       "field; v (any other letter): regions of velocity"),
    (r"Do you want keplerian rotation :", "k Keplerian about the external mass, s solid body, d differential, "
                                          "p perpendicular, v Galactic rotation curve, n none"),
    (r"Enter angular velocity in rad/sec at radius=1", "Ω in rad/s"),
    (r"Enter fractional rotation gradient along z", "g of Ω(z) = Ω (g z + c), used when g > 1e-20 (0: solid body)"),
    (r"Enter offset for rotation gradient along z", "c of Ω(z) = Ω (g z + c)"),
    (r"Set dtmax as fraction of free-fall time\?", "y: the synchronisation interval dtmax is a fraction of the free-fall "
                                                   "time √(3π/(32 G rhozero)); anything else: dtmax of inspho"),
    (r"Enter fraction:", "that fraction"),
    (r"Do you want to adjust smoothing length", "y: the smoothing lengths are computed for a similar number of "
                                                "neighbours; anything else: the lattice's"),
    (r"Model a planet \(1\), or an empty disc", "1: a disc with a planet; 2: a disc without one"),
    (r"Model planet as potential \(1\) or sink \(2\)\?", "1: the planet is an external potential; 2: sink particles"),
    (r"Enter planet mass", "the planet's mass (code units: M☉)"),
    (r"Enter radius for planet", "the planet's radius (code units)"),
    (r"Enter orbital radius for planet", "the planet's orbital radius (code units)"),
    (r"Maximum and minimum radius of disk", "outer radius, inner radius and H/R of the disc, on one record"),
    (r"Use standard u propto r\^-0.5 initial disc", "u: the standard law, u = (H/R)² / (r γ (γ − 1)); t: a temperature "
                                                    "profile T ∝ r^tprof (asked next); another letter stops "
                                                    "\"initial\" and is asked again by \"planet\""),
    (r"Please choose a surface density profile for the disc", "the exponent of the surface density, Σ ∝ r^sdprof"),
    (r"Do you want: a gas disc \(g\)", "g gas; p planetesimals (N-body); b both"),
    (r"Enter number of particles to use in  the simulation$", "particles of the lattice"),
    (r"Enter signorm at 5.2 au", "the surface density at 5.2 AU in units of 75 g/cm²"),
    (r"Enter mass for external forces", "the central mass of the external potential (code units: M☉)"),
]

RECORD_NOTES = {  # (file, record): meaning that differs from the question's
    ("demo/planet/planet.txt", 14): "gas particles of the disc",
    ("demo/planet/planet.txt", 16): "a: adiabatic, γ 5/3 (\"planet\" takes i, a, p, v, c, x; t, r and other "
                                         "letters ask again)",
    ("demo/planet/planet.txt", 21): "n: dtmax stays as inspho gives it (0.01)",
    ("bench/validation/sod/setup.in", 42): "the equation of state: `a` (γ 5/3), or for γ 1.4 the three records `p` "
                                            "(polytropic), `1.4` (γ) and `n` (no K given: K from u)",
    ("bench/validation/dustybox/setup.in", 11): "gas particles wanted; the periodic adjustment of the next record "
                                                "then sets the count of whole close-packed cells",
}

# Dump tags: "header:tag", "<block>:tag" (1 particles, 2 point masses),
# "small<block>:tag" for the small dump where it differs: (meaning, unit)
DUMP_TAGS = {
    "header:nparttot": ("particle slots written, summed over the processes (removed particles included)", "count"),
    "header:n1": ("particles of object 1 (the sphere of a sphere in a box: all gas otherwise)", "count"),
    "header:n2": ("particles of object 2 (the surrounding box)", "count"),
    "header:nreassigntot": ("particles reassigned by the dead-particle boundaries", "count"),
    "header:naccretetot": ("particles accreted by point masses", "count"),
    "header:nkilltot": ("particles removed from the run", "count"),
    "header:nblocks": ("process sections that follow", "count"),
    "header:iyr": ("random generator state: last output", ""),
    "header:idum": ("random generator state", ""),
    "header:iv": ("random generator shuffle table (32 entries)", ""),
    "header:iplanetesimals": ("planetesimals: 0 none, 1 only, 2 beside gas", ""),
    "header:irotpot": ("1: the planet potential turns with the planet's orbit", ""),
    "header:idragscheme": ("gas-drag scheme of the planetesimals", ""),
    "header:iuniquemax": ("largest particle identity issued", ""),
    "header:gt": ("simulation time", "utime"),
    "header:dtmax": ("synchronisation interval", "utime"),
    "header:gamma": ("adiabatic index", ""),
    "header:rhozero": ("mean density of the set-up", "umass/udist³"),
    "header:RK2": ("polytropic constant: u = RK2 ρ^(γ−1)", "code units"),
    "header:escap": ("mass of the unbound particles (positive total energy)", "umass"),
    "header:tkin": ("kinetic energy of all particles", "umass udist²/utime²"),
    "header:tgrav": ("gravitational potential energy", "umass udist²/utime²"),
    "header:tterm": ("internal energy", "umass udist²/utime²"),
    "header:anglostx": ("x angular momentum of the particles removed from the run", "umass udist²/utime"),
    "header:anglosty": ("y angular momentum of the particles removed", "umass udist²/utime"),
    "header:anglostz": ("z angular momentum of the particles removed", "umass udist²/utime"),
    "header:specang": ("specific angular momentum scale of the point masses of the set-up, √(their mass)", "code units"),
    "header:ptmassin": ("total mass of the point masses of the set-up", "umass"),
    "header:tmag": ("magnetic energy (0: no magnetic fields)", "umass udist²/utime²"),
    "header:Bextx": ("external magnetic field, x (0)", "umagfd"),
    "header:Bexty": ("external magnetic field, y (0)", "umagfd"),
    "header:Bextz": ("external magnetic field, z (0)", "umagfd"),
    "header:hzero": ("softening of the planet potential (a fifth of the planet radius)", "udist"),
    "header:uzero_n2": ("internal energy of the surrounding medium of a sphere in a box", "udist²/utime²"),
    "header:hmass": ("planet mass of the potential", "umass"),
    "header:gapfac": ("gap factor of a disc section", ""),
    "header:pmassinitial": ("the one particle mass of a small dump that leaves the masses out (0 otherwise)", "umass"),
    "header:sdprof": ("exponent of the disc's surface density, Σ ∝ r^sdprof", ""),
    "header:rorbit_orig": ("initial orbital radius of the planet", "udist"),
    "header:min_rplan": ("inner radius of the planetesimal annulus", "udist"),
    "header:max_rplan": ("outer radius of the planetesimal annulus", "udist"),
    "header:planetesimalmass": ("mass of one planetesimal particle", "umass"),
    "header:coremass_orig": ("initial core mass of the planet", "umass"),
    "header:coremass": ("core mass of the planet, running record", "umass"),
    "header:udist": ("code unit of length", "cm"),
    "header:umass": ("code unit of mass", "g"),
    "header:utime": ("code unit of time, √(udist³/(G umass))", "s"),
    "header:umagfd": ("code unit of magnetic field", "G"),
    "1:isteps": ("time step of each particle in clock units (2^29 to a synchronisation interval)", "dtmax/2^29"),
    "1:listinactive": ("the number of removed slots, then their positions in the section (from 1), padded", ""),
    "1:iphase": ("kind: -1 removed, 0 gas, 1 to 9 point mass of that type, 11 to 20 solids (planetesimals, dust)", ""),
    "1:iunique": ("identity of the particle, the same in every dump", ""),
    "1:x": ("position x", "udist"),
    "1:y": ("position y", "udist"),
    "1:z": ("position z", "udist"),
    "1:m": ("mass", "umass"),
    "1:h": ("smoothing length (a point mass: its accretion radius)", "udist"),
    "1:vx": ("velocity x", "udist/utime"),
    "1:vy": ("velocity y", "udist/utime"),
    "1:vz": ("velocity z", "udist/utime"),
    "1:u": ("specific internal energy (or the entropy constant, with \"entropy\")", "udist²/utime²"),
    "1:h2ratio": ("H2 fraction (cooling with chemistry only)", ""),
    "1:abHIq": ("HI abundance (cooling with chemistry only)", ""),
    "1:abhpq": ("H+ abundance (cooling with chemistry only)", ""),
    "1:abeq": ("electron abundance (cooling with chemistry only)", ""),
    "1:abco": ("CO abundance (cooling with chemistry only)", ""),
    "1:rho": ("density", "umass/udist³"),
    "1:gradh": ("grad-h correction term of the SPH sums", ""),
    "1:gradsoft": ("grad-h correction term of the softened gravity", ""),
    "1:alpha": ("artificial-viscosity coefficient of the particle", ""),
    "2:listpm": ("position in the section (from 1) of each point-mass particle", ""),
    "2:spinx": ("spin angular momentum of each point mass, x", "umass udist²/utime"),
    "2:spiny": ("spin, y", "umass udist²/utime"),
    "2:spinz": ("spin, z", "umass udist²/utime"),
    "2:angaddx": ("angular momentum about the origin added by accretion, x", "umass udist²/utime"),
    "2:angaddy": ("angular momentum added, y", "umass udist²/utime"),
    "2:angaddz": ("angular momentum added, z", "umass udist²/utime"),
    "2:spinadx": ("spin added by accretion, x", "umass udist²/utime"),
    "2:spinady": ("spin added, y", "umass udist²/utime"),
    "2:spinadz": ("spin added, z", "umass udist²/utime"),
    "small1:iunique": ("identity of the particle (4 bytes in a small dump)", ""),
    "small1:m": ("mass; absent when every gas particle has one mass (then the header's pmassinitial)", "umass"),
    "small2:m": ("mass of each point mass", "umass"),
}

RUN_LINES = [  # (label at the end of the line, or "#<line number>"; meaning)
    ("#1", "the run name: the next \"evolution\" prints into a file of this name; each rewrite writes the name that "
           "follows (a trailing number raised by one)"),
    ("#2", "the dump to start from (7 characters): \"evolution\" reads it and writes the following numbers"),
    ("#3", "the energy variable: intener (u is the specific internal energy) or entropy"),
    ("#4", "the fixed word Brho (not read)"),
    ("#5", "the equation-of-state letter (i isothermal, a adiabatic, p polytropic, v variable γ, c, x, t; r is refused)"),
    ("Type of MPI decomposition (s)phere, (d)isc, (c)artesian with origin",
     "the domain decomposition letter, its centre x, y, z and the density at which the centre moves to the densest "
     "particle"),
    ("Point Masses Initially", "type of the point masses placed at set-up (0 none)"),
    ("Variable:Roche,Sep/Fixed Accretion Radii (v/s/f)", "accretion radii: v Roche lobe, s separation, f fixed"),
    ("Fraction of Roche lobe size", "fraction of the Roche lobe (or separation) for the accretion radii"),
    ("Point Mass Creation", "type of the point masses created during the run (0 none)"),
    ("Pressure", "pressure forces: 1 on, 0 off"),
    ("Gravity", "self-gravity: 1 on, 0 off"),
    ("Artificial Viscosity & Resistivity", "artificial viscosity switch, α, β (the last two values are not read)"),
    ("MHD: DivB-Subcycles, DivB-Overclean, Real Resistivity (1=const,2=func),eta", "fixed magnetic-field line (not read)"),
    ("Coriolis Forces", "rotating frame: 1 on (then an Omega line follows), 0 off"),
    ("Heating from Shocks", "shock heating: 1 on, 0 off"),
    ("PdV", "p dV work: 1 on, 0 off"),
    ("Damping", "damping coefficient of the velocities"),
    ("Boundry", "boundary code (0 none, 11 periodic, ...: the boundary question of the set-up)"),
    ("External Forces", "external-force code (0 none)"),
    ("Expansion", "homologous expansion: 1 on (then an Expansion Velocity line follows), 0 off"),
    ("Binary Dump Every N Max Time Steps", "a dump every N synchronisation intervals (below 1 read as 1)"),
    ("Full Binary Dump Every N Binary Dumps", "a full dump every N dumps, small dumps between"),
    ("N Ptmass Dumps Per Max Timestep", "records of the point-mass file per interval (read as a power of two)"),
    ("Tolerance (Gas, Ptmass, Smooth Len)", "integration tolerances of the gas, the point masses and the smoothing "
                                            "lengths"),
    ("File Position", "the image of the dump file to start from (1: the first)"),
    ("Max Time (min) (Status Written)", "wall-clock limit of one \"evolution\" in minutes"),
    ("Max Dynamic Time", "simulation time at which \"evolution\" ends (code units): raise it to extend a run"),
    ("Max Timestep", "the synchronisation interval dtmax (code units)"),
    ("Initial Timestep", "initial time step (code units)"),
    ("Outer Accretion Radius", "outer accretion radius of the point masses (code units)"),
    ("Inner Accretion Radius", "inner accretion radius (code units)"),
    ("Critical Radius", "no point mass forms closer than this to another (code units)"),
    ("Critical Density", "density of point-mass creation (units of rhozero)"),
    ("#-1", "the boundary line: two radii (rmind and rmax or rcyl; −1 and rmax when they are equal) and the box xmin, "
            "xmax, ymin, ymax, zmin, zmax (code units)"),
]

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
