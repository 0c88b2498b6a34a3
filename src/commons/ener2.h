// Block ener2: this process's energies in code units.
#pragma once

struct ener2_t {
  double trotz = 0;  // rotational energy around z
  double trotx = 0;  // rotational energy around x
  double tkin = 0;   // kinetic energy
  double tgrav = 0;  // gravitational potential energy
  double tterm = 0;  // thermal energy of the gas
  double tmag = 0;   // magnetic energy (0 in this configuration)
  double trad = 0;   // radiation energy (0 in this configuration)
};
inline ener2_t ener2;
