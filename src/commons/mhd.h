// Blocks of the magnetic-field routines: the evolved magnetic variables
// (block mhd), the choice of evolved variable (varmhd), the Alfven speed of
// the set-up field (nonidealv) and the torus-geometry constants (tokamak).
// Magnetic fields are switched off in this build: Bevol holds one slot until
// a routine that fills it per particle sizes it, once, for every slot.
#pragma once
#include <cstdint>
#include <memory>

#include "commons/farray.h"
#include "commons/ftext.h"
#include "commons/idim.h"

struct mhd_t {
  // Bevol(1..4, slot): the evolved field variable (three values) and the
  // divergence-cleaning scalar psi.
  std::unique_ptr<FArray2<double>> Bevol_p = std::make_unique<FArray2<double>>(4, imhd);
  FArray2<double>& Bevol() { return *Bevol_p; }
  // Gives Bevol room for nslots slots (zero-filled); done once, later calls
  // that ask for no more room keep the array and its values.
  void size_slots(int64_t nslots) {
    if (Bevol_p->size2() >= nslots) return;
    Bevol_p = std::make_unique<FArray2<double>>(4, nslots);
  }
};
inline mhd_t mhd;

struct varmhd_t {
  FText<4> varmhd{};  // "Bvol", "Brho", "eulr" or "vecp"; blank while no field is set up
};
inline varmhd_t varmhd;

struct nonidealv_t {
  double vnonideal = 0;  // Alfven speed of the set-up field (code units)
};
inline nonidealv_t nonidealv;

// Build-time constants of the torus geometry of the external field: a ring
// of radius 1 in the plane z = 0 and a wall at distance 0.2 from it.  iBext
// selects the field geometry; no geometry is built, so 0 names none.
namespace tokamak {
constexpr int32_t iBext = 0;
constexpr double rring = 1.0;
constexpr double rwall = 0.2;
}  // namespace tokamak
