// The picture queue without worker threads: a page's module has none, so each picture is
// encoded and written as it is queued, and the queue's order is the order of the writes.
#include <unistd.h>

#include "host/outputs/picture_queue.h"
#include "host/outputs/png_writer.h"

namespace host {

PictureQueue::PictureQueue(int) {}

PictureQueue::~PictureQueue() = default;

void PictureQueue::Add(int dir_fd, std::string name, platform::IndexedImage image) {
  auto job = std::make_unique<Job>();
  job->dir_fd = dir_fd;
  job->name = std::move(name);
  // After a failure the pictures queued behind it are not written at all: the recording ends
  // there and the directory holds no picture its index lacks.
  const bool failed_before = !jobs_.empty() && !jobs_.back()->ok;
  job->ok = !failed_before && WriteNewPngIn(dir_fd, job->name, image, &job->error);
  if (failed_before) job->error = "not written after an earlier failure";
  job->started = job->done = true;
  jobs_.push_back(std::move(job));
}

bool PictureQueue::TakeWritten(bool, std::vector<std::string>* written, std::string* error) {
  while (!jobs_.empty()) {
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    if (!job->ok) {
      *error = job->name + ": " + job->error;
      jobs_.clear();
      return false;
    }
    written->push_back(std::move(job->name));
  }
  return true;
}

}  // namespace host
