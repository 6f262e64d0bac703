#include "plumbing/worker_pool.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace v10 {

namespace {

class Pool {
 public:
  void Run(int count, const std::function<void(int)>& work) {
    // One job at a time; a job started from inside a job, or while
    // another thread's job runs, is done here one part after another.
    std::unique_lock<std::mutex> busy(running_, std::try_to_lock);
    if (!busy.owns_lock() || count <= 1) {
      for (int w = 0; w < count; ++w) work(w);
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      while (static_cast<int>(threads_.size()) < count - 1)
        threads_.emplace_back(
            [this, index = static_cast<int>(threads_.size()) + 1] { Serve(index); });
      work_ = &work;
      count_ = count;
      left_ = count - 1;
      ++round_;
    }
    wake_.notify_all();
    work(0);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return left_ == 0; });
    work_ = nullptr;
  }

 private:
  void Serve(int index) {
    unsigned seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return round_ != seen; });
      seen = round_;
      if (index >= count_) continue;
      const std::function<void(int)>* work = work_;
      lock.unlock();
      (*work)(index);
      lock.lock();
      if (--left_ == 0) done_.notify_one();
    }
  }

  std::mutex running_;  // held by the job being run
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;  // worker w is threads_[w - 1]; never joined
  const std::function<void(int)>* work_ = nullptr;
  int count_ = 0, left_ = 0;
  unsigned round_ = 0;
};

// The pool of this process. A child made by fork() has none of its
// parent's threads, and makes a pool of its own; the threads of the pool
// live as long as the process, waiting between jobs, and the pool is
// never destroyed under them.
Pool& SharedPool() {
  static std::mutex making;
  static Pool* pool = nullptr;
  static pid_t owner = 0;
  const std::lock_guard<std::mutex> lock(making);
  if (pool == nullptr || owner != getpid()) {
    pool = new Pool();  // the parent's pool, if any, is its own and left alone
    owner = getpid();
  }
  return *pool;
}

}  // namespace

int MostWorkers() {
  // The processors this process may run on (a CI runner, or taskset, may
  // give it fewer than the machine has): more threads than those only take
  // turns, and cost the switching between them.
  static const int most = [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
      return std::max(1, CPU_COUNT(&allowed));
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  }();
  return most;
}

void RunWorkers(int count, const std::function<void(int)>& work) {
  SharedPool().Run(std::clamp(count, 1, MostWorkers()), work);
}

}  // namespace v10
