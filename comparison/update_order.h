#pragma once
// The sort key of the selection list: an update's `Order` text read as a
// decimal number.

#include <string>

// The integer at the start of `text`: leading blanks skipped, an optional
// sign, then the leading digits; 0 when no digit follows. A value beyond the
// int range saturates at its limit.
int DecimalPrefix(const std::string& text);
