#pragma once
// The core library: OS services, logger, status codes and exception.
#include "platform/zpkcore/cim_datetime.h"
#include "platform/zpkcore/logger.h"
#include "platform/zpkcore/os_specific.h"
#include "platform/zpkcore/root_object.h"
#include "platform/zpkcore/zpk_exception.h"
#include "platform/zpkcore/zpk_status.h"
