// The Win32 integer types the framework's signatures use. The definitions
// are the same as the platform headers', so both may be included together.
#pragma once

typedef int BOOL;
typedef unsigned int UINT;
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif
