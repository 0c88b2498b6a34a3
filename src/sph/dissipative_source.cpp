/*
 * Fills both components of dha for the particles named by compact entries istart to iend. Each
 * parallel iteration looks up its particle, stops the job if the index is zero, not local or
 * marked -1, and then writes only that particle's slot, so iterations stay independent while no
 * particle is listed twice. The source term reads the divergence from the shared divve block,
 * which must therefore be up to date before the call.
 */
#include "sph/dissipative_source.h"

#include <string_view>

#include "commons/compact.h"
#include "commons/debug.h"
#include "commons/divve.h"
#include "commons/farray.h"
#include "commons/logun.h"
#include "commons/numpa.h"
#include "commons/phase.h"
#include "commons/typef.h"
#include "base/error.h"
#include "io/fio.h"
#include "sph/sphphys.h"

void dissipative_source(int32_t istart, int32_t iend, int32_t npart, const FArray2<double>& xyzmh,
                        FArray2<float>& dha, const FArray1<float>& dumrho,
                        const FArray1<float>& vsound, const FArray1<float>& dumalpha) {
  const bool dbg = std::string_view(debug.debugmode.c, 3) == "all";
  if (dbg) fio::write_free(logun.iuprint, {" entry subroutine dissipative_source"});
  const bool sw = typef.iartvisc >= 6;
  const double amin = numpa.alphamin;
#pragma omp parallel for schedule(runtime)
  for (int32_t k = istart; k <= iend; ++k) {
    const int32_t ipart = compact.compentry(3, k);
    if (ipart == 0) fail(" ERROR : ipart= ", {ipart, "n = ", k, istart});
    if (ipart > npart) {
      fio::write_free(logun.iuprint,
                      {"Error: dissipative_source called ", "for non-local particle ", ipart, npart});
      abort_job(1);
    }
    if (phase.iphase(ipart) == -1) {
      fio::write_free(logun.iuprint, {"Error: Force for non-existant particle"});
      abort_job(1);
    }
    dha(1, ipart) = 0.0f;
    // Everything else gets an explicit zero, so that no rate from an earlier evaluation survives
    // in the array.
    if (phase.iphase(ipart) == 0 && sw)
      dha(2, ipart) = sph::alpha_source(amin, dumalpha(ipart), vsound(ipart), xyzmh(5, ipart),
                                        divve.divv(ipart), dumrho(ipart));
    else
      dha(2, ipart) = 0.0f;
  }
  if (dbg) fio::write_free(logun.iuprint, {" exit subroutine dissipative_source"});
}
