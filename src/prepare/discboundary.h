// Height of the optically thin surface of a disc (block boundheight).
#pragma once
#include <cstdint>

void discboundary(int32_t iset);
// Inverse error function for -1 < x < 1.
double inverf(double x);
