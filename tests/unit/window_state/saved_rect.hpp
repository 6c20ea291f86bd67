#pragma once
// A saved record that holds only a rectangle, for the tables of where a window goes.
#include "window_state/store.hpp"

namespace moravel::window_state::testing {

inline SavedWindowState saved_rect(int x, int y, unsigned width, unsigned height) {
  SavedWindowState state;
  state.x = x;
  state.y = y;
  state.width = width;
  state.height = height;
  return state;
}

}  // namespace moravel::window_state::testing
