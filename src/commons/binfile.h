// Block binfile: units and names of the accreted, killed and injected
// particle record files and the unit of the "notify" file.
#pragma once
#include <cstdint>

#include "commons/ftext.h"

struct binfile_t {
  int32_t iuaccfile = 0;
  int32_t iukfile = 0;
  int32_t iurfile = 0;
  int32_t iunotify = 0;
  FText<25> accfile;
  FText<25> kfile;
  FText<25> rfile;
};
inline binfile_t binfile;
