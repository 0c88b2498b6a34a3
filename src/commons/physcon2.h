// Block physcon2: constants of the resistivity function.
#pragma once

struct physcon2_t {
  double echarge = 0;     // electron charge (esu)
  double mpovme = 0;      // proton-to-electron mass ratio
  double fourpie2c2 = 0;  // 4 pi e^2 / c^2
  double velecth = 0;     // sqrt(8 k / (pi m_e)), thermal-speed factor of electrons
};
inline physcon2_t physcon2;
