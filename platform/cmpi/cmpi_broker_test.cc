/*
 * Tests the broker and the guard wrapper against their promises. Guarded entries turn any thrown
 * value into the entry's failure result. Instances and keys keep their own copies of values, and
 * property names match without case. Array, key and datetime types are checked, a result collector
 * outlives what the caller released, and provider log messages reach the core logger according to
 * their severity.
 */
#include "platform/cmpi/cmpi_broker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cmpi/cmpi_guard.h"
#include "platform/zpkcore/root_object.h"

namespace cmpi {
namespace {

const CMPIBroker* B() { return GetBroker(); }

// Each call makes a new broker string, so the caller must release value.string after handing it
// over, as every test here does.
CMPIValue Text(const char* text) {
  CMPIValue value;
  value.string = B()->eft->newString(B(), text, nullptr);
  return value;
}

// Entries that fail inside (here: by throwing) report the failure to the
// provider instead of unwinding through its C frames.
CMPIString* ThrowingNewString(const CMPIBroker*, const char*, CMPIStatus*) { throw std::bad_alloc(); }
// Throws a std::exception that is not bad_alloc, so a failure returned as a plain CMPIStatus is
// tested apart from the allocation case.
CMPIStatus ThrowingReturn(const CMPIResult*, const CMPIInstance*) { throw std::runtime_error("x"); }
// Throws an int, not a std::exception, to show that the guard's catch-all also covers non-standard
// thrown values.
CMPIData ThrowingGet(const CMPIInstance*, const char*, CMPIStatus*) { throw 42; }

// Checks the three failure shapes: a null pointer, plus ERR_FAILED in the status out-parameter
// when one is given; a returned CMPIStatus of ERR_FAILED; and a CMPIData whose state is null.
TEST(CmpiGuard, ExceptionsBecomeTheEntrysFailure) {
  CMPIStatus rc{CMPI_RC_OK, nullptr};
  // Call is declared noexcept, and in C++17 that is part of the function type, so the
  // static_assert below holds through the pointer.
  auto newString = &CMPIGuarded<&ThrowingNewString>::Call;
  static_assert(noexcept(newString(nullptr, "", nullptr)));
  EXPECT_EQ(newString(nullptr, "text", &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_FAILED);
  EXPECT_EQ(newString(nullptr, "text", nullptr), nullptr);  // no status asked for
  EXPECT_EQ(CMPIGuarded<&ThrowingReturn>::Call(nullptr, nullptr).rc, CMPI_RC_ERR_FAILED);
  rc = CMPIStatus{CMPI_RC_OK, nullptr};
  CMPIData data = CMPIGuarded<&ThrowingGet>::Call(nullptr, "p", &rc);
  EXPECT_EQ(data.state, CMPI_nullValue);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_FAILED);
}

TEST(CmpiBroker, InstancesKeepCopiesOfTheirValues) {
  CMPIObjectPath* op = B()->eft->newObjectPath(B(), "root/test", "Test_Class", nullptr);
  CMPIInstance* inst = B()->eft->newInstance(B(), op, nullptr);
  // Releasing the path right after newInstance is allowed, because getObjectPath below still
  // reports the class and namespace from the instance's own copy.
  op->ft->release(op);  // the instance has its own path

  CMPIValue name = Text("first");
  EXPECT_EQ(inst->ft->setProperty(inst, "Name", &name, CMPI_string).rc, CMPI_RC_OK);
  name.string->ft->release(name.string);
  CMPIValue count;
  count.uint16 = 4;
  inst->ft->setProperty(inst, "Count", &count, CMPI_uint16);
  CMPIValue again = Text("second");
  // "NAME" matches "Name" without case, so the count stays 3 and position 0 keeps the spelling
  // "Name" with the value "second".
  inst->ft->setProperty(inst, "NAME", &again, CMPI_string);  // same property, its place kept
  again.string->ft->release(again.string);
  // A null value pointer still adds the property, with null state, so it counts as the third
  // property.
  inst->ft->setProperty(inst, "Empty", nullptr, CMPI_string);

  CMPIInstance* copy = inst->ft->clone(inst, nullptr);
  // The original is released before any reads, so every check below proves the clone holds
  // independent copies.
  inst->ft->release(inst);

  ASSERT_EQ(copy->ft->getPropertyCount(copy, nullptr), 3u);
  const char* first = nullptr;
  CMPIData data = copy->ft->getPropertyAt(copy, 0, &first, nullptr);
  EXPECT_STREQ(first, "Name");
  EXPECT_EQ(DataToText(data), "second");
  EXPECT_EQ(DataToText(copy->ft->getProperty(copy, "count", nullptr)), "4");
  EXPECT_EQ(copy->ft->getProperty(copy, "Empty", nullptr).state, CMPI_nullValue);
  CMPIStatus rc{};
  // A name that was never set gives the notFound state, which differs from the null state of
  // "Empty", and reports ERR_NO_SUCH_PROPERTY.
  EXPECT_EQ(copy->ft->getProperty(copy, "Missing", &rc).state, CMPI_notFound);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_NO_SUCH_PROPERTY);
  CMPIObjectPath* path = copy->ft->getObjectPath(copy, nullptr);
  EXPECT_STREQ(path->ft->getClassName(path, nullptr), "Test_Class");
  EXPECT_STREQ(path->ft->getNameSpace(path, nullptr), "root/test");
  path->ft->release(path);
  copy->ft->release(copy);
}

TEST(CmpiBroker, TypesAreChecked) {
  CMPIStatus rc{};
  // The element type passed to newArray must be simple: a type carrying the CMPI_ARRAY bit is
  // rejected with TYPE_MISMATCH.
  EXPECT_EQ(B()->eft->newArray(B(), 1, CMPI_string | CMPI_ARRAY, &rc), nullptr);
  EXPECT_EQ(rc.rc, CMPI_RC_ERR_TYPE_MISMATCH);
  CMPIArray* array = B()->eft->newArray(B(), 2, CMPI_uint16, nullptr);
  CMPIValue v;
  v.uint16 = 3;
  EXPECT_EQ(array->ft->setElementAt(array, 0, &v, CMPI_uint16).rc, CMPI_RC_OK);
  // The element type must equal the array's type exactly, and a uint32 is rejected even though its
  // value would fit. Index 2 is out of range for a size-2 array, so it gives INVALID_PARAMETER.
  EXPECT_EQ(array->ft->setElementAt(array, 1, &v, CMPI_uint32).rc, CMPI_RC_ERR_TYPE_MISMATCH);
  EXPECT_EQ(array->ft->setElementAt(array, 2, &v, CMPI_uint16).rc, CMPI_RC_ERR_INVALID_PARAMETER);

  CMPIObjectPath* op = B()->eft->newObjectPath(B(), "ns", "C", nullptr);
  CMPIValue arrayValue;
  arrayValue.array = array;
  // For an array key, the declared element type must match the array's own element type, which is
  // uint16 here.
  EXPECT_EQ(op->ft->addKey(op, "K", &arrayValue, CMPI_string | CMPI_ARRAY).rc,
            CMPI_RC_ERR_TYPE_MISMATCH);
  EXPECT_EQ(op->ft->addKey(op, "K", &arrayValue, CMPI_uint16 | CMPI_ARRAY).rc, CMPI_RC_OK);
  EXPECT_EQ(op->ft->addKey(op, "K", &v, 0x77).rc, CMPI_RC_ERR_TYPE_MISMATCH);
  array->ft->release(array);
  // The array is released before the read, so the key holds its own copy. Element 1 was never set
  // and prints as empty, giving "{3,}".
  EXPECT_EQ(DataToText(op->ft->getKey(op, "K", nullptr)), "{3,}");  // copy kept, null element

  // One timestamp with a signed minute offset, and one interval marked by ':' with a "000" suffix.
  // Each must round-trip unchanged.
  for (const char* good : {"20240102030405.000000+060", "00000000000500.000000:000"}) {
    CMPIDateTime* dt = B()->eft->newDateTimeFromChars(B(), good, nullptr);
    ASSERT_NE(dt, nullptr) << good;
    EXPECT_STREQ(dt->ft->getStringFormat(dt, nullptr), good);
    dt->ft->release(dt);
  }
  // These are rejected: a string too short, a '*' where the sign belongs, and an interval whose
  // suffix is not "000".
  for (const char* bad : {"2024", "20240102030405.000000*060", "00000000000500.000000:001"}) {
    EXPECT_EQ(B()->eft->newDateTimeFromChars(B(), bad, &rc), nullptr) << bad;
    EXPECT_EQ(rc.rc, CMPI_RC_ERR_INVALID_PARAMETER);
  }

  CMPIValue ref;
  ref.ref = op;
  CMPIData data{CMPI_ref, CMPI_goodValue, ref};
  // A reference prints as the class name, then each key as name="text", with the key's own text
  // "{3,}" quoted. The namespace is left out.
  EXPECT_EQ(DataToText(data), "C.K=\"{3,}\"");
  op->ft->release(op);
}

TEST(CmpiBroker, ResultCollectorOwnsWhatIsReturned) {
  TResultCollector result;
  CMPIObjectPath* op = B()->eft->newObjectPath(B(), "ns", "C", nullptr);
  CMPIInstance* inst = B()->eft->newInstance(B(), op, nullptr);
  CMPIValue v = Text("kept");
  inst->ft->setProperty(inst, "P", &v, CMPI_string);
  v.string->ft->release(v.string);
  EXPECT_EQ(result.Get()->ft->returnInstance(result.Get(), inst).rc, CMPI_RC_OK);
  EXPECT_EQ(result.Get()->ft->returnObjectPath(result.Get(), op).rc, CMPI_RC_OK);
  // The collector stored copies, so releasing the caller's objects here must not affect the checks
  // below.
  inst->ft->release(inst);
  op->ft->release(op);
  result.Get()->ft->returnDone(result.Get());
  ASSERT_EQ(result.Instances().size(), 1u);
  EXPECT_EQ(DataToText(result.Instances()[0]->ft->getProperty(result.Instances()[0], "P", nullptr)),
            "kept");
  EXPECT_EQ(result.ObjectPaths().size(), 1u);
  EXPECT_TRUE(result.Done());
}

TEST(CmpiBroker, ProviderMessagesGoToTheCoreLog) {
  const std::string log = std::filesystem::temp_directory_path() / "cmpi_broker_log_test.log";
  std::filesystem::remove(log);
  NORXZPK20::ILogger* logger = NORXZPK20::TRootObject::GetCoreLogger();
  // Redirects the process-wide core logger into a fresh temp file, so the file holds only this
  // test's messages.
  ASSERT_TRUE(logger->SetOutputFile(log).IsSuccess());
  // Error severity is written at level 0, as "[0] ", followed by "id: message".
  B()->bft->logMessage(B(), CMPI_SEV_ERROR, "Probe", "tool failed", nullptr);
  B()->bft->logMessage(B(), CMPI_SEV_DEBUG, nullptr, "details", nullptr);  // above level 2
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_THAT(text.str(), ::testing::HasSubstr("[0] Probe: tool failed\n"));
  EXPECT_THAT(text.str(), ::testing::Not(::testing::HasSubstr("details")));
  std::filesystem::remove(log);
}

}  // namespace
}  // namespace cmpi
