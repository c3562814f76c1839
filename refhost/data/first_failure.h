// FirstFailure: the first exception that any of several worker threads ran
// into, kept until the thread that started them has joined them all and can
// rethrow it. An exception must not leave a thread's function (the program
// would end at once, with an exit code qmhost does not document), so each
// worker runs its body through Run and stops early once failed() is true.
#ifndef QUILLMARK_REFHOST_DATA_FIRST_FAILURE_H_
#define QUILLMARK_REFHOST_DATA_FIRST_FAILURE_H_

#include <atomic>
#include <exception>
#include <mutex>

namespace qm::refhost {

class FirstFailure {
 public:
  FirstFailure() = default;
  FirstFailure(const FirstFailure&) = delete;
  FirstFailure& operator=(const FirstFailure&) = delete;

  // Runs `body`; keeps the exception it throws when it is the first.
  template <class Body>
  void Run(Body&& body) noexcept {
    try {
      body();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::current_exception();
      failed_ = true;
    }
  }

  // True once a body has thrown.
  bool failed() const { return failed_.load(); }

  // Rethrows the kept exception, if any; call it after every worker ended.
  void Rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr failure_;
  std::atomic<bool> failed_{false};
};

}  // namespace qm::refhost

#endif  // QUILLMARK_REFHOST_DATA_FIRST_FAILURE_H_
