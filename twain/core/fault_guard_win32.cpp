// The fault guard over a vectored exception handler: while a guarded call
// runs on a thread, a processor fault on that thread resumes at the guard,
// which returns false. Other exceptions (C++ throws, debugger notices) and
// faults outside a guarded call are left to the usual handling.
#include <windows.h>

#include <intrin.h>

#include <cstdint>

#include "core/fault_guard.h"

namespace {

struct Guard {
  void* resume[5];  // __builtin_setjmp's buffer
  Guard* outer;
#ifndef _WIN64
  DWORD sehChain;  // the thread's handler chain when the call began
#endif
};

thread_local Guard* t_guard = nullptr;

bool IsProcessorFault(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION:
      return true;
    default:
      // A stack overflow is not resumed: the stack's guard page is gone.
      return false;
  }
}

[[noreturn]] void ResumeAtGuard() { __builtin_longjmp(t_guard->resume, 1); }

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
  if (!t_guard || !IsProcessorFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  // Continue on the faulting thread's stack in ResumeAtGuard, which jumps
  // back to the guard; the system finishes its dispatch first.
  CONTEXT* c = info->ContextRecord;
#ifdef _WIN64
  c->Rsp = ((c->Rsp - 64) & ~DWORD64{15}) - 8;  // as at a function's entry
  c->Rip = reinterpret_cast<DWORD64>(&ResumeAtGuard);
#else
  c->Esp = (c->Esp - 64) & ~DWORD{15};
  c->Eip = reinterpret_cast<DWORD>(&ResumeAtGuard);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

// The handler is in the process's list only while a guarded call runs: the
// source is a library the source manager unloads, and a handler left behind
// would point into nothing.
class CHandlerRegistration {
 public:
  CHandlerRegistration() : m_handle(AddVectoredExceptionHandler(1, &OnException)) {}
  ~CHandlerRegistration() {
    if (m_handle) RemoveVectoredExceptionHandler(m_handle);
  }
  CHandlerRegistration(const CHandlerRegistration&) = delete;
  CHandlerRegistration& operator=(const CHandlerRegistration&) = delete;
  explicit operator bool() const noexcept { return m_handle != nullptr; }

 private:
  void* m_handle;
};

}  // namespace

bool RunFaultGuarded(void (*body)(void*), void* context) {
  const CHandlerRegistration handler;
  if (!handler) {
    body(context);
    return true;
  }
  Guard guard{};
  guard.outer = t_guard;
#ifndef _WIN64
  guard.sehChain = __readfsdword(0);
#endif
  if (__builtin_setjmp(guard.resume) == 0) {
    t_guard = &guard;
    try {
      body(context);
    } catch (...) {
      t_guard = guard.outer;
      throw;
    }
    t_guard = guard.outer;
    return true;
  }
  // Back from a fault: the handler records of the abandoned frames are
  // dropped from the thread's chain.
  t_guard = guard.outer;
#ifndef _WIN64
  __writefsdword(0, guard.sehChain);
#endif
  return false;
}
