// Dump files: the one writer and the one reader of the tagged binary dump
// format, the restart preparation after a read, and the naming and
// positioning of the numbered dump files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "commons/ftext.h"

// Writes one dump image on iunit (collective: every process calls it at the
// same point) and keeps the dump counters.  When it returns, every process
// has finished and closed its part of the file, so the run-parameter file
// may be rewritten safely.
void wdump_wrapper(int32_t iunit);
// Writes one dump image: header on the root, then the sections of the
// processes in rank order.
void wdump(int32_t iunit);
// The 100-character identification text of record 2 ("FT" or "ST").
FText<100> fileident(std::string_view kind);
// A 16-character tag: leading blanks removed, padded or cut to 16.
FText<16> tag(std::string_view text);

// Reads one dump image from idisk and prepares the restart from it
// (collective).  iendfile := 1 when the file ended inside the image; the
// preparation is then skipped and the caller acts on the status.
void rdump_wrapper(int32_t idisk, int32_t& iendfile, int32_t itool);
// Reads one dump image into the shared blocks (collective: one agreement at
// the end).
void rdump(int32_t idisk, int32_t& iendfile, int32_t itool);
// Header look-up of a default real by its tag: iextract 0 when found.
void rdump_IP_extract(std::string_view wantedtag, double& value, const double* realheader,
                      const FText<16>* tagsreal, int32_t nreal, int32_t& iextract);

// Advances the dump name in dumpfile1 to the next in its series and opens it
// on the dump unit (the root at its start, the other processes at its end).
void file();
// The next name of the series after name (7 characters used); refuses names
// whose number cannot be read or would outgrow its field.
std::string next_dump_name(const FText<11>& name);
// Positions an open dump file before record ipos (9999: the last record).
void place(int32_t idisk, int32_t ipos, int32_t& nread, int32_t iback);
// A per-process file name: 7-character field, then ".ddd".
void appendiproc(int32_t nchar, FText<25>& fname, int32_t iproc);
