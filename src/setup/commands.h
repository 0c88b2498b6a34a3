// The set-up commands, one per command word (run by the dispatch).
#pragma once
void newrun();     // "initial": new simulation from the set-up dialogue
void newplanet();  // "planet": disc with planets and planetesimals
