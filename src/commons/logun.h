// Block logun: the file unit numbers of the run and the largest record
// length accepted from dump files.
#pragma once
#include <cstdint>

struct logun_t {
  int32_t iuin = 0;       // input of the dialogues (5, standard input; 10 for "setup.txt")
  int32_t iuprint = 0;    // print unit: 6, 9 (root during evolution) or 40 + rank
  int32_t iuoptions = 0;  // run-parameter file
  int32_t iudump1 = 0;    // dump file being written or read
  int32_t iudump2 = 0;    // second input dump of a merge; the run-control files
  int32_t iudump3 = 0;    // result dump of a merge
  int32_t maxreclen = 0;  // largest record length of dump files
  int32_t iudrag = 0;     // drag-coefficient table
};
inline logun_t logun;
