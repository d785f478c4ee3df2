// Ternary raster operations on 32-bit words.
//
// For ROP3 code c, pattern bit p, source bit s and destination bit d, the
// result bit is bit (4p + 2s + d) of c; c is what the operation gives for the
// byte operands P = 0xF0, S = 0xCC, D = 0xAA. A 1 bit is a black dot in all
// operands and in the result.
//
// Each band renderer instance has its own RopFunctionTable; its functions
// read the instance's pattern word, so a span loop can change P from word to
// word without choosing the function again. Every function is straight-line
// bitwise logic: the code splits into the two-operand functions of S and D
// for P = 1 and P = 0, R = B ^ ((A ^ B) & P); codes that ignore P do not
// read it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace rm {

using Rop3Function = uint32_t (*)(uint32_t source, uint32_t destination);
using RopFunctionTable = std::array<Rop3Function, 256>;

// The pattern words and tables of the two band renderer instances of a job
// (CurrentJob().renderers): the store-time renderer (bands rendered during
// the page and at its close, and the group player) and the print-time
// renderer. The words are module-wide (see rop.cpp).
extern uint32_t StoreRopPattern;
extern uint32_t PrintRopPattern;
extern const RopFunctionTable StoreRopFunctions;
extern const RopFunctionTable PrintRopFunctions;

// The code a band starts with: P AND S (the engine form of the page's
// default ROP 252).
constexpr uint8_t kRopStartCode = 0xC0;

// The reference evaluation of any code, bit by bit from the truth table.
constexpr uint32_t EvaluateRop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!(code >> i & 1)) continue;
    uint32_t pm = (i & 4) ? p : ~p, sm = (i & 2) ? s : ~s, dm = (i & 1) ? d : ~d;
    r |= pm & sm & dm;
  }
  return r;
}

namespace rop_detail {

// The two-operand function of S and D whose truth table is f (bit 2s + d).
template <unsigned F>
constexpr uint32_t SD(uint32_t s, uint32_t d) {
  if constexpr (F == 0x0) return 0;
  else if constexpr (F == 0x1) return ~(s | d);
  else if constexpr (F == 0x2) return ~s & d;
  else if constexpr (F == 0x3) return ~s;
  else if constexpr (F == 0x4) return s & ~d;
  else if constexpr (F == 0x5) return ~d;
  else if constexpr (F == 0x6) return s ^ d;
  else if constexpr (F == 0x7) return ~(s & d);
  else if constexpr (F == 0x8) return s & d;
  else if constexpr (F == 0x9) return ~(s ^ d);
  else if constexpr (F == 0xA) return d;
  else if constexpr (F == 0xB) return ~s | d;
  else if constexpr (F == 0xC) return s;
  else if constexpr (F == 0xD) return s | ~d;
  else if constexpr (F == 0xE) return s | d;
  else return 0xFFFFFFFFu;
}

template <const uint32_t* P, unsigned C>
uint32_t Rop(uint32_t s, uint32_t d) {
  constexpr unsigned withP = C >> 4, withoutP = C & 0xF;
  if constexpr (withP == withoutP) {
    return SD<withoutP>(s, d);
  } else {
    const uint32_t a = SD<withP>(s, d), b = SD<withoutP>(s, d);
    return b ^ ((a ^ b) & *P);
  }
}

template <const uint32_t* P, size_t... C>
constexpr RopFunctionTable MakeTable(std::index_sequence<C...>) {
  return RopFunctionTable{{&Rop<P, C>...}};
}

}  // namespace rop_detail

// The 256 functions reading the pattern word at P.
template <const uint32_t* P>
constexpr RopFunctionTable MakeRopFunctionTable() {
  return rop_detail::MakeTable<P>(std::make_index_sequence<256>());
}

}  // namespace rm
