// Stands in for the operating system below the device monitor: captures the
// debug-output lines, serves registry values from a map, names the library's
// module file, makes sleeps instant on a fake clock, gives a fixed local time,
// keeps file attributes in a map, serves the colour library from the
// stand-in linked into the test program and can refuse allocations. Events
// and threads stay the platform's own (real ones under Wine), counted so that
// a test can tell that every one was closed, with failures that can be
// switched on. One instance at a time; the destructor restores the platform.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devmon/platform.h"

namespace dmtest {

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Debug-output lines of the test's own thread, in order; the lines of other
  // threads (the reader thread) are kept apart, behind a lock.
  std::vector<std::string> lines;
  std::vector<std::string> threadLines() const;
  // Waits (in real time, at most timeoutMs) until another thread has logged
  // a line that contains the text; true when one has.
  bool waitThreadLine(const std::string& part, int timeoutMs = 10000) const;
  size_t count(const std::string& part) const;  // lines that contain the text
  bool logged(const std::string& part) const { return count(part) > 0; }
  std::string joined() const;  // every line, one per line

  // Registry values under the device monitor's key; keyPresent false makes
  // every read fail as "the key cannot be opened".
  bool keyPresent = true;
  std::map<std::string, std::vector<uint8_t>> settings;
  void setSwitch(const std::string& name, uint8_t value) { settings[name] = {value, 0, 0, 0}; }

  // The library's module file name; nameRead false: it cannot be read whole.
  std::string moduleName;
  bool nameRead = true;

  // Time: sleeps advance the clock at once; onSleep runs after each one.
  uint64_t clockMs = 0;
  std::function<void()> onClockRead;  // runs at every reading of the clock, before it is read
  void advanceClock(uint64_t ms);     // from a test's thread while the reader runs
  std::vector<uint32_t> sleeps;
  std::function<void()> onSleep;

  // Named events: the names asked for, and switches that make the calls fail.
  std::vector<std::string> eventNames;
  bool failCreate = false;
  bool failClose = false;
  std::vector<void*> refusedCloses;  // closed for real when the fake goes

  // Runs on the calling thread at every setEvent, before the event is set
  // (the workers set the start event on every round while a page runs).
  std::function<void()> onSetEvent;

  // Unnamed events and threads made and not yet closed.
  size_t openEventsAndThreads() const { return unnamed.size(); }
  std::set<void*> unnamed;
  bool failEvent = false;   // createEvent fails
  bool failThread = false;  // startThread fails
  // waitThread: the calls made; readerNeverEnds makes every wait time out at
  // once (the thread itself runs on).
  int threadWaits = 0;
  bool readerNeverEnds = false;

  // The local time of every set-up, and the colour directory.
  dm::LocalDateTime now{2024, 5, 17, 13, 45, 120};
  std::string colourDirectory = "C:\\windows\\system32\\spool\\drivers\\color";
  bool colourDirectoryKnown = true;

  // Files by full path with their attributes; the temporary folder.
  std::string tempFolder = "C:\\Temp\\";
  std::map<std::string, uint32_t> files;
  std::vector<std::string> attributeChanges;  // "path=attributes" per change

  // The colour library: any path ending in cl64.dll or cl.dll loads the
  // stand-in linked into the test (unless colourLoadFails), without the
  // entries named in missingColourEntries.
  bool colourLoadFails = false;
  std::set<std::string> missingColourEntries;
  std::vector<std::string> loadedLibraries;  // every path asked to load
  int colourLibrariesOpen = 0;

  // The network library: any path ending in net64.dll or net.dll loads a
  // library whose entries are these (a name not listed is missing), unless
  // netLoadFails.
  bool netLoadFails = false;
  std::map<std::string, void*> netEntries;
  int netLibrariesOpen = 0;

  // Allocations: the number made so far; the one whose number equals
  // failAllocationAt (counted from 1) is refused.
  int allocations = 0;
  int failAllocationAt = 0;

  std::thread::id owner = std::this_thread::get_id();
  mutable std::mutex threadLinesLock;
  mutable std::condition_variable threadLineAdded;
  std::vector<std::string> otherThreadLines;

  static FakePlatform* current;
};

}  // namespace dmtest
