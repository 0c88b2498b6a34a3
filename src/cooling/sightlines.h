// Sightlines for the column densities that shield particles from the
// interstellar radiation field, and the adaptive interval at which a
// particle's column density is worked out again.
#pragma once
#include <cstdint>

// Reads "tables/healpixtbl_48" under the table directory (SPH_HOME) into
// block sightlines: a record with the count (0 to 48), then one record per
// sightline whose first three values are its direction.  A missing or bad
// file stops the job with a line that names it.
void buildsightlines();

// Chooses when the column density of gas particle m is next worked out.
// The dust radiative option and the column optimisation are not built in:
// every call stops the job.
[[noreturn]] void optimise_column_density(const int32_t& m, const int32_t& itime, const int32_t& ntot);

// What the optimisation does where those options are on: widens the update
// interval of slot m (block extinc2) while its two watched heating rates
// (block extinc values 1 and 4) change by less than 2 %, halves it when they
// change by more than 5 %, holds it between the particle's own step and one
// synchronisation interval, and sets the next update time on the integer
// clock (itime 0: the first call).
void column_interval_update(const int32_t& m, const int32_t& itime, const int32_t& ntot);
