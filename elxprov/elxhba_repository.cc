// The schema of the module as the kit's generator lays it out: per class
// the features it adds to its superclass.

#include "elxprov/elxhba_repository.h"

#include <iterator>

namespace elxprov {

namespace {

using namespace cimple;

// Aliases for the kit's FLAG_KEY and FLAG_ARRAY, used as the third field of property and reference
// entries below.
constexpr std::uint32_t KEY = FLAG_KEY;
constexpr std::uint32_t ARR = FLAG_ARRAY;

// Each macro expands to two initializers, an array and its element count, so one macro fills two
// adjacent fields of a Meta_Class; std::size takes the count from the array's type, e.g. 3 for
// CIM_ManagedElement_props, and the NO_ forms give nullptr with count 0 for a class that adds
// nothing of that kind.
#define PROPS(a) a, std::size(a)
#define NO_PROPS nullptr, 0
#define REFS(a) a, std::size(a)
#define NO_REFS nullptr, 0
#define METHODS(a) a, std::size(a)
#define NO_METHODS nullptr, 0

// A property entry is name, type, then optional flags and default; fields left out are
// value-initialized, so an entry such as {"Caption", STRING} is a scalar, non-key property.
const Meta_Property CIM_ManagedElement_props[] = {
    {"Caption", STRING}, {"Description", STRING}, {"ElementName", STRING}};
// The fields run name, flags, superclass, properties, references, methods; a null superclass makes
// this the root of every non-association class here.
const Meta_Class CIM_ManagedElement_class = {"CIM_ManagedElement", FLAG_ABSTRACT, nullptr,
                                             PROPS(CIM_ManagedElement_props), NO_REFS, NO_METHODS};

// Four of the seven properties carry KEY, so a product is told apart by Name, IdentifyingNumber,
// Vendor and Version together.
const Meta_Property CIM_Product_props[] = {
    {"Name", STRING, KEY},      {"IdentifyingNumber", STRING, KEY}, {"Vendor", STRING, KEY},
    {"Version", STRING, KEY},   {"SKUNumber", STRING},               {"WarrantyStartDate", DATETIME},
    {"WarrantyDuration", UINT32}};
// Flags 0 leaves the class concrete, unlike its abstract superclass.
const Meta_Class CIM_Product_class = {"CIM_Product", 0, &CIM_ManagedElement_class,
                                      PROPS(CIM_Product_props), NO_REFS, NO_METHODS};

// ELXHBA_Product's only addition; its class record is defined after the unnamed namespace closes.
const Meta_Property ELXHBA_Product_props[] = {{"RawData", STRING}};

// Name is not a key here; CIM_SoftwareElement and CIM_ConcreteJob list Name again in their own
// tables, the first with KEY.
const Meta_Property CIM_ManagedSystemElement_props[] = {
    {"InstallDate", DATETIME},          {"Name", STRING},
    {"OperationalStatus", UINT16, ARR}, {"StatusDescriptions", STRING, ARR},
    {"Status", STRING},                 {"HealthState", UINT16}};
const Meta_Class CIM_ManagedSystemElement_class = {
    "CIM_ManagedSystemElement", FLAG_ABSTRACT, &CIM_ManagedElement_class,
    PROPS(CIM_ManagedSystemElement_props), NO_REFS, NO_METHODS};

// Adds no features but stays a separate link, so CIM_SoftwareIdentity, CIM_Job,
// CIM_EnabledLogicalElement and CIM_SoftwareElement all chain through it to
// CIM_ManagedSystemElement.
const Meta_Class CIM_LogicalElement_class = {"CIM_LogicalElement", FLAG_ABSTRACT,
                                             &CIM_ManagedSystemElement_class, NO_PROPS, NO_REFS,
                                             NO_METHODS};

// InstanceID is the only key of the software identity branch; the four UINT16 version parts are
// plain values.
const Meta_Property CIM_SoftwareIdentity_props[] = {
    {"InstanceID", STRING, KEY},         {"MajorVersion", UINT16},
    {"MinorVersion", UINT16},            {"RevisionNumber", UINT16},
    {"BuildNumber", UINT16},             {"VersionString", STRING},
    {"TargetOperatingSystems", STRING, ARR}, {"Manufacturer", STRING},
    {"Languages", STRING, ARR},          {"Classifications", UINT16, ARR},
    {"ClassificationDescriptions", STRING, ARR}, {"SerialNumber", STRING},
    {"ReleaseDate", DATETIME}};
const Meta_Class CIM_SoftwareIdentity_class = {"CIM_SoftwareIdentity", 0,
                                               &CIM_LogicalElement_class,
                                               PROPS(CIM_SoftwareIdentity_props), NO_REFS,
                                               NO_METHODS};

const Meta_Property CIM_Job_props[] = {
    {"JobStatus", STRING},          {"TimeSubmitted", DATETIME},
    {"ScheduledStartTime", DATETIME}, {"StartTime", DATETIME},
    {"ElapsedTime", DATETIME},      {"JobRunTimes", UINT32},
    {"RunMonth", UINT8},            {"RunDay", SINT8},
    {"RunDayOfWeek", SINT8},        {"RunStartInterval", DATETIME},
    {"LocalOrUtcTime", UINT16},     {"UntilTime", DATETIME},
    {"Notify", STRING},             {"Owner", STRING},
    {"Priority", UINT32},           {"PercentComplete", UINT16},
    {"DeleteOnCompletion", BOOLEAN}, {"ErrorCode", UINT16},
    {"ErrorDescription", STRING},   {"RecoveryAction", UINT16},
    {"OtherRecoveryAction", STRING}};
// A method entry gives only a name and its return type; no parameters are described in this table.
const Meta_Method CIM_Job_methods[] = {{"KillJob", UINT32}};
const Meta_Class CIM_Job_class = {"CIM_Job", FLAG_ABSTRACT, &CIM_LogicalElement_class,
                                  PROPS(CIM_Job_props), NO_REFS, METHODS(CIM_Job_methods)};

// TimeBeforeRemoval is the only entry in the schema with a fourth field, a default value, which is
// why its flags are written out as 0.
const Meta_Property CIM_ConcreteJob_props[] = {
    {"Name", STRING},
    {"InstanceID", STRING, KEY},
    {"JobState", UINT16},
    {"TimeOfLastStateChange", DATETIME},
    {"TimeBeforeRemoval", DATETIME, 0, "00000000000500.000000:000"}};
// CIM_Job's chain does not declare RequestStateChange, so it is listed here;
// CIM_EnabledLogicalElement declares the same name on another branch.
const Meta_Method CIM_ConcreteJob_methods[] = {{"RequestStateChange", UINT32}};
const Meta_Class CIM_ConcreteJob_class = {"CIM_ConcreteJob", 0, &CIM_Job_class,
                                          PROPS(CIM_ConcreteJob_props), NO_REFS,
                                          METHODS(CIM_ConcreteJob_methods)};

const Meta_Property CIM_EnabledLogicalElement_props[] = {
    {"EnabledState", UINT16},     {"OtherEnabledState", STRING}, {"RequestedState", UINT16},
    {"EnabledDefault", UINT16},   {"TimeOfLastStateChange", DATETIME}};
const Meta_Method CIM_EnabledLogicalElement_methods[] = {{"RequestStateChange", UINT32}};
const Meta_Class CIM_EnabledLogicalElement_class = {
    "CIM_EnabledLogicalElement", FLAG_ABSTRACT, &CIM_LogicalElement_class,
    PROPS(CIM_EnabledLogicalElement_props), NO_REFS, METHODS(CIM_EnabledLogicalElement_methods)};

// A device is keyed by four strings: its system's class and name, its own class and DeviceID.
const Meta_Property CIM_LogicalDevice_props[] = {
    {"SystemCreationClassName", STRING, KEY},
    {"SystemName", STRING, KEY},
    {"CreationClassName", STRING, KEY},
    {"DeviceID", STRING, KEY},
    {"PowerManagementSupported", BOOLEAN},
    {"PowerManagementCapabilities", UINT16, ARR},
    {"Availability", UINT16},
    {"StatusInfo", UINT16},
    {"LastErrorCode", UINT32},
    {"ErrorDescription", STRING},
    {"ErrorCleared", BOOLEAN},
    {"OtherIdentifyingInfo", STRING, ARR},
    {"PowerOnHours", UINT64},
    {"TotalPowerOnHours", UINT64},
    {"IdentifyingDescriptions", STRING, ARR},
    {"AdditionalAvailability", UINT16, ARR},
    {"MaxQuiesceTime", UINT64}};
const Meta_Method CIM_LogicalDevice_methods[] = {
    {"SetPowerState", UINT32},  {"Reset", UINT32},          {"EnableDevice", UINT32},
    {"OnlineDevice", UINT32},   {"QuiesceDevice", UINT32},  {"SaveProperties", UINT32},
    {"RestoreProperties", UINT32}};
// The superclass is CIM_EnabledLogicalElement rather than CIM_LogicalElement, so the device branch
// down to ELXHBA_SCSIProtocolController carries EnabledState and RequestStateChange too.
const Meta_Class CIM_LogicalDevice_class = {"CIM_LogicalDevice", FLAG_ABSTRACT,
                                            &CIM_EnabledLogicalElement_class,
                                            PROPS(CIM_LogicalDevice_props), NO_REFS,
                                            METHODS(CIM_LogicalDevice_methods)};

const Meta_Property CIM_ProtocolController_props[] = {{"MaxUnitsControlled", UINT32}};
const Meta_Class CIM_ProtocolController_class = {"CIM_ProtocolController", FLAG_ABSTRACT,
                                                 &CIM_LogicalDevice_class,
                                                 PROPS(CIM_ProtocolController_props), NO_REFS,
                                                 NO_METHODS};

const Meta_Property CIM_SCSIProtocolController_props[] = {{"NameFormat", UINT16},
                                                          {"OtherNameFormat", STRING}};
const Meta_Class CIM_SCSIProtocolController_class = {
    "CIM_SCSIProtocolController", 0, &CIM_ProtocolController_class,
    PROPS(CIM_SCSIProtocolController_props), NO_REFS, NO_METHODS};

const Meta_Property ELXHBA_SCSIProtocolController_props[] = {{"ControllerType", STRING}};

// Five keys, two of them UINT16, so a numeric state or operating system value is part of an
// element's identity.
const Meta_Property CIM_SoftwareElement_props[] = {
    {"Name", STRING, KEY},
    {"Version", STRING, KEY},
    {"SoftwareElementState", UINT16, KEY},
    {"SoftwareElementID", STRING, KEY},
    {"TargetOperatingSystem", UINT16, KEY},
    {"OtherTargetOS", STRING},
    {"Manufacturer", STRING},
    {"BuildNumber", STRING},
    {"SerialNumber", STRING},
    {"CodeSet", STRING},
    {"IdentificationCode", STRING},
    {"LanguageEdition", STRING}};
const Meta_Class CIM_SoftwareElement_class = {"CIM_SoftwareElement", 0, &CIM_LogicalElement_class,
                                              PROPS(CIM_SoftwareElement_props), NO_REFS,
                                              NO_METHODS};

const Meta_Property CIM_BIOSElement_props[] = {
    {"PrimaryBIOS", BOOLEAN},           {"ListOfLanguages", STRING, ARR},
    {"CurrentLanguage", STRING},        {"LoadedStartingAddress", UINT64},
    {"LoadedEndingAddress", UINT64},    {"LoadUtilityInformation", STRING},
    {"ReleaseDate", DATETIME},          {"RegistryURIs", STRING, ARR}};
const Meta_Class CIM_BIOSElement_class = {"CIM_BIOSElement", 0, &CIM_SoftwareElement_class,
                                          PROPS(CIM_BIOSElement_props), NO_REFS, NO_METHODS};

// Shared by ELXHBA_BIOSVersion and ELXHBA_FirmwareVersion; DeviceID has no flags, so it is a plain
// property added beside CIM_SoftwareElement's five keys.
const Meta_Property DeviceID_props[] = {{"DeviceID", STRING}};

const Meta_Property ORXSG_VMWARE3I_SoftwareElement_props[] = {
    {"Node", STRING}, {"BootbankVersion", STRING, ARR}, {"BootbankLicense", STRING, ARR}};
const Meta_Class ORXSG_VMWARE3I_SoftwareElement_class = {
    "ORXSG_VMWARE3I_SoftwareElement", 0, &CIM_SoftwareElement_class,
    PROPS(ORXSG_VMWARE3I_SoftwareElement_props), NO_REFS, NO_METHODS};

// A subclass that adds nothing; it has no provider in this module but must still be listed in
// kClasses below.
const Meta_Class ORXSG_XHYP_SoftwareIdentity_class = {"ORXSG_XHYP_SoftwareIdentity", 0,
                                                      &CIM_SoftwareIdentity_class, NO_PROPS,
                                                      NO_REFS, NO_METHODS};

// The root association: no superclass, no properties, and two key references whose target is
// CIM_ManagedElement.
const Meta_Reference CIM_Dependency_refs[] = {{"Antecedent", &CIM_ManagedElement_class, KEY},
                                              {"Dependent", &CIM_ManagedElement_class, KEY}};
const Meta_Class CIM_Dependency_class = {"CIM_Dependency", FLAG_ABSTRACT | FLAG_ASSOCIATION,
                                         nullptr, NO_PROPS, REFS(CIM_Dependency_refs),
                                         NO_METHODS};

const Meta_Property CIM_ElementSoftwareIdentity_props[] = {{"UpgradeCondition", UINT16},
                                                           {"OtherUpgradeCondition", STRING}};
// Both references are repeated, with Antecedent's target narrowed to CIM_SoftwareIdentity while
// Dependent stays CIM_ManagedElement.
const Meta_Reference CIM_ElementSoftwareIdentity_refs[] = {
    {"Antecedent", &CIM_SoftwareIdentity_class, KEY},
    {"Dependent", &CIM_ManagedElement_class, KEY}};
// FLAG_ASSOCIATION is set again at each level of the association chain, not only on
// CIM_Dependency.
const Meta_Class CIM_ElementSoftwareIdentity_class = {
    "CIM_ElementSoftwareIdentity", FLAG_ASSOCIATION, &CIM_Dependency_class,
    PROPS(CIM_ElementSoftwareIdentity_props), REFS(CIM_ElementSoftwareIdentity_refs), NO_METHODS};

const Meta_Class ORXSG_XHYP_ElementSoftwareIdentity_class = {
    "ORXSG_XHYP_ElementSoftwareIdentity", FLAG_ASSOCIATION, &CIM_ElementSoftwareIdentity_class,
    NO_PROPS, NO_REFS, NO_METHODS};

}  // namespace

// These five are defined outside the unnamed namespace so they match the extern declarations in
// the header; the tables they point at stay local to this file.
const cimple::Meta_Class ELXHBA_Product_class = {"ELXHBA_Product", 0, &CIM_Product_class,
                                                 PROPS(ELXHBA_Product_props), NO_REFS, NO_METHODS};
const cimple::Meta_Class ELXHBA_SoftwareIdentity_class = {
    "ELXHBA_SoftwareIdentity", 0, &CIM_SoftwareIdentity_class, NO_PROPS, NO_REFS, NO_METHODS};
const cimple::Meta_Class ELXHBA_SCSIProtocolController_class = {
    "ELXHBA_SCSIProtocolController", 0, &CIM_SCSIProtocolController_class,
    PROPS(ELXHBA_SCSIProtocolController_props), NO_REFS, NO_METHODS};
const cimple::Meta_Class ELXHBA_BIOSVersion_class = {"ELXHBA_BIOSVersion", 0,
                                                     &CIM_BIOSElement_class, PROPS(DeviceID_props),
                                                     NO_REFS, NO_METHODS};
const cimple::Meta_Class ELXHBA_FirmwareVersion_class = {
    "ELXHBA_FirmwareVersion", 0, &CIM_SoftwareElement_class, PROPS(DeviceID_props), NO_REFS,
    NO_METHODS};

namespace {

// Each of the 23 entries comes after the class its superclass pointer names, e.g.
// CIM_SCSIProtocolController after CIM_ProtocolController after CIM_LogicalDevice; a class added
// to the schema must be placed after its superclass to keep that order.
const cimple::Meta_Class* const kClasses[] = {
    &CIM_ManagedElement_class,
    &CIM_Product_class,
    &ELXHBA_Product_class,
    &CIM_ManagedSystemElement_class,
    &CIM_LogicalElement_class,
    &CIM_SoftwareIdentity_class,
    &ELXHBA_SoftwareIdentity_class,
    &CIM_Job_class,
    &CIM_ConcreteJob_class,
    &CIM_EnabledLogicalElement_class,
    &CIM_LogicalDevice_class,
    &CIM_ProtocolController_class,
    &CIM_SCSIProtocolController_class,
    &ELXHBA_SCSIProtocolController_class,
    &CIM_SoftwareElement_class,
    &CIM_BIOSElement_class,
    &ELXHBA_BIOSVersion_class,
    &ELXHBA_FirmwareVersion_class,
    &ORXSG_VMWARE3I_SoftwareElement_class,
    &ORXSG_XHYP_SoftwareIdentity_class,
    &CIM_Dependency_class,
    &CIM_ElementSoftwareIdentity_class,
    &ORXSG_XHYP_ElementSoftwareIdentity_class,
};

}  // namespace

// The repository holds the array and its count, 23, taken by std::size so the count follows any
// edit to kClasses.
const cimple::Meta_Repository elxhba_repository = {kClasses, std::size(kClasses)};

}  // namespace elxprov
