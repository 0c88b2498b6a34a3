// Block presb: constant external pressure and external magnetic field.
#pragma once

struct presb_t {
  double pext = 0;
  double Bextx = 0, Bexty = 0, Bextz = 0;
};
inline presb_t presb;
