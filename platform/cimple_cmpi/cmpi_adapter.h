#pragma once
// The kit's CMPI adapter: makes the CMPI instance and method interfaces of a
// registered provider, and turns CMPI calls into calls of the provider
// procedure. No exception leaves the adapter: failures become CMPI statuses.

#include "platform/cimple/provider.h"
#include "platform/cmpi/cmpi.h"

// Adapter kinds and interface kinds of cimple_cmpi_adapter.
inline constexpr int CIMPLE_ADAPTER_CMPI = 'C';
inline constexpr int CIMPLE_MI_INSTANCE = 'I';
inline constexpr int CIMPLE_MI_METHOD = 'M';
// The zero-filled block a module keeps per provider for the adapter.
inline constexpr unsigned CIMPLE_ADAPTER_STORAGE_SIZE = 2048;

extern "C" {

// Makes the interface `mi_kind` (CIMPLE_MI_INSTANCE: a CMPIInstanceMI*,
// CIMPLE_MI_METHOD: a CMPIMethodMI*) of `registration`'s provider and stores
// it in *result. `storage` is the provider's adapter block: the first call
// creates and loads the provider in it, the last cleanup of its interfaces
// unloads and destroys it. Returns 0, or -1 (and *result untouched) when
// the arguments are unusable or the provider cannot be created.
int cimple_cmpi_adapter(int adapter_kind, void* storage, const cimple::Registration* registration,
                        const CMPIBroker* broker, const CMPIContext* context,
                        const char* provider_name, int mi_kind, void** result);
}
