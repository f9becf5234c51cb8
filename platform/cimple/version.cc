/*
 * Defines the version marker symbol that modules built against the kit link to.
 */
#include "platform/cimple/version.h"

extern "C" {
const int __cimple_version_1_2_0 = 0x010200;
}
