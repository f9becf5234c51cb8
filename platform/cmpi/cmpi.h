#ifndef PLATFORM_CMPI_CMPI_H
#define PLATFORM_CMPI_CMPI_H
/*
 * The CMPI interface between a CIM object manager (the broker) and the
 * provider libraries it loads. Plain C, so that either side may be written
 * in any language; every object is a handle plus a table of functions.
 *
 * A provider library exports, per provider, factory functions named
 * "<provider>_Create_InstanceMI" and "<provider>_Create_MethodMI" of the types
 * CMPIInstanceMIFactory and CMPIMethodMIFactory below.
 *
 * Ownership: an object returned by a broker factory (eft->new...) or by
 * clone belongs to the caller, who releases it. Objects handed to a
 * function (a value to setProperty, an instance to returnInstance) are
 * copied by it. Data read from an object (getProperty, getKey, the strings
 * of an instance) stays owned by that object and lives as long as it does.
 * A CMPIStatus message, when set, belongs to whoever receives the status.
 */

#ifdef __cplusplus
extern "C" {
#endif

#define CMPI_VERSION 100

/* ---- data types */
typedef unsigned char CMPIBoolean;
typedef unsigned char CMPIUint8;
typedef signed char CMPISint8;
typedef unsigned short CMPIUint16;
typedef signed short CMPISint16;
typedef unsigned int CMPIUint32;
typedef signed int CMPISint32;
typedef unsigned long long CMPIUint64;
typedef signed long long CMPISint64;
typedef unsigned int CMPICount;

/* Type codes of CMPIData; CMPI_ARRAY is or-ed onto an element type. */
typedef unsigned short CMPIType;
#define CMPI_null ((CMPIType)0)
#define CMPI_boolean ((CMPIType)1)
#define CMPI_uint8 ((CMPIType)2)
#define CMPI_sint8 ((CMPIType)3)
#define CMPI_uint16 ((CMPIType)4)
#define CMPI_sint16 ((CMPIType)5)
#define CMPI_uint32 ((CMPIType)6)
#define CMPI_sint32 ((CMPIType)7)
#define CMPI_uint64 ((CMPIType)8)
#define CMPI_sint64 ((CMPIType)9)
#define CMPI_string ((CMPIType)10)
#define CMPI_dateTime ((CMPIType)11)
#define CMPI_ref ((CMPIType)12)
#define CMPI_ARRAY ((CMPIType)0x100)

typedef unsigned short CMPIValueState;
#define CMPI_goodValue ((CMPIValueState)0)
#define CMPI_nullValue ((CMPIValueState)1)
#define CMPI_notFound ((CMPIValueState)2)

/* Status codes (the CIM operation status numbers). */
typedef enum _CMPIrc {
  CMPI_RC_OK = 0,
  CMPI_RC_ERR_FAILED = 1,
  CMPI_RC_ERR_ACCESS_DENIED = 2,
  CMPI_RC_ERR_INVALID_NAMESPACE = 3,
  CMPI_RC_ERR_INVALID_PARAMETER = 4,
  CMPI_RC_ERR_INVALID_CLASS = 5,
  CMPI_RC_ERR_NOT_FOUND = 6,
  CMPI_RC_ERR_NOT_SUPPORTED = 7,
  CMPI_RC_ERR_NO_SUCH_PROPERTY = 12,
  CMPI_RC_ERR_TYPE_MISMATCH = 13,
  CMPI_RC_ERR_METHOD_NOT_AVAILABLE = 16,
  CMPI_RC_ERR_METHOD_NOT_FOUND = 17
} CMPIrc;

/* Severities of CMPIBrokerFT.logMessage. */
#define CMPI_SEV_ERROR 1
#define CMPI_SEV_INFO 2
#define CMPI_SEV_WARNING 3
#define CMPI_SEV_DEBUG 4

typedef struct _CMPIBroker CMPIBroker;
typedef struct _CMPIContext CMPIContext;
typedef struct _CMPIResult CMPIResult;
typedef struct _CMPIString CMPIString;
typedef struct _CMPIDateTime CMPIDateTime;
typedef struct _CMPIArray CMPIArray;
typedef struct _CMPIObjectPath CMPIObjectPath;
typedef struct _CMPIInstance CMPIInstance;
typedef struct _CMPIArgs CMPIArgs;
typedef struct _CMPIInstanceMI CMPIInstanceMI;
typedef struct _CMPIMethodMI CMPIMethodMI;

typedef struct _CMPIStatus {
  CMPIrc rc;
  CMPIString* msg; /* may be NULL */
} CMPIStatus;

typedef union _CMPIValue {
  CMPIBoolean boolean;
  CMPIUint8 uint8;
  CMPISint8 sint8;
  CMPIUint16 uint16;
  CMPISint16 sint16;
  CMPIUint32 uint32;
  CMPISint32 sint32;
  CMPIUint64 uint64;
  CMPISint64 sint64;
  CMPIString* string;
  CMPIDateTime* dateTime;
  CMPIObjectPath* ref;
  CMPIArray* array;
} CMPIValue;

typedef struct _CMPIData {
  CMPIType type;
  CMPIValueState state;
  CMPIValue value;
} CMPIData;

/* ---- encapsulated data types */
typedef struct _CMPIStringFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIString* s);
  CMPIString* (*clone)(const CMPIString* s, CMPIStatus* rc);
  const char* (*getCharPtr)(const CMPIString* s, CMPIStatus* rc);
} CMPIStringFT;
struct _CMPIString {
  void* hdl;
  const CMPIStringFT* ft;
};

/* A CIM datetime: "yyyymmddhhmmss.mmmmmmsutc", or an interval
 * "ddddddddhhmmss.mmmmmm:000". */
typedef struct _CMPIDateTimeFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIDateTime* dt);
  CMPIDateTime* (*clone)(const CMPIDateTime* dt, CMPIStatus* rc);
  const char* (*getStringFormat)(const CMPIDateTime* dt, CMPIStatus* rc);
  CMPIBoolean (*isInterval)(const CMPIDateTime* dt, CMPIStatus* rc);
} CMPIDateTimeFT;
struct _CMPIDateTime {
  void* hdl;
  const CMPIDateTimeFT* ft;
};

typedef struct _CMPIArrayFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIArray* a);
  CMPIArray* (*clone)(const CMPIArray* a, CMPIStatus* rc);
  CMPICount (*getSize)(const CMPIArray* a, CMPIStatus* rc);
  CMPIType (*getSimpleType)(const CMPIArray* a, CMPIStatus* rc);
  CMPIData (*getElementAt)(const CMPIArray* a, CMPICount index, CMPIStatus* rc);
  CMPIStatus (*setElementAt)(CMPIArray* a, CMPICount index, const CMPIValue* value, CMPIType type);
} CMPIArrayFT;
struct _CMPIArray {
  void* hdl;
  const CMPIArrayFT* ft;
};

/* Namespace, class name and key values of an instance. */
typedef struct _CMPIObjectPathFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIObjectPath* op);
  CMPIObjectPath* (*clone)(const CMPIObjectPath* op, CMPIStatus* rc);
  const char* (*getNameSpace)(const CMPIObjectPath* op, CMPIStatus* rc);
  const char* (*getClassName)(const CMPIObjectPath* op, CMPIStatus* rc);
  CMPIStatus (*addKey)(CMPIObjectPath* op, const char* name, const CMPIValue* value, CMPIType type);
  CMPIData (*getKey)(const CMPIObjectPath* op, const char* name, CMPIStatus* rc);
  CMPIData (*getKeyAt)(const CMPIObjectPath* op, CMPICount index, const char** name, CMPIStatus* rc);
  CMPICount (*getKeyCount)(const CMPIObjectPath* op, CMPIStatus* rc);
} CMPIObjectPathFT;
struct _CMPIObjectPath {
  void* hdl;
  const CMPIObjectPathFT* ft;
};

/* Properties keep the order in which they were first set. */
typedef struct _CMPIInstanceFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIInstance* inst);
  CMPIInstance* (*clone)(const CMPIInstance* inst, CMPIStatus* rc);
  CMPIData (*getProperty)(const CMPIInstance* inst, const char* name, CMPIStatus* rc);
  CMPIData (*getPropertyAt)(const CMPIInstance* inst, CMPICount index, const char** name,
                            CMPIStatus* rc);
  CMPICount (*getPropertyCount)(const CMPIInstance* inst, CMPIStatus* rc);
  CMPIStatus (*setProperty)(CMPIInstance* inst, const char* name, const CMPIValue* value,
                            CMPIType type);
  /* A new object path (the caller's) with the instance's namespace and class. */
  CMPIObjectPath* (*getObjectPath)(const CMPIInstance* inst, CMPIStatus* rc);
} CMPIInstanceFT;
struct _CMPIInstance {
  void* hdl;
  const CMPIInstanceFT* ft;
};

/* Method arguments, by name. */
typedef struct _CMPIArgsFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIArgs* as);
  CMPIArgs* (*clone)(const CMPIArgs* as, CMPIStatus* rc);
  CMPIStatus (*addArg)(CMPIArgs* as, const char* name, const CMPIValue* value, CMPIType type);
  CMPIData (*getArg)(const CMPIArgs* as, const char* name, CMPIStatus* rc);
  CMPICount (*getArgCount)(const CMPIArgs* as, CMPIStatus* rc);
} CMPIArgsFT;
struct _CMPIArgs {
  void* hdl;
  const CMPIArgsFT* ft;
};

/* ---- the call's environment */
typedef struct _CMPIContextFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIContext* ctx);
} CMPIContextFT;
struct _CMPIContext {
  void* hdl;
  const CMPIContextFT* ft;
};

/* Where a provider delivers the results of one call. */
typedef struct _CMPIResultFT {
  int ftVersion;
  CMPIStatus (*release)(CMPIResult* rslt);
  CMPIStatus (*returnData)(const CMPIResult* rslt, const CMPIValue* value, CMPIType type);
  CMPIStatus (*returnInstance)(const CMPIResult* rslt, const CMPIInstance* inst);
  CMPIStatus (*returnObjectPath)(const CMPIResult* rslt, const CMPIObjectPath* op);
  CMPIStatus (*returnDone)(const CMPIResult* rslt);
} CMPIResultFT;
struct _CMPIResult {
  void* hdl;
  const CMPIResultFT* ft;
};

/* ---- the broker: services of the object manager to its providers */
typedef struct _CMPIBrokerFT {
  unsigned int brokerCapabilities;
  unsigned int brokerVersion;
  const char* brokerName;
  CMPIStatus (*logMessage)(const CMPIBroker* mb, int severity, const char* id, const char* text,
                           const CMPIString* string);
} CMPIBrokerFT;

typedef struct _CMPIBrokerEncFT {
  int ftVersion;
  CMPIInstance* (*newInstance)(const CMPIBroker* mb, const CMPIObjectPath* op, CMPIStatus* rc);
  CMPIObjectPath* (*newObjectPath)(const CMPIBroker* mb, const char* ns, const char* cn,
                                   CMPIStatus* rc);
  CMPIArgs* (*newArgs)(const CMPIBroker* mb, CMPIStatus* rc);
  CMPIString* (*newString)(const CMPIBroker* mb, const char* text, CMPIStatus* rc);
  /* An array of `count` null elements of `type` (an element type). */
  CMPIArray* (*newArray)(const CMPIBroker* mb, CMPICount count, CMPIType type, CMPIStatus* rc);
  CMPIDateTime* (*newDateTimeFromChars)(const CMPIBroker* mb, const char* text, CMPIStatus* rc);
} CMPIBrokerEncFT;

struct _CMPIBroker {
  void* hdl;
  const CMPIBrokerFT* bft;
  const CMPIBrokerEncFT* eft;
};

/* ---- provider interfaces */
typedef struct _CMPIInstanceMIFT {
  int ftVersion;
  int miVersion;
  const char* miName;
  /* The manager is done with this interface; it is not used afterwards. */
  CMPIStatus (*cleanup)(CMPIInstanceMI* mi, const CMPIContext* ctx, CMPIBoolean terminating);
  CMPIStatus (*enumerateInstanceNames)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                                       const CMPIResult* rslt, const CMPIObjectPath* op);
  /* properties: NULL-terminated list of wanted properties, or NULL for all. */
  CMPIStatus (*enumerateInstances)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                                   const CMPIResult* rslt, const CMPIObjectPath* op,
                                   const char** properties);
  CMPIStatus (*getInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx, const CMPIResult* rslt,
                            const CMPIObjectPath* op, const char** properties);
  CMPIStatus (*createInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                               const CMPIResult* rslt, const CMPIObjectPath* op,
                               const CMPIInstance* inst);
  CMPIStatus (*modifyInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                               const CMPIResult* rslt, const CMPIObjectPath* op,
                               const CMPIInstance* inst, const char** properties);
  CMPIStatus (*deleteInstance)(CMPIInstanceMI* mi, const CMPIContext* ctx,
                               const CMPIResult* rslt, const CMPIObjectPath* op);
  CMPIStatus (*execQuery)(CMPIInstanceMI* mi, const CMPIContext* ctx, const CMPIResult* rslt,
                          const CMPIObjectPath* op, const char* query, const char* lang);
} CMPIInstanceMIFT;
struct _CMPIInstanceMI {
  void* hdl;
  const CMPIInstanceMIFT* ft;
};

typedef struct _CMPIMethodMIFT {
  int ftVersion;
  int miVersion;
  const char* miName;
  CMPIStatus (*cleanup)(CMPIMethodMI* mi, const CMPIContext* ctx, CMPIBoolean terminating);
  CMPIStatus (*invokeMethod)(CMPIMethodMI* mi, const CMPIContext* ctx, const CMPIResult* rslt,
                             const CMPIObjectPath* op, const char* method, const CMPIArgs* in,
                             CMPIArgs* out);
} CMPIMethodMIFT;
struct _CMPIMethodMI {
  void* hdl;
  const CMPIMethodMIFT* ft;
};

/* The factories a provider library exports; NULL when it cannot make one. */
typedef CMPIInstanceMI* (*CMPIInstanceMIFactory)(const CMPIBroker* mb, const CMPIContext* ctx);
typedef CMPIMethodMI* (*CMPIMethodMIFactory)(const CMPIBroker* mb, const CMPIContext* ctx);

#ifdef __cplusplus
}
#endif

#endif /* PLATFORM_CMPI_CMPI_H */
