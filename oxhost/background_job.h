#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvex::oxhost {

// One thread of its own that runs one job at a time beside the caller's:
// Start hands it a job, Wait returns once that job has run. Whatever a job
// wrote is visible to the caller after Wait.
class BackgroundJob {
 public:
  BackgroundJob();
  // Waits for a job in progress, then ends the thread.
  ~BackgroundJob();
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // The previous job must have been waited for.
  void Start(std::function<void()> job);
  void Wait();

 private:
  void Serve();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool busy_ = false;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace orvex::oxhost
