// Block sync: the largest gas density recorded by the integrator's first
// call; the synchronisation-time control reads and updates it.
#pragma once

struct sync_t {
  float rhosync = 0.0f;
};
// The instance is not called "sync": that name is the system call of <unistd.h>.
inline sync_t syncblk;
