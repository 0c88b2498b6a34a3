// The update list of one density iteration: own particles that are not
// advanced now but neighbour a listed or imported particle.
#pragma once
#include <cstdint>

#include "commons/idim.h"
#include "commons/logun.h"
#include "commons/treecom_P.h"
#include "commons/updated.h"
#include "base/error.h"
#include "io/fio.h"

namespace sph {

// Enters own particle j in the update list: the flag test, the flag and the
// append are one step under the critical section, so a particle enters once
// however many threads meet it.
inline void add_to_update_list(int32_t j) {
#pragma omp critical(listupdated)
  {
    if (!updated.iupdated(j)) {
      updated.iupdated(j) = 1;
      parms.numberupdated += 1;
      if (parms.numberupdated > idim) {
        fio::write_free(logun.iuprint, {"ERROR - numberupdated.GT.idim"});
        abort_job(1);
      }
      datums.listupd(parms.numberupdated) = j;
    }
  }
}

}  // namespace sph
