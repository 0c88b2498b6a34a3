// The post-processing commands and their helpers: the legacy image layout
// read and written by "reduce", the dust-to-gas search of "makeplot" and the
// SPH smoothing utility.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "commons/ftext.h"
#include "io/fio.h"

// The post-processing commands, one per command word (run by the dispatch).
void reduce();    // "reduce"
void extract();   // "extract"
void makedust();  // "makedust"
void makeplot();  // "makeplot"

// Replaces rho, u, vx, vy, vz of slots 1..npart by their SPH-smoothed values
// over each particle's neighbours, asking before each pass for an optional
// limit on h (answers through the dialogue reader).  No command calls it.
void smoothd();

namespace tools {

// ---------------------------------------------------------------- dialogue
// Writes a line to standard output on the root process only.
void say(const std::string& line);
void say_free(std::initializer_list<fio::FItem> items);
// "file " + name cut or blank-padded to 10 characters + "has been created"
// (+ the count part when given).
// Writes the particles as the one full image of a fresh dump file on unit u
// (the image a run restarts from), then the run-parameter file naming that
// dump, only once the dump is complete on disc.
void write_new_dump(int32_t u, const std::string& name);

std::string created_line(const std::string& name);
std::string created_line(const std::string& name, int32_t count);
// A name typed for a file of the working directory: refused (whole job,
// through the dialogue) when it is not a plain name or longer than maxlen.
std::string plain_name(const std::string& answer, const std::string& what, int maxlen);

// ---------------------------------------------------------------- legacy layout
// Bytes of a legacy image record holding n particles and p point masses.
constexpr int64_t legacy_bytes(int64_t n, int64_t p) { return 164 + 85 * n + 76 * p; }
// The two values of the layout that no block of the program holds.
struct LegacyExtra {
  double rhozero = 0;
  double RK2 = 0;
};
// Reads the next image from unit (opened for binary reading on file) into
// the shared state.  Returns false at the end of the file; a damaged record
// stops the job with an "ERROR - " line naming the file.
bool read_legacy(int unit, const std::string& file, LegacyExtra& extra);
// Writes the state held as one image record on unit.
void write_legacy(int unit, const LegacyExtra& extra);

// ---------------------------------------------------------------- makeplot r
// The dust-to-gas division of option r over slots 1..n: every dust slot
// (iphase > 10) has its mass divided by the mean of udens*rho over the gas
// slots (iphase 0) strictly within h_i in the (x, z) plane.  The gas may be
// given separately (gx, gz, grho in slot order, for gas held by other
// processes); with them empty the gas of slots 1..n is used.
struct GasPlane {
  std::vector<double> x, z;
  std::vector<float> rho;
};
GasPlane gas_plane_local(int32_t n);
// Through a uniform (x, z) cell grid (each cell side at least the largest
// dust h): the same candidates in the same order as the double loop, so the
// results are bit-identical.
void dust_to_gas_grid(int32_t n, const GasPlane& gas, double udens, bool progress);
// The direct double loop over every pair.
void dust_to_gas_direct(int32_t n, const GasPlane& gas, double udens, bool progress);

}  // namespace tools

namespace tools {
// An output dump name that the run-parameter file carries: a plain name of
// at most 7 characters (the width of that file's dump-name field) that has
// a number for the later dumps of a run continued from it.
std::string run_dump_name(const std::string& answer, const std::string& what);
// Opens a dump that is input (every process, reading only).
void open_input_dump(int unit, const std::string& name);
}  // namespace tools
