// Block nextmpt: the sink-creation density and the smallest accretable piece
// of mass (set by the pre-run set-up), the creation candidate of the last
// density iteration, and the flag that the point masses changed.
#pragma once
#include <cstdint>

struct nextmpt_t {
  double critdenscode = 0.0;  // creation density in code units
  double dmpiece = 0.0;       // smallest particle mass / 100
  int32_t icandlocal = 0;     // 1 when this process holds the candidate
  int32_t icandtot = 0;       // candidates over all processes
  int32_t irhonex = 0;        // slot of this process's densest particle
  int32_t iptnew = 0;         // set when the point masses changed
  float rhonex = 0.0f;        // this process's largest gas density
};
inline nextmpt_t nextmpt;
