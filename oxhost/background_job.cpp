/*
 * Runs jobs on one worker thread. Start stores a job and sets busy_ under the mutex, and Serve
 * runs the job unlocked and then clears busy_. Wait blocks until busy_ falls, and a single
 * condition variable signals every change.
 */
#include "oxhost/background_job.h"

namespace orvex::oxhost {

BackgroundJob::BackgroundJob() : thread_([this] { Serve(); }) {}

BackgroundJob::~BackgroundJob() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void BackgroundJob::Start(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
  }
  changed_.notify_all();
}

void BackgroundJob::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void BackgroundJob::Serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return busy_ || ending_; });
    // Reached only when ending_ is set and no job is pending.
    if (!busy_) return;
    lock.unlock();
    job_();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace orvex::oxhost
