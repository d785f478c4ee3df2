// The preview's geometry fed with areas, resolutions and pointer paths from
// the fuzzer: a scan area as the settings file holds it (any float), the
// source, zoom steps and a drag, then the dashes, the rulers and the size
// texts. Nothing may crash, overflow or leave the page.
//
// Seeds reach: CAreaMarquee::SetAreaInches CAreaMarquee::TrackDrag CAreaMarquee::ApplyDrag CPreviewRuler::Layout MakeSizeInfoTexts
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "testing/scripted_drag_queue.h"
#include "ui/area_marquee.h"
#include "ui/preview_ruler.h"
#include "ui/size_info.h"

namespace {

class NullOwner : public MarqueeOwner {
 public:
  void InvalidatePreview() override {}
  void NotifyAreaChanged() override {}
  int ScrollHorizontally(int delta) override { return delta; }
  int ScrollVertically(int) override { return 0; }
  void UseCustomAreaFromPreview() override {}
  void SetMarqueeCursor(MarqueeCursor) override {}
};

struct Reader {
  const uint8_t* data;
  size_t size;
  template <class T>
  T Take() {
    T v{};
    if (size >= sizeof v) {
      std::memcpy(&v, data, sizeof v);
      data += sizeof v;
      size -= sizeof v;
    }
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  float area[4];
  for (float& v : area) v = in.Take<float>();
  const int source = in.Take<uint8_t>() & 1;
  const int zoom = 1 + in.Take<uint8_t>() % 8;
  const int32_t dpi = in.Take<int32_t>();
  const int unit = in.Take<uint8_t>() % 4;
  const int type = in.Take<uint8_t>() % 3;

  CAreaMarquee m;
  m.SetBounds(21, 21, 252, 344);
  NullOwner owner;
  m.SetAreaInches(&owner, source, 0, area);
  m.Rescale(static_cast<float>(zoom));
  m.SetScroll(-static_cast<float>(in.Take<uint8_t>()), -static_cast<float>(in.Take<uint8_t>()));
  const int16_t x = in.Take<int16_t>(), y = in.Take<int16_t>();
  ScriptedQueue q;
  while (in.size >= 4 && q.steps.size() < 64) {
    const int16_t mx = in.Take<int16_t>(), my = in.Take<int16_t>();
    q.Message(kDragMsgMouseMove, mx, my);
  }
  q.Message(kDragMsgLButtonUp);
  q.onDispatch = [&](const DragMessage&) { m.AutoScrollStep(&owner); };
  m.TrackDrag(&owner, q, 0, 0, x, y);
  const PixelRect& r = m.Rect();
  const PixelRect& b = m.Bounds();
  if (r.left < b.left || r.top < b.top || r.right > static_cast<int32_t>(m.RightLimit()) || r.bottom > b.bottom) {
    __builtin_trap();
  }
  (void)m.Dashes();

  CPreviewRuler ruler;
  ruler.Init(20, 231, 323);
  ruler.unit = unit % 3;
  ruler.dpi = dpi;
  (void)ruler.Layout(static_cast<float>(zoom), static_cast<int32_t>(m.ScrollX()), static_cast<int32_t>(m.ScrollY()),
                     source == 1);
  SizeInfoTexts texts;
  MakeSizeInfoTexts(&texts, area[2], area[3], unit, dpi, type, 1033);
  return 0;
}
