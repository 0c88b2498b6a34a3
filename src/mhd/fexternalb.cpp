// The external magnetic field of the torus geometry: in this configuration
// it defines no field, so the force option that asks for it stops the run.
#include "mhd/fexternalb.h"

#include "driver/error.h"
#include "io/fio.h"

void fexternalb(double, double, double, double, double rho, double&, double&, double&) {
  if (rho <= 1.0e-14) {
    fio::write_free(6, {" rho <= tiny in externalBfield !!!"});
    fio::flush_all();
    abort_job(1);
  }
  fail("unknown/unimplemented iBext in COMMONS/tokamak");
}
