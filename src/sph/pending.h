// The shared blocks and services of other subsystems that the derivative
// evaluation reads.  Each block comes from its own header; until that header
// is part of the tree, a minimal local declaration with the same names stands
// in for it (members limited to what this subsystem uses).
#pragma once
#include <cstdint>

#include "commons/farray.h"
#include "commons/ftext.h"
#include "commons/idim.h"

#if __has_include("commons/typef.h")
#include "commons/typef.h"
#else
struct typef_t {
  int32_t ipresgrad = 0, iselfgrav = 0, iartvisc = 0, icoriolis = 0, ishockheat = 0, ipdvwork = 0,
          ibound = 0, iexf = 0, iexpansion = 0, iresist = 0, iplanetesimals = 0, irotpot = 0,
          iplanheat = 0, idragscheme = 0;
};
// As an inline variable this is one object for the whole program, so every source that includes
// the header shares the same switches. The definitions must therefore be the same in all of them,
// and a member added here also has to exist in commons/typef.h, which replaces this branch
// entirely once it can be included.
inline typef_t typef;
#endif

#if __has_include("commons/cgas.h")
#include "commons/cgas.h"
#else
struct cgas_t {
  double gamma = 0;
  double coolrate = 0;
  FText<1> encal;
};
inline cgas_t cgas;
#endif

#if __has_include("commons/numpa.h")
#include "commons/numpa.h"
#else
struct numpa_t {
  // The extent is idim, whereas dum.dumalpha is declared with idim2, so an index that is valid in
  // dumalpha is not automatically valid here.
  FArray1<float> alphaMM{idim};
  double alphamin = 0, alphamax = 0, alpha = 0, beta = 0;
};
inline numpa_t numpa;
#endif

#if __has_include("commons/varet.h")
#include "commons/varet.h"
#else
struct varet_t {
  FText<7> varet;
};
inline varet_t varet;
#endif

#if __has_include("commons/xforce.h")
#include "commons/xforce.h"
#else
struct xforce_t {
  double xmass = 0, planetmass = 0, hzero = 0;
};
inline xforce_t xforce;
#endif

#if __has_include("commons/rotat.h")
#include "commons/rotat.h"
#else
struct rotat_t {
  double omega = 0;
};
inline rotat_t rotat;
#endif

#if __has_include("commons/expan.h")
#include "commons/expan.h"
#else
struct expan_t {
  double vexpan = 0;
};
inline expan_t expan;
#endif

#if __has_include("commons/presb.h")
#include "commons/presb.h"
#else
struct presb_t {
  double pext = 0;
};
inline presb_t presb;
#endif

#if __has_include("commons/dissi.h")
#include "commons/dissi.h"
#else
struct dissi_t {
  double damp = 0;
};
inline dissi_t dissi;
#endif

#if __has_include("commons/planet2.h")
#include "commons/planet2.h"
#else
struct planet2_t {
  double HoverR = 0;
  double planetradius = 0;
  // Counted from 1: density_fail_report reads rplanet(1) and prints its product with planetradius,
  // so the entry acts as a multiple of planetradius and not as a length of its own.
  FSmall<double, 10> rplanet{};
  double tprof = 0;
  double coremass_orig = 0;
};
inline planet2_t planet2;
#endif

#if __has_include("commons/pxpy.h")
#include "commons/pxpy.h"
#else
struct pxpy_t {
  double px = 0, py = 0, pz = 0, rorbit_orig = 0, tmigstop = 0, pmrate = 0;
  int32_t imigrate = 0;
};
inline pxpy_t pxpy;
#endif

#if __has_include("commons/prdrag.h")
#include "commons/prdrag.h"
#else
struct prdrag_t {
  double grainbeta = 0;
  int32_t rordrag = 0;
};
inline prdrag_t prdrag;
#endif

#if __has_include("commons/diskbd.h")
#include "commons/diskbd.h"
#else
struct diskbd_t {
  double rmind = 0;
};
inline diskbd_t diskbd;
#endif

#if __has_include("commons/ptmass.h")
#include "commons/ptmass.h"
#else
struct ptmass_t {
  // sink_candidate accepts a candidate only when raccout is greater than twice its smoothing
  // length. With h = 0.25 a raccout of 0.5 is refused and 0.6 passes, so the default 0 refuses
  // every candidate of positive h.
  double raccout = 0, raccin = 0, critdens = 0, critrad = 0;
  FSmall<int32_t, iptdim> listpm{};
  FArray1<int16_t> iptpart{idim2};
  // On one process nptmass must equal nptmasstot: density_ring checks this in pass 1 and
  // forcei_ptmass_ring at each call, after copying nptmass into nptmasslocal. Code that adds or
  // removes a point mass has to update both counts before the next evaluation. A zero iptcreate
  // switches the candidate test off.
  int32_t nptmass = 0, nptmasstot = 0, nptmasslast = 0, nptmasslocal = 0, iptcreate = 0;
};
inline ptmass_t ptmass;
#endif

#if __has_include("commons/rbnd.h")
#include "commons/rbnd.h"
#else
struct rbnd_t {
  double rmax = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0, zmin = 0, zmax = 0, rcyl = 0;
};
inline rbnd_t rbnd;
#endif

#if __has_include("commons/planetesimal.h")
#include "commons/planetesimal.h"
#else
struct planetesimal_t {
  FSmall<double, nplanetesimal_maxtype> prad{};
  FSmall<double, nplanetesimal_maxtype> prho{};
  FArray1<double> dminplan{idim};
};
inline planetesimal_t planetesimal;
#endif

#if __has_include("commons/planetesimal_l.h")
#include "commons/planetesimal_l.h"
#else
struct planetesimal_l_t {
  int32_t lgasdrag = 0;
};
inline planetesimal_l_t planetesimal_l;
#endif

#if __has_include("commons/planetl.h")
#include "commons/planetl.h"
#else
struct planetl_t {
  int32_t ltprof = 0;
};
inline planetl_t planetl;
#endif

#if __has_include("commons/initpt.h")
#include "commons/initpt.h"
#else
struct initpt_t {
  int32_t initialptm = 0;
};
inline initpt_t initpt;
#endif

#if __has_include("commons/units.h")
#include "commons/units.h"
#else
struct units_t {
  double umass = 0, udist = 0, udens = 0, utime = 0, uenerg = 0, uenvol = 0, umagfd = 0;
};
inline units_t units;
#endif

#if __has_include("commons/physcon.h")
#include "commons/physcon.h"
#else
struct physcon_t {
  // Even pi starts at 0 here. The declaration supplies no constant, so whatever fills the block
  // has to run before the first use; until then a product is silently 0 and a quotient is infinite
  // or not a number.
  double gravconst = 0, clight = 0, rgasconst = 0, pi = 0, radconst = 0, fourpi = 0;
};
inline physcon_t physcon;
#endif

#if __has_include("commons/astrcon.h")
#include "commons/astrcon.h"
#else
struct astrcon_t {
  double msun = 0, rsun = 0, lsun = 0, mearth = 0, rearth = 0, au = 0, parsec = 0, molweight = 0;
};
inline astrcon_t astrcon;
#endif

#if __has_include("commons/gtime.h")
#include "commons/gtime.h"
#else
struct gtime_t {
  double gt = 0;
};
inline gtime_t gtime;
#endif

#if __has_include("commons/call.h")
#include "commons/call.h"
#else
struct call_t {
  // sink_candidate looks for a candidate only while this is 3; with other values it goes straight
  // to the agreement step.
  int32_t icall = 0;
};
inline call_t call;
#endif

#if __has_include("commons/current.h")
#include "commons/current.h"
#else
struct current_t {
  // Read as zero or nonzero. In density_fail_report it also decides the reach of a neighbour: a
  // current one is judged by the reported particle's h alone, another by the larger of the two.
  FArray1<int8_t> iscurrent{idim2};  // logical
};
inline current_t current;
#endif

#if __has_include("commons/fullstep.h")
#include "commons/fullstep.h"
#else
struct fullstep_t {
  FArray1<int32_t> isfullstep{idim2};  // logical
};
inline fullstep_t fullstep;
#endif

#if __has_include("commons/ghost.h")
#include "commons/ghost.h"
#else
struct ghost_t {
  // Meaningful for ghost slots, npart < s <= ntot, where order_key follows it to the real
  // particle. A ghost thus gets the same key as its original, and a stale entry would give it the
  // key of another particle.
  FArray1<int32_t> ireal{idim2};
  FArray1<int8_t> hasghost{idim2};
};
inline ghost_t ghost;
#endif

#if __has_include("commons/sort.h")
#include "commons/sort.h"
#else
struct sort_t {
  // First of the two steps from slot to identity in order_key: slot, then dump position, then
  // unique.iunique. It has to move along with the particles whenever they change slots, or the
  // keys, and with them the order of the sums, no longer belong to the right particles. Imported
  // slots beyond ntot bypass it.
  FArray1<int32_t> idumpslot{idim2};
};
inline sort_t sort;
#endif

#if __has_include("commons/kerne.h")
#include "commons/kerne.h"
#else
struct kerne_t {
  // Pairs count as inside when q^2 < wsupport^2. With the default 0 no pair passes, so
  // density_pair and divcurl_sums return empty sums without an error; the block must be filled
  // first. soft_potential tests wpart2 before wpart1, which needs wpart1 <= wpart2, otherwise the
  // wpotc1 branch cannot be reached.
  double wnorm = 0, wsupport = 0, wpart1 = 0, wpart2 = 0, wself = 0, wpotc1 = 0, wpotc2 = 0,
         wnormdust = 0;
};
inline kerne_t kerne;
#endif

#if __has_include("commons/table.h")
#include "commons/table.h"
#else
struct table_t {
  // The second argument is the lower bound, so the indices run from 0 to 40000. klook holds the
  // upper interpolation point at 40000 to stay within them, and all five tables must share one
  // spacing in q^2 because a pair reads them with a single look-up.
  FArray1<double> wtab{40001, 0};
  FArray1<double> gwtab{40001, 0};
  FArray1<double> fmtab{40001, 0};
  FArray1<double> fptab{40001, 0};
  FArray1<double> dptab{40001, 0};
  // The spacing in q^2 and its reciprocal, to be set together: klook takes the index from rdq2tab
  // and the remainder from dq2tab. With a spacing of 1e-4, q^2 = 1.00005 gives index 10000 and
  // weight 0.5. If the two disagree, the weight leaves the range 0 to 1 and the tables are
  // extrapolated.
  double dq2tab = 0, rdq2tab = 0;
};
inline table_t table;
#endif

#if __has_include("commons/nlim.h")
#include "commons/nlim.h"
#else
struct nlim_t {
  int32_t nlmin = 0, nlmax = 0, nlmargin = 0;
  int64_t nneightot = 0;
  FArray1<int32_t> nneigh{idim2};
};
inline nlim_t nlim;
#endif

#if __has_include("commons/curlist.h")
#include "commons/curlist.h"
#else
struct curlist_t {
  // Slots of particles, counted from 1. sink_candidate walks a range istart to iend of such a list
  // and uses each entry directly as an index into densi.rho.
  FArray1<int32_t> listcur{idim2};
  int32_t nlst = 0, nlstfull = 0;
};
inline curlist_t curlist;
#endif

#if __has_include("commons/dum.h")
#include "commons/dum.h"
#else
struct dum_t {
  // The first index follows xyzmh: 1 to 3 position, 4 mass, 5 smoothing length. The second extents
  // differ within this block (mmax2, idim2 and imhd), so a loop bound that suits one array need
  // not suit the next.
  FArray2<double> dumxyzmh{5, mmax2};
  FArray2<double> dumvxyzu{4, idim2};
  FArray2<double> dumekcle{5, idim2};
  FArray2<double> dumBevol{3, imhd};
  // derivi_import passes this array to the exchange along with the caller's vxyzu, so on several
  // processes its entries for own particles must be ready before that call.
  FArray1<float> dumalpha{idim2};
};
inline dum_t dum;
#endif

#if __has_include("commons/f1.h")
#include "commons/f1.h"
#else
struct f1_t {
  FArray2<double> f1vxyzu{4, idim3};
  FArray2<float> f1ha{2, idim2};
  FArray2<double> f1Bxyz{3, imhd};
};
inline f1_t f1;
#endif

#if __has_include("commons/treecom_P.h")
#include "commons/treecom_P.h"
#else
struct parms_t {
  int32_t ntreepart = 0, ntreelevel = 0, nlisttree = 0, itreeroot = 0, numberupdated = 0;
};
inline parms_t parms;
struct datums_t {
  FArray1<int32_t> listupd{idim};
};
inline datums_t datums;
#endif

#if __has_include("commons/outneigh.h")
#include "commons/outneigh.h"
#else
struct outneigh_t {
  double nitertot = 0, nitercount = 0;
  int32_t nitermax = 0;
  int32_t nneighlow = 0, nneighhigh = 0, nneighlowsync = 0, nneighhighsync = 0;
  int32_t nhsmall = 0, nhbig = 0, nhbelow = 0;
};
inline outneigh_t outneigh;
#endif

#if __has_include("commons/perform.h")
#include "commons/perform.h"
#else
struct perform_t {
  FSmall<double, 142> tperf{};
};
inline perform_t perform;
#endif

#if __has_include("commons/logun.h")
#include "commons/logun.h"
#else
struct logun_t {
  // Unit 6 is the customary standard output unit, so messages written through iuprint have a
  // destination even if no run setting changes it.
  int32_t iuin = 0, iuprint = 6;
};
inline logun_t logun;
#endif

#if __has_include("commons/debug.h")
#include "commons/debug.h"
#else
struct debug_t {
  FText<7> debugname;
  FText<3> debugmode;
};
inline debug_t debug;
#endif

#if __has_include("commons/mpi.h")
#include "commons/mpi.h"
#else
struct mpi_t {
  // The defaults describe a run on one process of rank 0. sphx::nprocs then gives 1, and the
  // exchange steps take their local branches.
  int32_t ierr = 0, numproc = 1, iproc = 0;
};
inline mpi_t mpi;
#endif

#if __has_include("commons/tcooling.h")
#include "commons/tcooling.h"
#else
struct tcooling_t {
  double heatpm = 0, xmh = 0;
};
inline tcooling_t tcooling;
#endif

#if __has_include("commons/ener3.h")
#include "commons/ener3.h"
#else
struct ener3_t {
  FArray1<float> potenadd{idim2};
};
inline ener3_t ener3;
#endif

#if __has_include("commons/locks.h")
#include "commons/locks.h"
#else
#include <omp.h>
struct locks_t {
  // Runs during static initialisation, so the locks are ready once main starts, but an initialiser
  // in another source file must not count on them. OpenMP requires a lock to be initialised before
  // it is set. The locks are kept until the process ends, and the struct must not be copied, since
  // a copied lock is not a valid one.
  locks_t() {
    for (int64_t i = 0; i < nlockpart; ++i) omp_init_lock(&lockpart[i]);
    omp_init_lock(&locktree);
  }
  omp_lock_t lockpart[nlockpart];
  omp_lock_t locktree{};
};
inline locks_t locks;
#endif


#if __has_include("commons/polyk2.h")
#include "commons/polyk2.h"
#else
struct polyk2_t {
  double rhozero = 0, RK2 = 0, rhogam1 = 0, rhogam2 = 0, rhogam3 = 0, uzero_n2 = 0;
};
inline polyk2_t polyk2;
#endif


#if __has_include("commons/nextmpt.h")
#include "commons/nextmpt.h"
#else
struct nextmpt_t {
  // The density test is rhonex > critdenscode, so at the default 0 any positive density passes it.
  double critdenscode = 0.0, dmpiece = 0.0;
  // sink_candidate sets icandlocal to 1 on success but does not reset it, so it has to be 0 on
  // entry; a value left from an earlier evaluation would be agreed on as a new candidate.
  int32_t icandlocal = 0, icandtot = 0, irhonex = 0, iptnew = 0;
  // Must be an exact copy of a stored density, because sink_candidate finds the particle by
  // equality with densi.rho. A recomputed or rounded value matches no slot and aborts the job.
  float rhonex = 0.0f;
};
inline nextmpt_t nextmpt;
#endif


#if __has_include("commons/mpidebug.h")
#include "commons/mpidebug.h"
#else
struct mpidebug_t {
  int32_t idebugproc = 0, idebugflag = 0, idebugarg = 0;
};
inline mpidebug_t mpidebug;
#endif


#if __has_include("commons/planetesimal_i.h")
#include "commons/planetesimal_i.h"
#else
struct planetesimal_i_t {
  int32_t n_planetesimal_types = 0;
  FArray1<int32_t> inearplan{idim};
};
inline planetesimal_i_t planetesimal_i;
#endif

#include "commons/mpiall.h"

// Services of other subsystems.
#if __has_include("sph/eospg.h")
#include "sph/eospg.h"
#else
// vxyzu, pr and vsound are passed as writable arrays, rho as read-only. The default null for ekcle
// lets callers without that array leave it out.
void eospg(int32_t ipart, FArray2<double>& vxyzu, const FArray1<float>& rho, FArray1<float>& pr,
           FArray1<float>& vsound, const FArray2<double>* ekcle = nullptr);
#endif

#if __has_include("driver/clock.h")
#include "driver/clock.h"
#else
void getused(double& t);
#endif

#if __has_include("prepare/gaslookup.h")
#include "prepare/gaslookup.h"
#else
double getcv(float rho, double u);
double get1overmu(float rho, double u);
#endif

#if __has_include("prepare/getkappa.h")
#include "prepare/getkappa.h"
#else
double getkappa(double u, double cv, float rho);
#endif

#if __has_include("sinks/planetpotential.h")
#include "sinks/planetpotential.h"
#else
// The position is passed by reference and can be changed by the call. The last four arguments are
// all doubles, in an order other than that of pxpy_t, so a swapped pair compiles without a
// message.
void planetpotential(double& px, double& py, double& pz, int32_t imigrate, double tmigstop,
                     double pmrate, double rorbit_orig, double t);
#endif

#if __has_include("mhd/fexternalb.h")
#include "mhd/fexternalb.h"
#else
void fexternalb(double x, double y, double z, double h, float rho, double& fx, double& fy,
                double& fz);
#endif

#if __has_include("sinks/hillmass.h")
#include "sinks/hillmass.h"
#else
double hillmass(double m, int32_t isel, double xmass, int32_t isink);
#endif
