// The planetesimal questions of the command "planet" and the placement of
// the bodies on their orbits.
#include <cstdint>

#include "commons/part.h"
#include "commons/planet2.h"
#include "commons/planetesimal.h"
#include "commons/sort.h"
#include "commons/typef.h"
#include "io/fio.h"
#include "planets/planetesimals.h"
#include "setup/answers.h"
#include "setup/dialogue.h"
#include "setup/planet_setup.h"

void planetesimals(int32_t nbodies, int32_t nfirst) {
  part.npart = nfirst + nbodies;
  const char* qe = "Please enter the maximum eccentricity: ";
  for (;;) {
    setup::say(qe);
    answers::numbers(qe, {planetesimal.eccmax});
    // Eccentricities of 1 and above have no bound orbit to place a body on.
    if (planetesimal.eccmax >= 0 && planetesimal.eccmax < 1) break;
    fio::write_free(6, {"The maximum eccentricity must lie in [0, 1), not", planetesimal.eccmax});
  }
  // Beyond an eccentricity of about 0.66 the series solution of Kepler's
  // equation no longer converges: the orbits keep their elements but the
  // mean anomalies are not uniform.
  if (planetesimal.eccmax > 0.66)
    fio::write_free(6, {"Warning: eccentricities above 0.66 do not give uniform mean anomalies"});
  const char* qi = "Please enter the maximum inclination: ";
  setup::say(qi);
  answers::numbers(qi, {planetesimal.incmax});
  double amin = 0, amax = 0;
  if (typef.ibound == 102 || typef.ibound == 103) {
    const char* qa = "Enter the minimum and maximum semi-major axis:";
    setup::say(qa);
    answers::numbers(qa, {planetesimal.min_rplan, planetesimal.max_rplan});
    amin = planetesimal.min_rplan;
    amax = planetesimal.max_rplan;
  } else if (typef.ibound == 100) {
    amin = 1.0 - planet2.radvar;
    amax = 1.0 + planet2.radvar;
  }
  for (int32_t i = nfirst + 1; i <= part.npart; ++i) orbital_elements(i, planetesimal.eccmax, planetesimal.incmax, amin, amax);
  for (int32_t i = nfirst + 1; i <= part.npart; ++i) sort.sortkey(i) = 1.0;
}
