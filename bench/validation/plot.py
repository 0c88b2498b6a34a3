"""Figures of the validation check scripts, drawn by gnuplot into PNG files.

A figure is one or more panels stacked top to bottom; a panel holds series
of (x, y) values drawn as points or lines beside each other.  The values go
into a data file beside the PNG (one block per series, the blocks of a panel
separated by two blank lines, so gnuplot's `index` picks them), the commands
into a gnuplot script beside it, so that a figure can be redrawn or restyled
by hand with `gnuplot <name>.gp`.  Without gnuplot on PATH the data and
script files are still written and the figure is skipped with a message.

    import plot
    plot.draw("out/energies.png", [
        plot.Panel("t", "energy", [plot.Series("kinetic", ts, eks), ...]),
        plot.Panel("t", "|E - E(0)| / |E(0)|", [...], logy=True)],
        title="adiabatic collapse")
"""
import os
import shutil
import subprocess
from dataclasses import dataclass, field


@dataclass
class Series:
    label: str
    x: list
    y: list
    style: str = "lines"   # "lines", "points" or "linespoints"
    extra: str = ""        # further gnuplot plot options, e.g. "dt 2 lc 1"


@dataclass
class Panel:
    xlabel: str
    ylabel: str
    series: list
    title: str = ""
    logx: bool = False
    logy: bool = False
    xrange: tuple = None   # (low, high); None leaves gnuplot's autoscale
    yrange: tuple = None
    key: str = "top right"
    settings: list = field(default_factory=list)  # further "set ..." lines


# Line colours 1, 2, ... (lc k in a series' extra options picks colour k):
# distinct on a white page, without gnuplot's pale yellow.
COLOURS = ["#1f5fbf", "#d62728", "#2ca02c", "#8c3fbf", "#e07b00", "#17a2b8", "#8c564b", "#000000"]


def quote(text):
    """A gnuplot single-quoted string (a quote inside is doubled)."""
    return "'" + str(text).replace("'", "''") + "'"


def _range(name, r):
    if r is None:
        return []
    lo, hi = ("" if v is None else repr(float(v)) for v in r)
    return [f"set {name} [{lo}:{hi}]"]


def write_data(path, panels):
    """Writes every series of every panel as one data block; returns the
    block index of each series, panel by panel."""
    indices, k = [], 0
    with open(path, "w") as f:
        for panel in panels:
            ix = []
            for s in panel.series:
                if len(s.x) != len(s.y):
                    raise ValueError(f"plot: series '{s.label}' has {len(s.x)} x and {len(s.y)} y values")
                f.write(f"# {s.label}\n")
                for x, y in zip(s.x, s.y):
                    f.write(f"{float(x):.10g} {float(y):.10g}\n")
                if not s.x:  # an empty block would shift the indices
                    f.write("nan nan\n")
                f.write("\n\n")
                ix.append(k)
                k += 1
            indices.append(ix)
    return indices


def script(png, dat, panels, indices, title="", width=900, height_per_panel=420, terminal="pngcairo"):
    height = height_per_panel * len(panels) + (40 if title else 0)
    font = " font 'sans,11'" if terminal == "pngcairo" else ""
    # Labels are plain text (no enhanced-text markup: t_ff stays t_ff).
    lines = [f"set terminal {terminal} noenhanced size {width},{height}{font}", f"set output {quote(png)}",
             "set grid", "set mxtics", "set mytics"]
    lines += [f"set linetype {k + 1} lc rgb '{c}' lw 2" for k, c in enumerate(COLOURS)]
    if len(panels) > 1 or title:
        lines.append(f"set multiplot layout {len(panels)},1" + (f" title {quote(title)}" if title else ""))
    for panel, ix in zip(panels, indices):
        lines += ["reset", "set grid", f"set key {panel.key}",
                  f"set xlabel {quote(panel.xlabel)}", f"set ylabel {quote(panel.ylabel)}",
                  f"set title {quote(panel.title)}" if panel.title else "unset title",
                  "set logscale x" if panel.logx else "unset logscale x",
                  "set logscale y" if panel.logy else "unset logscale y"]
        lines += ["set format y '%.0e'" if panel.logy else "set format y '% g'"]
        lines += _range("xrange", panel.xrange) + _range("yrange", panel.yrange) + list(panel.settings)
        parts = []
        for s, k in zip(panel.series, ix):
            with_ = {"lines": "lines lw 2", "points": "points pt 7 ps 0.8",
                     "linespoints": "linespoints lw 2 pt 7 ps 0.8"}.get(s.style, s.style)
            parts.append(f"{quote(dat)} index {k} using 1:2 with {with_} {s.extra} title {quote(s.label)}")
        lines.append("plot " + ", \\\n     ".join(parts))
    if len(panels) > 1 or title:
        lines.append("unset multiplot")
    return "\n".join(lines) + "\n"


def draw(png, panels, title=""):
    """Draws the panels into png; returns True when the PNG was drawn."""
    if isinstance(panels, Panel):
        panels = [panels]
    base = os.path.splitext(png)[0]
    dat, gp = base + ".dat", base + ".gp"
    indices = write_data(dat, panels)
    exe = shutil.which("gnuplot")
    for terminal in ("pngcairo", "png"):
        text = script(png, dat, panels, indices, title, terminal=terminal)
        with open(gp, "w") as f:
            f.write(text)
        if not exe:
            break
        r = subprocess.run([exe, gp], capture_output=True, text=True)
        if r.returncode == 0 and os.path.exists(png):
            print(f"check: drew {png}")
            return True
        if "terminal" not in r.stderr:  # a failure other than a missing terminal
            break
    if not exe:
        print("no gnuplot: figure skipped")
    else:
        print(f"check: gnuplot failed, figure skipped ({gp}):\n{r.stderr.strip()}")
    return False
