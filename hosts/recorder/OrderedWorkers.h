// A small thread pool that does work out of order and finishes it in order: each submitted job is
// made by one of the workers (say, a PNG encoded), then handed to its finishing step (say, the file
// written) strictly in the order of submission, one at a time. The job's product lives in whatever
// the two steps share (a captured object); the pool orders them, so the finishing step sees all
// the work did. Submit blocks while too many jobs
// are in flight, so memory stays bounded however slowly the finishing step goes. After a failed
// finishing step the later ones are skipped and the failure is kept.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hosts {

class OrderedWorkers {
 public:
  // Makes the job's product; false and a reason on failure.
  using Work = std::function<bool(std::string& error)>;
  // Consumes the product, in submission order; false and a reason on failure.
  using Finish = std::function<bool(std::string& error)>;

  // `threads` workers, at least one.
  explicit OrderedWorkers(unsigned threads);
  ~OrderedWorkers();  // waits for everything submitted
  OrderedWorkers(const OrderedWorkers&) = delete;
  OrderedWorkers& operator=(const OrderedWorkers&) = delete;

  void Submit(Work work, Finish finish);
  // Waits until every submitted job is finished (or skipped after a failure).
  void Drain();
  // Thread-safe: has a job failed, and why (the first failure).
  bool Failed() const;
  std::string Error() const;

 private:
  struct Job {
    Work work;
    Finish finish;
    bool done = false;
    bool ok = true;
    std::string error;
  };
  void WorkerLoop();
  void FinishReady(std::unique_lock<std::mutex>& lock);

  mutable std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable space_ready_;
  std::map<uint64_t, Job> jobs_;  // submitted, not yet finished, by sequence number
  uint64_t next_submit_ = 0;
  uint64_t next_take_ = 0;    // the next job a worker starts
  uint64_t next_finish_ = 0;  // the next job to finish
  bool finishing_ = false;    // a thread runs finishing steps now
  bool stop_ = false;
  bool failed_ = false;
  std::string error_;
  size_t max_in_flight_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace hosts
