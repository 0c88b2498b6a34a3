"""The self-similar strong point explosion in a uniform gas at rest.
With R = xi0 (E t^2 / rho0)^(1/5), Rdot = 2R/(5t) and xi = r/R, the flow is
v = Rdot V(xi), rho = rho0 G(xi), p = rho0 Rdot^2 P(xi), and the equations
of mass, momentum and entropy become, with W = V - xi,
  W G' + G V' = -2 G V / xi,
  W V' + P'/G = 3 V / 2,
  W (P'/P - gamma G'/G) = 3,
integrated inwards from the strong-shock values at xi = 1.  The energy
E = 4 pi rho0 Rdot^2 R^3 I with I = int_0^1 (G V^2/2 + P/(gamma-1)) xi^2 dxi
gives xi0^5 = 25 / (16 pi I)."""
import math


def _rates(xi, y, g):
    G, V, P = y
    W = V - xi
    # From the first two: G' = (-2GV/xi - G V')/W; substitute in the third
    # and in the second, P' = G (3V/2 - W V').  Solve for V'.
    # W (P'/P) - g W G'/G = 3
    # W G (3V/2 - W V') / P - g (-2 V/xi - V') = 3
    a = -W * W * G / P + g
    b = 3 - W * G * 1.5 * V / P - g * 2 * V / xi
    dV = b / a
    dG = (-2 * G * V / xi - G * dV) / W
    dP = G * (1.5 * V - W * dV)
    return (dG, dV, dP)


def profile(gamma, xi_min=1e-5, steps=40000):
    """[(xi, G, V, P)] from xi = 1 inwards to xi_min."""
    g = gamma
    y = ((g + 1) / (g - 1), 2 / (g + 1), 2 / (g + 1))
    s, ds = 0.0, math.log(xi_min) / steps  # s = ln xi, ds < 0
    out = [(1.0,) + y]

    def f(s, y):
        xi = math.exp(s)
        r = _rates(xi, y, g)
        return tuple(xi * ri for ri in r)  # d/ds = xi d/dxi

    for _ in range(steps):
        k1 = f(s, y)
        k2 = f(s + ds / 2, tuple(a + ds / 2 * b for a, b in zip(y, k1)))
        k3 = f(s + ds / 2, tuple(a + ds / 2 * b for a, b in zip(y, k2)))
        k4 = f(s + ds, tuple(a + ds * b for a, b in zip(y, k3)))
        y = tuple(a + ds / 6 * (b + 2 * c + 2 * d + e) for a, b, c, d, e in zip(y, k1, k2, k3, k4))
        s += ds
        out.append((math.exp(s),) + y)
    return out


def xi0(gamma):
    pr = profile(gamma)
    integ = 0.0
    for (x1, G1, V1, P1), (x2, G2, V2, P2) in zip(pr, pr[1:]):
        f1 = (G1 * V1 * V1 / 2 + P1 / (gamma - 1)) * x1 * x1
        f2 = (G2 * V2 * V2 / 2 + P2 / (gamma - 1)) * x2 * x2
        integ += 0.5 * (f1 + f2) * (x1 - x2)
    return (25 / (16 * math.pi * integ)) ** 0.2


def displacement_moment(gamma):
    """c in sum m (r - r0) = rho0 R^4 c: the mass-weighted outward
    displacement of the gas, r0 the radius that a mass element had before the
    blast (the radius of a uniform sphere of the mass inside it), over
    rho0 R^4:  c = int_0^1 (xi - (3 m(xi))^(1/3)) 4 pi G xi^2 dxi with
    m(xi) = int_0^xi G x^2 dx."""
    pr = profile(gamma)[::-1]  # xi increasing
    m, c = 0.0, 0.0
    for (x1, G1, _, _), (x2, G2, _, _) in zip(pr, pr[1:]):
        dm = 0.5 * (G1 * x1 * x1 + G2 * x2 * x2) * (x2 - x1)
        m0 = m
        m += dm
        # displacement at the middle of the step, in mass
        xi_mid = 0.5 * (x1 + x2)
        c += (xi_mid - (3 * max(0.5 * (m0 + m), 0.0)) ** (1 / 3)) * 4 * math.pi * dm
    return c
