// The framework's portable core: the root object class with run-time class
// information and dynamic creation, the strings (afxstr.h) and the
// collections (afxtempl.h). Nothing here includes a Windows header; the
// application object, resources and (later) windows live in afxwin.h.
//
// Class and macro names are those an MFC programmer expects:
//
//   class CThing : public CObject {
//     DECLARE_DYNCREATE(CThing)      // in the class
//   };
//   IMPLEMENT_DYNCREATE(CThing, CObject)   // in one source file
//
//   CObject* p = RUNTIME_CLASS(CThing)->CreateObject();   // null on failure
//   CThing* t = DYNAMIC_DOWNCAST(CThing, p);               // null if not a CThing
#pragma once
#include <cstddef>

#include "afxdefs.h"
#include "afxstr.h"

class CObject;
class CArchive;  // serialisation archive: named by CObject::Serialize, not built

// What the framework knows of a class at run time: its name, its size, its
// base class and, for dynamically creatable classes, how to make one.
// Instances are constant-initialised statics, usable during the static
// construction of other objects.
struct CRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  UINT m_wSchema;                     // 0xFFFF: not serialisable
  CObject* (*m_pfnCreateObject)();    // null: not dynamically creatable
  const CRuntimeClass* m_pBaseClass;  // null only for CObject

  // A new object of the class, or null when the class cannot be created
  // dynamically or its construction fails (no exception escapes).
  CObject* CreateObject() const noexcept;
  // True when this class is `base` or derives from it.
  bool IsDerivedFrom(const CRuntimeClass* base) const noexcept;
};

// The root of the framework's classes. Virtual operations in this order:
// GetRuntimeClass, the destructor, Serialize.
class CObject {
 public:
  virtual const CRuntimeClass* GetRuntimeClass() const;
  virtual ~CObject() = default;
  virtual void Serialize(CArchive& ar);  // does nothing

  bool IsKindOf(const CRuntimeClass* pClass) const noexcept;

  static const CRuntimeClass classCObject;
  static const CRuntimeClass* GetThisClass() noexcept { return &classCObject; }

 protected:
  CObject() = default;

 public:
  CObject(const CObject&) = delete;
  CObject& operator=(const CObject&) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                       \
 public:                                                                                  \
  static const CRuntimeClass class##class_name;                                           \
  static const CRuntimeClass* GetThisClass() noexcept { return &class##class_name; }      \
  const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
  DECLARE_DYNAMIC(class_name)         \
  static CObject* CreateObject();

#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew)                            \
  const CRuntimeClass class_name::class##class_name = {#class_name, static_cast<int>(sizeof(class_name)), \
                                                       wSchema, pfnNew, RUNTIME_CLASS(base_class_name)};  \
  const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)         \
  CObject* class_name::CreateObject() { return new class_name; } \
  IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

// The object as a T when it is one (by its run-time class), else null.
template <class T>
T* AfxDynamicDownCast(CObject* object) noexcept {
  return object && object->IsKindOf(T::GetThisClass()) ? static_cast<T*>(object) : nullptr;
}
#define DYNAMIC_DOWNCAST(class_name, object) AfxDynamicDownCast<class_name>(object)
