#include "dump/format.h"

#include "commons/idim.h"

namespace dumpfmt {

namespace {
// Reserved at start-up; its pages are committed by the first dump.
FArray1<double> buf(idim);
}  // namespace

FArray1<double>& workbuf() { return buf; }

}  // namespace dumpfmt
