// The banner that opens a run's printed output.
#pragma once

// Prints the title box, version, build options, process count and the run
// name with command and start date on the print unit, and the run-name
// lines once more on standard output.
void labrun();
