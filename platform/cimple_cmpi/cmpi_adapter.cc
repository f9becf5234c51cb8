/*
 * Bridges a CMPI broker to a kit provider. cimple_cmpi_adapter builds an Adapter inside
 * caller-supplied storage on first use, creating and loading the provider, and hands out the
 * adapter's instance or method interface. Each interface function reads CMPI object paths and
 * instances into kit Instances, calls the provider procedure through call(), converts results back
 * with make_path or make_instance, and maps kit statuses and exceptions to CMPIStatus. The storage
 * block is shared state: a use count guarded by g_lifecycle tracks the interfaces handed out, and
 * the last cleanup unloads, destroys and zeroes the block, so a later request rebuilds it.
 */
#include "platform/cimple_cmpi/cmpi_adapter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/cimple/log.h"

namespace cimple {

namespace {

// open_adapter treats a block holding this value as already built; release_user's memset clears
// it, so a cleaned-up block is built again.
constexpr std::uint32_t kMagic = 0x434d5049;  // marks a block that holds an adapter

// What the adapter keeps in a provider's storage block.
struct Adapter {
  std::uint32_t magic;
  const Registration* registration;
  const CMPIBroker* broker;
  // The object made by OPERATION_CREATE_PROVIDER; it is passed as arg0 of every later provider
  // call.
  void* provider;
  // Raised once per cimple_cmpi_adapter success and lowered once per cleanup; reaching zero tears
  // the provider down.
  int users;  // interfaces handed out and not yet cleaned up
  // Copy of provider_name, cut to 127 characters by snprintf; it prefixes every status message,
  // and the function tables point at it.
  char name[128];
  // The tables and MI structs live inside the block, so every pointer handed to the broker points
  // into storage that the caller keeps.
  CMPIInstanceMIFT instance_ft;
  CMPIMethodMIFT method_ft;
  CMPIInstanceMI instance_mi;
  CMPIMethodMI method_mi;
};
// The caller's block must hold the whole adapter, since it is built in place there.
static_assert(sizeof(Adapter) <= CIMPLE_ADAPTER_STORAGE_SIZE);

// Held for the whole of building plus counting in cimple_cmpi_adapter and for release_user, so a
// new user and the last cleanup cannot interleave.
std::mutex g_lifecycle;  // creation and cleanup of adapters

// A CMPI failure with its status code, raised inside the adapter.
struct Cmpi_Error : std::runtime_error {
  // Carries a CMPI code so that guarded reports it instead of a generic failure.
  Cmpi_Error(CMPIrc rc, const std::string& text) : std::runtime_error(text), rc(rc) {}
  CMPIrc rc;
};

// The kit procedure takes eight arguments; the adapter uses at most four and passes null for the
// rest.
int call(const Adapter* a, int operation, void* arg0 = nullptr, void* arg1 = nullptr,
         void* arg2 = nullptr, void* arg3 = nullptr) {
  return a->registration->provider_proc(a->registration, operation, arg0, arg1, arg2, arg3,
                                         nullptr, nullptr, nullptr, nullptr);
}

// The message is the adapter name, then ": ", then the text, for example "P: get instance failed
// (status -1)". If building it throws, the status goes out without a message but keeps its code.
CMPIStatus status(const Adapter* a, CMPIrc rc, const std::string& text) {
  CMPIStatus result{rc, nullptr};
  try {
    std::string message = std::string(a->name) + ": " + text;
    result.msg = a->broker->eft->newString(a->broker, message.c_str(), nullptr);
  } catch (...) {
    result.msg = nullptr;  // the code still tells what happened
  }
  return result;
}

// The CMPI status of a kit status. The refusals of operations a provider
// does not offer are "not supported"; every other non-zero status failed.
CMPIStatus map_status(const Adapter* a, int kit_status, const char* operation) {
  // For example, kit status 61 becomes CMPI_RC_ERR_NOT_SUPPORTED with "get instance not supported
  // (status 61)", while -1 or any other unlisted value becomes CMPI_RC_ERR_FAILED.
  switch (kit_status) {
    case STATUS_OK: return CMPIStatus{CMPI_RC_OK, nullptr};
    case GET_INSTANCE_UNSUPPORTED:
    case CREATE_INSTANCE_UNSUPPORTED:
    case DELETE_INSTANCE_UNSUPPORTED:
    case MODIFY_INSTANCE_UNSUPPORTED:
    case INVOKE_METHOD_UNSUPPORTED:
      return status(a, CMPI_RC_ERR_NOT_SUPPORTED,
                    std::string(operation) + " not supported (status " +
                        std::to_string(kit_status) + ")");
    default:
      return status(a, CMPI_RC_ERR_FAILED, std::string(operation) + " failed (status " +
                                               std::to_string(kit_status) + ")");
  }
}

// Runs `body`, turning every exception into a CMPI status.
template <class F>
CMPIStatus guarded(const Adapter* a, const char* operation, F body) noexcept {
  // The interface functions are called from C through the broker, so no exception may leave them.
  // A Cmpi_Error keeps its code; any other exception maps to CMPI_RC_ERR_FAILED with the
  // operation's name in front.
  try {
    return body();
  } catch (const Cmpi_Error& e) {
    return status(a, e.rc, std::string(operation) + ": " + e.what());
  } catch (const std::exception& e) {
    return status(a, CMPI_RC_ERR_FAILED, std::string(operation) + ": " + e.what());
  } catch (...) {
    return status(a, CMPI_RC_ERR_FAILED, std::string(operation) + ": unknown failure");
  }
}

// Lets unique_ptr and shared_ptr free kit instances through the kit's destroy().
struct Instance_Deleter {
  void operator()(Instance* instance) const { destroy(instance); }
};
using Instance_Ptr = std::unique_ptr<Instance, Instance_Deleter>;

// ---- kit values to CMPI values

template <class T> struct Traits;
// For each numeric kit type, gives its CMPI type code and the CMPIValue union member that put and
// get copy it to and from.
#define CIMPLE_NUMBER_TRAITS(T, CODE, MEMBER)                      \
  template <> struct Traits<T> {                                   \
    static constexpr CMPIType type = CODE;                         \
    static void put(const T& v, CMPIValue& out) { out.MEMBER = v; } \
    static T get(const CMPIValue& in) { return in.MEMBER; }        \
  };
CIMPLE_NUMBER_TRAITS(bool, CMPI_boolean, boolean)
CIMPLE_NUMBER_TRAITS(std::uint8_t, CMPI_uint8, uint8)
CIMPLE_NUMBER_TRAITS(std::int8_t, CMPI_sint8, sint8)
CIMPLE_NUMBER_TRAITS(std::uint16_t, CMPI_uint16, uint16)
CIMPLE_NUMBER_TRAITS(std::int16_t, CMPI_sint16, sint16)
CIMPLE_NUMBER_TRAITS(std::uint32_t, CMPI_uint32, uint32)
CIMPLE_NUMBER_TRAITS(std::int32_t, CMPI_sint32, sint32)
CIMPLE_NUMBER_TRAITS(std::uint64_t, CMPI_uint64, uint64)
CIMPLE_NUMBER_TRAITS(std::int64_t, CMPI_sint64, sint64)
#undef CIMPLE_NUMBER_TRAITS
template <> struct Traits<String> { static constexpr CMPIType type = CMPI_string; };
// String, Datetime and Ref have only a type code; make_value and read_value build and read their
// CMPI objects themselves.
template <> struct Traits<Datetime> { static constexpr CMPIType type = CMPI_dateTime; };
template <> struct Traits<Ref> { static constexpr CMPIType type = CMPI_ref; };
template <class T> struct Traits<Array<T>> {
  // For example, Array<std::uint32_t> gets CMPI_uint32 | CMPI_ARRAY.
  static constexpr CMPIType type = Traits<T>::type | CMPI_ARRAY;
};

// A CMPI value made from a kit value; owns the CMPI object it may need.
class Cmpi_Value {
 public:
  // Zeroing the union means that, if make_value fails after setting the type but before storing
  // the object, the destructor finds a null pointer and releases nothing.
  Cmpi_Value() { std::memset(&value_, 0, sizeof value_); }
  // Owns at most one CMPI object, so a copy would release it twice.
  Cmpi_Value(const Cmpi_Value&) = delete;
  Cmpi_Value& operator=(const Cmpi_Value&) = delete;
  // Releases whatever object the type says the union holds; plain numbers and a null type need
  // nothing.
  ~Cmpi_Value() {
    if (type_ & CMPI_ARRAY) {
      if (value_.array != nullptr) value_.array->ft->release(value_.array);
    } else if (type_ == CMPI_string && value_.string != nullptr) {
      value_.string->ft->release(value_.string);
    } else if (type_ == CMPI_dateTime && value_.dateTime != nullptr) {
      value_.dateTime->ft->release(value_.dateTime);
    } else if (type_ == CMPI_ref && value_.ref != nullptr) {
      value_.ref->ft->release(value_.ref);
    }
  }
  CMPIValue* value() { return &value_; }
  CMPIType type() const { return type_; }
  void set_type(CMPIType type) { type_ = type; }

 private:
  CMPIValue value_;
  CMPIType type_ = CMPI_null;
};

template <class T>
T* checked(T* object, const char* what) {
  // Turns a null result from a broker factory into an exception, for example "broker made no
  // string".
  if (object == nullptr) throw Cmpi_Error(CMPI_RC_ERR_FAILED, std::string("broker made no ") + what);
  return object;
}

// Declared ahead because a Ref value is converted through make_path, which itself converts key
// values with make_value.
CMPIObjectPath* make_path(const CMPIBroker* broker, const char* ns, const Instance& instance);

template <class T>
void make_value(const CMPIBroker* broker, const char* ns, const T& v, Cmpi_Value& out) {
  // The type is set before the object is made, so the destructor knows what to release once the
  // pointer is stored.
  out.set_type(Traits<T>::type);
  if constexpr (std::is_same_v<T, String>) {
    out.value()->string = checked(broker->eft->newString(broker, v.c_str(), nullptr), "string");
  } else if constexpr (std::is_same_v<T, Datetime>) {
    out.value()->dateTime =
        checked(broker->eft->newDateTimeFromChars(broker, v.text().c_str(), nullptr), "datetime");
  } else if constexpr (std::is_same_v<T, Ref>) {
    // A set Ref slot that holds no instance becomes a null reference; otherwise the target's keys
    // form a path in the same namespace.
    out.value()->ref = v ? make_path(broker, ns, *v) : nullptr;
  } else {
    Traits<T>::put(v, *out.value());
  }
}

template <class T>
void make_value(const CMPIBroker* broker, const char* ns, const Array<T>& items, Cmpi_Value& out) {
  out.set_type(Traits<T>::type | CMPI_ARRAY);
  // The array is created with its final size and element type, then filled index by index.
  CMPIArray* array = checked(
      broker->eft->newArray(broker, static_cast<CMPICount>(items.size()), Traits<T>::type, nullptr),
      "array");
  out.value()->array = array;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each element gets its own Cmpi_Value, which releases that element's object at the end of the
    // iteration.
    Cmpi_Value element;
    make_value(broker, ns, items[i], element);
    array->ft->setElementAt(array, static_cast<CMPICount>(i), element.value(), element.type());
  }
}

// Calls sink(name, value, type) for every set slot; keys only on request.
template <class Sink>
void each_value(const CMPIBroker* broker, const char* ns, const Instance& instance, bool keys_only,
                const char** properties, Sink sink) {
  for (const Slot& slot : instance.slots()) {
    // Null slots are never sent, and with keys_only set, only key features are sent.
    if (slot.is_null() || (keys_only && !slot.feature.is_key())) continue;
    // A null list means every property. Otherwise it is a null-terminated list of names compared
    // without regard to case, so {"name", nullptr} lets only a slot named Name through.
    if (properties != nullptr) {
      bool wanted = false;
      for (const char** p = properties; *p != nullptr && !wanted; ++p) {
        wanted = equal_names(*p, slot.name());
      }
      if (!wanted) continue;
    }
    Cmpi_Value value;
    // The visit picks the scalar or array make_value overload from the slot's Property type.
    std::visit([&](const auto& p) { make_value(broker, ns, p.value, value); }, slot.value);
    CMPIStatus st = sink(slot.name(), value.value(), value.type());
    // A value the broker rejects stops the walk; the caller releases what it built.
    if (st.rc != CMPI_RC_OK) {
      throw Cmpi_Error(st.rc, std::string("property ") + slot.name() + " not accepted");
    }
  }
}

// The path holds the namespace, the instance's class name and its set key slots only.
CMPIObjectPath* make_path(const CMPIBroker* broker, const char* ns, const Instance& instance) {
  CMPIObjectPath* op = checked(
      broker->eft->newObjectPath(broker, ns, instance.meta_class()->name, nullptr), "object path");
  try {
    each_value(broker, ns, instance, true, nullptr,
               [op](const char* name, const CMPIValue* value, CMPIType type) {
                 return op->ft->addKey(op, name, value, type);
               });
  } catch (...) {
    // On any failure the half-built path is released before the exception goes on.
    op->ft->release(op);
    throw;
  }
  return op;
}

CMPIInstance* make_instance(const CMPIBroker* broker, const char* ns, const Instance& instance,
                            const char** properties) {
  CMPIObjectPath* op = make_path(broker, ns, instance);
  CMPIInstance* result = broker->eft->newInstance(broker, op, nullptr);
  // The path is released before the null check, so it is not leaked when newInstance fails.
  op->ft->release(op);
  checked(result, "instance");
  try {
    // Unlike the path, every set slot is sent here, filtered by the requested property list.
    each_value(broker, ns, instance, false, properties,
               [result](const char* name, const CMPIValue* value, CMPIType type) {
                 return result->ft->setProperty(result, name, value, type);
               });
  } catch (...) {
    result->ft->release(result);
    throw;
  }
  return result;
}

// ---- CMPI values to kit values

void read_keys(const CMPIObjectPath* op, Instance& instance);

template <class T>
T read_value(const CMPIValue& in, const Meta_Feature_Ref& feature) {
  if constexpr (std::is_same_v<T, String>) {
    return String(in.string->ft->getCharPtr(in.string, nullptr));
  } else if constexpr (std::is_same_v<T, Datetime>) {
    return Datetime(in.dateTime->ft->getStringFormat(in.dateTime, nullptr));
  } else if constexpr (std::is_same_v<T, Ref>) {
    // A reference is read into a new keys-only instance of the class the reference feature names,
    // filled from the nested path by read_keys.
    Ref ref(create(feature.reference->ref_class, false), Instance_Deleter());
    read_keys(in.ref, *ref);
    return ref;
  } else {
    return Traits<T>::get(in);
  }
}

template <class T>
void read_into(const CMPIData& data, const Meta_Feature_Ref& feature, Property<T>& out) {
  // A null or missing value leaves the property as it was, null in a fresh instance.
  if (data.state != CMPI_goodValue) return;
  // No conversion is made: for example, a CMPI_sint32 value for a uint32 slot is refused with
  // CMPI_RC_ERR_TYPE_MISMATCH.
  if (data.type != Traits<T>::type) {
    throw Cmpi_Error(CMPI_RC_ERR_TYPE_MISMATCH, std::string("property ") + feature.name());
  }
  out.set(read_value<T>(data.value, feature));
}

template <class T>
void read_into(const CMPIData& data, const Meta_Feature_Ref& feature, Property<Array<T>>& out) {
  if (data.state != CMPI_goodValue) return;
  if (data.type != (Traits<T>::type | CMPI_ARRAY)) {
    throw Cmpi_Error(CMPI_RC_ERR_TYPE_MISMATCH, std::string("property ") + feature.name());
  }
  const CMPIArray* array = data.value.array;
  Array<T> items;
  CMPICount size = array->ft->getSize(array, nullptr);
  for (CMPICount i = 0; i < size; ++i) {
    CMPIData element = array->ft->getElementAt(array, i, nullptr);
    // A null element becomes T{} (zero, empty text, or the zero interval), so the indexes of the
    // other elements are kept.
    items.push_back(element.state == CMPI_goodValue ? read_value<T>(element.value, feature) : T{});
  }
  out.set(items);
}

template <class Get>
void read_slots(Instance& instance, bool keys_only, Get get) {
  for (Slot& slot : instance.slots()) {
    if (keys_only && !slot.feature.is_key()) continue;
    CMPIStatus rc{CMPI_RC_OK, nullptr};
    CMPIData data = get(slot.name(), &rc);
    // A name the source does not have is skipped, not treated as a failure.
    if (rc.rc != CMPI_RC_OK) continue;  // not given: stays null
    std::visit([&](auto& p) { read_into(data, slot.feature, p); }, slot.value);
  }
}

void read_keys(const CMPIObjectPath* op, Instance& instance) {
  // No path means no keys; the instance stays all null.
  if (op == nullptr) return;
  read_slots(instance, true, [op](const char* name, CMPIStatus* rc) {
    return op->ft->getKey(op, name, rc);
  });
}

void read_properties(const CMPIInstance* inst, Instance& instance) {
  if (inst == nullptr) return;
  read_slots(instance, false, [inst](const char* name, CMPIStatus* rc) {
    return inst->ft->getProperty(inst, name, rc);
  });
}

// ---- the interface functions

Adapter* adapter_of(const void* hdl) { return static_cast<Adapter*>(const_cast<void*>(hdl)); }

// The namespace is "" when there is no path or the path has none.
const char* name_space(const CMPIObjectPath* op) {
  const char* ns = op != nullptr ? op->ft->getNameSpace(op, nullptr) : nullptr;
  return ns != nullptr ? ns : "";
}

// The requested class must be the provider's class or one of its superclasses.
void check_class(const Adapter* a, const CMPIObjectPath* op) {
  // For example, with provider class B deriving from A, a path naming A or b is accepted, and a
  // path naming a subclass of B is refused with CMPI_RC_ERR_INVALID_CLASS.
  if (op == nullptr) throw Cmpi_Error(CMPI_RC_ERR_INVALID_PARAMETER, "no object path");
  const char* wanted = op->ft->getClassName(op, nullptr);
  for (const Meta_Class* c = a->registration->meta_class; c != nullptr; c = c->super_class) {
    if (equal_names(c->name, wanted)) return;
  }
  throw Cmpi_Error(CMPI_RC_ERR_INVALID_CLASS, std::string("class ") + (wanted ? wanted : "") +
                                                  " is not served here");
}

// A fresh instance of the provider's class, with its slots null until filled.
Instance_Ptr new_instance(const Adapter* a) {
  return Instance_Ptr(create(a->registration->meta_class, false));
}

// Carries the result sink and the first conversion failure across the callbacks of one
// enumeration.
struct Enum_State {
  const Adapter* adapter;
  const CMPIResult* result;
  const char* ns;
  const char** properties;
  bool names_only;
  bool failed = false;
  CMPIrc failure = CMPI_RC_OK;
  std::string failure_text;
};

void enum_callback(Instance* instance, int, void* client_data) {
  // Ownership is taken first, so each instance the provider passes is destroyed even when it is
  // skipped.
  Instance_Ptr owned(instance);
  auto* state = static_cast<Enum_State*>(client_data);
  // After a failure, the remaining instances are dropped. The closing null call from provider_proc
  // also ends here.
  if (instance == nullptr || state->failed) return;
  const CMPIBroker* broker = state->adapter->broker;
  try {
    if (state->names_only) {
      CMPIObjectPath* op = make_path(broker, state->ns, *instance);
      // The path is released right after being returned to the result.
      state->result->ft->returnObjectPath(state->result, op);
      op->ft->release(op);
    } else {
      CMPIInstance* inst = make_instance(broker, state->ns, *instance, state->properties);
      state->result->ft->returnInstance(state->result, inst);
      inst->ft->release(inst);
    }
  } catch (const Cmpi_Error& e) {
    state->failed = true;
    state->failure = e.rc;
    state->failure_text = e.what();
  } catch (const std::exception& e) {
    state->failed = true;
    state->failure = CMPI_RC_ERR_FAILED;
    state->failure_text = e.what();
  }
}

CMPIStatus enumerate(CMPIInstanceMI* mi, const CMPIResult* rslt, const CMPIObjectPath* op,
                     const char** properties, bool names_only) {
  Adapter* a = adapter_of(mi->hdl);
  const char* operation = names_only ? "enumerate instance names" : "enumerate instances";
  // Serves both enumerations; names_only picks between paths and full instances filtered by the
  // property list.
  return guarded(a, operation, [&]() -> CMPIStatus {
    check_class(a, op);
    // The model is an empty instance of the provider's class; nothing from the request is read
    // into it.
    Instance_Ptr model = new_instance(a);
    Enum_State state{a, rslt, name_space(op), properties, names_only, false, CMPI_RC_OK, {}};
    // The callback travels as a void* through the procedure; provider_proc casts it back and ends
    // with a null call.
    int kit_status = call(a, OPERATION_ENUM_INSTANCES, a->provider, model.get(),
                          reinterpret_cast<void*>(&enum_callback), &state);
    // A conversion failure outranks the provider's own status.
    if (state.failed) throw Cmpi_Error(state.failure, state.failure_text);
    // The result is closed only on success; otherwise the mapped status alone reports the outcome.
    if (kit_status == STATUS_OK) rslt->ft->returnDone(rslt);
    return map_status(a, kit_status, operation);
  });
}

CMPIStatus mi_enumerate_instance_names(CMPIInstanceMI* mi, const CMPIContext*,
                                       const CMPIResult* rslt, const CMPIObjectPath* op) {
  return enumerate(mi, rslt, op, nullptr, true);
}

CMPIStatus mi_enumerate_instances(CMPIInstanceMI* mi, const CMPIContext*, const CMPIResult* rslt,
                                  const CMPIObjectPath* op, const char** properties) {
  return enumerate(mi, rslt, op, properties, false);
}

CMPIStatus mi_get_instance(CMPIInstanceMI* mi, const CMPIContext*, const CMPIResult* rslt,
                           const CMPIObjectPath* op, const char** properties) {
  Adapter* a = adapter_of(mi->hdl);
  return guarded(a, "get instance", [&]() -> CMPIStatus {
    check_class(a, op);
    Instance_Ptr keys = new_instance(a);
    // The provider looks the instance up by the keys read from the path.
    read_keys(op, *keys);
    Instance* found = nullptr;
    int kit_status = call(a, OPERATION_GET_INSTANCE, a->provider, keys.get(), &found);
    // The adapter owns whatever the provider returned. When the status is OK but nothing came
    // back, nothing is returned and the status stays OK.
    Instance_Ptr owned(found);
    if (kit_status == STATUS_OK && owned) {
      CMPIInstance* inst = make_instance(a->broker, name_space(op), *owned, properties);
      rslt->ft->returnInstance(rslt, inst);
      inst->ft->release(inst);
      rslt->ft->returnDone(rslt);
    }
    return map_status(a, kit_status, "get instance");
  });
}

CMPIStatus mi_create_instance(CMPIInstanceMI* mi, const CMPIContext*, const CMPIResult* rslt,
                              const CMPIObjectPath* op, const CMPIInstance* inst) {
  Adapter* a = adapter_of(mi->hdl);
  return guarded(a, "create instance", [&]() -> CMPIStatus {
    check_class(a, op);
    Instance_Ptr instance = new_instance(a);
    read_keys(op, *instance);
    // Properties are read after the keys, so a key value given in the instance replaces the one
    // taken from the path.
    read_properties(inst, *instance);
    int kit_status = call(a, OPERATION_CREATE_INSTANCE, a->provider, instance.get());
    if (kit_status == STATUS_OK) {
      // The new instance's path is built from the values read here, after the provider accepted
      // them.
      CMPIObjectPath* made = make_path(a->broker, name_space(op), *instance);
      rslt->ft->returnObjectPath(rslt, made);
      made->ft->release(made);
      rslt->ft->returnDone(rslt);
    }
    return map_status(a, kit_status, "create instance");
  });
}

CMPIStatus mi_modify_instance(CMPIInstanceMI* mi, const CMPIContext*, const CMPIResult* rslt,
                              const CMPIObjectPath* op, const CMPIInstance* inst, const char**) {
  Adapter* a = adapter_of(mi->hdl);
  return guarded(a, "modify instance", [&]() -> CMPIStatus {
    check_class(a, op);
    // The model passed to the provider is empty; the request's property list is not used.
    Instance_Ptr model = new_instance(a);
    Instance_Ptr instance = new_instance(a);
    read_keys(op, *instance);
    read_properties(inst, *instance);
    int kit_status =
        call(a, OPERATION_MODIFY_INSTANCE, a->provider, model.get(), instance.get());
    if (kit_status == STATUS_OK) rslt->ft->returnDone(rslt);
    return map_status(a, kit_status, "modify instance");
  });
}

CMPIStatus mi_delete_instance(CMPIInstanceMI* mi, const CMPIContext*, const CMPIResult* rslt,
                              const CMPIObjectPath* op) {
  Adapter* a = adapter_of(mi->hdl);
  return guarded(a, "delete instance", [&]() -> CMPIStatus {
    check_class(a, op);
    Instance_Ptr keys = new_instance(a);
    read_keys(op, *keys);
    int kit_status = call(a, OPERATION_DELETE_INSTANCE, a->provider, keys.get());
    if (kit_status == STATUS_OK) rslt->ft->returnDone(rslt);
    return map_status(a, kit_status, "delete instance");
  });
}

CMPIStatus mi_exec_query(CMPIInstanceMI* mi, const CMPIContext*, const CMPIResult*,
                         const CMPIObjectPath*, const char*, const char*) {
  Adapter* a = adapter_of(mi->hdl);
  // Returns directly without guarded, since status() already catches its own failures.
  return status(a, CMPI_RC_ERR_NOT_SUPPORTED, "queries not supported");
}

CMPIStatus mi_invoke_method(CMPIMethodMI* mi, const CMPIContext*, const CMPIResult* rslt,
                            const CMPIObjectPath* op, const char* method, const CMPIArgs*,
                            CMPIArgs*) {
  Adapter* a = adapter_of(mi->hdl);
  return guarded(a, "invoke method", [&]() -> CMPIStatus {
    check_class(a, op);
    // Only the keys and the method name reach the provider; the call's in and out arguments are
    // not read or filled.
    if (method == nullptr) throw Cmpi_Error(CMPI_RC_ERR_INVALID_PARAMETER, "no method name");
    Instance_Ptr keys = new_instance(a);
    read_keys(op, *keys);
    int kit_status =
        call(a, OPERATION_INVOKE_METHOD, a->provider, keys.get(), const_cast<char*>(method));
    if (kit_status == STATUS_OK) rslt->ft->returnDone(rslt);
    // The temporary name string lives until map_status has copied it into its message.
    return map_status(a, kit_status, (std::string("invoke method ") + method).c_str());
  });
}

// One interface fewer in use; the last one unloads and destroys the provider.
CMPIStatus release_user(Adapter* a) {
  // The lock is taken outside guarded, so it is held during teardown and while building the
  // status.
  std::lock_guard<std::mutex> lock(g_lifecycle);
  return guarded(a, "cleanup", [&]() -> CMPIStatus {
    // While other interfaces are still out, the provider stays loaded.
    if (--a->users > 0) return CMPIStatus{CMPI_RC_OK, nullptr};
    int kit_status = call(a, OPERATION_UNLOAD, a->provider);
    // The provider is destroyed even when unload failed; the failure is only reported.
    call(a, OPERATION_DESTROY_PROVIDER, a->provider);
    // Broker and name are copied out because the memset below clears the block they live in.
    const CMPIBroker* broker = a->broker;
    std::string name = a->name;
    // Clearing the block also clears magic, so the next cimple_cmpi_adapter call builds a new
    // adapter and provider.
    std::memset(static_cast<void*>(a), 0, sizeof(Adapter));
    if (kit_status == STATUS_OK) return CMPIStatus{CMPI_RC_OK, nullptr};
    std::string text = name + ": unload failed (status " + std::to_string(kit_status) + ")";
    return CMPIStatus{CMPI_RC_ERR_FAILED, broker->eft->newString(broker, text.c_str(), nullptr)};
  });
}

CMPIStatus mi_instance_cleanup(CMPIInstanceMI* mi, const CMPIContext*, CMPIBoolean) {
  return release_user(adapter_of(mi->hdl));
}

CMPIStatus mi_method_cleanup(CMPIMethodMI* mi, const CMPIContext*, CMPIBoolean) {
  return release_user(adapter_of(mi->hdl));
}

// The broker's log, for the providers' entries (kit levels 0..4).
void broker_log(int level, const char* text, void* data) {
  const auto* broker = static_cast<const CMPIBroker*>(data);
  // Kit level 0 or lower maps to error, 1 to warning, 2 to info, and 3, 4 or higher to debug.
  int severity = level <= 0   ? CMPI_SEV_ERROR
                 : level == 1 ? CMPI_SEV_WARNING
                 : level == 2 ? CMPI_SEV_INFO
                              : CMPI_SEV_DEBUG;
  // A broker without a log function drops the entry.
  if (broker->bft != nullptr && broker->bft->logMessage != nullptr) {
    broker->bft->logMessage(broker, severity, nullptr, text, nullptr);
  }
}

// The adapter of the block, made (and its provider created and loaded) on
// first use; nullptr when the provider cannot be made.
Adapter* open_adapter(void* storage, const Registration* registration, const CMPIBroker* broker,
                      const char* provider_name) {
  auto* a = static_cast<Adapter*>(storage);
  if (a->magic == kMagic) return a;
  // The adapter is built in a local and copied in whole at the end, so the block never holds magic
  // with half-built contents.
  Adapter made{};
  made.registration = registration;
  made.broker = broker;
  std::snprintf(made.name, sizeof made.name, "%s", provider_name);
  void* provider = nullptr;
  // On failure nothing has been written to the block, so a later call tries again.
  if (call(&made, OPERATION_CREATE_PROVIDER, &provider) != STATUS_OK || provider == nullptr) {
    return nullptr;
  }
  made.provider = provider;
  // A provider that fails to load is destroyed at once.
  if (call(&made, OPERATION_LOAD, provider) != STATUS_OK) {
    call(&made, OPERATION_DESTROY_PROVIDER, provider);
    return nullptr;
  }
  // Name and table pointers use the block's address `a`, not `made`, because `made` is a local
  // that goes away on return.
  made.instance_ft = CMPIInstanceMIFT{CMPI_VERSION,
                                      CMPI_VERSION,
                                      a->name,
                                      mi_instance_cleanup,
                                      mi_enumerate_instance_names,
                                      mi_enumerate_instances,
                                      mi_get_instance,
                                      mi_create_instance,
                                      mi_modify_instance,
                                      mi_delete_instance,
                                      mi_exec_query};
  made.method_ft =
      CMPIMethodMIFT{CMPI_VERSION, CMPI_VERSION, a->name, mi_method_cleanup, mi_invoke_method};
  made.instance_mi = CMPIInstanceMI{a, &a->instance_ft};
  made.method_mi = CMPIMethodMI{a, &a->method_ft};
  // Magic is set last, within the local copy.
  made.magic = kMagic;
  std::memcpy(static_cast<void*>(a), &made, sizeof made);  // plain data: pointers into `a` stay valid
  return a;
}

}  // namespace

}  // namespace cimple

extern "C" int cimple_cmpi_adapter(int adapter_kind, void* storage,
                                   const cimple::Registration* registration,
                                   const CMPIBroker* broker, const CMPIContext*,
                                   const char* provider_name, int mi_kind, void** result) {
  using namespace cimple;
  // Every pointer the adapter dereferences is checked, and the block must be aligned for Adapter
  // because the adapter is built in place there.
  if (adapter_kind != CIMPLE_ADAPTER_CMPI || storage == nullptr || registration == nullptr ||
      registration->provider_proc == nullptr || registration->meta_class == nullptr ||
      broker == nullptr || broker->eft == nullptr || provider_name == nullptr ||
      result == nullptr || (mi_kind != CIMPLE_MI_INSTANCE && mi_kind != CIMPLE_MI_METHOD) ||
      reinterpret_cast<std::uintptr_t>(storage) % alignof(Adapter) != 0) {
    return -1;
  }
  try {
    // Building the adapter and counting the new user happen under one lock with release_user.
    std::lock_guard<std::mutex> lock(g_lifecycle);
    Adapter* a = open_adapter(storage, registration, broker, provider_name);
    if (a == nullptr) return -1;
    // The handler is process-wide and reset on every call, so log entries go to the broker of the
    // latest call.
    set_log_handler(&broker_log, const_cast<CMPIBroker*>(broker));
    // Each interface handed out must be matched by one cleanup call.
    ++a->users;
    *result = mi_kind == CIMPLE_MI_INSTANCE ? static_cast<void*>(&a->instance_mi)
                                            : static_cast<void*>(&a->method_mi);
    // The returned interface points into the caller's storage block.
    return 0;
  } catch (...) {
    return -1;
  }
}
