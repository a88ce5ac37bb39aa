#pragma once
// Recorded pictures encoded and written on worker threads while the machine runs on. Each is
// made under the name it was given when it was queued, so the numbering does not depend on
// which thread finishes first, and pictures are handed back in the order they were queued, so
// that the index lists them in order.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/render/image.h"

namespace host {

class PictureQueue {
 public:
  // workers 0: as many as the machine's cores allow, up to kMaxWorkers.
  explicit PictureQueue(int workers = 0);
  ~PictureQueue();  // every queued picture is still written
  PictureQueue(const PictureQueue&) = delete;
  PictureQueue& operator=(const PictureQueue&) = delete;

  static constexpr int kMaxWorkers = 3;

  // Queues image to be made as name in the directory open as dir_fd (which stays open until the
  // picture is handed back). Waits while the queue is full, so a slow disk slows the run rather
  // than filling memory.
  void Add(int dir_fd, std::string name, platform::IndexedImage image);

  // The names of the pictures written since the last call, in the order they were queued, in
  // *written; with wait, after every queued picture is done. False at the first picture that
  // failed, with the reason in *error; the pictures after it are not handed back, and are
  // removed once written.
  bool TakeWritten(bool wait, std::vector<std::string>* written, std::string* error);

 private:
  struct Job {
    int dir_fd = -1;
    std::string name;
    platform::IndexedImage image;
    bool started = false;
    bool done = false;
    bool ok = false;
    std::string error;
  };

  void Work();

  std::mutex mutex_;
  std::condition_variable work_ready_;  // a job to start, or the end
  std::condition_variable job_done_;
  std::deque<std::unique_ptr<Job>> jobs_;  // in the order queued; the front is handed back first
  size_t limit_ = 0;
  bool ending_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace host
