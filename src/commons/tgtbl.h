// Block tgtbl: one of the gas tables, declared with the others in eostbl.h.
#pragma once
#include "commons/eostbl.h"
