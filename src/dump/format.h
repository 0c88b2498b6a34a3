// Constants of the dump layout shared by the writer and the reader.
#pragma once
#include <cstdint>

#include "commons/farray.h"

namespace dumpfmt {

// Check numbers of record 1.
constexpr int32_t check_int1 = 60769;
constexpr double check_real = 60878.0;
constexpr int32_t check_int2 = 60878;
constexpr int32_t format_version = 1;
constexpr int32_t check_int3 = 690706;
// The same numbers as older writers stored them.
constexpr int32_t check_int1_old = 690706;
constexpr int32_t check_int2_old = 780806;

constexpr int ntab = 32;        // shuffle table of the random generator
constexpr int nheadint = 44;    // 12 + ntab default integers of the header
constexpr int nheadreal = 30;   // default reals of the header
constexpr int nheadreal8 = 4;   // 8-byte reals (the units) of the header
constexpr int ntagsreal = 128;  // capacity of the real-header tag list
constexpr int ngroups = 8;      // type groups of a block
constexpr int tagwidth = 16;
constexpr int idtextwidth = 100;

// Widths of the values of the type groups (1) to (8).
constexpr int groupwidth[ngroups] = {4, 1, 2, 4, 8, 8, 4, 8};

// One scratch area of idim 8-byte entries through which every array is
// gathered into dump order before it is written, and read before it is
// scattered into a strided array.  Pages are committed when first used.
FArray1<double>& workbuf();

}  // namespace dumpfmt
