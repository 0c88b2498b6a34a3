// Block ptmass: the point masses (sink particles) of this process: accretion
// radii, creation thresholds, spins and accreted angular momenta per sink,
// the particle slot of each sink and the sink index of each slot.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct ptmass_t {
  double raccout = 0;   // outer accretion radius
  double raccin = 0;    // inner accretion radius
  double critdens = 0;  // creation density in units of rhozero
  double critrad = 0;   // minimum creation radius
  FSmall<double, iptdim> spinx{}, spiny{}, spinz{};        // spin of each sink
  FSmall<double, iptdim> angaddx{}, angaddy{}, angaddz{};  // angular momentum added about the origin
  FSmall<double, iptdim> spinadx{}, spinady{}, spinadz{};  // spin added
  FSmall<int32_t, iptdim> listpm{};   // particle slot of each sink
  FArray1<int16_t> iptpart{idim};     // sink index of each slot, 0 for other slots
  int32_t nptmass = 0;       // sinks held by this process
  int32_t nptmasstot = 0;    // sinks over all processes
  int32_t nptmasslast = 0;
  int32_t nptmasslocal = 0;  // own sinks plus imported copies
  int32_t iptcreate = 0;     // creation switch and type of created sinks
};
inline ptmass_t ptmass;
