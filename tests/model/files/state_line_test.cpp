// The state as one line of text: written with every digit and read back to the bit, with or
// without a table and radius, and refused with a message that names the field.

#include "model/files/state_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>

#include "runtime/exceptions.h"

namespace {

std::uint64_t Bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

TEST(StateLine, WritesEveryDigitAndReadsBackToTheBit) {
  EXPECT_EQ(FormatStateLine("Sinai", 0.0, {0.5, 0.5, 0.1, 0.05}), "Sinai,0,0.5,0.5,0.1,0.05");
  const ParticleState s{1.0 / 3.0, -0.0, std::numeric_limits<double>::denorm_min(), -1e300};
  const StateLine back = ParseStateLine(FormatStateLine("Stadium", 0.1 + 0.2, s));
  ASSERT_TRUE(back.table);
  EXPECT_EQ(*back.table, "Stadium");
  EXPECT_EQ(Bits(back.radius), Bits(0.1 + 0.2));
  EXPECT_EQ(Bits(back.state.x), Bits(s.x));
  EXPECT_EQ(Bits(back.state.y), Bits(-0.0));
  EXPECT_EQ(Bits(back.state.vx), Bits(s.vx));
  EXPECT_EQ(Bits(back.state.vy), Bits(s.vy));
}

TEST(StateLine, ReadsFourNumbersBlanksAndNamesWithCommas) {
  const StateLine four = ParseStateLine(" 1, -2.5 ,3e-3,\t+4\n");
  EXPECT_FALSE(four.table);
  EXPECT_EQ(four.state, (ParticleState{1, -2.5, 3e-3, 4}));
  const StateLine named = ParseStateLine("Mushroom (cap radius 1, stem 0.5 x 1) , 0.05,1,2,3,4");
  ASSERT_TRUE(named.table);
  EXPECT_EQ(*named.table, "Mushroom (cap radius 1, stem 0.5 x 1)");
  EXPECT_EQ(named.radius, 0.05);
  EXPECT_EQ(named.state, (ParticleState{1, 2, 3, 4}));
}

TEST(StateLine, RefusesWithAMessageNamingTheField) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "not a state: expected TABLE,RADIUS,X,Y,VX,VY or X,Y,VX,VY, found 1 field"},
      {"1,2,3", "not a state: expected TABLE,RADIUS,X,Y,VX,VY or X,Y,VX,VY, found 3 fields"},
      {"Sinai,1,2,3,4",
       "not a state: expected TABLE,RADIUS,X,Y,VX,VY or X,Y,VX,VY, found 5 fields"},
      {"1,2,x,4", "not a state: field 3 'x' is not a decimal number"},
      {"1,2,3,0x4", "not a state: field 4 '0x4' is not a decimal number"},
      {"Sinai,0,1,2,3,nan", "not a state: field 6 'nan' is not a decimal number"},
      {"Sinai,1e999,1,2,3,4", "not a state: field 2 '1e999' is out of the range of a double"},
      {"a,b,0,1,2,,4", "not a state: field 5 '' is not a decimal number"},
      {" ,0,1,2,3,4", "not a state: the table's name is empty"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      ParseStateLine(text);
      ADD_FAILURE() << "taken";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
}

}  // namespace
