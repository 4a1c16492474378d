#pragma once
// What another X client sees of a window (kept apart: Xlib's macros clash with our names).

#include <cstdint>
#include <string>
#include <vector>

struct XWindowFacts {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<std::string> states;  // _NET_WM_STATE atom names
  bool undecorated = false;         // Motif hints ask for no decorations
  int min_width = 0, min_height = 0;
};

XWindowFacts x_window_facts(uint64_t window);
