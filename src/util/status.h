#pragma once
// The outcome of a core operation that can fail: success, or the reason it
// failed. Every fallible core function returns one (or a result that holds
// an Error text the same way) instead of throwing or filling out-parameters.

#include <string>
#include <utility>

namespace orvilex {

struct Status {
  std::string Error;  // why it failed; empty on success

  bool Ok() const { return Error.empty(); }
  static Status Success() { return {}; }
  static Status Failure(std::string reason) { return Status{std::move(reason)}; }
};

}  // namespace orvilex
