#pragma once
// The row of one association record in the selection list. Three layouts:
// plain (one line with name, severity, reboot, update id, new and installed
// version), driver-file (the first four pairs, then one line per driver
// file) and multi-node (the first four pairs and the offered version, then
// one line per node).

#include "framework/menu.h"

class Association;

MenuItem BuildSelectionRow(const Association& record);
// The same row in `row`, reusing the storage of the row it held: rows made
// one after another for a file allocate little.
void BuildSelectionRow(const Association& record, MenuItem& row);
