// Builds an operator's attribute list directly, in stream order, so that a
// handler can be called on its own: AttrList().ubyte(aOrientation, 0)
// .ubyte_array(aMediaSize, "A4").Run(BeginPage).
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "stream/attributes.h"

namespace rmtest {

// Collects attribute entries in call order and hands them to an operator handler through the
// current job's attribute list. The typed methods pair a type tag with their arguments and end in
// one of two builders: values packs scalars, pairs and boxes into the entry itself, while array
// copies the elements to the heap and stores only a pointer in the entry. Install copies the
// entries into the job, pointers included, so an AttrList or a copy of it must stay alive while a
// handler uses them. Run does the whole cycle and leaves the AttrList unchanged, so it can be run
// again.
class AttrList {
 public:
  AttrList& ubyte(uint8_t id, uint8_t v) { return values(id, rm::kUByte, {v}); }
  AttrList& uint16(uint8_t id, uint16_t v) { return values(id, rm::kUInt16, {v}); }
  AttrList& uint32(uint8_t id, uint32_t v) { return values(id, rm::kUInt32, {v}); }
  AttrList& sint16(uint8_t id, int16_t v) { return values(id, rm::kSInt16, {v}); }
  AttrList& real32(uint8_t id, float v) { return floats(id, rm::kReal32, {v}); }
  AttrList& ubyte_xy(uint8_t id, uint8_t x, uint8_t y) { return values(id, rm::kUByteXy, {x, y}); }
  AttrList& uint16_xy(uint8_t id, uint16_t x, uint16_t y) { return values(id, rm::kUInt16Xy, {x, y}); }
  AttrList& sint16_xy(uint8_t id, int16_t x, int16_t y) { return values(id, rm::kSInt16Xy, {x, y}); }
  AttrList& real32_xy(uint8_t id, float x, float y) { return floats(id, rm::kReal32Xy, {x, y}); }
  AttrList& ubyte_box(uint8_t id, uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return values(id, rm::kUByteBox, {a, b, c, d});
  }
  AttrList& uint16_box(uint8_t id, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return values(id, rm::kUInt16Box, {a, b, c, d});
  }
  AttrList& sint16_box(uint8_t id, int16_t a, int16_t b, int16_t c, int16_t d) {
    return values(id, rm::kSInt16Box, {a, b, c, d});
  }
  AttrList& real32_box(uint8_t id, float a, float b, float c, float d) {
    return floats(id, rm::kReal32Box, {a, b, c, d});
  }
  AttrList& ubyte_array(uint8_t id, const std::string& s) {
    // The count is the string's length without a terminating zero: "A4" gives 2.
    return array(id, rm::kUByteArray, 1, s.size(), reinterpret_cast<const uint8_t*>(s.data()));
  }
  AttrList& ubyte_array(uint8_t id, const std::vector<uint8_t>& v) {
    return array(id, rm::kUByteArray, 1, v.size(), v.data());
  }
  AttrList& uint16_array(uint8_t id, const std::vector<uint16_t>& v) {
    // The elements are passed on as raw bytes in the machine's own byte order, with the count
    // still in elements.
    return array(id, rm::kUInt16Array, 2, v.size(), reinterpret_cast<const uint8_t*>(v.data()));
  }
  AttrList& sint16_array(uint8_t id, const std::vector<int16_t>& v) {
    return array(id, rm::kSInt16Array, 2, v.size(), reinterpret_cast<const uint8_t*>(v.data()));
  }
  AttrList& real32_array(uint8_t id, const std::vector<float>& v) {
    return array(id, rm::kReal32Array, 4, v.size(), reinterpret_cast<const uint8_t*>(v.data()));
  }
  // An attribute id without a value.
  AttrList& bare(uint8_t id) {
    // Type, count and value all stay zero; only the id is set.
    rm::AttributeEntry e = {};
    e.id = id;
    entries_.push_back(e);
    return *this;
  }

  // Installs the list as the current operator's attributes.
  void Install() const {
    for (size_t i = 0; i < entries_.size() && i < static_cast<size_t>(rm::kMaxAttributes); ++i)
      rm::CurrentJob().attributes.AttributeList[i] = entries_[i];
    rm::CurrentJob().attributes.AttributeCount = static_cast<int>(entries_.size());
  }
  // Installs the list, runs the handler and empties the list again.
  int Run(int (*handler)()) const {
    Install();
    const int r = handler();
    // Only the count is reset, which is enough to make the list empty for the next handler; the
    // entries themselves stay in place.
    rm::CurrentJob().attributes.AttributeCount = 0;
    return r;
  }

 private:
  // T comes from the arguments, so the parameter type of the calling method decides the element
  // width and has to agree with the type tag.
  template <typename T>
  AttrList& values(uint8_t id, uint8_t type, std::initializer_list<T> v) {
    rm::AttributeEntry e = {};
    e.id = id;
    e.type = type;
    // Counts elements, not bytes: 1 for a scalar, 2 for a pair, 4 for a box.
    e.count = static_cast<uint16_t>(v.size());
    size_t at = 0;
    for (T x : v) {
      // Elements are packed without gaps: uint16_xy puts x at offset 0 and y at offset 2. The
      // largest value is real32_box with 16 bytes.
      std::memcpy(e.value + at, &x, sizeof x);
      at += sizeof x;
    }
    entries_.push_back(e);
    return *this;
  }
  AttrList& floats(uint8_t id, uint8_t type, std::initializer_list<float> v) { return values(id, type, v); }
  AttrList& array(uint8_t id, uint8_t type, size_t element, size_t n, const uint8_t* data) {
    // The bytes get a heap block of their own, so the pointer in the entry stays valid when
    // storage_ grows or the AttrList is copied.
    auto bytes = std::make_shared<std::vector<uint8_t>>(data, data + n * element);
    storage_.push_back(bytes);
    rm::AttributeEntry e = {};
    e.id = id;
    e.type = type;
    e.count = static_cast<uint16_t>(n);
    // An empty array is stored as a null pointer with count 0.
    const uint8_t* p = bytes->empty() ? nullptr : bytes->data();
    // Copies the pointer itself into the value field, not the data it points to.
    std::memcpy(e.value, &p, sizeof p);
    entries_.push_back(e);
    return *this;
  }

  std::vector<rm::AttributeEntry> entries_;
  // Keeps the array data alive; copies of the list share it.
  std::vector<std::shared_ptr<std::vector<uint8_t>>> storage_;
};

// An attribute list an operator refuses, with the error it must give.
struct RefusedAttrs {
  const char* what;
  AttrList attrs;
  uint16_t code;
  uint8_t subsystem;
};
// The same for one of several operators.
struct RefusedOp {
  const char* what;
  int (*handler)();
  AttrList attrs;
  uint16_t code;
  uint8_t subsystem;
};

}  // namespace rmtest
