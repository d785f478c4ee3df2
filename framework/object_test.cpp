/*
 * Checks class records, creation through them and downcasts on a small hierarchy: CCircle and
 * CBrokenShape under CShape, with CUnrelated beside it under CObject. CShape's constructor and
 * destructor keep a shared count of live shapes. The two creation tests use it to show that
 * nothing is left behind, so each must end with the count at 0.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "afx.h"

namespace {

int g_liveShapes = 0;

// Declared dynamic but not creatable: it has a name and a place in the chain, yet CreateObject on
// its record answers null.
class CShape : public CObject {
  DECLARE_DYNAMIC(CShape)

 public:
  CShape() { ++g_liveShapes; }
  ~CShape() override { --g_liveShapes; }
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
  DECLARE_DYNCREATE(CCircle)
};
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CBrokenShape : public CShape {
  DECLARE_DYNCREATE(CBrokenShape)

 public:
  // The CShape part is already built and counted when this throws. The language then destroys that
  // part, which takes the count from 1 back to 0.
  CBrokenShape() { throw std::bad_alloc(); }
};
IMPLEMENT_DYNCREATE(CBrokenShape, CShape)

class CUnrelated : public CObject {
  DECLARE_DYNCREATE(CUnrelated)
};
IMPLEMENT_DYNCREATE(CUnrelated, CObject)

TEST(RuntimeClass, NamesSizesAndAncestry) {
  const CRuntimeClass* circle = RUNTIME_CLASS(CCircle);
  EXPECT_STREQ(circle->m_lpszClassName, "CCircle");
  EXPECT_EQ(circle->m_nObjectSize, static_cast<int>(sizeof(CCircle)));
  EXPECT_EQ(circle->m_pBaseClass, RUNTIME_CLASS(CShape));
  EXPECT_TRUE(circle->IsDerivedFrom(RUNTIME_CLASS(CObject)));
  EXPECT_TRUE(circle->IsDerivedFrom(circle));
  EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(circle));
  EXPECT_FALSE(circle->IsDerivedFrom(RUNTIME_CLASS(CUnrelated)));
  EXPECT_FALSE(circle->IsDerivedFrom(nullptr));
}

TEST(RuntimeClass, DynamicCreationAndDowncast) {
  CObject* made = RUNTIME_CLASS(CCircle)->CreateObject();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(CCircle));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CShape)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, made), static_cast<CShape*>(static_cast<CCircle*>(made)));
  EXPECT_EQ(DYNAMIC_DOWNCAST(CUnrelated, made), nullptr);
  EXPECT_EQ(DYNAMIC_DOWNCAST(CShape, static_cast<CObject*>(nullptr)), nullptr);
  EXPECT_EQ(g_liveShapes, 1);
  // Deleting through CObject reaches ~CShape because the destructor is virtual.
  delete made;
  EXPECT_EQ(g_liveShapes, 0);
}

TEST(RuntimeClass, CreationFailuresAnswerNull) {
  // Not creatable, and a constructor that throws: null, nothing leaks.
  EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
  EXPECT_EQ(RUNTIME_CLASS(CBrokenShape)->CreateObject(), nullptr);
  EXPECT_EQ(g_liveShapes, 0);
}

}  // namespace
