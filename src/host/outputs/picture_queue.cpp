#include "host/outputs/picture_queue.h"

#include <unistd.h>

#include <algorithm>

#include "host/outputs/png_writer.h"

namespace host {

namespace {

int WorkerCount(int asked) {
  if (asked > 0) return asked;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  // One core stays with the machine, which renders each picture before it is queued.
  return std::clamp(cores - 1, 1, PictureQueue::kMaxWorkers);
}

}  // namespace

PictureQueue::PictureQueue(int workers) {
  const int count = WorkerCount(workers);
  limit_ = static_cast<size_t>(count) * 2;
  for (int i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
}

PictureQueue::~PictureQueue() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PictureQueue::Add(int dir_fd, std::string name, platform::IndexedImage image) {
  auto job = std::make_unique<Job>();
  job->dir_fd = dir_fd;
  job->name = std::move(name);
  job->image = std::move(image);
  {
    std::unique_lock lock(mutex_);
    job_done_.wait(lock, [this] {
      return std::count_if(jobs_.begin(), jobs_.end(), [](const auto& queued) { return !queued->done; }) <
             static_cast<std::ptrdiff_t>(limit_);
    });
    jobs_.push_back(std::move(job));
  }
  work_ready_.notify_one();
}

bool PictureQueue::TakeWritten(bool wait, std::vector<std::string>* written, std::string* error) {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!jobs_.empty() && jobs_.front()->done) {
      std::unique_ptr<Job> job = std::move(jobs_.front());
      jobs_.pop_front();
      if (!job->ok) {
        *error = job->name + ": " + job->error;
        // The recording ends at the failure: what was queued after it is still written by
        // the workers, then removed, so that the directory holds no picture the index lacks.
        job_done_.wait(lock, [this] {
          return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& queued) { return queued->done; });
        });
        for (const auto& queued : jobs_) {
          if (queued->ok) ::unlinkat(queued->dir_fd, queued->name.c_str(), 0);
        }
        jobs_.clear();
        return false;
      }
      written->push_back(std::move(job->name));
    }
    if (!wait || jobs_.empty()) return true;
    job_done_.wait(lock);
  }
}

void PictureQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Job* job = nullptr;
    work_ready_.wait(lock, [this, &job] {
      for (const auto& queued : jobs_) {
        if (!queued->started) {
          job = queued.get();
          return true;
        }
      }
      return ending_;
    });
    if (job == nullptr) return;
    job->started = true;
    lock.unlock();
    std::string error;
    // Made afresh in the directory: the recording emptied it of its own files when it started,
    // so a name that exists now was put there by someone else, and is not written through.
    const bool ok = WriteNewPngIn(job->dir_fd, job->name, job->image, &error);
    job->image = {};
    lock.lock();
    job->ok = ok;
    job->error = std::move(error);
    job->done = true;
    job_done_.notify_all();
  }
}

}  // namespace host
