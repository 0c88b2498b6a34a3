// Block diskbd: inner disc radius.
#pragma once

struct diskbd_t {
  double rmind = 0;
};
inline diskbd_t diskbd;
