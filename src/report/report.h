// Per-interval output cycle, run header, summaries and the energies and
// momenta behind them.
#pragma once
#include "commons/ftext.h"

// Output cycle.  A word starting "newrun" takes the set-up path (statistics
// and summary); any other word (the driver passes "save   ") the evolution
// path (dump when due, summary, rewrite of the run-parameter file).  The word
// is overwritten with "inform ".  Collective.
void inform(FText<7>& where);
// Run header ("evol   " or "newrun ").  Collective (totals over processes).
void header(const FText<7>& where);
// Summary ("inform"), dump-copy report ("trans") or set-up report ("newrun").
// Collective.
void prout(const FText<7>& where);
// Energies of block ener2 and the escaping mass of fracg, this process.
void toten();
// Angular and linear momentum into angm and linm, this process.
void angmom();
