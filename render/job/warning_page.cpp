// The warning page: after a page whose job collected warnings, a page of
// its own lists them, one line each, printed through the page, font, cursor
// and text operators exactly as if the stream had carried them.
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "job/job_lifecycle.h"
#include "job/operators.h"
#include "stream/attributes.h"

namespace rm {

namespace {

constexpr char kWarningFont[] = "Line Printer  0N";  // 16 bytes
constexpr uint16_t kWarningCharSize = 66;
constexpr uint16_t kWarningSymbolSet = 14;
constexpr uint8_t kCharAdvance = 36;
constexpr uint16_t kHeadingX = 235, kHeadingY = 600;
constexpr uint16_t kLabelX = 600, kTextX = 980, kFirstLineY = 752, kLineStep = 152;

// The attribute list of one operator, built in code.
class BuiltList {
 public:
  BuiltList& UByte(uint8_t id, uint8_t v) { return Scalar(id, kUByte, 1, &v, 1); }
  BuiltList& UInt16(uint8_t id, uint16_t v) { return Scalar(id, kUInt16, 1, &v, 2); }
  BuiltList& UInt16Xy(uint8_t id, uint16_t x, uint16_t y) {
    const uint16_t v[2] = {x, y};
    return Scalar(id, kUInt16Xy, 2, v, 4);
  }
  BuiltList& UByteArray(uint8_t id, const void* data, uint16_t count) {
    AttributeEntry& e = Next(id, kUByteArray, count);
    std::memcpy(e.value, &data, sizeof data);
    return *this;
  }
  // Runs the handler over the list, then clears the entries it used.
  int Run(int (*handler)()) {
    CurrentJob().attributes.AttributeCount = count_;
    const int r = handler();
    for (int i = 0; i < count_; ++i) CurrentJob().attributes.AttributeList[i] = AttributeEntry{};
    CurrentJob().attributes.AttributeCount = 0;
    return r;
  }

 private:
  AttributeEntry& Next(uint8_t id, uint8_t type, uint16_t n) {
    AttributeEntry& e = CurrentJob().attributes.AttributeList[count_++];
    e = AttributeEntry{};
    e.id = id;
    e.type = type;
    e.count = n;
    return e;
  }
  BuiltList& Scalar(uint8_t id, uint8_t type, uint16_t n, const void* v, size_t bytes) {
    std::memcpy(Next(id, type, n).value, v, bytes);
    return *this;
  }
  int count_ = 0;
};

void MoveTo(uint16_t x, uint16_t y) { BuiltList().UInt16Xy(aPoint, x, y).Run(SetCursor); }

// One text at the current point, every character advanced alike.
void Print(const uint8_t* text, uint16_t length) {
  if (!text || length == 0) return;
  auto* spacing = static_cast<uint8_t*>(ModuleAlloc(length));
  if (!spacing) {
    SetXlError(InsufficientMemory, KERNEL);
    return;
  }
  std::memset(spacing, kCharAdvance, length);
  BuiltList().UByteArray(aTextData, text, length).UByteArray(aXSpacingData, spacing, length).Run(Text);
  ModuleFree(spacing);
}
void Print(const char* text) { Print(reinterpret_cast<const uint8_t*>(text), static_cast<uint16_t>(std::strlen(text))); }

void FreeTexts(WarningEntry& e) {
  ModuleFree(e.firstText);
  ModuleFree(e.secondText);
  e.firstText = e.secondText = nullptr;
}

}  // namespace

void PrintWarningPage() {
  WarningList& list = CurrentJob().warnings;
  if (CurrentJob().session.ErrorReportMode != 2 && CurrentJob().session.ErrorReportMode != 3) {
    for (int i = 0; i < list.count; ++i) FreeTexts(list.entries[i]);
    list.count = 0;
    return;
  }
  if (list.count == 0) return;

  // The page is the module's own: it takes no job record of its own.
  CurrentJob().warningPageRunning = 1;
  BuiltList().UByte(aOrientation, 0).UByte(aMediaSize, 0).Run(BeginPage);
  CurrentJob().warningPageRunning = 0;
  BuiltList()
      .UByteArray(aFontName, kWarningFont, 16)
      .UInt16(aCharSize, kWarningCharSize)
      .UInt16(aSymbolSet, kWarningSymbolSet)
      .Run(SetFont);
  MoveTo(kHeadingX, kHeadingY);
  Print("PCL XL error");

  bool printed[kWarningCapacity] = {};
  const int count = list.count;
  for (int line = 0; line < count; ++line) {
    // The smallest code first; of equal codes the latest added.
    int pick = -1;
    for (int i = 0; i < count; ++i)
      if (!printed[i] && (pick < 0 || list.entries[i].code <= list.entries[pick].code)) pick = i;
    WarningEntry& e = list.entries[pick];
    const uint16_t y = static_cast<uint16_t>(kFirstLineY + kLineStep * line);
    MoveTo(kLabelX, y);
    Print("warning:");
    MoveTo(kTextX, y);
    if (e.firstText) {
      Print(e.firstText, e.firstLength);
      Print(" ");
    }
    Print(XlErrorName(e.code));
    if (e.secondText) Print(e.secondText, e.secondLength);
    FreeTexts(e);
    printed[pick] = true;
  }
  list.count = 0;
  CurrentJob().attributes.AttributeCount = 0;
  EndPage();
}

}  // namespace rm
