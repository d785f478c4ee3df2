// Whether an object still exists after code that may delete it has run: a
// message box or a message loop hands out the host application's messages,
// and the application may disable the source there, which destroys the main
// dialog and everything it owns. The object owns a CLiveness; the code
// keeps a CLivenessWatch on its own stack across the loop and asks it
// afterwards. Host thread only.
#pragma once
#include <memory>

class CLiveness {
 public:
  CLiveness() : m_alive(std::make_shared<bool>(true)) {}
  ~CLiveness() { *m_alive = false; }
  // A copy is an object of its own, with its own life.
  CLiveness(const CLiveness&) : CLiveness() {}
  CLiveness& operator=(const CLiveness&) { return *this; }

 private:
  friend class CLivenessWatch;
  std::shared_ptr<bool> m_alive;
};

class CLivenessWatch {
 public:
  explicit CLivenessWatch(const CLiveness& watched) noexcept : m_alive(watched.m_alive) {}
  // True while the watched object has not been destroyed.
  bool Alive() const noexcept { return m_alive && *m_alive; }

 private:
  std::shared_ptr<const bool> m_alive;
};
