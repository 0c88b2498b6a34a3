/*
 * Builds small particle sets in memory and writes them as binary files of records, each framed by
 * its byte length. The body functions fill a Dump through add, a caller may then alter single
 * fields, and write puts the result on disk. Header fields go out as they stand, unchecked against
 * the arrays, so a false count reaches the reader.
 */
#include "setup/olddump.h"

#include <filesystem>
#include <cstring>
#include <fstream>

namespace olddump {

// The count rises first, so values derived from it start at particle 1: the third gets step 192, h
// 0.3, u 0.75 and rho 1.5. Every array grows by one entry, which keeps their records equally long.
void Dump::add(double px, double py, double pz, double mass, int8_t kind) {
  ++npart;
  isteps.push_back(64 * npart);
  iphase.push_back(kind);
  x.push_back(px);
  y.push_back(py);
  z.push_back(pz);
  m.push_back(mass);
  h.push_back(0.1 * npart);
  vx.push_back(7.0);
  vy.push_back(-7.0);
  vz.push_back(3.0);
  u.push_back(0.25 * npart);
  rho.push_back(0.5f * static_cast<float>(npart));
}

namespace {

class Out {
 public:
  explicit Out(const std::string& path) : f_(path, std::ios::binary | std::ios::trunc) {}
  template <class T>
  void rec(const std::vector<T>& v) {
    bytes(v.data(), v.size() * sizeof(T));
  }
  template <class T>
  void one(const T& v) {
    bytes(&v, sizeof(T));
  }
  // The 4-byte length stands before and after the data, so 24 bytes of data take 32 in the file.
  void bytes(const void* p, std::size_t n) {
    const int32_t len = static_cast<int32_t>(n);
    f_.write(reinterpret_cast<const char*>(&len), 4);
    f_.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
    f_.write(reinterpret_cast<const char*>(&len), 4);
  }

 private:
  std::ofstream f_;
};

}  // namespace

void write(const std::string& path, const Dump& d) {
  if (d.text) {
    std::ofstream(path) << "a dump of some other kind, in text\n";
    return;
  }
  {
    // The stream lives only in this block: its buffer must be flushed before the file size is
    // taken for the cut.
    Out o(path);
    char r1[24];
    const double any = 1.0;
    const int32_t four = 0;
    // Copying piecewise packs the fields without padding; the double sits at offset 4.
    std::memcpy(r1, &d.check[0], 4);
    std::memcpy(r1 + 4, &any, 8);
    std::memcpy(r1 + 12, &d.check[1], 4);
    std::memcpy(r1 + 16, &four, 4);
    std::memcpy(r1 + 20, &d.check[2], 4);
    o.bytes(r1, 24);
    std::string ident(100, ' ');
    ident.replace(0, 12, "FT older run");
    o.bytes(ident.data(), 100);
    o.one(d.nint);
    int32_t ints[6];
    std::memcpy(ints, d.ints, sizeof ints);
    ints[0] = d.npart_header >= 0 ? static_cast<int32_t>(d.npart_header) : d.npart;
    o.bytes(ints, sizeof ints);
    for (int k = 0; k < 4; ++k) o.one(int32_t{0});
    o.one(d.nreal);
    o.bytes(d.reals, sizeof d.reals);
    o.one(int32_t{0});
    o.one(d.nreal8);
    o.bytes(d.units, sizeof d.units);
    o.one(d.nblocks);
    for (int b = 0; b < d.nblocks; ++b) {
      char blk[40] = {};
      const int64_t n = d.counts[b] < 0 ? (d.npart_header >= 0 ? d.npart_header : d.npart) : d.counts[b];
      std::memcpy(blk, &n, 8);
      o.bytes(blk, 40);
    }
    o.rec(d.isteps);
    o.rec(d.iphase);
    for (const auto* v : {&d.x, &d.y, &d.z, &d.m, &d.h, &d.vx, &d.vy, &d.vz, &d.u}) o.rec(*v);
    o.rec(d.rho);
    o.rec(std::vector<int64_t>(static_cast<std::size_t>(d.npart), 0));  // identities, passed over
    if (d.counts[1] > 0)
      for (int k = 0; k < 10; ++k) o.rec(std::vector<double>(static_cast<std::size_t>(d.counts[1]), 0.0));
  }
  // For body2, cutting 30 bytes removes the last 16-byte record and 14 bytes of the one before.
  if (d.cut) std::filesystem::resize_file(path, std::filesystem::file_size(path) - d.cut);
}

Dump body1() {
  Dump d;
  // Opposite pairs on each axis balance about the origin; the total mass is 3.
  for (int s : {-1, 1}) {
    d.add(s, 0, 0, 0.5);
    d.add(0, s, 0, 0.5);
    d.add(0, 0, s, 0.5);
  }
  return d;
}

Dump body2() {
  Dump d;
  d.add(1, 0, 0, 0.25, 1);  // a point-mass particle
  d.add(0, 1, 0, 0.25);
  d.add(-1, 0, 0, 0.25);
  d.add(0, -1, 0, 0.25);
  d.units[0] = 1.5e13;
  d.units[1] = 2e33;
  d.units[2] = 3.0e7;
  d.reals[2] = 1.4;
  d.counts[1] = 1;
  return d;
}

}  // namespace olddump
