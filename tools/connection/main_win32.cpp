// The program: its static objects in their order, and the start.
#include "tool_win32.h"

namespace {
conn::CScannerApp theApp;
}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return AfxWinMain(instance); }
