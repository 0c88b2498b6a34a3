// Block secret: the value set by the "tkeep" lines of the run-control files
// "message" and "secret"; the evolution driver starts every run at 4.0.
#pragma once

struct secret_t {
  double tkeep = 0;
};
inline secret_t secret;
