// CMap: the framework's hash map from keys to values.
//
//   CMap<KEY, ARG_KEY, VALUE, ARG_VALUE> map(10);   // associations made 10 at a time
//   map.SetAt(key, value);                          // inserts or replaces
//   VALUE v; if (map.Lookup(key, v)) ...
//   POSITION pos = map.GetStartPosition();
//   while (pos) { KEY k; VALUE v; map.GetNextAssoc(pos, k, v); ... }
//
// Chained hashing over a table whose size is fixed when the first key goes
// in (InitHashTable before that chooses it; 17 by default). Associations are
// taken from blocks of `nBlockSize` and go back to a free list when removed;
// the blocks are released by RemoveAll and the destructor. KEY and VALUE
// must be default-constructible and copy-assignable. The hash of a key is
// HashKey<ARG_KEY>(key); add an overload for key types other than integers
// and pointers.
//
// Insertions may throw std::bad_alloc (the framework's out-of-memory
// failure); everything else is noexcept.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "afx.h"

struct __POSITION {};
typedef __POSITION* POSITION;

template <class ARG_KEY>
inline UINT HashKey(ARG_KEY key) noexcept {
  static_assert(std::is_integral_v<ARG_KEY> || std::is_pointer_v<ARG_KEY> || std::is_enum_v<ARG_KEY>,
                "add a HashKey overload for this key type");
  uint64_t v;
  if constexpr (std::is_pointer_v<ARG_KEY>) {
    v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key));
  } else {
    v = static_cast<uint64_t>(key);
  }
  // Fibonacci hashing: spreads small consecutive codes over the table.
  return static_cast<UINT>((v * 0x9E3779B97F4A7C15ull) >> 32);
}

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap : public CObject {
 public:
  struct CAssoc {
    CAssoc* pNext = nullptr;
    UINT nHashValue = 0;
    KEY key{};
    VALUE value{};
  };

  explicit CMap(int nBlockSize = 10) : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10) {}
  ~CMap() override = default;

  int GetCount() const noexcept { return m_nCount; }
  int GetSize() const noexcept { return m_nCount; }
  bool IsEmpty() const noexcept { return m_nCount == 0; }
  UINT GetHashTableSize() const noexcept { return m_nHashTableSize; }

  BOOL Lookup(ARG_KEY key, VALUE& rValue) const noexcept {
    const CAssoc* a = Find(key);
    if (!a) return FALSE;
    rValue = a->value;
    return TRUE;
  }

  // The value stored under `key`, made (default value) when missing.
  VALUE& operator[](ARG_KEY key) {
    if (CAssoc* a = Find(key)) return a->value;
    if (!m_pHashTable) InitHashTable(m_nHashTableSize);
    CAssoc* a = NewAssoc();
    a->key = key;
    a->nHashValue = HashKey<ARG_KEY>(key);
    UINT bucket = a->nHashValue % m_nHashTableSize;
    a->pNext = m_pHashTable[bucket];
    m_pHashTable[bucket] = a;
    return a->value;
  }

  void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }

  BOOL RemoveKey(ARG_KEY key) noexcept {
    if (!m_pHashTable) return FALSE;
    UINT bucket = HashKey<ARG_KEY>(key) % m_nHashTableSize;
    for (CAssoc** link = &m_pHashTable[bucket]; *link; link = &(*link)->pNext) {
      if ((*link)->key == key) {
        CAssoc* a = *link;
        *link = a->pNext;
        FreeAssoc(a);
        return TRUE;
      }
    }
    return FALSE;
  }

  void RemoveAll() noexcept {
    m_pHashTable.reset();
    m_blocks.clear();
    m_pFreeList = nullptr;
    m_nCount = 0;
  }

  // Iteration order is the table's; a removal during iteration invalidates
  // the position of the removed association only.
  POSITION GetStartPosition() const noexcept {
    return m_nCount == 0 ? nullptr : reinterpret_cast<POSITION>(const_cast<CAssoc*>(FirstFrom(0)));
  }
  void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const noexcept {
    const CAssoc* a = reinterpret_cast<const CAssoc*>(rNextPosition);
    if (!a) return;
    rKey = a->key;
    rValue = a->value;
    const CAssoc* next = a->pNext;
    if (!next) next = FirstFrom(a->nHashValue % m_nHashTableSize + 1);
    rNextPosition = reinterpret_cast<POSITION>(const_cast<CAssoc*>(next));
  }

  // Chooses the table size; takes effect only while the map is empty.
  void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE) {
    if (m_nCount != 0) return;
    m_nHashTableSize = hashSize > 0 ? hashSize : 17;
    m_pHashTable.reset();
    if (bAllocNow) m_pHashTable = std::make_unique<CAssoc*[]>(m_nHashTableSize);
  }

 private:
  CAssoc* Find(ARG_KEY key) const noexcept {
    if (!m_pHashTable) return nullptr;
    for (CAssoc* a = m_pHashTable[HashKey<ARG_KEY>(key) % m_nHashTableSize]; a; a = a->pNext) {
      if (a->key == key) return a;
    }
    return nullptr;
  }
  const CAssoc* FirstFrom(UINT bucket) const noexcept {
    if (!m_pHashTable) return nullptr;
    for (; bucket < m_nHashTableSize; ++bucket) {
      if (m_pHashTable[bucket]) return m_pHashTable[bucket];
    }
    return nullptr;
  }
  CAssoc* NewAssoc() {
    if (!m_pFreeList) {
      m_blocks.push_back(std::make_unique<CAssoc[]>(static_cast<size_t>(m_nBlockSize)));
      CAssoc* block = m_blocks.back().get();
      for (int i = m_nBlockSize - 1; i >= 0; --i) {
        block[i].pNext = m_pFreeList;
        m_pFreeList = &block[i];
      }
    }
    CAssoc* a = m_pFreeList;
    m_pFreeList = a->pNext;
    a->pNext = nullptr;
    ++m_nCount;
    return a;
  }
  void FreeAssoc(CAssoc* a) noexcept {
    a->key = KEY{};
    a->value = VALUE{};
    a->pNext = m_pFreeList;
    m_pFreeList = a;
    --m_nCount;
  }

  std::unique_ptr<CAssoc*[]> m_pHashTable;
  UINT m_nHashTableSize = 17;
  int m_nCount = 0;
  CAssoc* m_pFreeList = nullptr;
  std::vector<std::unique_ptr<CAssoc[]>> m_blocks;
  int m_nBlockSize;
};
