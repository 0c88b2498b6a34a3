// Block trans: the values of a dump-copy step, reported by the summary
// printout.  Nothing sets them in this configuration; they stay 0.
#pragma once
#include <cstdint>

struct trans_t {
  double fracinner = 0;  // inner fraction of the particles whose energy was scaled
  double ufactor = 0;    // factor applied to their internal energy
  double rexpand = 0;    // radius of the added homologous expansion
  int32_t ifirstdump = 0, ilastdump = 0;  // dumps copied
  int32_t ichange = 0;   // 0 nothing changed, 1 energies scaled, 2 and expansion added
};
inline trans_t trans;
