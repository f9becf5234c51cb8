#pragma once
// The provider side of the kit: the registration list a module exports, the
// provider procedure through which the kit drives a provider, its operation
// codes and statuses, and provider_proc<P>, the procedure for a provider
// class P written against the kit's calling convention.

#include "platform/cimple/instance.h"
#include "platform/cimple/meta.h"

namespace cimple {

struct Registration;

// Results are kit statuses (below); arguments by operation:
//   GET_META_CLASS    arg0: const Meta_Class** out
//   CREATE_PROVIDER   arg0: void** out (the new provider object)
//   DESTROY_PROVIDER  arg0: provider (may be null)
//   LOAD, UNLOAD      arg0: provider
//   GET_INSTANCE      arg0: provider, arg1: const Instance* keys, arg2: Instance** out
//   ENUM_INSTANCES    arg0: provider, arg1: const Instance* model,
//                     arg2: Enum_Instances_Proc, arg3: its client data
//   CREATE_INSTANCE   arg0: provider, arg1: const Instance* new instance
//   DELETE_INSTANCE   arg0: provider, arg1: const Instance* keys
//   MODIFY_INSTANCE   arg0: provider, arg1: const Instance* model, arg2: const Instance*
//   INVOKE_METHOD     arg0: provider, arg1: const Instance* keys, arg2: const char* method
//   GET_REPOSITORY    arg0: const Meta_Repository** out
typedef int (*Provider_Proc)(const Registration* registration, int operation, void* arg0,
                             void* arg1, void* arg2, void* arg3, void* arg4, void* arg5,
                             void* arg6, void* arg7);

enum Operation : int {
  OPERATION_GET_META_CLASS = 0,
  OPERATION_CREATE_PROVIDER = 1,
  OPERATION_DESTROY_PROVIDER = 2,
  OPERATION_LOAD = 3,
  OPERATION_UNLOAD = 4,
  OPERATION_GET_INSTANCE = 5,
  OPERATION_ENUM_INSTANCES = 6,
  OPERATION_CREATE_INSTANCE = 7,
  OPERATION_DELETE_INSTANCE = 8,
  OPERATION_MODIFY_INSTANCE = 9,
  OPERATION_INVOKE_METHOD = 10,
  OPERATION_GET_REPOSITORY = 13,
};

enum Status : int {
  STATUS_OK = 0,
  STATUS_FAILED = -1,
  GET_INSTANCE_UNSUPPORTED = 61,
  CREATE_INSTANCE_UNSUPPORTED = 81,
  DELETE_INSTANCE_UNSUPPORTED = 91,
  MODIFY_INSTANCE_UNSUPPORTED = 101,
  INVOKE_METHOD_UNSUPPORTED = 131,
};

// Called once per instance with (instance, STATUS_OK, data); the callee owns
// the instance. A last call (nullptr, final status, data) ends the list.
typedef void (*Enum_Instances_Proc)(Instance* instance, int status, void* client_data);

// One provider of a module. Records live in static storage and form a
// singly linked list; the module's cimple_module() returns its head.
struct Registration {
  const char* module_name;
  const char* provider_name;
  Provider_Proc provider_proc;
  const Meta_Class* meta_class;
  Registration* next;
};

// Fills `registration` and puts it at the head of the list `head`; meant for
// a module's static initialisers, so the list runs last-registered first.
inline void register_provider(Registration& registration, Registration*& head,
                              const char* module_name, const char* provider_name,
                              Provider_Proc proc, const Meta_Class* meta_class) {
  registration = Registration{module_name, provider_name, proc, meta_class, head};
  head = &registration;
}

// The procedure of a provider class P. P has a default constructor and
//   static const Meta_Class* meta_class();  static const Meta_Repository* repository();
//   int load();  int unload();
//   int get_instance(const Instance* keys, Instance*& out);
//   int enum_instances(const Instance* model, Enum_Instances_Proc proc, void* data);
//   int create_instance(const Instance* instance);
//   int delete_instance(const Instance* keys);
//   int modify_instance(const Instance* model, const Instance* instance);
//   int invoke_method(const Instance* keys, const char* method);
// Exceptions of P pass through to the caller (the adapter catches them).
template <class P>
int provider_proc(const Registration*, int operation, void* arg0, void* arg1, void* arg2,
                  void* arg3, void*, void*, void*, void*) {
  P* provider = static_cast<P*>(arg0);
  switch (operation) {
    case OPERATION_GET_META_CLASS:
      *static_cast<const Meta_Class**>(arg0) = P::meta_class();
      return STATUS_OK;
    case OPERATION_CREATE_PROVIDER:
      *static_cast<void**>(arg0) = new P();
      return STATUS_OK;
    case OPERATION_DESTROY_PROVIDER:
      delete provider;
      return STATUS_OK;
    case OPERATION_LOAD: return provider->load();
    case OPERATION_UNLOAD: return provider->unload();
    case OPERATION_GET_INSTANCE:
      return provider->get_instance(static_cast<const Instance*>(arg1),
                                    *static_cast<Instance**>(arg2));
    case OPERATION_ENUM_INSTANCES: {
      auto proc = reinterpret_cast<Enum_Instances_Proc>(arg2);
      int status = provider->enum_instances(static_cast<const Instance*>(arg1), proc, arg3);
      proc(nullptr, status, arg3);
      return status;
    }
    case OPERATION_CREATE_INSTANCE:
      return provider->create_instance(static_cast<const Instance*>(arg1));
    case OPERATION_DELETE_INSTANCE:
      return provider->delete_instance(static_cast<const Instance*>(arg1));
    case OPERATION_MODIFY_INSTANCE:
      return provider->modify_instance(static_cast<const Instance*>(arg1),
                                       static_cast<const Instance*>(arg2));
    case OPERATION_INVOKE_METHOD:
      return provider->invoke_method(static_cast<const Instance*>(arg1),
                                     static_cast<const char*>(arg2));
    case OPERATION_GET_REPOSITORY:
      *static_cast<const Meta_Repository**>(arg0) = P::repository();
      return STATUS_OK;
    default: return STATUS_FAILED;
  }
}

}  // namespace cimple
