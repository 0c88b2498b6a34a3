// The shared blocks are defined in their headers (one inline instance each).
#include "commons/idim.h"
