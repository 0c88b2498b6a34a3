// Block ptmass: the point masses (sink particles) of this process, their
// accretion radii, creation thresholds and spin bookkeeping.
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/idim.h"

struct ptmass_t {
  double raccout = 0;   // outer accretion radius
  double raccin = 0;    // inner accretion radius
  double critdens = 0;  // creation density in units of rhozero
  double critrad = 0;   // minimum creation radius
  FSmall<double, iptdim> spinx{}, spiny{}, spinz{};        // spin of each own point mass
  FSmall<double, iptdim> angaddx{}, angaddy{}, angaddz{};  // angular momentum added by accretion
  FSmall<double, iptdim> spinadx{}, spinady{}, spinadz{};  // spin added
  FSmall<int32_t, iptdim> listpm{};  // particle slot of each point mass
  FArray1<int16_t> iptpart{idim};    // point-mass index of each slot, 0 for others
  int32_t nptmass = 0;       // own point masses
  int32_t nptmasstot = 0;    // point masses of all processes
  int32_t nptmasslast = 0;
  int32_t nptmasslocal = 0;  // own point masses plus imported copies
  int32_t iptcreate = 0;     // creation switch and type of created point masses
};
inline ptmass_t ptmass;
