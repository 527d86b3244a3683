/*
 * Reserves the pool's nodes when the pool is built and supplies the heap fallback that Take and
 * Give use.
 */
#include "ox_sdk/event_pool.h"

#include <new>

OxEventPool::OxEventPool() : m_storage(new (std::nothrow) OxEvent[kCapacity]), m_free(nullptr) {
  if (!m_storage) return;
  // Linking from the last node down leaves m_free at node 0, so Take hands out nodes in array
  // order.
  for (std::size_t i = kCapacity; i-- > 0;) {
    m_storage[i].next = m_free;
    m_free = &m_storage[i];
  }
}

OxEventPool::~OxEventPool() { delete[] m_storage; }

OxEvent* OxEventPool::TakeFromHeap() { return new (std::nothrow) OxEvent; }

void OxEventPool::GiveToHeap(OxEvent* event) { delete event; }
