// Threads kept for the whole of a conversion's compiles in pieces. Each keeps its engine
// worker and its heap from one round of pieces to the next and from one part of the
// document to the next: threads started for each round fault fresh pages in for every
// piece and leave the memory of the last one behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrevane::render {

class PieceWorkers {
 public:
  // At least one thread.
  explicit PieceWorkers(std::size_t count);
  PieceWorkers(const PieceWorkers&) = delete;
  PieceWorkers& operator=(const PieceWorkers&) = delete;
  ~PieceWorkers();

  std::size_t size() const { return threads_.size(); }

  // Runs `job(worker)` once on each thread, worker 0 to size() - 1, and returns when every
  // call has returned. An exception leaving `job` ends the program, as on any thread.
  void run(const std::function<void(std::size_t worker)>& job);

 private:
  void serve(std::size_t worker);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::uint64_t round_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrevane::render
