#pragma once
// Breaks a console message at blanks so that words are not cut by the
// console's own wrap at the right edge.

#include <string>

// Each line of `width` columns ends at its last white-space character, which
// becomes a line feed; white space that would start the next line is removed.
// A line without white space is left to the console to break; so is a line
// whose last column or the column after it is white space. Line feeds inside
// the text do not restart the count. A width below 2 counts as 80.
std::string wordWrap(const std::string& text, int width);
