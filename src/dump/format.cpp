#include "dump/format.h"

#include "commons/idim.h"

namespace dumpfmt {

FArray1<double>& workbuf() {
  static FArray1<double> buf(idim);
  return buf;
}

}  // namespace dumpfmt
