// The record every TWAIN call becomes inside the data source, and the
// source's states.
#pragma once
#include "core/twain.h"

// Built by the entry for each call and handed by pointer to the router and
// the handlers.
struct TwainTriplet {
  pTW_IDENTITY origin;  // the caller's identity; may be null
  TW_UINT32 DG;
  TW_UINT16 DAT;
  TW_UINT16 MSG;
  TW_MEMREF data;  // the triplet's structure; may be null
};

// The TWAIN state times 100.
using DsState = TW_UINT16;
constexpr DsState kStateLoaded = 300;        // source manager open, source loaded but not opened
constexpr DsState kStateOpen = 400;          // source open
constexpr DsState kStateEnabled = 500;       // source enabled
constexpr DsState kStateXferReady = 600;     // transfer ready
constexpr DsState kStateTransferring = 700;  // transferring
