// Block ptmass: the point masses (sink particles) of this process.
#pragma once
#include "commons/farray.h"
#include "commons/idim.h"

struct ptmass_t {
  double raccout = 0.0;   // outer accretion radius (every sink's h)
  double raccin = 0.0;    // inner accretion radius
  double critdens = 0.0;  // creation density in units of rhozero
  double critrad = 0.0;   // minimum creation radius
  FSmall<double, iptdim> spinx{}, spiny{}, spinz{};        // spin of each own sink
  FSmall<double, iptdim> angaddx{}, angaddy{}, angaddz{};  // angular momentum added by accretion
  FSmall<double, iptdim> spinadx{}, spinady{}, spinadz{};  // spin added
  FSmall<int32_t, iptdim> listpm{};  // particle slot of each sink entry (own, then imported)
  FArray1<int16_t> iptpart{idim};    // sink entry of a particle slot, 0 for none
  int32_t nptmass = 0;               // own sinks
  int32_t nptmasstot = 0;            // sinks of all processes
  int32_t nptmasslast = 0;
  int32_t nptmasslocal = 0;          // entries of the extended sink list
  int32_t iptcreate = 0;             // creation switch and type of created sinks
};
inline ptmass_t ptmass;
