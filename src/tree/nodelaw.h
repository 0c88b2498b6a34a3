// Monopole and quadrupole of tree nodes of masses mm and plain second
// moments S = (Sxx, Syy, Szz, Sxy, Syz, Sxz) about their centres, seen from
// particles at separations d (from the particle to the node), r2 = |d|^2 +
// 1e-20: the acceleration terms in t[0..2] and the potential term in t[3],
// consistent with the force, m/r + (3 d.S.d - tr(S) r^2) / (2 r^5), the
// potential of the traceless quadrupole 3S - tr(S) 1.
//
// Written once for one value or a register of them: included inside a
// namespace that defines `Lanes` (the value type V, set1 and vsqrt), once for
// plain doubles (gravlaw.h) and once per instruction set of the grouped walks
// (grouprange.h), so it has no include guard and is compiled for the
// registers of where it is included.  Every operation is lane by lane, in one
// order, so each lane is the one-node law bit for bit.
inline void node_law(Lanes::V mm, const Lanes::V S[6], Lanes::V dx, Lanes::V dy, Lanes::V dz, Lanes::V r2,
                     Lanes::V t[4]) {
  using V = Lanes::V;
  const V u = Lanes::set1(1.0) / r2;
  const V su = Lanes::vsqrt(u);
  const V u3 = u * su;                       // 1/r^3
  const V c = (Lanes::set1(-3.0) * u) * u3;  // -3/r^5
  const V sxx = S[0], syy = S[1], szz = S[2], sxy = S[3], syz = S[4], sxz = S[5];
  const V sdx = sxx * dx + sxy * dy + sxz * dz;
  const V sdy = sxy * dx + syy * dy + syz * dz;
  const V sdz = sxz * dx + syz * dy + szz * dz;
  const V q = dx * sdx + dy * sdy + dz * sdz;
  const V tr = sxx + syy + szz;
  const V g = Lanes::set1(0.5) * (c * tr + ((Lanes::set1(-4.0) * u) * c - c * u) * q) + u3 * mm;
  t[0] = c * sdx + g * dx;
  t[1] = c * sdy + g * dy;
  t[2] = c * sdz + g * dz;
  // m/r + (3q - tr r^2)/(2 r^5)
  t[3] = su * mm + ((Lanes::set1(0.5) * u) * u3) * (Lanes::set1(3.0) * q - tr * r2);
}
