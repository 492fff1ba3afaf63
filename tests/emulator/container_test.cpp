// Containers through the Bc table: each key holds one typed value, and a
// getter answers its fallback for a missing key or a key of another type.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "abi/container_handle.h"
#include "abi/service_tables.h"
#include "bit_exact.h"
#include "core/host.h"

namespace {

// Each test gets its own Host; because members are initialised in declaration order, it is
// constructed before the Bc table reference is taken.
class ContainerTest : public ::testing::Test {
 protected:
  hostemu::Host host;
  const HostContainerTable &bc = *hostemu::serviceTable<HostContainerTable>();
};

// The three value kinds a case can store under a key and read back from it.
enum class Type { boolean, real, integer };

// When stored and read are the same kind, the getter gives back the stored value. Otherwise it
// gives the fallback. For example, FloatReadAsInt stores 3.0 and reads -7.
struct TypedCase {
  const char *name;
  Type stored;
  // A double carries all three kinds: a boolean as 0 or 1, an int32 exactly, even -2147483648.
  double value;  // what was stored, as a double
  Type read;
  double expected;  // what the getter answers with the fallbacks true, -7.5 and -7
};

class TypedGetTest : public ContainerTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedGetTest, GetterAnswersTheValueOfItsTypeOrTheFallback) {
  const TypedCase &c = GetParam();
  // The id -1 is only a marker here; getId reads an id back in the test below.
  HostContainer *container = bc.create(-1);
  const int32_t key = 1101;
  // Stores through the setter of the stored kind; for a boolean, any value other than 0.0 counts
  // as true.
  switch (c.stored) {
    case Type::boolean:
      bc.setBool(container, key, c.value != 0.0);
      break;
    case Type::real:
      bc.setFloat(container, key, c.value);
      break;
    case Type::integer:
      bc.setInt32(container, key, static_cast<int32_t>(c.value));
      break;
  }
  // Reads through the getter of the read kind with distinct fallbacks, so a value of the wrong
  // kind shows up as true, -7.5 or -7.
  switch (c.read) {
    case Type::boolean:
      EXPECT_EQ(bc.getBool(container, key, true), c.expected != 0.0);
      break;
    case Type::real:
      // SameBits rather than ==, so -0.0 is told apart from 0.0 and the subnormal must come back
      // unchanged.
      EXPECT_TRUE(bit_exact::SameBits(bc.getFloat(container, key, -7.5), c.expected));
      break;
    case Type::integer:
      EXPECT_EQ(bc.getInt32(container, key, -7), static_cast<int32_t>(c.expected));
      break;
  }
  // Destroying the container keeps the live-container account level between tests.
  bc.destroy(container);
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedGetTest,
                         ::testing::Values(TypedCase{"BoolFalse", Type::boolean, 0, Type::boolean, 0},
                                           TypedCase{"NegativeZero", Type::real, -0.0, Type::real, -0.0},
                                           TypedCase{"Subnormal", Type::real, std::numeric_limits<double>::denorm_min(),
                                                     Type::real, std::numeric_limits<double>::denorm_min()},
                                           TypedCase{"IntMinimum", Type::integer, -2147483648.0, Type::integer,
                                                     -2147483648.0},
                                           TypedCase{"FloatReadAsBool", Type::real, 1.0, Type::boolean, 1},
                                           TypedCase{"FloatReadAsInt", Type::real, 3.0, Type::integer, -7},
                                           TypedCase{"IntReadAsFloat", Type::integer, 3, Type::real, -7.5},
                                           TypedCase{"BoolReadAsInt", Type::boolean, 1, Type::integer, -7}),
                         [](const ::testing::TestParamInfo<TypedCase> &info) { return std::string(info.param.name); });

// A fresh container answers each getter's fallback. Setting a bool on key 1100 after an int32
// replaces the int32, so getInt32 then answers its fallback -1.
TEST_F(ContainerTest, MissingKeysAnswerTheFallbackAndASetterReplacesAnyType) {
  HostContainer *container = bc.create(42);
  EXPECT_EQ(bc.getId(container), 42);
  EXPECT_FALSE(bc.getBool(container, 1100, false));
  EXPECT_TRUE(bit_exact::SameBits(bc.getFloat(container, 1101, 0.0), 0.0));
  EXPECT_EQ(bc.getInt32(container, 1102, 0), 0);

  bc.setInt32(container, 1100, 5);
  bc.setBool(container, 1100, true);
  EXPECT_TRUE(bc.getBool(container, 1100, false));
  EXPECT_EQ(bc.getInt32(container, 1100, -1), -1);
  bc.destroy(container);
}

// Counts against the value taken before, so containers made elsewhere do not matter. Destroying
// null leaves the count unchanged.
TEST_F(ContainerTest, TheAccountCountsTheModulesContainers) {
  const uint64_t before = hostemu::liveContainers();
  HostContainer *a = bc.create(1);
  HostContainer *b = bc.create(2);
  EXPECT_EQ(hostemu::liveContainers(), before + 2);
  bc.destroy(a);
  bc.destroy(b);
  bc.destroy(nullptr);
  EXPECT_EQ(hostemu::liveContainers(), before);
}

// A second destroy of the same pointer ends the process with a message naming the service, which
// EXPECT_DEATH matches.
TEST_F(ContainerTest, DestroyingAContainerTwiceStopsTheHost) {
  HostContainer *container = bc.create(1);
  bc.destroy(container);
  EXPECT_DEATH(bc.destroy(container), "module fault in Bc.destroy");
}

}  // namespace
