// A writer of dump files in the older layout that the merge of two bodies
// reads, with every header field settable so that tests can damage one at
// a time; and the two bodies of the merge tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace olddump {

struct Dump {
  int32_t check[3] = {690706, 780806, 690706};  // fields 1, 3 and 5 of record 1
  int32_t nint = 6;
  int32_t ints[6] = {0, 0, 0, 0, 0, 0};  // the first is npart (set by write)
  int32_t nreal = 14;
  double reals[14] = {0, 0, 5.0 / 3.0, 1.0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // gamma, rhozero, RK2 at 3, 4, 5
  int32_t nreal8 = 3;
  double units[3] = {7.7792e13, 1.991e33, 1.5e8};  // udist, umass, utime
  int32_t nblocks = 2;
  int64_t counts[4] = {-1, 0, 1, 1};  // -1: npart
  int32_t npart = 0;
  std::vector<int32_t> isteps;
  std::vector<int8_t> iphase;
  std::vector<double> x, y, z, m, h, vx, vy, vz, u;
  std::vector<float> rho;
  // A particle count written in record 4 and block 1 in place of npart
  // (-1: npart).
  int64_t npart_header = -1;
  // A file of text in place of the dump.
  bool text = false;
  // Bytes cut from the end of the file.
  std::size_t cut = 0;
  void add(double px, double py, double pz, double mass, int8_t kind = 0);
};

// Writes the dump; point-mass records follow when counts[1] > 0.
void write(const std::string& path, const Dump& d);

// The bodies of the merge tests: each has its centre of mass at the origin;
// their stored velocities are not zero.
Dump body1();
Dump body2();

}  // namespace olddump
