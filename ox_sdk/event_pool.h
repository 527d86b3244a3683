// Queue nodes for an instance's events, taken from storage the instance
// reserves when it is made, so that queuing and applying events on the audio
// thread neither allocates nor releases memory. Only when every node is in
// use does a node come from the heap, so no event is ever refused for want
// of a node while memory lasts.
#pragma once

#include <cstddef>
#include <functional>

#include "ox_sdk/OxEvent.h"

class OxEventPool {
 public:
  // Far more events than a block carries: an event at every sample of a
  // block of 4096 samples.
  static constexpr std::size_t kCapacity = 4096;

  // Reserves the storage; without memory for it every node comes from the
  // heap.
  OxEventPool();
  ~OxEventPool();
  OxEventPool(const OxEventPool&) = delete;
  OxEventPool& operator=(const OxEventPool&) = delete;

  // A free node, or null when neither the storage nor the heap has one.
  OxEvent* Take() {
    if (!m_free) return TakeFromHeap();
    OxEvent* event = m_free;
    m_free = event->next;
    return event;
  }
  // Returns a node that Take gave.
  void Give(OxEvent* event) {
    if (!Owns(event)) return GiveToHeap(event);
    event->next = m_free;
    m_free = event;
  }

 private:
  static OxEvent* TakeFromHeap();
  static void GiveToHeap(OxEvent* event);
  bool Owns(const OxEvent* event) const {
    const std::less<const OxEvent*> before;
    return m_storage && !before(event, m_storage) && before(event, m_storage + kCapacity);
  }

  OxEvent* m_storage;
  OxEvent* m_free;  // the free nodes, linked through `next`
};
