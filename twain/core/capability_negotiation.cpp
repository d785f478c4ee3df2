// DAT_CAPABILITY: the answers built from the table's rows, and MSG_SET.
#include <cmath>
#include <cstring>

#include "core/capabilities.h"
#include "core/capability_containers.h"
#include "core/ds_assistor.h"
#include "core/ds_globals.h"
#include "core/fix32.h"
#include "core/host_flags.h"
#include "core/image_frame.h"
#include "core/msg_handlers.h"
#include "core/ui_factory.h"

namespace {

// The resolutions offered while the document feeder holds paper.
constexpr float kFeederResolutions[] = {75, 100, 150, 200, 300, 600};

struct ValueList {
  TW_UINT32 count;
  const void* values;
};

// The supported values an enumeration offers now.
ValueList OfferedValues(const CapabilityRow& row) {
  if (row.cap == ICAP_XRESOLUTION && CurrentFeederLoaded()) {
    return {sizeof kFeederResolutions / sizeof kFeederResolutions[0], kFeederResolutions};
  }
  return {row.supportedCount, row.supported};
}

const uint8_t* ItemAt(const void* values, TW_UINT16 itemType, TW_UINT32 i) {
  return static_cast<const uint8_t*>(values) + StoredItemSize(itemType) * i;
}

float FloatAt(const void* values, TW_UINT32 i) {
  float f;
  std::memcpy(&f, ItemAt(values, TWTY_FIX32, i), sizeof f);
  return f;
}

// A stored value in the form it travels in.
void EncodeItem(TW_UINT16 itemType, const void* stored, uint8_t* wire) {
  if (itemType == TWTY_FIX32) {
    float f;
    std::memcpy(&f, stored, sizeof f);
    TW_FIX32 fix = FloatToFix32(f);
    std::memcpy(wire, &fix, sizeof fix);
  } else if (itemType == TWTY_FRAME) {
    ScanRect r;
    std::memcpy(&r, stored, sizeof r);
    TW_FRAME frame = {FloatToFix32(r.left), FloatToFix32(r.top), FloatToFix32(r.right), FloatToFix32(r.bottom)};
    std::memcpy(wire, &frame, sizeof frame);
  } else {
    std::memcpy(wire, stored, StoredItemSize(itemType));
  }
}

// A value an application sent in the form the table stores.
void DecodeItem(TW_UINT16 itemType, const uint8_t* wire, void* stored) {
  if (itemType == TWTY_FIX32) {
    TW_FIX32 fix;
    std::memcpy(&fix, wire, sizeof fix);
    float f = Fix32ToFloat(fix);
    std::memcpy(stored, &f, sizeof f);
  } else if (itemType == TWTY_FRAME) {
    TW_FRAME frame;
    std::memcpy(&frame, wire, sizeof frame);
    ScanRect r = {Fix32ToFloat(frame.Top), Fix32ToFloat(frame.Left), Fix32ToFloat(frame.Right),
                  Fix32ToFloat(frame.Bottom)};
    std::memcpy(stored, &r, sizeof r);
  } else {
    std::memcpy(stored, wire, StoredItemSize(itemType));
  }
}

TW_UINT32 NearestIndex(const void* values, TW_UINT32 count, float v) {
  TW_UINT32 best = 0;
  for (TW_UINT32 i = 1; i < count; ++i) {
    if (std::fabs(FloatAt(values, i) - v) < std::fabs(FloatAt(values, best) - v)) best = i;
  }
  return best;
}

// Where `stored` stands in the list: its position when it is there;
// otherwise the nearest number's for FIX32 lists, else 0, so that an index
// never points past the list.
TW_UINT32 IndexOf(const ValueList& list, TW_UINT16 itemType, const void* stored) {
  size_t size = StoredItemSize(itemType);
  for (TW_UINT32 i = 0; i < list.count; ++i) {
    if (std::memcmp(ItemAt(list.values, itemType, i), stored, size) == 0) return i;
  }
  float v;
  if (itemType != TWTY_FIX32 || list.count == 0) return 0;
  std::memcpy(&v, stored, sizeof v);
  return NearestIndex(list.values, list.count, v);
}

TW_UINT16 AnswerOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, const void* stored) {
  uint8_t wire[kLargestItem];
  EncodeItem(itemType, stored, wire);
  return BuildOneValue(cap, itemType, wire);
}

// An ARRAY, or an ENUMERATION with its two indices.
TW_UINT16 AnswerList(TW_CAPABILITY* cap, TW_UINT16 conType, TW_UINT16 itemType, const ValueList& list,
                     TW_UINT32 currentIndex = 0, TW_UINT32 defaultIndex = 0) {
  uint8_t wire[1024];
  size_t itemSize = ContainerItemSize(itemType);
  if (list.count > sizeof wire / itemSize) return TWCC_LOWMEMORY;
  for (TW_UINT32 i = 0; i < list.count; ++i) EncodeItem(itemType, ItemAt(list.values, itemType, i), wire + i * itemSize);
  if (conType == TWON_ARRAY) return BuildArray(cap, itemType, list.count, wire);
  return BuildEnumeration(cap, itemType, list.count, currentIndex, defaultIndex, wire);
}

TW_UINT16 AnswerGet(TW_CAPABILITY* cap, const CapabilityRow& row) {
  switch (row.getContainer) {
    case TWON_ARRAY: return AnswerList(cap, TWON_ARRAY, row.itemType, {row.supportedCount, row.supported});
    case TWON_ENUMERATION: {
      ValueList offered = OfferedValues(row);
      return AnswerList(cap, TWON_ENUMERATION, row.itemType, offered, IndexOf(offered, row.itemType, row.current),
                        IndexOf(offered, row.itemType, row.defaults));
    }
    case TWON_RANGE: {
      Fix32Range range;
      range.minValue = FloatToFix32(FloatAt(row.supported, 0));
      range.maxValue = FloatToFix32(FloatAt(row.supported, 1));
      range.stepSize = FloatToFix32(FloatAt(row.supported, 2));
      range.defaultValue = FloatToFix32(FloatAt(row.defaults, 0));
      range.currentValue = FloatToFix32(FloatAt(row.current, 0));
      return BuildRange(cap, range);
    }
    default: return AnswerOneValue(cap, row.itemType, row.current);
  }
}

// The current or the default values, in the row's current/default container.
TW_UINT16 AnswerValues(TW_CAPABILITY* cap, const CapabilityRow& row, TW_UINT32 count, const void* values) {
  if (row.currentContainer == TWON_ARRAY) return AnswerList(cap, TWON_ARRAY, row.itemType, {count, values});
  return AnswerOneValue(cap, row.itemType, values);
}

TW_UINT32 OperationNeeded(TW_UINT16 msg) {
  switch (msg) {
    case MSG_GET: return TWQC_GET;
    case MSG_GETCURRENT: return TWQC_GETCURRENT;
    case MSG_GETDEFAULT: return TWQC_GETDEFAULT;
    case MSG_SET: return TWQC_SET;
    case MSG_RESET: return TWQC_RESET;
    default: return 0;
  }
}

// Brightness and contrast are kept within their range.
constexpr float kLowestPercent = -100.0f;
constexpr float kHighestPercent = 100.0f;

float Clamped(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void CDsAssistor::BuildCapabilityTable() { BuildCapabilityRows(); }
void CDsAssistor::FreeCapabilityTable() { ClearCapabilityRows(); }
CapabilityRow* CDsAssistor::FindCapability(TW_UINT16 cap) { return FindCapabilityRow(cap); }

TW_UINT16 CDsAssistor::NegotiateCapability(TW_CAPABILITY* cap, TW_UINT16 msg, TW_UINT16* conditionCode) {
  TW_UINT16 cc = TWCC_CAPUNSUPPORTED;
  TW_UINT16 rc = TWRC_FAILURE;
  CapabilityRow* row = FindCapability(cap->Cap);
  TW_UINT32 needed = OperationNeeded(msg);
  bool known = needed != 0 || msg == MSG_QUERYSUPPORT;
  if (row && known) {
    if (needed && !(row->operations & needed)) {
      cc = TWCC_CAPBADOPERATION;
    } else if (msg == MSG_SET) {
      rc = SetCapabilityValue(row, cap, &cc);
      // Whatever the answer, the pixel type in force follows the current value.
      if (row->cap == ICAP_PIXELTYPE) RefreshPixelTypeGlobal();
    } else {
      switch (msg) {
        case MSG_GET:
          if (row->cap == CAP_FEEDERLOADED) {
            TW_UINT16 loaded = 1;  // asking makes the answer TRUE
            std::memcpy(row->current, &loaded, sizeof loaded);
          }
          cc = AnswerGet(cap, *row);
          if (row->cap == ICAP_PIXELFLAVOR && g_bPhotoshopHost) {
            if (CMainDialogLink* dialog = MainDialog()) dialog->MarkCloseOnActivation();
          }
          break;
        case MSG_GETCURRENT: cc = AnswerValues(cap, *row, row->currentCount, row->current); break;
        case MSG_RESET:
          std::memcpy(row->current, row->defaults, StoredItemSize(row->itemType) * row->defaultCount);
          if (row->cap == ICAP_FRAMES) g_frameUnits = TWUN_INCHES;  // the default frame is in inches
          // The scan globals keep what the last MSG_SET gave them.
          [[fallthrough]];
        case MSG_GETDEFAULT: cc = AnswerValues(cap, *row, row->defaultCount, row->defaults); break;
        default: {  // MSG_QUERYSUPPORT
          TW_UINT32 mask = row->operations;
          cc = BuildOneValue(cap, TWTY_UINT32, &mask);
          break;
        }
      }
      rc = cc == TWCC_SUCCESS ? TWRC_SUCCESS : TWRC_FAILURE;
    }
  }
  // Applications of protocol 1.5 and older know no condition code above 12.
  if (m_appIdentity.ProtocolMajor <= 1 && m_appIdentity.ProtocolMinor <= 5 && cc > TWCC_BADDEST) cc = TWCC_BADCAP;
  *conditionCode = cc;
  return rc;
}

TW_UINT16 CDsAssistor::SetCapabilityValue(CapabilityRow* row, TW_CAPABILITY* cap, TW_UINT16* conditionCode) {
  *conditionCode = TWCC_BADVALUE;
  if (cap->ConType != TWON_ONEVALUE && cap->ConType != TWON_ENUMERATION) return TWRC_FAILURE;
  SentItem sent;
  const bool read = ReadSentItem(*cap, &sent);
  if (cap->ConType == TWON_ONEVALUE && sent.itemFieldRead && sent.itemType != row->itemType) {
    // A value of another item type changes no current value, but these two
    // scan choices take the Item field as it came.
    if (row->cap == ICAP_BITDEPTH) g_capBitDepth = static_cast<int32_t>(sent.itemField);
    if (row->cap == CAP_FEEDERENABLED) g_capFeederEnabled = static_cast<int32_t>(sent.itemField);
  }
  if (!read || sent.itemType != row->itemType) return TWRC_FAILURE;

  // The value becomes current as given: an enumeration's last item, and
  // values outside the supported list too.
  alignas(8) uint8_t value[kLargestItem];
  DecodeItem(row->itemType, sent.bytes, value);
  if (row->cap == ICAP_FRAMES) {
    // A frame is taken as DAT_IMAGELAYOUT takes it: fitted to the bed, or
    // refused with the current frame kept (a frame off the bed would have
    // the scan wait for lines the device never sends).
    ScanRect frame;
    std::memcpy(&frame, value, sizeof frame);
    const FrameFit fit = TakeApplicationFrame(frame, CurrentUnits(), static_cast<float>(g_capResolution));
    if (fit == FrameFit::Rejected) return TWRC_FAILURE;
    *conditionCode = TWCC_SUCCESS;
    return fit == FrameFit::Adjusted ? TWRC_CHECKSTATUS : TWRC_SUCCESS;
  }
  std::memcpy(row->current, value, StoredItemSize(row->itemType));
  *conditionCode = TWCC_SUCCESS;
  if (cap->ConType == TWON_ENUMERATION) return TWRC_SUCCESS;  // no scan global follows an enumeration

  float f = 0.0f;
  if (row->itemType == TWTY_FIX32) std::memcpy(&f, row->current, sizeof f);
  switch (row->cap) {
    case ICAP_BRIGHTNESS:
    case ICAP_CONTRAST:
      f = Clamped(f, kLowestPercent, kHighestPercent);
      std::memcpy(row->current, &f, sizeof f);
      (row->cap == ICAP_BRIGHTNESS ? g_capBrightness : g_capContrast) = static_cast<int32_t>(f);
      break;
    case ICAP_XRESOLUTION:
    case ICAP_YRESOLUTION:
      // The current value stays as given; the scan is set up with a
      // resolution within the list's ends (a zero or negative one would
      // leave the page without a pixel).
      RefreshScanGlobals(row->cap);
      break;
    case ICAP_PIXELTYPE: {
      TW_UINT16 type;
      std::memcpy(&type, row->current, sizeof type);
      g_capBitDepth = type == TWPT_BW ? 1 : type == TWPT_GRAY ? 8 : 24;
      break;
    }
    case CAP_FEEDERENABLED: {
      // A BOOL is its 16 bits: what an application leaves above them in the
      // Item field would otherwise make TRUE scan from the glass.
      TW_UINT16 enabled;
      std::memcpy(&enabled, row->current, sizeof enabled);
      g_capFeederEnabled = enabled;
      break;
    }
    default: break;
  }
  return TWRC_SUCCESS;
}

// ---------------------------------------------------------------------------
// The handler
// ---------------------------------------------------------------------------

// Every message reaches the negotiation, which answers the ones it does not serve.
CMsgCapability::CMsgCapability() : CMsgLib(DAT_CAPABILITY, {.dataRequired = true}) {}

TW_UINT16 CMsgCapability::HandleMessage(TwainTriplet* t) {
  auto* cap = static_cast<TW_CAPABILITY*>(t->data);
  TW_UINT16 cc = TWCC_SUCCESS;
  TW_UINT16 rc = g_pDsAssistor->NegotiateCapability(cap, t->MSG, &cc);
  g_pDsAssistor->SetConditionCode(cc);
  return rc;
}
