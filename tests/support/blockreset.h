// Resets of shared blocks used by several fixtures (the ordinary tests and
// the fuzz targets alike), so that every fixture starts from the same state.
#pragma once

#include "commons/bodys.h"
#include "commons/cgas.h"
#include "commons/flag.h"
#include "commons/inactive.h"
#include "commons/new.h"
#include "commons/part.h"
#include "commons/planetl.h"
#include "commons/polyk2.h"
#include "commons/presb.h"
#include "commons/ptmass.h"
#include "commons/setbin.h"
#include "commons/stepopt.h"
#include "commons/timei.h"
#include "commons/typef.h"
#include "commons/unique.h"
#include "commons/varet.h"
#include "commons/xforce.h"

namespace testutil {

// The choices that a set-up dialogue makes: run types, bodies, the new-run
// flags, gas and equation of state, pressure, binary, time step and external
// forces back to their defaults.
inline void reset_setup_choices() {
  typef = typef_t{};
  bodys = bodys_t{};
  newset = new_t{};
  flag.flag = 0;
  planetl.ltprof = 0;
  cgas.gamma = 0;
  cgas.encal = " ";
  varet.varet = " ";
  polyk2.rhozero = polyk2.RK2 = polyk2.uzero_n2 = 0;
  presb.pext = 0;
  setbin = setbin_t{};
  stepopt.dtmax = 0;
  xforce = xforce_t{};
}

// No particles, no removed slots, no point masses (with their spins and
// accretion radii), and the time-step limits of a fresh run.
inline void reset_particle_counts() {
  part.npart = 0;
  unique.iuniquemax = 0;
  timei.imaxstep = 1 << 30;
  timei.imax = 1 << 29;
  inactive.nlistinactive = 0;
  ptmass.raccout = ptmass.raccin = ptmass.critdens = ptmass.critrad = 0;
  ptmass.spinx = ptmass.spiny = ptmass.spinz = {};
  ptmass.angaddx = ptmass.angaddy = ptmass.angaddz = {};
  ptmass.spinadx = ptmass.spinady = ptmass.spinadz = {};
  ptmass.listpm = {};
  ptmass.nptmass = ptmass.nptmasstot = ptmass.nptmasslast = ptmass.nptmasslocal = 0;
}

}  // namespace testutil
