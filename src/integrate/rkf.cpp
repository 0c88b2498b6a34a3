// The Runge-Kutta-Fehlberg update RKF1(2) of the particles that end their
// step at a full-step event:
//   y1 = y0 + dt (f1/256 + 255 f2/256),
// f1 the derivatives at the start of the step, f2 those at the half step.
// The second-order companion enters only the error estimate of the step
// control (error coefficient 1/512).
#include <omp.h>

#include "commons/accurpt.h"
#include "commons/cgas.h"
#include "commons/f1.h"
#include "commons/fullstep.h"
#include "commons/logun.h"
#include "commons/mpi.h"
#include "commons/nlim.h"
#include "commons/numpa.h"
#include "commons/outneigh.h"
#include "commons/part.h"
#include "commons/phase.h"
#include "commons/ptmass.h"
#include "commons/timeextra.h"
#include "commons/typef.h"
#include "commons/useles.h"
#include "base/error.h"
#include "integrate/stepparts.h"
#include "io/fio.h"

namespace {

// The two weights, exact in binary.
constexpr double w1 = 1.0 / 256.0;    // 0.00390625
constexpr double w2 = 255.0 / 256.0;  // 0.99609375

// Updates particle i over its step dt; returns 1 when its smoothing length
// was capped at hmax.
inline int update_particle(int32_t i, double dt) {
  const double a = dt * w1, b = dt * w2;
  double vold[3];
  for (int c = 0; c < 3; ++c) vold[c] = part.vxyzu(c + 1, i);
  // Positions from the old velocity and the half-step velocity (the
  // derivative of position is the velocity).
  for (int c = 0; c < 3; ++c) part.xyzmh(c + 1, i) = (part.xyzmh(c + 1, i) + a * vold[c]) + b * f2.vxyzhalf(c + 1, i);
  // The start velocity is kept for the error estimate of the step control.
  for (int c = 0; c < 3; ++c) f2.vxyzhalf(c + 1, i) = vold[c];
  double dv[3];
  for (int c = 0; c < 3; ++c) {
    dv[c] = a * f1.f1vxyzu(c + 1, i) + b * f2.f2vxyzu(c + 1, i);
    part.vxyzu(c + 1, i) = dv[c] + vold[c];
  }
  const int8_t kind = phase.iphase(i);
  if (kind >= 1 && kind <= 9) {
    // A sink's stored momentum follows its integrated velocity.
    const double m = part.xyzmh(4, i);
    for (int32_t j = 1; j <= ptmass.nptmass; ++j) {
      if (ptmass.listpm(j) != i) continue;
      accurpt.xmomaccx(j) += m * dv[0];
      accurpt.xmomaccy(j) += m * dv[1];
      accurpt.xmomaccz(j) += m * dv[2];
      break;
    }
  }
  // Internal energy: with the law "m" the u of the last evaluated state;
  // the radiative law is refused by the run-parameter reader.
  double u = part.vxyzu(4, i);
  if (cgas.encal == "m")
    u = dum.dumvxyzu(4, i);
  else
    u = (u + a * f1.f1vxyzu(4, i)) + b * f2.f2vxyzu(4, i);
  if (typef.ipdvwork == 2 && u < 0.0) u = 0.15;
  part.vxyzu(4, i) = u;

  double h = (part.xyzmh(5, i) + a * static_cast<double>(f1.f1ha(1, i))) + b * static_cast<double>(f2.f2ha(1, i));
  int capped = 0;
  if (h < 0.0) {
    // Reported, not stopped: the negative value stays.
    const std::vector<fio::FItem> line = {"error in h ", i, h, f1.f1ha(1, i), a, f2.f2ha(1, i), b, nlim.nneigh(i)};
#pragma omp critical(writeiprint)
    fio::write_free(logun.iuprint, line);
  }
  if (useles.hmax > 0.0 && h > useles.hmax) {
    h = useles.hmax;
    capped = 1;
  }
  part.xyzmh(5, i) = h;

  if (typef.iartvisc >= 6) {
    double al = static_cast<double>(numpa.alphaMM(i)) + a * static_cast<double>(f1.f1ha(2, i)) +
                b * static_cast<double>(f2.f2ha(2, i));
    al = std::min(numpa.alphamax, al);
    al = std::max(al, numpa.alphamin);
    numpa.alphaMM(i) = static_cast<float>(al);
    if (numpa.alphaMM(i) < 0.0f)
      fail(" UPDATE ", {i, mpi.iproc, al, 1, a * static_cast<double>(f1.f1ha(2, i)),
                        b * static_cast<double>(f2.f2ha(2, i)), f1.f1ha(2, i), f2.f2ha(2, i), numpa.alphamax,
                        numpa.alphamin});
  }
  return capped;
}

}  // namespace

void rkf_update(double dtmax, int64_t itime) {
  const int32_t nlstfull = curlist.nlstfull;
  const double imax = static_cast<double>(timei.imax);
  int32_t ncapped = 0;
#pragma omp parallel for schedule(runtime) reduction(+ : ncapped)
  for (int32_t k = 1; k <= nlstfull; ++k) {
    const int32_t i = curlist.listcur(k);
    if (static_cast<int64_t>(timei.it0(i)) + timei.isteps(i) != itime || phase.iphase(i) < 0) continue;
    current.iscurrent(i) = 1;
    fullstep.isfullstep(i) = 1;
    const double dt = static_cast<double>(timei.isteps(i)) * dtmax / imax;
    ncapped += update_particle(i, dt);
    timei.it0(i) = static_cast<int32_t>(itime);
  }
  outneigh.nhabove += ncapped;
}
