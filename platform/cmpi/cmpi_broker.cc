/*
 * Implements the broker side of CMPI in process: strings, datetimes, arrays, object paths,
 * instances and argument lists live on the heap, each as a struct whose first member is the C face
 * given to providers and whose hdl points back at that struct. Values stored inside these objects
 * are deep copies made by CopyValue and freed by ReleaseData, so each object owns what it holds
 * and clone rebuilds the whole tree. One static broker and one static context are handed out by
 * GetBroker and GetContext, and broker logging goes to the core logger. TResultCollector offers a
 * CMPIResult whose callbacks clone returned instances, paths and values into vectors that the
 * collector frees when it is destroyed.
 */
#include "platform/cmpi/cmpi_broker.h"

#include <strings.h>

#include <cctype>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/cmpi/cmpi_guard.h"
#include "platform/zpkcore/root_object.h"

namespace cmpi {

namespace {

// Every function table here reports the header's CMPI_VERSION as its ftVersion.
constexpr int kFtVersion = CMPI_VERSION;

CMPIStatus Ok() { return CMPIStatus{CMPI_RC_OK, nullptr}; }

// Status out-parameters are optional: a NULL rc is skipped, and the message is always NULL, so no
// string is handed over.
void SetRc(CMPIStatus* rc, CMPIrc code) {
  if (rc != nullptr) *rc = CMPIStatus{code, nullptr};
}

// Value-initialised so the union is zeroed; only type and state carry meaning.
CMPIData NullData(CMPIType type, CMPIValueState state) {
  CMPIData data{};
  data.type = type;
  data.state = state;
  return data;
}

// Masks off the array flag and accepts element codes boolean (1) through ref (12): 0x106, a uint32
// array, passes, while CMPI_null (0) or 0x100 alone fails.
bool IsKnownType(CMPIType type) {
  CMPIType element = type & ~CMPI_ARRAY;
  return element >= CMPI_boolean && element <= CMPI_ref;
}

// --- strings

struct StringImpl {
  // Providers only see face; hdl points back at the enclosing StringImpl so release and the
  // getters recover it with a static_cast.
  CMPIString face;
  std::string text;
};
CMPIString* NewString(const std::string& text);

// Deleting the impl frees face as well, since face lives inside it; the handle is dead afterwards.
CMPIStatus StringRelease(CMPIString* s) {
  delete static_cast<StringImpl*>(s->hdl);
  return Ok();
}
CMPIString* StringClone(const CMPIString* s, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return NewString(static_cast<const StringImpl*>(s->hdl)->text);
}
// The pointer stays valid only as long as this string object.
const char* StringChars(const CMPIString* s, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const StringImpl*>(s->hdl)->text.c_str();
}
const CMPIStringFT kStringFT = {
    kFtVersion,
    CMPIGuarded<&StringRelease>::Call,
    CMPIGuarded<&StringClone>::Call,
    CMPIGuarded<&StringChars>::Call};

CMPIString* NewString(const std::string& text) {
  // hdl cannot be set in the initializer because impl's address is known only once new returns, so
  // it is filled in on the next line.
  auto* impl = new StringImpl{{nullptr, &kStringFT}, text};
  impl->face.hdl = impl;
  return &impl->face;
}

// --- datetimes

struct DateTimeImpl {
  CMPIDateTime face;
  std::string text;
};
CMPIDateTime* NewDateTime(const std::string& text);

// Checks shape only: exactly 25 characters, '.' at 14, digits at every position but 14 and 21, and
// '+', '-' or ':' at 21, where ':' also needs "000" in the last three places. Digit values are not
// range-checked.
bool IsDateTimeText(const std::string& text) {
  if (text.size() != 25 || text[14] != '.') return false;
  for (size_t i = 0; i < 25; ++i) {
    if (i == 14 || i == 21) continue;
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  }
  char sign = text[21];
  return sign == '+' || sign == '-' || (sign == ':' && text.compare(22, 3, "000") == 0);
}

CMPIStatus DateTimeRelease(CMPIDateTime* dt) {
  delete static_cast<DateTimeImpl*>(dt->hdl);
  return Ok();
}
CMPIDateTime* DateTimeClone(const CMPIDateTime* dt, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return NewDateTime(static_cast<const DateTimeImpl*>(dt->hdl)->text);
}
const char* DateTimeText(const CMPIDateTime* dt, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const DateTimeImpl*>(dt->hdl)->text.c_str();
}
CMPIBoolean DateTimeIsInterval(const CMPIDateTime* dt, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  // NewDateTime is reached only with text checked by BrokerNewDateTime or copied from such an
  // object, so index 21 is inside the 25 characters.
  return static_cast<const DateTimeImpl*>(dt->hdl)->text[21] == ':';
}
const CMPIDateTimeFT kDateTimeFT = {
    kFtVersion,
    CMPIGuarded<&DateTimeRelease>::Call,
    CMPIGuarded<&DateTimeClone>::Call,
    CMPIGuarded<&DateTimeText>::Call,
    CMPIGuarded<&DateTimeIsInterval>::Call};

CMPIDateTime* NewDateTime(const std::string& text) {
  auto* impl = new DateTimeImpl{{nullptr, &kDateTimeFT}, text};
  impl->face.hdl = impl;
  return &impl->face;
}

// --- owned values: a CMPIData whose string, datetime, reference or array
// belongs to the holder.

CMPIObjectPath* CloneObjectPath(const CMPIObjectPath* op);
CMPIArray* CloneArray(const CMPIArray* array);

// Frees the object behind a good value, then leaves the entry as a null value of the same type, so
// a second call finds a null state and does nothing. Null and not-found entries own nothing and
// are left as they are.
void ReleaseData(CMPIData& data) {
  if (data.state != CMPI_goodValue) return;
  if (data.type & CMPI_ARRAY) {
    if (data.value.array != nullptr) data.value.array->ft->release(data.value.array);
  } else if (data.type == CMPI_string) {
    if (data.value.string != nullptr) data.value.string->ft->release(data.value.string);
  } else if (data.type == CMPI_dateTime) {
    if (data.value.dateTime != nullptr) data.value.dateTime->ft->release(data.value.dateTime);
  } else if (data.type == CMPI_ref) {
    if (data.value.ref != nullptr) data.value.ref->ft->release(data.value.ref);
  }
  data = NullData(data.type, CMPI_nullValue);
}

// Asks through the function table, so the element type comes from whatever the array reports.
CMPIType ArrayElementType(const CMPIArray* array) {
  return array->ft->getSimpleType(array, nullptr);
}

// A copy of `value` of `type` that the caller owns; a NULL value, or a NULL
// object of a pointer type, is a null value of that type.
CMPIStatus CopyValue(const CMPIValue* value, CMPIType type, CMPIData& out) {
  // The type is checked before out is touched, so on this mismatch out keeps its old contents.
  if (!IsKnownType(type)) return CMPIStatus{CMPI_RC_ERR_TYPE_MISMATCH, nullptr};
  // out starts as a null value of type, so each early return below still hands back a valid null.
  out = NullData(type, CMPI_nullValue);
  if (value == nullptr) return Ok();
  if (type & CMPI_ARRAY) {
    if (value->array == nullptr) return Ok();
    // An array whose element type differs from the declared one is refused: a uint32 array passed
    // as CMPI_ARRAY|CMPI_string gives TYPE_MISMATCH and out stays null.
    if (ArrayElementType(value->array) != (type & ~CMPI_ARRAY)) {
      return CMPIStatus{CMPI_RC_ERR_TYPE_MISMATCH, nullptr};
    }
    // CloneArray, like CloneObjectPath below, reads hdl as this file's impl struct, so arrays and
    // references must have been made here; strings and datetimes are cloned through their own
    // tables.
    out.value.array = CloneArray(value->array);
  } else if (type == CMPI_string) {
    if (value->string == nullptr) return Ok();
    out.value.string = value->string->ft->clone(value->string, nullptr);
  } else if (type == CMPI_dateTime) {
    if (value->dateTime == nullptr) return Ok();
    out.value.dateTime = value->dateTime->ft->clone(value->dateTime, nullptr);
  } else if (type == CMPI_ref) {
    if (value->ref == nullptr) return Ok();
    out.value.ref = CloneObjectPath(value->ref);
  } else {
    // Scalars are copied bitwise; they own nothing.
    out.value = *value;
  }
  out.state = CMPI_goodValue;
  return Ok();
}

// The copy keeps the source's state, so null and not-found entries stay that way and only good
// values are deep-copied.
CMPIData CopyData(const CMPIData& data) {
  CMPIData copy = NullData(data.type, data.state);
  if (data.state == CMPI_goodValue) CopyValue(&data.value, data.type, copy);
  return copy;
}

// Named values in the order they were first set; names compare without case.
class TBag {
 public:
  TBag() = default;
  // Deep copy: each value is cloned through CopyData so the two bags never share owned objects;
  // assignment is deleted, so bags are copied only by construction.
  TBag(const TBag& other) {
    for (const auto& [name, data] : other.items_) items_.emplace_back(name, CopyData(data));
  }
  TBag& operator=(const TBag&) = delete;
  // CMPIData has no destructor, so the bag releases each owned value itself.
  ~TBag() {
    for (auto& item : items_) ReleaseData(item.second);
  }

  CMPIStatus Set(const char* name, const CMPIValue* value, CMPIType type) {
    // NULL and empty names are refused before anything is copied.
    if (name == nullptr || *name == '\0') return CMPIStatus{CMPI_RC_ERR_INVALID_PARAMETER, nullptr};
    CMPIData copy{};
    // The value is copied before the search, so a failed copy leaves any existing entry untouched.
    CMPIStatus status = CopyValue(value, type, copy);
    if (status.rc != CMPI_RC_OK) return status;
    for (auto& item : items_) {
      // A case-insensitive match replaces the value in place, keeping its position and its first
      // spelling: setting "Name" then "NAME" leaves one entry called "Name" holding the second
      // value.
      if (strcasecmp(item.first.c_str(), name) == 0) {
        ReleaseData(item.second);
        item.second = copy;
        return Ok();
      }
    }
    items_.emplace_back(name, copy);
    return Ok();
  }
  // The returned data is the bag's own; its string, array or reference stays owned by the bag and
  // is gone once the entry is replaced or the bag destroyed.
  CMPIData Get(const char* name, CMPIStatus* rc) const {
    if (name != nullptr) {
      for (const auto& item : items_) {
        if (strcasecmp(item.first.c_str(), name) == 0) {
          SetRc(rc, CMPI_RC_OK);
          return item.second;
        }
      }
    }
    // A NULL name or a miss gives NO_SUCH_PROPERTY with a null-typed notFound value.
    SetRc(rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
    return NullData(CMPI_null, CMPI_notFound);
  }
  // Indices follow insertion order, 0 through Count()-1; out of range also clears *name when
  // given.
  CMPIData At(CMPICount index, const char** name, CMPIStatus* rc) const {
    if (index >= items_.size()) {
      SetRc(rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
      if (name != nullptr) *name = nullptr;
      return NullData(CMPI_null, CMPI_notFound);
    }
    SetRc(rc, CMPI_RC_OK);
    if (name != nullptr) *name = items_[index].first.c_str();
    return items_[index].second;
  }
  CMPICount Count() const { return static_cast<CMPICount>(items_.size()); }

 private:
  std::vector<std::pair<std::string, CMPIData>> items_;
};

// --- arrays

struct ArrayImpl {
  CMPIArray face;
  // Never carries CMPI_ARRAY: BrokerNewArray refuses array types and CloneArray copies an existing
  // elementType.
  CMPIType elementType;
  // Each element is a CMPIData of elementType whose objects this array owns.
  std::vector<CMPIData> elements;
};
CMPIArray* NewArray(CMPICount count, CMPIType elementType);

// Elements are released one by one before the delete, since CMPIData frees nothing on its own.
CMPIStatus ArrayRelease(CMPIArray* a) {
  auto* impl = static_cast<ArrayImpl*>(a->hdl);
  for (CMPIData& element : impl->elements) ReleaseData(element);
  delete impl;
  return Ok();
}
CMPIArray* ArrayClone(const CMPIArray* a, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return CloneArray(a);
}
CMPICount ArraySize(const CMPIArray* a, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<CMPICount>(static_cast<const ArrayImpl*>(a->hdl)->elements.size());
}
CMPIType ArrayType(const CMPIArray* a, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const ArrayImpl*>(a->hdl)->elementType;
}
// Out of range gives INVALID_PARAMETER and a notFound value; an element returned in range stays
// owned by the array.
CMPIData ArrayGet(const CMPIArray* a, CMPICount index, CMPIStatus* rc) {
  const auto* impl = static_cast<const ArrayImpl*>(a->hdl);
  if (index >= impl->elements.size()) {
    SetRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
    return NullData(impl->elementType, CMPI_notFound);
  }
  SetRc(rc, CMPI_RC_OK);
  return impl->elements[index];
}
CMPIStatus ArraySet(CMPIArray* a, CMPICount index, const CMPIValue* value, CMPIType type) {
  auto* impl = static_cast<ArrayImpl*>(a->hdl);
  if (index >= impl->elements.size()) return CMPIStatus{CMPI_RC_ERR_INVALID_PARAMETER, nullptr};
  // The type must match exactly: an array of sint32 refuses a uint32 value.
  if (type != impl->elementType) return CMPIStatus{CMPI_RC_ERR_TYPE_MISMATCH, nullptr};
  CMPIData copy{};
  CMPIStatus status = CopyValue(value, type, copy);
  if (status.rc != CMPI_RC_OK) return status;
  // The old element is released only after the new copy succeeded, so a failed set changes
  // nothing.
  ReleaseData(impl->elements[index]);
  impl->elements[index] = copy;
  return Ok();
}
const CMPIArrayFT kArrayFT = {
    kFtVersion,
    CMPIGuarded<&ArrayRelease>::Call,
    CMPIGuarded<&ArrayClone>::Call,
    CMPIGuarded<&ArraySize>::Call,
    CMPIGuarded<&ArrayType>::Call,
    CMPIGuarded<&ArrayGet>::Call,
    CMPIGuarded<&ArraySet>::Call};

CMPIArray* NewArray(CMPICount count, CMPIType elementType) {
  auto* impl = new ArrayImpl{{nullptr, &kArrayFT}, elementType,
                             std::vector<CMPIData>(count, NullData(elementType, CMPI_nullValue))};
  impl->face.hdl = impl;
  return &impl->face;
}

CMPIArray* CloneArray(const CMPIArray* array) {
  const auto* from = static_cast<const ArrayImpl*>(array->hdl);
  // Built empty and filled by push_back so each element is its own deep copy.
  CMPIArray* copy = NewArray(0, from->elementType);
  auto* to = static_cast<ArrayImpl*>(copy->hdl);
  for (const CMPIData& element : from->elements) to->elements.push_back(CopyData(element));
  return copy;
}

// --- object paths

struct ObjectPathImpl {
  CMPIObjectPath face;
  std::string nameSpace, className;
  // Keys are a TBag, so key names match without case and keep the order they were added in.
  TBag keys;
};
CMPIObjectPath* NewObjectPath(const std::string& ns, const std::string& cn, const TBag* keys);

CMPIStatus PathRelease(CMPIObjectPath* op) {
  delete static_cast<ObjectPathImpl*>(op->hdl);
  return Ok();
}
CMPIObjectPath* PathClone(const CMPIObjectPath* op, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return CloneObjectPath(op);
}
const char* PathNameSpace(const CMPIObjectPath* op, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const ObjectPathImpl*>(op->hdl)->nameSpace.c_str();
}
const char* PathClassName(const CMPIObjectPath* op, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const ObjectPathImpl*>(op->hdl)->className.c_str();
}
CMPIStatus PathAddKey(CMPIObjectPath* op, const char* name, const CMPIValue* value, CMPIType type) {
  return static_cast<ObjectPathImpl*>(op->hdl)->keys.Set(name, value, type);
}
CMPIData PathGetKey(const CMPIObjectPath* op, const char* name, CMPIStatus* rc) {
  return static_cast<const ObjectPathImpl*>(op->hdl)->keys.Get(name, rc);
}
CMPIData PathGetKeyAt(const CMPIObjectPath* op, CMPICount index, const char** name,
                      CMPIStatus* rc) {
  return static_cast<const ObjectPathImpl*>(op->hdl)->keys.At(index, name, rc);
}
CMPICount PathKeyCount(const CMPIObjectPath* op, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const ObjectPathImpl*>(op->hdl)->keys.Count();
}
const CMPIObjectPathFT kObjectPathFT = {
    kFtVersion,
    CMPIGuarded<&PathRelease>::Call,
    CMPIGuarded<&PathClone>::Call,
    CMPIGuarded<&PathNameSpace>::Call,
    CMPIGuarded<&PathClassName>::Call,
    CMPIGuarded<&PathAddKey>::Call,
    CMPIGuarded<&PathGetKey>::Call,
    CMPIGuarded<&PathGetKeyAt>::Call,
    CMPIGuarded<&PathKeyCount>::Call};

CMPIObjectPath* NewObjectPath(const std::string& ns, const std::string& cn, const TBag* keys) {
  // A given bag is deep-copied through TBag's copy constructor; otherwise the path starts with no
  // keys.
  auto* impl = keys != nullptr ? new ObjectPathImpl{{nullptr, &kObjectPathFT}, ns, cn, *keys}
                               : new ObjectPathImpl{{nullptr, &kObjectPathFT}, ns, cn, {}};
  impl->face.hdl = impl;
  return &impl->face;
}

CMPIObjectPath* CloneObjectPath(const CMPIObjectPath* op) {
  const auto* from = static_cast<const ObjectPathImpl*>(op->hdl);
  return NewObjectPath(from->nameSpace, from->className, &from->keys);
}

// --- instances

struct InstanceImpl {
  CMPIInstance face;
  // Released by InstanceRelease; every instance holds its own clone.
  CMPIObjectPath* path;  // owned
  TBag properties;
};
CMPIInstance* NewInstance(const CMPIObjectPath* op, const TBag* properties);

CMPIStatus InstanceRelease(CMPIInstance* inst) {
  auto* impl = static_cast<InstanceImpl*>(inst->hdl);
  // The raw path pointer is released by hand, while the properties free themselves through TBag's
  // destructor during delete.
  impl->path->ft->release(impl->path);
  delete impl;
  return Ok();
}
CMPIInstance* InstanceClone(const CMPIInstance* inst, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  const auto* impl = static_cast<const InstanceImpl*>(inst->hdl);
  return NewInstance(impl->path, &impl->properties);
}
CMPIData InstanceGet(const CMPIInstance* inst, const char* name, CMPIStatus* rc) {
  return static_cast<const InstanceImpl*>(inst->hdl)->properties.Get(name, rc);
}
CMPIData InstanceGetAt(const CMPIInstance* inst, CMPICount index, const char** name,
                       CMPIStatus* rc) {
  return static_cast<const InstanceImpl*>(inst->hdl)->properties.At(index, name, rc);
}
CMPICount InstanceCount(const CMPIInstance* inst, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const InstanceImpl*>(inst->hdl)->properties.Count();
}
CMPIStatus InstanceSet(CMPIInstance* inst, const char* name, const CMPIValue* value,
                       CMPIType type) {
  return static_cast<InstanceImpl*>(inst->hdl)->properties.Set(name, value, type);
}
// Returns a fresh clone that the caller must release, matching the header's rule for
// getObjectPath.
CMPIObjectPath* InstancePath(const CMPIInstance* inst, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return CloneObjectPath(static_cast<const InstanceImpl*>(inst->hdl)->path);
}
const CMPIInstanceFT kInstanceFT = {
    kFtVersion,
    CMPIGuarded<&InstanceRelease>::Call,
    CMPIGuarded<&InstanceClone>::Call,
    CMPIGuarded<&InstanceGet>::Call,
    CMPIGuarded<&InstanceGetAt>::Call,
    CMPIGuarded<&InstanceCount>::Call,
    CMPIGuarded<&InstanceSet>::Call,
    CMPIGuarded<&InstancePath>::Call};

CMPIInstance* NewInstance(const CMPIObjectPath* op, const TBag* properties) {
  // The path is always cloned, so the caller keeps ownership of op.
  auto* impl = properties != nullptr
                   ? new InstanceImpl{{nullptr, &kInstanceFT}, CloneObjectPath(op), *properties}
                   : new InstanceImpl{{nullptr, &kInstanceFT}, CloneObjectPath(op), {}};
  impl->face.hdl = impl;
  return &impl->face;
}

// --- method arguments

struct ArgsImpl {
  CMPIArgs face;
  TBag args;
};
CMPIArgs* NewArgs(const TBag* args);

CMPIStatus ArgsRelease(CMPIArgs* as) {
  delete static_cast<ArgsImpl*>(as->hdl);
  return Ok();
}
CMPIArgs* ArgsClone(const CMPIArgs* as, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  // The clone deep-copies the whole argument bag.
  return NewArgs(&static_cast<const ArgsImpl*>(as->hdl)->args);
}
CMPIStatus ArgsAdd(CMPIArgs* as, const char* name, const CMPIValue* value, CMPIType type) {
  return static_cast<ArgsImpl*>(as->hdl)->args.Set(name, value, type);
}
CMPIData ArgsGet(const CMPIArgs* as, const char* name, CMPIStatus* rc) {
  return static_cast<const ArgsImpl*>(as->hdl)->args.Get(name, rc);
}
CMPICount ArgsCount(const CMPIArgs* as, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return static_cast<const ArgsImpl*>(as->hdl)->args.Count();
}
const CMPIArgsFT kArgsFT = {
    kFtVersion,
    CMPIGuarded<&ArgsRelease>::Call,
    CMPIGuarded<&ArgsClone>::Call,
    CMPIGuarded<&ArgsAdd>::Call,
    CMPIGuarded<&ArgsGet>::Call,
    CMPIGuarded<&ArgsCount>::Call};

CMPIArgs* NewArgs(const TBag* args) {
  auto* impl = args != nullptr ? new ArgsImpl{{nullptr, &kArgsFT}, *args}
                               : new ArgsImpl{{nullptr, &kArgsFT}, {}};
  impl->face.hdl = impl;
  return &impl->face;
}

// --- the broker

int LevelOfSeverity(int severity) {
  // Maps CMPI severities to core logger levels: error 0, warning 1, info 2; debug and any unknown
  // severity go to 4.
  switch (severity) {
    case CMPI_SEV_ERROR: return 0;
    case CMPI_SEV_WARNING: return 1;
    case CMPI_SEV_INFO: return 2;
    default: return 4;
  }
}

CMPIStatus BrokerLog(const CMPIBroker*, int severity, const char* id, const char* text,
                     const CMPIString* string) {
  // The entry is "id: " then text then string, each skipped when NULL, and an empty id drops the
  // prefix: id "prov", text "failed " and string "disk" log "prov: failed disk".
  std::string entry = id != nullptr && *id != '\0' ? std::string(id) + ": " : std::string();
  if (text != nullptr) entry += text;
  if (string != nullptr) entry += string->ft->getCharPtr(string, nullptr);
  NORXZPK20::TRootObject::GetCoreLogger()->Log(LevelOfSeverity(severity), entry);
  return Ok();
}

CMPIInstance* BrokerNewInstance(const CMPIBroker*, const CMPIObjectPath* op, CMPIStatus* rc) {
  // A NULL path gives INVALID_PARAMETER and no instance; otherwise the instance holds a clone of
  // op and no properties.
  if (op == nullptr) {
    SetRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
    return nullptr;
  }
  SetRc(rc, CMPI_RC_OK);
  return NewInstance(op, nullptr);
}
CMPIObjectPath* BrokerNewObjectPath(const CMPIBroker*, const char* ns, const char* cn,
                                    CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  // A NULL namespace or class name becomes an empty string.
  return NewObjectPath(ns != nullptr ? ns : "", cn != nullptr ? cn : "", nullptr);
}
CMPIArgs* BrokerNewArgs(const CMPIBroker*, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return NewArgs(nullptr);
}
CMPIString* BrokerNewString(const CMPIBroker*, const char* text, CMPIStatus* rc) {
  SetRc(rc, CMPI_RC_OK);
  return NewString(text != nullptr ? text : "");
}
CMPIArray* BrokerNewArray(const CMPIBroker*, CMPICount count, CMPIType type, CMPIStatus* rc) {
  // The element type may not itself be an array, and unknown codes such as CMPI_null are refused.
  if ((type & CMPI_ARRAY) || !IsKnownType(type)) {
    SetRc(rc, CMPI_RC_ERR_TYPE_MISMATCH);
    return nullptr;
  }
  SetRc(rc, CMPI_RC_OK);
  return NewArray(count, type);
}
CMPIDateTime* BrokerNewDateTime(const CMPIBroker*, const char* text, CMPIStatus* rc) {
  // NULL or misshapen text gives INVALID_PARAMETER and no object.
  if (text == nullptr || !IsDateTimeText(text)) {
    SetRc(rc, CMPI_RC_ERR_INVALID_PARAMETER);
    return nullptr;
  }
  SetRc(rc, CMPI_RC_OK);
  return NewDateTime(text);
}

// No capabilities are reported; brokerVersion is CMPI_VERSION.
const CMPIBrokerFT kBrokerFT = {
    0,
    CMPI_VERSION,
    "qlpki CMPI broker",
    CMPIGuarded<&BrokerLog>::Call};
const CMPIBrokerEncFT kBrokerEncFT = {
    kFtVersion,
    CMPIGuarded<&BrokerNewInstance>::Call,
    CMPIGuarded<&BrokerNewObjectPath>::Call,
    CMPIGuarded<&BrokerNewArgs>::Call,
    CMPIGuarded<&BrokerNewString>::Call,
    CMPIGuarded<&BrokerNewArray>::Call,
    CMPIGuarded<&BrokerNewDateTime>::Call};
// The one broker handed to every provider; hdl is unused.
const CMPIBroker kBroker = {nullptr, &kBrokerFT, &kBrokerEncFT};

// The context owns nothing, so release does nothing and the static object stays valid.
CMPIStatus ContextRelease(CMPIContext*) { return Ok(); }
const CMPIContextFT kContextFT = {kFtVersion, CMPIGuarded<&ContextRelease>::Call};
const CMPIContext kContext = {nullptr, &kContextFT};

}  // namespace

const CMPIBroker* GetBroker() { return &kBroker; }
const CMPIContext* GetContext() { return &kContext; }

// An empty message leaves msg NULL; otherwise msg is a new string the receiver must free, for
// example with ReleaseStatus.
CMPIStatus MakeStatus(CMPIrc rc, const std::string& message) {
  return CMPIStatus{rc, message.empty() ? nullptr : NewString(message)};
}

// Empty when there is no message; the message stays owned by status.
std::string StatusMessage(const CMPIStatus& status) {
  return status.msg != nullptr ? status.msg->ft->getCharPtr(status.msg, nullptr) : "";
}

// msg is cleared so a second call does nothing.
void ReleaseStatus(CMPIStatus& status) {
  if (status.msg != nullptr) status.msg->ft->release(status.msg);
  status.msg = nullptr;
}

// Non-good values render as empty text; arrays are braced and comma-joined, so uint8 elements 1,
// 2, 3 give "{1,2,3}".
std::string DataToText(const CMPIData& data) {
  if (data.state != CMPI_goodValue) return "";
  if (data.type & CMPI_ARRAY) {
    const CMPIArray* array = data.value.array;
    std::string text = "{";
    CMPICount size = array->ft->getSize(array, nullptr);
    for (CMPICount i = 0; i < size; ++i) {
      if (i > 0) text += ",";
      text += DataToText(array->ft->getElementAt(array, i, nullptr));
    }
    return text + "}";
  }
  switch (data.type) {
    // to_string promotes the 8-bit fields, so they print as numbers rather than characters.
    case CMPI_boolean: return data.value.boolean ? "true" : "false";
    case CMPI_uint8: return std::to_string(data.value.uint8);
    case CMPI_sint8: return std::to_string(data.value.sint8);
    case CMPI_uint16: return std::to_string(data.value.uint16);
    case CMPI_sint16: return std::to_string(data.value.sint16);
    case CMPI_uint32: return std::to_string(data.value.uint32);
    case CMPI_sint32: return std::to_string(data.value.sint32);
    case CMPI_uint64: return std::to_string(data.value.uint64);
    case CMPI_sint64: return std::to_string(data.value.sint64);
    case CMPI_string: return data.value.string->ft->getCharPtr(data.value.string, nullptr);
    case CMPI_dateTime:
      return data.value.dateTime->ft->getStringFormat(data.value.dateTime, nullptr);
    // A reference renders as its class name and keys without the namespace: class "Disk" with key
    // Id=7 and Bus=2 gives Disk.Id="7",Bus="2".
    case CMPI_ref: {
      const CMPIObjectPath* op = data.value.ref;
      std::string text = op->ft->getClassName(op, nullptr);
      CMPICount count = op->ft->getKeyCount(op, nullptr);
      for (CMPICount i = 0; i < count; ++i) {
        const char* name = nullptr;
        CMPIData key = op->ft->getKeyAt(op, i, &name, nullptr);
        text += (i == 0 ? "." : ",") + std::string(name) + "=\"" + DataToText(key) + "\"";
      }
      return text;
    }
    default: return "";
  }
}

// --- collecting results

struct TResultAccess {
  // The collector's constructor stores itself in hdl, which this casts back.
  static TResultCollector* Of(const CMPIResult* rslt) {
    return static_cast<TResultCollector*>(rslt->hdl);
  }
  // The result is embedded in the collector, so release does nothing and the collector governs its
  // lifetime.
  static CMPIStatus Release(CMPIResult*) { return Ok(); }
  // A value that fails CopyValue is not stored and its status goes back to the provider.
  static CMPIStatus ReturnData(const CMPIResult* rslt, const CMPIValue* value, CMPIType type) {
    CMPIData copy{};
    CMPIStatus status = CopyValue(value, type, copy);
    if (status.rc == CMPI_RC_OK) Of(rslt)->data_.push_back(copy);
    return status;
  }
  static CMPIStatus ReturnInstance(const CMPIResult* rslt, const CMPIInstance* inst) {
    if (inst == nullptr) return CMPIStatus{CMPI_RC_ERR_INVALID_PARAMETER, nullptr};
    // A clone is stored, so the provider keeps and releases its own instance.
    Of(rslt)->instances_.push_back(inst->ft->clone(inst, nullptr));
    return Ok();
  }
  static CMPIStatus ReturnObjectPath(const CMPIResult* rslt, const CMPIObjectPath* op) {
    if (op == nullptr) return CMPIStatus{CMPI_RC_ERR_INVALID_PARAMETER, nullptr};
    Of(rslt)->paths_.push_back(op->ft->clone(op, nullptr));
    return Ok();
  }
  // Only marks the collector done; later returns are still stored.
  static CMPIStatus ReturnDone(const CMPIResult* rslt) {
    Of(rslt)->done_ = true;
    return Ok();
  }
};

namespace {
const CMPIResultFT kResultFT = {
    kFtVersion,
    CMPIGuarded<&TResultAccess::Release>::Call,
    CMPIGuarded<&TResultAccess::ReturnData>::Call,
    CMPIGuarded<&TResultAccess::ReturnInstance>::Call,
    CMPIGuarded<&TResultAccess::ReturnObjectPath>::Call,
    CMPIGuarded<&TResultAccess::ReturnDone>::Call};
}  // namespace

// result_'s hdl is this collector, which every callback in kResultFT casts back to reach its
// vectors.
TResultCollector::TResultCollector() : result_{this, &kResultFT} {}

// Releases each cloned instance, each cloned path and each copied value that the callbacks stored.
TResultCollector::~TResultCollector() {
  for (CMPIInstance* inst : instances_) inst->ft->release(inst);
  for (CMPIObjectPath* op : paths_) op->ft->release(op);
  for (CMPIData& data : data_) ReleaseData(data);
}

}  // namespace cmpi
