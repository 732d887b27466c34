#pragma once
// Completion handler for tasks that nobody awaits: a task that ends with an exception is logged
// instead of vanishing. Any thread.
#include <exception>
#include <string_view>

#include "log/log.hpp"

namespace vlz::log {

class detached {
 public:
  explicit detached(std::string_view task) : task_(task) {}

  void operator()(std::exception_ptr error) const {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      VLZ_ERROR("vl_zaderivezu", "Task ended with an error", {"task", task_}, {"error", std::string_view(e.what())});
    } catch (...) {
      VLZ_ERROR("vl_zaderivezu", "Task ended with an error", {"task", task_}, {"error", "unknown exception"});
    }
  }

 private:
  std::string_view task_;  // a string literal
};

}  // namespace vlz::log
