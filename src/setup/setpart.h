// The particle set-up dialogue of "initial".
#pragma once

// Reads its answers from unit iuin (positioned after the three records of
// newrun), builds this process's particles and writes the run-parameter file.
void setpart();
