// Block outmhd: magnetic-field diagnostics of the live particles of one
// process (field strength, plasma beta, divergence and curl of the field,
// flux and cross helicity, resistivity switch and physical resistivity).
#pragma once

struct outmhd_t {
  double betamean = 0, betamax = 0, betamin = 0;  // plasma beta
  double divbmax = 0, divbmean = 0;               // |div B|
  double curlbmax = 0, curlbmean = 0;             // |curl B|
  double dcratmean = 0, dcratmax = 0;             // |div B| / (|curl B| + 1e-20)
  double dbhmax = 0, dbhmean = 0;                 // h |div B| / |B|
  double dbhfrac = 0;                             // per cent of particles with that below dbhlim
  double dbhlim = 0;                              // its threshold
  double bflux = 0;                               // integral of div B dV
  double crosshel = 0;                            // integral of v.B dV
  double bmin = 0, bmean = 0, bmax = 0;           // |B|
  float alphabmin = 0, alphabmax = 0;             // resistivity switch
  double etarmax = 0, etarmin = 0, etarmean = 0;  // physical resistivity
  double etaratmin = 0, etaratmax = 0, etaratmean = 0;  // physical over artificial
};
inline outmhd_t outmhd;
