// The ordered pool. Jobs live in a map by sequence number; workers take them in order, and the
// worker that completes the next job to finish runs the finishing steps of every job that is
// ready in sequence (outside the lock), so the products leave in order without a thread of their
// own. One mutex guards the map and the counters.
#include "hosts/recorder/OrderedWorkers.h"

#include <algorithm>

#include "hosts/posix/StopSignals.h"

namespace hosts {

OrderedWorkers::OrderedWorkers(unsigned threads) {
  threads = std::max(threads, 1u);
  max_in_flight_ = 4 * static_cast<size_t>(threads);
  const StopSignalsBlocked workers_take_no_stop_signals;
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { WorkerLoop(); });
}

OrderedWorkers::~OrderedWorkers() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void OrderedWorkers::Submit(Work work, Finish finish) {
  std::unique_lock<std::mutex> lock(mutex_);
  space_ready_.wait(lock, [this] { return jobs_.size() < max_in_flight_; });
  Job& job = jobs_[next_submit_++];
  job.work = std::move(work);
  job.finish = std::move(finish);
  work_ready_.notify_one();
}

void OrderedWorkers::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  space_ready_.wait(lock, [this] { return jobs_.empty(); });
}

bool OrderedWorkers::Failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string OrderedWorkers::Error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void OrderedWorkers::WorkerLoop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stop_ || next_take_ < next_submit_; });
    if (next_take_ >= next_submit_) return;  // stopping, nothing left
    const uint64_t sequence = next_take_++;
    Job& job = jobs_.at(sequence);  // map nodes stay put while others are added
    const bool skip = failed_;
    lock.unlock();
    std::string error;
    const bool ok = skip || job.work(error);
    lock.lock();
    job.ok = ok;
    job.error = std::move(error);
    job.done = true;
    FinishReady(lock);
  }
}

void OrderedWorkers::FinishReady(std::unique_lock<std::mutex>& lock) {
  if (finishing_) return;  // the thread already finishing will pick this one up
  finishing_ = true;
  for (;;) {
    auto it = jobs_.find(next_finish_);
    if (it == jobs_.end() || !it->second.done) break;
    Job& job = it->second;
    if (!failed_ && !job.ok) {
      failed_ = true;
      error_ = job.error;
    }
    if (!failed_) {
      lock.unlock();
      std::string error;
      const bool ok = job.finish(error);
      lock.lock();
      if (!ok && !failed_) {
        failed_ = true;
        error_ = error;
      }
    }
    jobs_.erase(it);
    ++next_finish_;
    space_ready_.notify_all();
  }
  finishing_ = false;
}

}  // namespace hosts
