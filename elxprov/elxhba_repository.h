#pragma once
// The class meta data of the module: the 23 classes of its schema, the five
// ELXHBA_ classes with providers and the classes they stand on.

#include "platform/cimple/meta.h"

namespace elxprov {

extern const cimple::Meta_Class ELXHBA_Product_class;
extern const cimple::Meta_Class ELXHBA_SoftwareIdentity_class;
extern const cimple::Meta_Class ELXHBA_SCSIProtocolController_class;
extern const cimple::Meta_Class ELXHBA_BIOSVersion_class;
extern const cimple::Meta_Class ELXHBA_FirmwareVersion_class;

// All classes, superclasses before their subclasses.
extern const cimple::Meta_Repository elxhba_repository;

}  // namespace elxprov
