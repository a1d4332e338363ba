// Message queues: posting, sending across threads, getting and dispatching,
// quit requests, registered messages, timers and the nested modal loop.
#include <algorithm>
#include <chrono>

#include "plat/clock.h"
#include "plat/thread.h"
#include "window/peer.h"
#include "window/state.h"

namespace plat::win {

// Returns the one process-wide registry, created on first call. The window table, the thread
// queues keyed by thread id and the registered-message names all live in it under its mutex.
Registry& registry() {
  // Never destroyed: thread-exit hooks of late threads may still reach it.
  static Registry* instance = new Registry;
  return *instance;
}

// Delivers a send's answer in one of two ways. A record with an onDone callback hands the result
// to that callback. Otherwise the result and the done flag are written under the sender's mutex,
// so waitForReply's predicate sees both together, and the waiting sender is then woken.
void completeSend(SendRecord& rec, LResult result) {
  if (rec.onDone) {
    rec.onDone(result);
    return;
  }
  auto sender = rec.sender;
  {
    std::lock_guard lock(sender->mutex);
    rec.result = result;
    rec.done = true;
  }
  sender->wake.notify_all();
}

// Blocks the sending thread until rec is answered, but keeps running sends that reach this thread
// meanwhile. Without that, two threads sending to each other would each wait forever. Returns true
// once answered and false when the deadline passes first; with no deadline it only returns true.
bool waitForReply(ThreadQueue& me, SendRecord& rec, std::optional<std::chrono::steady_clock::time_point> deadline) {
  for (;;) {
    std::shared_ptr<SendRecord> incoming;
    {
      std::unique_lock lock(me.mutex);
      // The waiting count tells postTo that this thread is blocked and must be notified.
      ++me.waiting;
      auto ready = [&] { return rec.done || !me.sends.empty(); };
      bool woke = true;
      if (deadline) {
        woke = me.wake.wait_until(lock, *deadline, ready);
      } else {
        me.wake.wait(lock, ready);
      }
      --me.waiting;
      // The answer is checked before the timeout, so an answer that lands exactly at the deadline
      // still counts.
      if (rec.done) return true;
      if (!woke) return false;
      incoming = std::move(me.sends.front());
      me.sends.pop_front();
    }
    completeSend(*incoming, callProc(incoming->window, incoming->message, incoming->wParam, incoming->lParam));
  }
}

namespace {

// Runs at thread exit. Setting alive to false under the lock makes later postTo, queueSend,
// setTimer and sendMessage calls see a dead queue. Pending posts and timers are thrown away.
void retireQueue(const std::shared_ptr<ThreadQueue>& queue) {
  std::deque<std::shared_ptr<SendRecord>> pending;
  {
    std::lock_guard lock(queue->mutex);
    queue->alive = false;
    pending.swap(queue->sends);
    queue->posted.clear();
    queue->timers.clear();
  }
  // Senders waiting on this thread get 0 instead of waiting forever.
  for (auto& rec : pending) completeSend(*rec, 0);
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  auto it = reg.queues.find(queue->threadId);
  // The entry is erased only if it still points at this queue, since a later queue registered
  // under the same thread id may have replaced it.
  if (it != reg.queues.end() && it->second == queue) reg.queues.erase(it);
}

// A thread_local holder whose destructor retires the thread's queue when the thread ends, if the
// thread ever made one.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (queue) retireQueue(queue);
  }
};
thread_local QueueHolder tlsQueue;

// Null for a window not in the table. Callers then try the peer link or treat the window as gone.
std::shared_ptr<ThreadQueue> queueOf(Window window) {
  auto& reg = registry();
  std::shared_lock lock(reg.mutex);
  WindowData* d = findLocked(window);
  return d ? d->queue : nullptr;
}

// Fails once the owner thread has ended. The waiting count is read under the same lock that the
// waiter takes before raising it, so a post never slips between the owner's last check and its
// sleep.
bool postTo(const std::shared_ptr<ThreadQueue>& queue, const Message& msg) {
  bool wake = false;
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->alive) return false;
    queue->posted.push_back(msg);
    // A busy owner finds the message on its next look; only a blocked one needs waking.
    wake = queue->waiting > 0;
  }
  if (wake) queue->wake.notify_all();
  return true;
}

void handleSend(SendRecord& rec) { completeSend(rec, callProc(rec.window, rec.message, rec.wParam, rec.lParam)); }

// Runs one incoming send if there is one.
bool runOneSend(ThreadQueue& me) {
  std::shared_ptr<SendRecord> rec;
  {
    std::lock_guard lock(me.mutex);
    if (me.sends.empty()) return false;
    rec = std::move(me.sends.front());
    me.sends.pop_front();
  }
  handleSend(*rec);
  return true;
}

// With remove false the message is copied but left at the front, which is how a peek works.
// Messages with a null window, such as thread messages, skip the existence check.
bool takePosted(ThreadQueue& me, Message* out, bool remove) {
  for (;;) {
    Message msg;
    {
      std::lock_guard lock(me.mutex);
      if (me.posted.empty()) return false;
      msg = me.posted.front();
      if (remove) me.posted.pop_front();
    }
    // A message for a window destroyed since it was posted is dropped here.
    if (msg.window && !windowExists(msg.window)) {
      if (!remove) {
        std::lock_guard lock(me.mutex);
        if (!me.posted.empty() && me.posted.front().window == msg.window) me.posted.pop_front();
      }
      continue;
    }
    *out = msg;
    return true;
  }
}

// A quit is reported only when no posted message is left, so everything posted before
// postQuitMessage is handled first. The wParam carries the exit code.
bool takeQuit(ThreadQueue& me, Message* out, bool remove, bool includeQuit) {
  if (!includeQuit) return false;
  std::lock_guard lock(me.mutex);
  if (!me.quit || !me.posted.empty()) return false;
  *out = Message{Window{}, kMsgQuit, static_cast<WParam>(me.quitCode), 0, tickCount()};
  if (remove) me.quit = false;
  return true;
}

// Counts parent hops up to a window with no parent. A top-level window gets 0 and its child gets
// 1.
size_t depthLocked(const WindowData& d) {
  size_t depth = 0;
  for (const WindowData* p = &d; p && p->parent; p = findLocked(p->parent)) ++depth;
  return depth;
}

// Picks the shallowest visible dirty window. On a tie the earlier-listed one wins, because the
// comparison is strict. The chosen id stays in the list; dispatchMessage validates it, and its
// emptied invalid region drops it on a later pass.
bool takePaint(ThreadQueue& me, Message* out) {
  std::vector<uint32_t> dirty;
  {
    std::lock_guard lock(me.mutex);
    if (me.dirty.empty()) return false;
    dirty = me.dirty;
  }
  // Parents paint before their children, so children end up on top.
  uint32_t best = 0;
  size_t bestDepth = SIZE_MAX;
  std::vector<uint32_t> stale;
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (uint32_t id : dirty) {
      WindowData* d = findLocked(id);
      // Gone, already valid or being destroyed: the window is taken off the dirty list below.
      if (!d || d->invalid.empty() || d->destroying) {
        stale.push_back(id);
        continue;
      }
      if (!visibleLocked(*d)) continue;  // stays listed; painted once shown
      size_t depth = depthLocked(*d);
      if (depth < bestDepth) {
        best = id;
        bestDepth = depth;
      }
    }
  }
  if (!stale.empty()) {
    std::lock_guard lock(me.mutex);
    std::erase_if(me.dirty, [&](uint32_t id) { return std::find(stale.begin(), stale.end(), id) != stale.end(); });
  }
  if (!best) return false;
  *out = Message{Window{best}, kMsgPaint, 0, 0, tickCount()};
  return true;
}

// Picks the earliest overdue timer. Example: interval 100, due 1000, now 1350 gives one message,
// and the next is due at 1450, not 1100.
bool takeTimer(ThreadQueue& me, Message* out, bool remove) {
  std::lock_guard lock(me.mutex);
  if (me.timers.empty()) return false;
  uint64_t now = tickCount();
  TimerEntry* due = nullptr;
  for (auto& t : me.timers) {
    if (t.due <= now && (!due || t.due < due->due)) due = &t;
  }
  if (!due) return false;
  *out = Message{Window{due->window}, kMsgTimer, due->id, 0, now};
  // One message however late: the next one is a full interval from now.
  if (remove) due->due = now + due->intervalMs;
  return true;
}

// The next message of the calling thread. Incoming sends are handled first.
// After a posted message, input, paint and timers get a turn before the next
// posted one, so a burst of posts cannot starve the screen or the user.
bool nextMessage(Message* out, bool wait, bool remove, bool includeQuit) {
  auto me = currentQueue();
  for (;;) {
    // One look under the lock tells which sources need a closer look.
    bool hasSends, hasPosted, hasDirty, hasTimers, hasQuit;
    {
      std::lock_guard lock(me->mutex);
      hasSends = !me->sends.empty();
      hasPosted = !me->posted.empty();
      hasDirty = !me->dirty.empty();
      hasTimers = !me->timers.empty();
      hasQuit = me->quit;
    }
    if (hasSends) {
      // All pending sends are handled, then the sources are looked at again from scratch.
      while (runOneSend(*me)) {
      }
      continue;
    }
    bool afterPosted = me->lastWasPosted;
    if (!afterPosted && hasPosted && takePosted(*me, out, remove)) {
      if (remove) me->lastWasPosted = true;
      return true;
    }
    if ((hasDirty && takePaint(*me, out)) || takeInput(*me, out, remove) || (hasTimers && takeTimer(*me, out, remove))) {
      if (remove) me->lastWasPosted = false;
      return true;
    }
    if (afterPosted && hasPosted && takePosted(*me, out, remove)) return true;
    if (remove) me->lastWasPosted = false;
    if (hasQuit && takeQuit(*me, out, remove, includeQuit)) return true;
    if (!wait) return false;

    // Sends, posts and quit are rechecked under the lock so that one arriving after the unlocked
    // look is not slept through.
    std::unique_lock lock(me->mutex);
    if (!me->sends.empty() || !me->posted.empty() || me->quit) continue;
    ++me->waiting;
    if (registry().inputCount.load(std::memory_order_acquire) != 0) {
      // Input waiting for another thread: look again shortly.
      me->wake.wait_for(lock, std::chrono::milliseconds(2));
    } else if (!me->timers.empty()) {
      // Sleep until the next timer is due. A virtual clock wakes us when it
      // is advanced; the cap covers a clock swapped while we sleep.
      uint64_t now = tickCount();
      uint64_t due = UINT64_MAX;
      for (const auto& t : me->timers) due = std::min(due, t.due);
      // Example: a timer due at 1000 with now at 900 waits 100 ms. One due at 5000 waits only 250
      // ms and then looks again. Zero means a timer is already due and the loop goes straight
      // round.
      uint64_t waitMs = due > now ? std::min<uint64_t>(due - now, 250) : 0;
      if (waitMs > 0) me->wake.wait_for(lock, std::chrono::milliseconds(waitMs));
    } else {
      me->wake.wait(lock);
    }
    --me->waiting;
  }
}

// Threads sleeping until a timer is due wake when a virtual clock moves.
void watchVirtualClock() {
  static std::mutex mutex;
  static VirtualClock* watched = nullptr;
  static int listenerId = 0;
  auto* clock = dynamic_cast<VirtualClock*>(&currentClock());
  if (!clock) return;
  std::lock_guard lock(mutex);
  if (clock == watched) return;
  listenerId = clock->addListener([] { wakeAllQueues(); });
  watched = clock;
  (void)listenerId;
}

}  // namespace

// Makes the calling thread's queue on first use and registers it, so postThreadMessage and
// wakeAllQueues can find it.
std::shared_ptr<ThreadQueue> currentQueue() {
  if (!tlsQueue.queue) {
    auto queue = std::make_shared<ThreadQueue>();
    queue->threadId = currentThreadId();
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.queues[queue->threadId] = queue;
    tlsQueue.queue = queue;
  }
  return tlsQueue.queue;
}

// Copies the procedure pointer under the shared lock and calls it after unlocking, so the
// procedure may itself create, find or message windows. Returns 0 for an unknown window or an
// empty procedure.
LResult callProc(Window window, uint32_t message, WParam wParam, LParam lParam) {
  std::shared_ptr<const WindowProc> proc;
  {
    auto& reg = registry();
    std::shared_lock lock(reg.mutex);
    WindowData* d = findLocked(window);
    if (!d) return 0;
    proc = d->proc;
  }
  return (proc && *proc) ? (*proc)(window, message, wParam, lParam) : 0;
}

void markDirty(const std::shared_ptr<ThreadQueue>& queue, uint32_t id) {
  {
    std::lock_guard lock(queue->mutex);
    // Each window id is listed at most once, however often it is invalidated.
    if (std::find(queue->dirty.begin(), queue->dirty.end(), id) == queue->dirty.end()) queue->dirty.push_back(id);
  }
  queue->wake.notify_all();
}

// The queues are copied under the registry lock and notified outside it.
void wakeAllQueues() {
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    for (auto& [id, q] : reg.queues) queues.push_back(q);
  }
  for (auto& q : queues) {
    { std::lock_guard lock(q->mutex); }
    q->wake.notify_all();
  }
}

// Forgets a window's timers and pending paint on its owner's queue.
void dropTimers(const std::shared_ptr<ThreadQueue>& queue, uint32_t id) {
  std::lock_guard lock(queue->mutex);
  std::erase_if(queue->timers, [id](const TimerEntry& t) { return t.window == id; });
  std::erase(queue->dirty, id);
}

// Hands a prepared record to the window's owner thread. With no owner, or a dead one, the record
// is completed at once with 0.
void queueSend(const std::shared_ptr<SendRecord>& rec) {
  auto target = queueOf(rec->window);
  if (target) {
    std::lock_guard lock(target->mutex);
    if (target->alive) {
      target->sends.push_back(rec);
      target->wake.notify_all();
      return;
    }
  }
  completeSend(*rec, 0);
}

void broadcastLocal(uint32_t message, WParam wParam, LParam lParam) {
  // The result of each post is ignored; a window that vanished meanwhile is skipped.
  for (Window w : topLevelWindows()) postMessage(w, message, wParam, lParam);
}

void postFront(const Message& msg) {
  auto me = currentQueue();
  std::lock_guard lock(me->mutex);
  me->posted.push_front(msg);
}

}  // namespace plat::win

namespace plat {

using namespace win;

// A local window goes to its owner's queue. Otherwise the message goes through the peer link if
// the handle is remote, and the call returns false if it is neither.
bool postMessage(Window window, uint32_t message, WParam wParam, LParam lParam) {
  auto queue = queueOf(window);
  if (!queue) return isRemoteWindow(window) && peerPost(window, message, wParam, lParam);
  return postTo(queue, Message{window, message, wParam, lParam, tickCount()});
}

void broadcastMessage(uint32_t message, WParam wParam, LParam lParam) {
  broadcastLocal(message, wParam, lParam);
  peerBroadcast(message, wParam, lParam);
}

// Posts with a null window. Such a message reaches the thread's loop but dispatchMessage ignores
// it. Returns false when the thread has no queue.
bool postThreadMessage(uint32_t threadId, uint32_t message, WParam wParam, LParam lParam) {
  // The calling thread always has a queue (made on first use).
  std::shared_ptr<ThreadQueue> queue = threadId == currentThreadId() ? currentQueue() : nullptr;
  if (!queue) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.queues.find(threadId);
    if (it == reg.queues.end()) return false;
    queue = it->second;
  }
  return postTo(queue, Message{Window{}, message, wParam, lParam, tickCount()});
}

// A send to a window of the calling thread calls the procedure directly, with no queueing. A send
// to a dead thread or an unknown local window answers 0.
LResult sendMessage(Window window, uint32_t message, WParam wParam, LParam lParam) {
  auto target = queueOf(window);
  if (!target) return isRemoteWindow(window) ? peerSend(window, message, wParam, lParam) : 0;
  auto me = currentQueue();
  if (target == me) return callProc(window, message, wParam, lParam);

  auto rec = std::make_shared<SendRecord>();
  *rec = SendRecord{window, message, wParam, lParam, 0, false, me, {}};
  {
    std::lock_guard lock(target->mutex);
    if (!target->alive) return 0;
    target->sends.push_back(rec);
  }
  target->wake.notify_all();
  // Wait for the answer, handling sends to our own windows meanwhile.
  waitForReply(*me, *rec, std::nullopt);
  std::lock_guard lock(me->mutex);
  return rec->result;
}

// result may be null. On every path other than Answered it is left at 0.
SendResult sendMessageTimeout(Window window, uint32_t message, WParam wParam, LParam lParam, uint32_t timeoutMs,
                              LResult* result) {
  LResult ignored = 0;
  if (!result) result = &ignored;
  *result = 0;
  auto target = queueOf(window);
  if (!target) {
    if (!isRemoteWindow(window)) return SendResult::NoWindow;
    return peerSendTimeout(window, message, wParam, lParam, timeoutMs, result) ? SendResult::Answered
                                                                                : SendResult::TimedOut;
  }
  auto me = currentQueue();
  if (target == me) {
    *result = callProc(window, message, wParam, lParam);
    return SendResult::Answered;
  }
  auto rec = std::make_shared<SendRecord>();
  *rec = SendRecord{window, message, wParam, lParam, 0, false, me, {}};
  {
    std::lock_guard lock(target->mutex);
    if (!target->alive) return SendResult::NoWindow;
    target->sends.push_back(rec);
  }
  target->wake.notify_all();
  const bool answered =
      waitForReply(*me, *rec, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs));
  bool done;
  {
    std::lock_guard lock(me->mutex);
    done = rec->done;
    *result = rec->result;
  }
  if (!answered || !done) {
    // The owner may still handle it later; its answer then goes nowhere.
    *result = 0;
    return SendResult::TimedOut;
  }
  // A window destroyed before its thread reached the message answered nothing.
  if (!windowExists(window) && *result == 0) return SendResult::NoWindow;
  return SendResult::Answered;
}

// Only sets a flag. takeQuit turns it into kMsgQuit once the posted queue is empty.
void postQuitMessage(int exitCode) {
  auto me = currentQueue();
  {
    std::lock_guard lock(me->mutex);
    me->quit = true;
    me->quitCode = exitCode;
  }
  me->wake.notify_all();
}

// Returns false when the message taken is the quit.
bool getMessage(Message* msg) {
  nextMessage(msg, true, true, true);
  return msg->message != kMsgQuit;
}

bool peekMessage(Message* msg, PeekMode mode) { return nextMessage(msg, false, mode == PeekMode::Remove, true); }

bool translateMessage(const Message& msg) {
  if (msg.message != kMsgKeyDown || !msg.window) return false;
  char16_t ch = keyCharacter(msg.lParam);
  if (ch == 0) return false;
  // The character comes next, ahead of anything posted meanwhile.
  postFront(Message{msg.window, kMsgChar, ch, msg.lParam, msg.time});
  return true;
}

LResult dispatchMessage(const Message& msg) {
  if (!msg.window || msg.message == kMsgQuit) return 0;
  LResult result = callProc(msg.window, msg.message, msg.wParam, msg.lParam);
  // A procedure that did not paint must not get the same paint forever.
  if (msg.message == kMsgPaint) validate(msg.window);
  return result;
}

size_t handleSentMessages() {
  auto me = currentQueue();
  size_t count = 0;
  while (runOneSend(*me)) ++count;
  return count;
}

// Runs everything pending but leaves a quit request in place for the caller's main loop. Returns
// how many messages were dispatched.
size_t pumpPendingMessages() {
  size_t count = 0;
  Message msg;
  while (nextMessage(&msg, false, true, false)) {
    translateMessage(msg);
    dispatchMessage(msg);
    ++count;
  }
  return count;
}

// Reports the quit flag without clearing it. exitCode may be null.
bool quitRequested(int* exitCode) {
  auto me = currentQueue();
  std::lock_guard lock(me->mutex);
  if (me->quit && exitCode) *exitCode = me->quitCode;
  return me->quit;
}

// Looks the name up first, then asks the shared table, and only then numbers it within the
// process. An empty name gives 0.
uint32_t registerMessage(std::string_view name) {
  if (name.empty()) return 0;
  {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.registeredMessages.find(std::string(name));
    if (it != reg.registeredMessages.end()) return it->second;
  }
  if (auto shared = peerRegisterMessage(name)) {
    auto& reg = registry();
    std::lock_guard lock(reg.mutex);
    reg.registeredMessages[std::string(name)] = *shared;
    return *shared;
  }
  // Numbered within the process when the shared table is out of reach.
  auto& reg = registry();
  std::lock_guard lock(reg.mutex);
  auto [it, added] = reg.registeredMessages.try_emplace(std::string(name), 0);
  if (added) {
    // The new number is one above the highest known one, at least kMsgRegisteredFirst. Example:
    // with kMsgRegisteredFirst and kMsgRegisteredFirst + 1 taken, the next is kMsgRegisteredFirst
    // + 2. When that would pass 0xFFFF, the name is removed again and 0 returned.
    uint32_t number = kMsgRegisteredFirst;
    for (auto& [n, v] : reg.registeredMessages) number = std::max(number, v + 1);
    if (number > 0xFFFF) {
      reg.registeredMessages.erase(it);
      return 0;
    }
    it->second = number;
  }
  return it->second;
}

// Setting an existing window and id pair again replaces its interval and restarts its count from
// now. Fails for an unknown window or a dead owner thread.
bool setTimer(Window window, uintptr_t timerId, uint32_t intervalMs) {
  auto queue = queueOf(window);
  if (!queue) return false;
  watchVirtualClock();
  // A zero interval would fire on every pass of the loop.
  uint32_t interval = std::max<uint32_t>(intervalMs, 1);
  {
    std::lock_guard lock(queue->mutex);
    if (!queue->alive) return false;
    uint64_t due = tickCount() + interval;
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const TimerEntry& t) { return t.window == window.id && t.id == timerId; });
    if (it != queue->timers.end()) {
      it->intervalMs = interval;
      it->due = due;
    } else {
      queue->timers.push_back(TimerEntry{window.id, timerId, interval, due});
    }
  }
  // A thread already sleeping on an older, later due time wakes to take the new one into account.
  queue->wake.notify_all();
  return true;
}

// True only if a matching timer was removed.
bool killTimer(Window window, uintptr_t timerId) {
  auto queue = queueOf(window);
  if (!queue) return false;
  std::lock_guard lock(queue->mutex);
  return std::erase_if(queue->timers,
                       [&](const TimerEntry& t) { return t.window == window.id && t.id == timerId; }) > 0;
}

namespace {
// The idle hook is kept per thread, so each thread's modal loops use their own.
thread_local ModalIdleHook tlsModalIdleHook;
}  // namespace

void setModalIdleHook(ModalIdleHook hook) { tlsModalIdleHook = std::move(hook); }

// Disables the owner for the length of the loop, but only if it was enabled. It is re-enabled
// afterwards only if this loop disabled it and the window still exists.
ModalEnd runModalLoop(const ModalLoopOptions& options, int* quitCode) {
  bool disabledOwner = false;
  if (options.owner && isWindowEnabled(options.owner)) {
    enableWindow(options.owner, false);
    disabledOwner = true;
  }
  ModalEnd end = ModalEnd::Finished;
  while (!options.keepRunning || options.keepRunning()) {
    Message msg;
    // With an idle hook set, the loop polls and runs the hook whenever nothing is waiting, instead
    // of sleeping in getMessage.
    if (tlsModalIdleHook) {
      if (!peekMessage(&msg)) {
        const ModalIdleHook hook = tlsModalIdleHook;  // the hook may replace itself
        hook();
        continue;
      }
    } else if (!getMessage(&msg)) {
      msg.message = kMsgQuit;
    }
    if (msg.message == kMsgQuit) {
      // The quit belongs to the outer loop: hand it back.
      int code = static_cast<int>(msg.wParam);
      // Posting the quit again leaves it for the enclosing loop, which then also ends.
      postQuitMessage(code);
      if (quitCode) *quitCode = code;
      end = ModalEnd::Quit;
      break;
    }
    // A filter that returns true consumes the message: it is neither translated nor dispatched.
    if (options.filter && options.filter(msg)) continue;
    translateMessage(msg);
    dispatchMessage(msg);
  }
  if (disabledOwner && windowExists(options.owner)) enableWindow(options.owner, true);
  return end;
}

}  // namespace plat
