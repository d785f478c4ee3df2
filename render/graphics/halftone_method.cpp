// SetHalftoneMethod: the device halftone, or a downloaded threshold matrix.
#include <cmath>
#include <cstring>

#include "base/allocator.h"
#include "base/error_state.h"
#include "base/job_context.h"
#include "base/page_state.h"
#include "graphics/color_state.h"
#include "graphics/color_state_p.h"
#include "graphics/embedded_data.h"
#include "graphics/graphics_operators.h"
#include "graphics/graphics_state.h"
#include "stream/attributes.h"

namespace rm {

namespace {

// Checks the attributes of a halftone operator and then installs either the built-in device matrix
// or a threshold matrix read from the embedded data. A downloaded matrix is read into packed rows,
// has its origin scaled to device dots, is turned to the page's orientation, and only then
// replaces the matrix in the color state. The new selection is obtained before the old matrix is
// released, so running out of memory leaves the old matrix in place. Both paths reduce origins to
// non-negative remainders and raise a shared flag when the origin is not zero.
int64_t Modulo(int64_t v, int64_t period) { return ((v % period) + period) % period; }

// Truncated toward zero; a value that is not finite counts as 0.
int64_t Whole(double v) {
  if (!std::isfinite(v)) return 0;
  // Converting a double outside the integer's range is undefined, so huge values are capped. The
  // cap also leaves room for adding offsets later.
  if (v > 1e15) return 1000000000000000LL;
  if (v < -1e15) return -1000000000000000LL;
  return static_cast<int64_t>(v);
}

// Quarter turns between the user's page and the device: the orientation the
// page transform stands in, which on pages fed rotated is the dither
// rotation BeginPage chose.
int HalftoneRotation() { return (PageFedRotated() ? CurrentJob().page.DitherRotation : CurrentJob().page.CurrentOrientation) & 3; }

// Signed, since the origin attribute may be given as signed 16-bit values.
struct Origin {
  int64_t x, y;
};

Origin DitherOriginValue(const AttributeEntry* origin) {
  if (!origin) return {0, 0};
  return {AttrInt(*origin, 0), AttrInt(*origin, 1)};
}

// The downloaded matrix's origin in device dots, before the translation.
Origin ScaledOrigin(Origin o, int64_t w, int64_t h, int rotation) {
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  // Only magnitudes are used, because the rotation case already accounts for direction. On quarter
  // turns the scale lies in b and c instead of a and d.
  const double a = std::fabs(t.a), b = std::fabs(t.b), c = std::fabs(t.c), d = std::fabs(t.d);
  switch (rotation) {
    // w and h are the sides before turning. With w = 16, origin (3, 5) and scales of 2, this gives
    // (10, 26).
    case 1: return {Whole(static_cast<double>(o.y) * b), Whole(static_cast<double>(w - o.x) * c)};
    case 2: return {Whole(static_cast<double>(w - o.x) * a), Whole(static_cast<double>(h - o.y) * d)};
    case 3: return {Whole(static_cast<double>(h - o.y) * b), Whole(static_cast<double>(o.x) * c)};
    default: return {Whole(static_cast<double>(o.x) * a), Whole(static_cast<double>(o.y) * d)};
  }
}

// Reads the W x H thresholds (rows padded to 4 bytes when W is not a
// multiple of 4) into a new block of packed rows.
int ReadMatrixData(uint32_t w, uint32_t h, uint8_t** out) {
  uint32_t length;
  if (!ReadEmbeddedLength(KERNEL, IMAGE, &length)) return 0;
  if (!CurrentJob().session.DataSourceOpen) return SetXlError(DataSourceNotOpened, IMAGE);
  const uint32_t rowBytes = (w + 3) & ~3u;
  // The stream must carry padded rows: a 10 x 4 matrix needs 48 bytes there, of which 40 are kept.
  if (!CheckEmbeddedLength(length, DescribeDitherMatrix(w, h).size, IMAGE)) return 0;
  auto* data = static_cast<uint8_t*>(ModuleAlloc((w * h + 3) & ~3u));
  if (!data) return SetXlError(InsufficientMemory, KERNEL);
  int ok = 1;
  if (rowBytes == w) {
    ok = ReadEmbeddedBytes(data, w * h, IMAGE);
  } else {
    // The padded width is at most 256 because SetHalftoneMethod limits the sides, so a row fits.
    uint8_t row[kMaxDitherMatrixSide + 3];
    for (uint32_t i = 0; ok && i < h; ++i) {
      ok = ReadEmbeddedBytes(row, rowBytes, IMAGE);
      std::memcpy(data + i * w, row, w);
    }
  }
  // The block is handed out only when every row was read; after that the caller owns it.
  if (!ok) {
    ModuleFree(data);
    return 0;
  }
  *out = data;
  return 1;
}

int DeviceHalftone(const AttributeEntry* originAttr) {
  ColorState& cs = CurrentJob().colorState;
  const Origin o = DitherOriginValue(originAttr);
  // The flag passed must describe the old matrix, so deviceHalftone may change only after this
  // call.
  ReleaseMatrix(cs.matrix, cs.deviceHalftone != 0);
  cs.matrix = DeviceDitherMatrix();
  cs.matrix.originX = static_cast<uint16_t>(Modulo(o.x, kDeviceMatrixSize));
  cs.matrix.originY = static_cast<uint16_t>(Modulo(o.y, kDeviceMatrixSize));
  cs.deviceHalftone = 1;
  cs.descriptor0.size = 256;
  // Tested after the reduction, so an origin that is a whole number of matrix periods counts as
  // none.
  if (cs.matrix.originX || cs.matrix.originY) CurrentJob().halftone.ditherOriginSet = 1;
  return 1;
}

int DownloadedHalftone(const AttributeEntry& size, const AttributeEntry* originAttr) {
  uint32_t w = static_cast<uint32_t>(AttrInt(size, 0)), h = static_cast<uint32_t>(AttrInt(size, 1));
  uint8_t* data = nullptr;
  if (!ReadMatrixData(w, h, &data)) return 0;
  const int rotation = HalftoneRotation();
  const Origin given = DitherOriginValue(originAttr);
  // This must precede the turn, which may swap w and h, as the scaling needs the original sides.
  // Modulo first brings the origin within one period: -3 with width 16 becomes 13.
  const Origin scaled = ScaledOrigin({Modulo(given.x, w), Modulo(given.y, h)}, w, h, rotation);
  RotateDitherMatrix(&w, &h, data, rotation);  // unturned when no buffer could be had
  // Cells built from the old thresholds must not serve the new matrix, so the selection is emptied
  // or replaced. On failure the data still belongs to this function.
  if (!NewDitherSelection()) {
    ModuleFree(data);
    return SetXlError(InsufficientMemory, KERNEL);
  }
  ColorState& cs = CurrentJob().colorState;
  ReleaseMatrix(cs.matrix, cs.deviceHalftone != 0);
  const Transform& t = CurrentJob().graphicsState.CurrentTransform;
  // From here w and h are the turned sides, matching the device axes of the translation.
  const int64_t tx = Modulo(Whole(t.tx), w), ty = Modulo(Whole(t.ty), h);
  cs.matrix = DitherMatrix{w, h, static_cast<uint16_t>(Modulo(scaled.x + tx, w)),
                           static_cast<uint16_t>(Modulo(scaled.y + ty, h)), 0, data};
  cs.deviceHalftone = 0;
  cs.descriptor0 = DescribeDitherMatrix(w, h);
  // Only the scaled origin counts; the page translation alone does not raise the flag.
  if (scaled.x || scaled.y) CurrentJob().halftone.ditherOriginSet = 1;
  return 1;
}

}  // namespace

int SetHalftoneMethod() {
  if (CurrentJob().attributes.AttributeCount == 0) return SetXlError(MissingAttribute, KERNEL);
  const AttributeEntry* f[5];
  if (!CollectAttributes({{aDeviceMatrix, {kUByte}, KERNEL},
                          {aDitherMatrixDataType, {kUByte}, KERNEL},
                          {aDitherMatrixSize, {kUInt16Xy}, KERNEL},
                          {aDitherMatrixDepth, {kUByte}, KERNEL},
                          {aDitherOrigin, {kUByteXy, kUInt16Xy, kSInt16Xy}, KERNEL}},
                         f))
    return 0;
  // The entries follow the order of the list above, with null for an attribute not given.
  const AttributeEntry *device = f[0], *dataType = f[1], *size = f[2], *depth = f[3], *origin = f[4];
  if ((device && AttrInt(*device) != 0) || (dataType && AttrInt(*dataType) != 0) || (depth && AttrInt(*depth) != 2))
    return SetXlError(IllegalAttributeValue, IMAGE);
  // Device matrix and download attributes exclude each other, and a download needs all three. Size
  // alone is a missing attribute; size with a device matrix is an illegal combination.
  const int matrixAttributes = (dataType ? 1 : 0) + (size ? 1 : 0) + (depth ? 1 : 0);
  if ((device && matrixAttributes) || (!device && matrixAttributes == 0))
    return SetXlError(IllegalAttributeCombination, KERNEL);
  if (!device && matrixAttributes < 3) return SetXlError(MissingAttribute, KERNEL);
  if (size) {
    // A side of 0 has no cells; one above 256 no real matrix needs.
    const int32_t w = AttrInt(*size, 0), h = AttrInt(*size, 1);
    // Sides of at least 1 also keep the later remainders from dividing by zero.
    if (w <= 0 || h <= 0 || w > static_cast<int32_t>(kMaxDitherMatrixSide) || h > static_cast<int32_t>(kMaxDitherMatrixSide))
      return SetXlError(IllegalAttributeValue, IMAGE);
  }
  // Cleared only once the attributes are accepted, so a rejected call leaves the earlier flag
  // pending.
  CurrentJob().halftone.ditherOriginSet = 0;
  return device ? DeviceHalftone(origin) : DownloadedHalftone(*size, origin);
}

}  // namespace rm
