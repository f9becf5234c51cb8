#pragma once
// The five providers of the ELXHBA_ classes. Only instance enumeration does
// real work: it runs the HbaCmd collector and makes one instance per adapter
// port. Every other operation is refused with its fixed kit status.

#include <string>

#include "elxprov/hbacmd_data.h"
#include "platform/cimple/cimple.h"

namespace elxprov {

// The operations all five providers refuse, and their (empty) load and unload.
struct TRefusingProvider {
  static const cimple::Meta_Repository* repository();
  int load() { return cimple::STATUS_OK; }
  int unload() { return cimple::STATUS_OK; }
  int get_instance(const cimple::Instance*, cimple::Instance*&) {
    return cimple::GET_INSTANCE_UNSUPPORTED;
  }
  int create_instance(const cimple::Instance*) { return cimple::CREATE_INSTANCE_UNSUPPORTED; }
  int delete_instance(const cimple::Instance*) { return cimple::DELETE_INSTANCE_UNSUPPORTED; }
  int modify_instance(const cimple::Instance*, const cimple::Instance*) {
    return cimple::MODIFY_INSTANCE_UNSUPPORTED;
  }
  int invoke_method(const cimple::Instance*, const char*) { return cimple::STATUS_FAILED; }
};

struct ELXHBA_Product_Provider : TRefusingProvider {
  static const cimple::Meta_Class* meta_class();
  int enum_instances(const cimple::Instance* model, cimple::Enum_Instances_Proc proc, void* data);
};

struct ELXHBA_SoftwareIdentity_Provider : TRefusingProvider {
  static const cimple::Meta_Class* meta_class();
  // Never has instances: returns at once, without running the tool.
  int enum_instances(const cimple::Instance* model, cimple::Enum_Instances_Proc proc, void* data);
};

struct ELXHBA_SCSIProtocolController_Provider : TRefusingProvider {
  static const cimple::Meta_Class* meta_class();
  int enum_instances(const cimple::Instance* model, cimple::Enum_Instances_Proc proc, void* data);
  // The device methods of the class are accepted by name and do nothing
  // (INVOKE_METHOD_UNSUPPORTED); any other name fails.
  int invoke_method(const cimple::Instance* keys, const char* method);
};

struct ELXHBA_BIOSVersion_Provider : TRefusingProvider {
  static const cimple::Meta_Class* meta_class();
  int enum_instances(const cimple::Instance* model, cimple::Enum_Instances_Proc proc, void* data);
};

struct ELXHBA_FirmwareVersion_Provider : TRefusingProvider {
  static const cimple::Meta_Class* meta_class();
  int enum_instances(const cimple::Instance* model, cimple::Enum_Instances_Proc proc, void* data);
};

// The properties each class takes from one port's attribute record; a
// property whose source key is missing stays null.
void FillProduct(cimple::Instance& instance, const THbaRecord& attributes,
                 const std::string& rawData);
void FillSCSIProtocolController(cimple::Instance& instance, const THbaRecord& attributes);
void FillBIOSVersion(cimple::Instance& instance, const THbaRecord& attributes);
void FillFirmwareVersion(cimple::Instance& instance, const THbaRecord& attributes);

}  // namespace elxprov
