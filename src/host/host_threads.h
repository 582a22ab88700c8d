// Threads that may fail to start, for the batch command's workers: a start that fails
// (a process limit such as ulimit -u, no memory) is answered, never thrown, so that the
// caller goes on with the threads it has or does the work itself.
//
//   ThreadGroup workers;
//   for (int i = 0; i < 8 && workers.start(work); ++i) {}
//   if (workers.size() == 0) work();
//   workers.join_all();   // also done when the group goes
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <vector>

namespace plenta::platform {

class ThreadGroup {
 public:
  ThreadGroup() = default;
  ~ThreadGroup() { join_all(); }
  ThreadGroup(const ThreadGroup&) = delete;
  ThreadGroup& operator=(const ThreadGroup&) = delete;

  // `body` on a new thread; false, and nothing started, when no thread can be made. An
  // exception leaving `body` ends the program, as it would from a std::thread.
  bool start(std::function<void()> body);

  // Waits for every thread started.
  void join_all();

  std::size_t size() const { return threads_.size(); }

 private:
  std::vector<pthread_t> threads_;
};

}  // namespace plenta::platform
