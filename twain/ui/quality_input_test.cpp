#include "ui/quality_input.h"

#include <gtest/gtest.h>

using namespace quality_input;

namespace {

const float kDefaults[4] = {255, 0, 0, 255};

TEST(QualityInput, DigitsSaturateAndOtherTextIsRefused) {
  struct Case {
    const wchar_t* text;
    TextKind kind;
    int32_t value;
  } cases[] = {
      {L"", TextKind::kEmpty, 0},
      {L"0", TextKind::kNumber, 0},
      {L"255", TextKind::kNumber, 255},
      {L"2147483647", TextKind::kNumber, 2147483647},
      // Longer than any int: held at the largest, never wrapped round to a
      // small or negative number.
      {L"4294967551", TextKind::kNumber, 2147483647},
      {L"99999999999999999999999999", TextKind::kNumber, 2147483647},
      {L"12a", TextKind::kNotNumber, 0},
      {L"-5", TextKind::kNotNumber, 0},
      {L" 5", TextKind::kNotNumber, 0},
      {L"\x0661", TextKind::kNotNumber, 0},  // an Arabic-Indic digit
  };
  for (const Case& c : cases) {
    int32_t v = -1;
    EXPECT_EQ(ParseDigits(c.text, &v), c.kind) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(QualityInput, IntegerEditsWhileTyping) {
  const float minTen[4] = {255, 10, 0, 255};
  struct Case {
    int edit;
    const wchar_t* text;
    const float* levels;
    bool dragging;
    bool setText;
    const wchar_t* newText;
    bool warn;
    uint32_t warning;
    bool store;
    double value;
  } cases[] = {
      {kMaxEdit, L"300", kDefaults, false, true, L"255", true, 62, false, 0},
      // A text too long for any int is above the range, not wrapped into it.
      {kMaxEdit, L"4294967296100", kDefaults, false, true, L"255", true, 62, false, 0},
      {kMaxEdit, L"200", kDefaults, false, false, L"", false, 0, true, 200},
      // Below Min + 1: nothing stored while typing.
      {kMaxEdit, L"5", minTen, false, false, L"", false, 0, false, 0},
      {kMinEdit, L"007", kDefaults, false, true, L"7", false, 0, true, 7},
      {kMinEdit, L"300", kDefaults, false, true, L"254", true, 63, false, 0},
      // Min does not warn during a drag; Shadow does.
      {kMinEdit, L"300", kDefaults, true, true, L"254", false, 63, false, 0},
      {kShadowEdit, L"300", kDefaults, true, true, L"254", true, 64, false, 0},
      {kHighlightEdit, L"256", kDefaults, false, true, L"255", true, 65, false, 0},
      // Not a number: the last valid number comes back.
      {kHighlightEdit, L"2x", kDefaults, false, true, L"77", false, 0, false, 0},
      {kHighlightEdit, L"", kDefaults, false, false, L"", false, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edit << " " << c.text);
    Action a = IntegerChanged(c.edit, c.text, c.levels, 77, c.dragging);
    EXPECT_EQ(a.setText, c.setText);
    if (c.setText) {
      EXPECT_EQ(a.text, c.newText);
    }
    EXPECT_EQ(a.warn, c.warn);
    if (c.warn) {
      EXPECT_EQ(a.warning, c.warning);
    }
    EXPECT_EQ(a.store, c.store);
    if (c.store) {
      EXPECT_EQ(a.value, c.value);
    }
  }
}

TEST(QualityInput, IntegerEditsWhenLeft) {
  const float minTen[4] = {255, 10, 0, 255};
  const float maxZero[4] = {0, 0, 0, 255};
  struct Case {
    int edit;
    const wchar_t* text;
    const float* levels;
    const wchar_t* newText;
    bool warn;
    bool rerender;
  } cases[] = {
      {kMaxEdit, L"5", minTen, L"11", true, false},
      {kMaxEdit, L"", minTen, L"11", true, false},
      {kMaxEdit, L"99999999999", minTen, L"255", true, false},
      {kMaxEdit, L"128", minTen, L"128", false, true},
      {kMinEdit, L"", kDefaults, L"0", false, false},
      {kMinEdit, L"400", kDefaults, L"254", true, false},
      // A maximum of 0 leaves no room: the text becomes 0, not -1.
      {kMinEdit, L"3", maxZero, L"0", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.edit << " " << c.text);
    Action a = IntegerLeft(c.edit, c.text, c.levels, false);
    EXPECT_TRUE(a.setText);
    EXPECT_EQ(a.text, c.newText);
    EXPECT_EQ(a.warn, c.warn);
    EXPECT_EQ(a.rerender, c.rerender);
  }
  EXPECT_FALSE(IntegerLeft(kMaxEdit, L"5", minTen, true).warn);  // no warning during a drag
}

TEST(QualityInput, GammaWhileTyping) {
  std::wstring last = L"1.00";
  Action a = GammaChanged(L"1.234", &last, 1.0);
  EXPECT_TRUE(a.warn);
  EXPECT_EQ(a.warning, 68u);
  EXPECT_EQ(a.text, L"1.00");
  EXPECT_EQ(a.selectEnd, 6);
  EXPECT_FALSE(a.store);

  a = GammaChanged(L"12", &last, 1.0);
  EXPECT_EQ(a.warning, 67u);
  EXPECT_EQ(a.text, L"10.00");

  a = GammaChanged(L".5", &last, 1.0);
  EXPECT_FALSE(a.warn);
  EXPECT_EQ(a.text, L"0.5");
  EXPECT_EQ(a.caret, 3);
  EXPECT_TRUE(a.store);
  EXPECT_DOUBLE_EQ(a.value, 0.5);
  EXPECT_EQ(last, L"0.5");

  // Letters and a second point are dropped; the value is taken.
  a = GammaChanged(L"2a.5.", &last, 1.0);
  EXPECT_EQ(a.text, L"2.5");
  EXPECT_DOUBLE_EQ(a.value, 2.5);

  // Below 0.1 is kept as typed (more digits may follow) but not stored.
  a = GammaChanged(L"0.0", &last, 1.0);
  EXPECT_FALSE(a.setText);
  EXPECT_FALSE(a.store);

  // Eight characters: the last accepted text comes back.
  last = L"2.5";
  a = GammaChanged(L"12345678", &last, 1.0);
  EXPECT_EQ(a.text, L"2.5");
  EXPECT_EQ(a.caret, 7);
}

TEST(QualityInput, GammaWhenLeft) {
  struct Case {
    const wchar_t* text;
    const wchar_t* newText;
    bool warn;
  } cases[] = {
      {L"2", L"2.00", false},       {L"", L"0.10", true},        {L"0.05", L"0.10", true},
      {L"11", L"10.00", true},      {L"05", L"5.00", false},     {L"1.5x", L"1.5", false},
      {L"1.239x", L"1.23", false},  {L"abc", L"0.10", true},
  };
  for (const Case& c : cases) {
    Action a = GammaLeft(c.text, false);
    EXPECT_EQ(a.text, c.newText) << c.text;
    EXPECT_EQ(a.warn, c.warn) << c.text;
  }
  EXPECT_FALSE(GammaLeft(L"", true).warn);
  // A long run of digits after leading zeros is far above 10: corrected,
  // and its "%.2f" form (hundreds of digits) does not overrun anything.
  std::wstring huge = L"00" + std::wstring(300, L'9');
  Action a = GammaLeft(huge, false);
  EXPECT_EQ(a.text, L"10.00");
  EXPECT_TRUE(a.warn);
  EXPECT_EQ(GammaText(1e300).size(), 304u);
}

TEST(QualityInput, Threshold) {
  struct Case {
    const wchar_t* text;
    const wchar_t* newText;  // null: not rewritten
    bool warn;
    int stored;  // -1: nothing stored
  } cases[] = {
      {L"", L"1", true, -1},     {L"0", L"1", true, -1},   {L"256", L"255", true, -1},
      {L"9999", L"255", true, -1}, {L"128", nullptr, false, 128}, {L"1", nullptr, false, 1},
      {L"12b", L"40", false, -1},
  };
  for (const Case& c : cases) {
    Action a = ThresholdChanged(c.text, 40);
    EXPECT_EQ(a.setText, c.newText != nullptr) << c.text;
    if (c.newText) {
      EXPECT_EQ(a.text, c.newText) << c.text;
    }
    EXPECT_EQ(a.warn, c.warn) << c.text;
    EXPECT_EQ(a.store ? static_cast<int>(a.value) : -1, c.stored) << c.text;
  }
}

}  // namespace
