// Commands not yet part of this build: each reports that it is missing and
// ends the job with a non-zero status.  A command's implementation replaces
// its function here.
#include <string_view>

#include "commons/logun.h"
#include "commons/mpi.h"
#include "driver/commands.h"
#include "driver/error.h"
#include "driver/mpiutil.h"
#include "io/fio.h"

namespace {

[[noreturn]] void not_available(std::string_view word) {
  fio::write_free(6, {"command", word, "is not available in this build"});
  if (mpi.iproc != 0 && logun.iuprint != 6)
    fio::write_free(logun.iuprint, {"command", word, "is not available in this build"});
  fio::flush_all();
  // Every process reports before the job is ended.
  mpiu::barrier();
  abort_job(1);
}

}  // namespace

void reduce() { not_available("reduce"); }
void extract() { not_available("extract"); }
void makedust() { not_available("makedust"); }
void makeplot() { not_available("makeplot"); }
