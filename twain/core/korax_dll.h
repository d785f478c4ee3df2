// The data source's binding of the colour library: the library loaded from
// the source's own folder, its 11 entries bound by name, and the two jobs
// that run colour matching, tone curves, brightness, contrast, gamma and
// sharpening in place over an image the source already holds (above all the
// preview), in batches of 200 lines.
//
// The wrappers answer -1 for an entry that is not bound. One job at a time
// on the host thread: the line state of the callbacks and the two job
// handles are process-wide, so that a job created in one call can run more
// bands in later calls and be ended in another.
#pragma once
#include <cstdint>
#include <functional>

#include "devmon/colour_library.h"

// One tone curve of the colour job: red, green, blue per channel.
struct ColourCurveRecord {
  int32_t kind = 4;
  float gamma[3] = {1.0f, 1.0f, 1.0f};
  int32_t inputLow[3] = {0, 0, 0};
  int32_t inputHigh[3] = {255, 255, 255};
  int32_t outputLow[3] = {0, 0, 0};
  int32_t outputHigh[3] = {255, 255, 255};
};

// The settings of one call of a job.
struct ColourJobSettings {
  int32_t bytesPerPixelCode = 2;  // 1: one byte per pixel; any other: room for three
  int32_t imageType = 2;          // 0 black and white, 1 grey, 2 colour
  int32_t threshold = 128;
  int32_t sharpness = 0;          // 1 and 2 sharpen
  int32_t descreen = 0;           // 1 to 3 descreen
  int32_t brightness = 0;
  int32_t contrast = 0;
  float gamma = 1.0f;
  int32_t fourth = 0;             // the adjustment block's further value
  bool create = true;             // make the job first
  bool end = true;                // end it after these lines
};

class CKORAXDll {
 public:
  CKORAXDll() = default;
  virtual ~CKORAXDll();
  CKORAXDll(const CKORAXDll&) = delete;
  CKORAXDll& operator=(const CKORAXDll&) = delete;

  // 1 when the library is loaded (also when it already was), 0 otherwise.
  int LoadColorLibrary();
  bool IsLoaded() const noexcept { return m_module != nullptr; }

  int32_t StartFilter(int32_t value);
  // Sharpness choice 1 is strength 20, 2 is 50, anything else 0.
  int32_t StartFilterJob(int32_t job, int32_t sharpness);
  int32_t KORAX(int32_t job, uint8_t* lines, int32_t count, int32_t firstLine);
  int32_t StartKORAX(int32_t value);
  int32_t InitKORAX(KoraxJobBlock* block);  // the job handle, negative on failure
  int32_t CreateKORAX(int32_t job);
  int32_t EndKORAX(int32_t job);
  int32_t StartColorAdjust(int32_t value);
  int32_t StartAdjustJob(int32_t job, const ScanAdjustBlock* adjust);
  int32_t CreateRGBCurve(int32_t kind, const int32_t* gamma, const int32_t* inputLow, const int32_t* inputHigh,
                         const int32_t* outputLow, const int32_t* outputHigh, RgbCurveTable* table);
  int32_t StartAdjustCurveJob(int32_t job, const RgbCurveTable* curve, const ScanAdjustBlock* adjust);

  // The colour job over `lines` lines of `pixels` pixels at `bits`, in
  // place, with the two curves; the final line position. Nothing is called
  // when a profile path does not fit its buffer.
  uint8_t* RunColorJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& settings,
                       const ColourCurveRecord& first, const ColourCurveRecord& second, bool mode4);
  // The same without curves (black-and-white previews).
  uint8_t* RunAdjustJob(uint8_t* bits, int32_t pixels, int32_t lines, const ColourJobSettings& settings);

  static const char* const kEntryNames[11];
  void* BoundEntry(const char* name) const noexcept;

 private:
  void* m_module = nullptr;
  KoraxOneValueFn m_startFilter = nullptr;
  StartFilterJobFn m_startFilterJob = nullptr;
  KORAXFn m_korax = nullptr;
  KoraxOneValueFn m_startKORAX = nullptr;
  InitKORAXFn m_initKORAX = nullptr;
  CreateKORAXFn m_createKORAX = nullptr;
  EndKORAXFn m_endKORAX = nullptr;
  KoraxOneValueFn m_startColorAdjust = nullptr;
  StartAdjustJobFn m_startAdjustJob = nullptr;
  CreateRGBCurveFn m_createRGBCurve = nullptr;
  StartAdjustCurveJobFn m_startAdjustCurveJob = nullptr;

  void** Slot(int index) noexcept;
  // Makes the job when asked (its own start steps, then CreateKORAX), runs
  // the lines in batches and ends it when asked; nothing without a handle.
  void RunJob(int32_t* handle, KoraxJobBlock* block, const ColourJobSettings& s, uint8_t* bits, int32_t lines,
              const std::function<void(int32_t job)>& steps);
};

// The callbacks of the job block: the place of the current line, and the
// expansion of that line to three bytes per pixel in place (grey and black
// and white, when the line has room for it), moving on to the next line.
uint8_t* ColorJobReadLines();
uint8_t* ColorJobExpandLines();

// The job handles kept between calls (-1: none).
extern int32_t g_colourJobHandle;
extern int32_t g_adjustJobHandle;

// The profile texts of the last job, in the ANSI code page.
constexpr size_t kProfileTextBytes = 256;
extern char g_deviceProfilePath[kProfileTextBytes];
extern char g_srgbProfilePath[kProfileTextBytes];
extern char g_profilePrefix[kProfileTextBytes];
// Fills the three texts from the system folder; false (texts emptied) when
// the folder is unknown or a text does not fit its buffer.
bool FillProfileTexts(const char* systemFolder);
