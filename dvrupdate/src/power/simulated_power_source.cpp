/*
 * A power source switched by hand: read returns the stored status or a forced errno, set stores a
 * new status and calls every registered watcher, and watch registers a callback that lasts as long
 * as the returned handle.
 */
#include <map>

#include "power/power_source.h"

namespace dashlift {

struct SimulatedPowerSource::Watchers {
  std::mutex mutex;  // held while a watcher runs, so dropping a watch waits for it
  std::map<int, std::function<void()>> list;
  int next = 1;
};

bool SimulatedPowerSource::read(AcStatus* out, int* error) {
  std::lock_guard lock(mutex_);
  if (readError_) {
    *error = readError_;
    return false;
  }
  *out = status_;
  return true;
}

std::shared_ptr<void> SimulatedPowerSource::watch(std::function<void()> onChange) {
  std::shared_ptr<Watchers> w;
  {
    std::lock_guard lock(mutex_);
    // Created on the first watch; a set before any watch only stores the status.
    if (!watchers_) watchers_ = std::make_shared<Watchers>();
    w = watchers_;
  }
  int id;
  {
    std::lock_guard lock(w->mutex);
    id = w->next++;
    w->list[id] = std::move(onChange);
  }
  // The handle owns no object. Its deleter erases the entry under the watcher mutex, so destroying
  // the handle waits for a running set. It also holds w, which keeps the list alive while the
  // handle exists.
  return std::shared_ptr<void>(nullptr, [w, id](void*) {
    std::lock_guard lock(w->mutex);
    w->list.erase(id);
  });
}

void SimulatedPowerSource::set(AcStatus status) {
  std::shared_ptr<Watchers> w;
  {
    std::lock_guard lock(mutex_);
    status_ = status;
    w = watchers_;
  }
  if (!w) return;
  // mutex_ is already released here, so a watcher can call read without blocking on it.
  std::lock_guard lock(w->mutex);
  for (auto& [id, f] : w->list) f();
}

void SimulatedPowerSource::failReads(int error) {
  std::lock_guard lock(mutex_);
  readError_ = error;
}

}  // namespace dashlift
