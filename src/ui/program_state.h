#pragma once
// The state that the window's parts share for the whole run: the load (records,
// raw log, decoder, current input) and what the window adds to it.

#include <string>

#include "decoding/load_state.h"

namespace orvilex {

struct ProgramState : LoadState {
  int SelectedField = 0;       // field charted and highlighted
  std::string ImageDirectory;  // prefix of screenshot paths, ends with '/'
};

}  // namespace orvilex
