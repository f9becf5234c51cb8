#pragma once
// The test helpers moved to platform/testing; this name stays for includers.
#include "platform/testing/temp_dir.h"
