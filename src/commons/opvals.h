// Block opvals: declared with the opacity tables in optbl.h.
#pragma once
#include "commons/optbl.h"
