/*
 * Gives CObject its class record and answers questions of ancestry by following base pointers from
 * record to record. Records are compared by address, not by name.
 */
#include "afx.h"

const CRuntimeClass CObject::classCObject = {"CObject", static_cast<int>(sizeof(CObject)), 0xFFFF, nullptr,
                                             nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const { return RUNTIME_CLASS(CObject); }

void CObject::Serialize(CArchive&) {}

bool CObject::IsKindOf(const CRuntimeClass* pClass) const noexcept {
  return GetRuntimeClass()->IsDerivedFrom(pClass);
}

// Null stands both for a class without a creation function and for a constructor that throws.
CObject* CRuntimeClass::CreateObject() const noexcept {
  if (!m_pfnCreateObject) return nullptr;
  try {
    return m_pfnCreateObject();
  } catch (...) {
    return nullptr;
  }
}

bool CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const noexcept {
  if (!base) return false;
  // Starts at the record itself, so a class counts as derived from itself.
  for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass) {
    if (c == base) return true;
  }
  return false;
}
