#pragma once
// The kit's version marker. A module built against this kit refers to it,
// so that linking it with another kit version fails.

extern "C" {
extern const int __cimple_version_1_2_0;
}
