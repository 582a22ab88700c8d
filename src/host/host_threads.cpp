/*
 * Passes a heap-held body to a new POSIX thread, which frees it after the run, and keeps the
 * thread's identifier until join_all has waited for it.
 */
#include "host/host_threads.h"

#include <memory>
#include <new>

namespace plenta::platform {
namespace {

extern "C" void* run_body(void* argument) {
  const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
  (*body)();
  return nullptr;
}

}  // namespace

bool ThreadGroup::start(std::function<void()> body) {
  try {
    // Room is made before the thread exists: a push_back that threw afterwards would leave it
    // running with no identifier to join.
    threads_.reserve(threads_.size() + 1);
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    if (pthread_create(&thread, nullptr, run_body, owned.get()) != 0) return false;
    static_cast<void>(owned.release());  // the thread owns it now
    threads_.push_back(thread);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void ThreadGroup::join_all() {
  for (const pthread_t thread : threads_) pthread_join(thread, nullptr);
  threads_.clear();
}

}  // namespace plenta::platform
