// Block unitsin: the code units found in the dump just read, compared with
// the run's own by the restart preparation.
#pragma once

struct unitsin_t {
  double umassin = 0;   // mass unit of the dump
  double udistin = 0;   // length unit of the dump
  double utimein = 0;   // time unit of the dump
  double umagfdin = 0;  // magnetic-field unit (never filled)
};
inline unitsin_t unitsin;
