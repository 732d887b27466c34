#pragma once
// The interface switches asked for while another one is under way, merged into one: the name asked
// for last wins, and every asker waits for that one switch and gets its outcome. However many ask,
// at most one switch is under way and one waits. Plain value; its owner locks it.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/result.hpp"

namespace vlz::state {

// How an asker learns the outcome of the switch that carried its request. Called once.
using SwitchAnswer = std::function<void(const Result<void>&)>;

// One switch to carry out: the name and the sender of the last request, every asker's answer.
struct SwitchBatch {
  std::string name;
  std::string sender;
  std::vector<SwitchAnswer> answers;
};

class SwitchRequests {
 public:
  // Adds a request. True when no switch is under way: the caller must then start one, which takes
  // the batches with next() until there is none.
  bool add(std::string name, std::string sender, SwitchAnswer answer);
  // Whether a request waits for the next switch.
  bool waiting() const { return waiting_.has_value(); }
  // The batch to carry out now, or nothing, and then no switch is under way any more.
  std::optional<SwitchBatch> next();

 private:
  std::optional<SwitchBatch> waiting_;
  bool under_way_ = false;
};

}  // namespace vlz::state
