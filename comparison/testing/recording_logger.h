#pragma once
// The recording logger moved to platform/testing; this name stays for includers.
#include "platform/testing/recording_logger.h"
