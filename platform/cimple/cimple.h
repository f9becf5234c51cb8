#pragma once
// The provider kit: class meta data, instances, provider registration and
// the kit's log.
#include "platform/cimple/instance.h"
#include "platform/cimple/log.h"
#include "platform/cimple/meta.h"
#include "platform/cimple/provider.h"
#include "platform/cimple/values.h"
#include "platform/cimple/version.h"
