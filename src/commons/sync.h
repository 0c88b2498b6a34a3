// Block sync: the reference maximum gas density of the density rule of the
// "synctcontrol" file.  The instance is not called "sync": that name is the
// POSIX routine that <unistd.h> declares, which the standard library
// headers bring in.
#pragma once

struct sync_t {
  float rhosync = 0.0f;
};
inline sync_t sync_blk;
