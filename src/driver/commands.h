// The commands that the dispatch runs, one per command word.
#pragma once

void newrun();     // "initial": new simulation from the set-up dialogue
void evol();       // "evolution": continue a simulation from a dump
void reduce();     // "reduce"
void extract();    // "extract"
void newplanet();  // "planet": disc with planets and planetesimals
void makedust();   // "makedust"
void makeplot();   // "makeplot"
