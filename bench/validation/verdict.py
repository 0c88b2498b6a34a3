"""The last line of every check: one verdict with the figure that decides it.

    verdict: pass (<figure> <value>, bound <bound>)
    verdict: FAIL (<figure> <value>, bound <bound>[; n more failed])

A check collects its tests with `below` (a figure that must stay below its
bound) and `holds` (a condition without a figure of its own) and ends with
`finish`, which prints the verdict and exits 0 on pass and 1 on a failure.
On a pass the verdict names the figure nearest its bound (the one that would
fail first); on a failure the failed figure farthest beyond its bound.
"""
import math
import sys


def below(what, value, bound, fmt=".3g"):
    """What passes while value < bound; the margin is value / bound."""
    ok = math.isfinite(value) and value < bound
    margin = value / bound if math.isfinite(value) and bound > 0 else math.inf
    return ok, f"{what} {value:{fmt}}, bound {bound:{fmt}}", margin


def holds(what, ok, why_not=None):
    """A condition: `what` names it when it holds, `why_not` when it fails."""
    return bool(ok), what if ok else (why_not or f"not: {what}"), 0.0 if ok else math.inf


def finish(tests):
    """Prints every test, then the verdict line; exits 0 on pass, 1 on failure."""
    for ok, text, _ in tests:
        print(f"  {'pass' if ok else 'FAIL'}: {text}")
    failed = [t for t in tests if not t[0]]
    if failed:
        worst = max(failed, key=lambda t: t[2])
        more = f"; {len(failed) - 1} more failed" if len(failed) > 1 else ""
        print(f"verdict: FAIL ({worst[1]}{more})")
        sys.exit(1)
    if not tests:
        print("verdict: FAIL (no test was made)")
        sys.exit(1)
    nearest = max(tests, key=lambda t: t[2])
    print(f"verdict: pass ({nearest[1]})")
    sys.exit(0)


def fail(why):
    """A check that cannot be made (no dumps, a missing file) fails with why."""
    print(f"check: {why}")
    print(f"verdict: FAIL ({why})")
    sys.exit(1)
