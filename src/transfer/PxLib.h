#pragma once

// pxlib's header declares its C functions without extern "C".
extern "C" {
#include <paradox.h>
}
