// Per-particle arrays of the magnetic-field routines: magnetic fields are
// switched off in this build, so these arrays hold one slot until a routine
// that uses them per particle runs and sizes them, once, for every slot.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>

#include "commons/farray.h"

namespace mhdslots {

// Gives a (component, slot) array room for nslots slots: the values held
// are kept, the new slots are zero.  No effect when it has the room.
template <class T>
void grow(std::unique_ptr<FArray2<T>>& a, int64_t nslots) {
  if (a->size2() >= nslots) return;
  auto b = std::make_unique<FArray2<T>>(a->size1(), nslots);
  std::copy(a->data(), a->data() + a->size(), b->data());
  a = std::move(b);
}
template <class T>
void grow(std::unique_ptr<FArray1<T>>& a, int64_t nslots) {
  if (a->size() >= nslots) return;
  auto b = std::make_unique<FArray1<T>>(nslots);
  std::copy(a->data(), a->data() + a->size(), b->data());
  a = std::move(b);
}

}  // namespace mhdslots
