#pragma once
// How long to wait before connecting again: 1, 2, 4, 8, 16 s, then 30 s for
// every further try, until a connection is made.

namespace orvilex {

class ReconnectSchedule {
 public:
  static constexpr int kFirstDelaySeconds = 1;
  static constexpr int kLongestDelaySeconds = 30;

  // The wait before the next try; each call doubles the next one.
  int NextDelaySeconds() {
    const int delay = next_;
    next_ = next_ * 2 > kLongestDelaySeconds ? kLongestDelaySeconds : next_ * 2;
    return delay;
  }
  // A connection was made: the next loss waits the first delay again.
  void Reset() { next_ = kFirstDelaySeconds; }

 private:
  int next_ = kFirstDelaySeconds;
};

}  // namespace orvilex
