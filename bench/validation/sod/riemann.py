"""Exact solution of the Riemann problem of an ideal gas (two states at rest
or moving, separated at x0 at t = 0): Newton iteration on the star pressure,
then the sampled fan, contact and shock."""
import math


class Riemann:
    def __init__(self, gamma, rl, ul, pl, rr, ur, pr):
        self.g = g = gamma
        self.L, self.R = (rl, ul, pl), (rr, ur, pr)
        self.cl, self.cr = math.sqrt(g * pl / rl), math.sqrt(g * pr / rr)
        if 2 * (self.cl + self.cr) / (g - 1) <= ur - ul:
            raise ValueError("the states create a vacuum")
        p = max(1e-10, 0.5 * (pl + pr))  # start: the mean pressure
        for _ in range(100):
            fl, dl = self._f(p, self.L, self.cl)
            fr, dr = self._f(p, self.R, self.cr)
            step = (fl + fr + ur - ul) / (dl + dr)
            pn = max(1e-12, p - step)
            if abs(pn - p) <= 1e-14 * (pn + p):
                p = pn
                break
            p = pn
        self.ps = p
        fl, _ = self._f(p, self.L, self.cl)
        fr, _ = self._f(p, self.R, self.cr)
        self.us = 0.5 * (ul + ur) + 0.5 * (fr - fl)

    def _f(self, p, s, c):
        """Velocity change across the wave into state s and its derivative."""
        g = self.g
        r, _, pk = s
        if p > pk:  # shock
            a, b = 2 / ((g + 1) * r), (g - 1) / (g + 1) * pk
            q = math.sqrt(a / (p + b))
            return (p - pk) * q, q * (1 - 0.5 * (p - pk) / (p + b))
        e = (g - 1) / (2 * g)  # rarefaction
        return 2 * c / (g - 1) * ((p / pk) ** e - 1), (p / pk) ** (-(g + 1) / (2 * g)) / (r * c)

    def star_density(self, side):
        g, ps = self.g, self.ps
        r, _, pk = self.L if side < 0 else self.R
        if ps > pk:
            q = ps / pk
            return r * (q + (g - 1) / (g + 1)) / ((g - 1) / (g + 1) * q + 1)
        return r * (ps / pk) ** (1 / g)

    def shock_speed(self, side):
        """Speed of the shock on that side (None when the wave is a fan)."""
        g, ps = self.g, self.ps
        r, u, pk = self.L if side < 0 else self.R
        c = self.cl if side < 0 else self.cr
        if ps <= pk:
            return None
        w = c * math.sqrt((g + 1) / (2 * g) * ps / pk + (g - 1) / (2 * g))
        return u - w if side < 0 else u + w

    def sample(self, s):
        """(density, velocity, pressure) at x/t = s."""
        g, ps, us = self.g, self.ps, self.us
        if s <= us:
            r, u, p = self.L
            c, sign = self.cl, 1
        else:
            r, u, p = self.R
            c, sign = self.cr, -1
        # sign = +1: left wave moving left; mirrored formulas for the right.
        if ps > p:  # shock
            sh = self.shock_speed(-sign)
            if (sign > 0 and s <= sh) or (sign < 0 and s >= sh):
                return r, u, p
            return self.star_density(-sign), us, ps
        cs = c * (ps / p) ** ((g - 1) / (2 * g))
        head = u - sign * c
        tail = us - sign * cs
        if (sign > 0 and s <= head) or (sign < 0 and s >= head):
            return r, u, p
        if (sign > 0 and s >= tail) or (sign < 0 and s <= tail):
            return self.star_density(-sign), us, ps
        # inside the fan
        f = 2 / (g + 1) + sign * (g - 1) / ((g + 1) * c) * (u - s)
        rho = r * f ** (2 / (g - 1))
        vel = 2 / (g + 1) * (sign * c + (g - 1) / 2 * u + s)
        return rho, vel, p * f ** (2 * g / (g - 1))
